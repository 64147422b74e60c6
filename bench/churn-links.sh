#!/usr/bin/env bash
# Churn that leaves the bar's address alone, in the network namespace it runs in, until it is ended: a link added
# and removed every 100 ms; every 200 ms a secondary IPv4 and an IPv6 address added to or removed from another link
# (eth1, which scripts/lib/bar_namespace.sh makes), whose alias changes every 500 ms, and the only address of a third
# (eth2), which the default route through eth0 leaves alone.
set -u
step=0
while :; do
  ip link add churn0 type veth peer name churn0-peer
  ip link delete churn0
  if ((step % 2 == 0)); then
    ip address add 203.0.113.9/24 dev eth1
    ip address add 2001:db8::9/64 dev eth1
    ip address add 203.0.113.129/25 dev eth2
  else
    ip address delete 203.0.113.9/24 dev eth1
    ip address delete 2001:db8::9/64 dev eth1
    ip address delete 203.0.113.129/25 dev eth2
  fi
  ((step % 5 != 0)) || ip link set eth1 alias "churn $step"
  step=$((step + 1))
  sleep 0.1
done
