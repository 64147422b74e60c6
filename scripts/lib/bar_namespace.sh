#!/usr/bin/env bash
# A network namespace NAME for the bar, as the tests and the benchmarks give it one: its eth0, 198.51.100.2/24, with
# the default route through a gateway in namespace NAME-gw; a second link eth1 (203.0.113.1/24), a third one eth2 with
# no address, and a bridge br0 (192.0.2.1/24) with one container's port on it, for bench/churn-*.sh. Deleting both namespaces undoes it.
# Usage: bar_namespace.sh NAME
set -eu
namespace=${1:?namespace}
gateway=$namespace-gw
ip netns add "$namespace"
ip netns add "$gateway"
in_bar=(ip -n "$namespace")
"${in_bar[@]}" link add eth0 type veth peer name eth0 netns "$gateway"
ip -n "$gateway" address add 198.51.100.1/24 dev eth0
ip -n "$gateway" link set eth0 up
"${in_bar[@]}" link set lo up
"${in_bar[@]}" address add 198.51.100.2/24 dev eth0
"${in_bar[@]}" link set eth0 up
"${in_bar[@]}" route add default via 198.51.100.1
"${in_bar[@]}" link add eth1 type veth peer name eth1-peer
"${in_bar[@]}" address add 203.0.113.1/24 dev eth1
"${in_bar[@]}" link set eth1-peer up
"${in_bar[@]}" link set eth1 up
"${in_bar[@]}" link add eth2 type veth peer name eth2-peer
"${in_bar[@]}" link set eth2-peer up
"${in_bar[@]}" link set eth2 up
"${in_bar[@]}" link add br0 type bridge
"${in_bar[@]}" address add 192.0.2.1/24 dev br0
"${in_bar[@]}" link add ct0 type veth peer name ct0-peer
"${in_bar[@]}" link set ct0 master br0
"${in_bar[@]}" link set ct0-peer up
"${in_bar[@]}" link set ct0 up
"${in_bar[@]}" link set br0 up
