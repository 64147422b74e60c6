#!/usr/bin/env bash
# A container host, in the network namespace the bar runs in, until it is ended: every 1.5 s a container's veth
# pair comes up as a port of the bridge br0 (which scripts/lib/bar_namespace.sh makes, one container on it for good) or goes.
set -u
up=0
trap 'ip link delete ct1 2>/dev/null; exit 0' TERM
while :; do
  if ((up)); then
    ip link delete ct1
  else
    ip link add ct1 type veth peer name ct1-peer
    ip link set ct1 master br0
    ip link set ct1-peer up
    ip link set ct1 up
  fi
  up=$((1 - up))
  sleep 1.5
done
