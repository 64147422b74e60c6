#!/usr/bin/env bash
# The installed bar in a network namespace where links, secondary and IPv6 addresses, a container's bridge ports
# and a link's alias change all the time, none of which can change its address: over 30 s of that churn its tool
# runs at most twice as often as over 30 s of quiet. A real change of its address still shows within 2 s.
# Usage: qt_refresh_under_churn_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
export PATH=$PATH:/usr/sbin:/sbin

bar_namespaces
namespace=$BAR_NAMESPACE
in_bar=(ip -n "$namespace")
# A second link for the secondary addresses, and a container host's bridge with one container that stays.
"${in_bar[@]}" link add eth1 type veth peer name eth1-peer
"${in_bar[@]}" address add 203.0.113.1/24 dev eth1
"${in_bar[@]}" link set eth1-peer up
"${in_bar[@]}" link set eth1 up
"${in_bar[@]}" link add br0 type bridge
"${in_bar[@]}" address add 192.0.2.1/24 dev br0
"${in_bar[@]}" link add ct0 type veth peer name ct0-peer
"${in_bar[@]}" link set ct0 master br0
"${in_bar[@]}" link set ct0-peer up
"${in_bar[@]}" link set ct0 up
"${in_bar[@]}" link set br0 up

# Each run of the bar's tool is noted with its time.
runs=$E2E_TMP/runs
: >"$runs"
install_with_tool_before "$sondel" "echo \"\${EPOCHREALTIME/./}\" >>'$runs'"
run_count() { wc -l <"$runs"; }

e2e_start_desktop
e2e_start bar ip netns exec "$namespace" "$E2E_TMP/install/bin/sondel"
bar_pid=$STARTED_PID
wait_for_window bar 10 window_of_pid "$bar_pid" || fail "the bar did not appear"

readonly PERIOD_S=30
note "${PERIOD_S} s of quiet"
quiet_start=$(run_count)
sleep "$PERIOD_S"
quiet=$(($(run_count) - quiet_start))

churn() {
  local step=0 end=$(($(now_us) + PERIOD_S * 1000000))
  while (($(now_us) < end)); do
    # Every 100 ms a link comes and goes; every 200 ms a secondary and an IPv6 address; every 500 ms an alias;
    # every 1.5 s a container's port comes up on the bridge and goes.
    "${in_bar[@]}" link add churn0 type veth peer name churn0-peer
    "${in_bar[@]}" link delete churn0
    if ((step % 2 == 0)); then
      "${in_bar[@]}" address add 203.0.113.9/24 dev eth1
      "${in_bar[@]}" address add 2001:db8::9/64 dev eth1
    else
      "${in_bar[@]}" address delete 203.0.113.9/24 dev eth1
      "${in_bar[@]}" address delete 2001:db8::9/64 dev eth1
    fi
    ((step % 5 != 0)) || "${in_bar[@]}" link set eth1 alias "churn $step"
    case $((step % 15)) in
      0)
        "${in_bar[@]}" link add ct1 type veth peer name ct1-peer
        "${in_bar[@]}" link set ct1 master br0
        "${in_bar[@]}" link set ct1-peer up
        "${in_bar[@]}" link set ct1 up
        ;;
      7) "${in_bar[@]}" link delete ct1 ;;
    esac
    step=$((step + 1))
    sleep 0.1
  done
  "${in_bar[@]}" link delete ct1 2>/dev/null || true
}
note "${PERIOD_S} s of churn that leaves the address alone"
churn_start=$(run_count)
churn
churned=$(($(run_count) - churn_start))
note "the tool ran $quiet times in quiet, $churned times under churn"
((quiet > 0)) || fail "in ${PERIOD_S} s of quiet the bar ran its tool not once"
((churned <= 2 * quiet)) || fail "under churn the tool ran $churned times, more than twice the $quiet of quiet"
still_runs bar || fail "the bar ended under churn"

# The ticks come every 10 s (give or take the timer's slack of 5 %) from one whose time the quiet runs give. The
# change comes 1 to 5.5 s after a tick, so a run within 2 s of it can only be the one that its report brought.
readonly TICK_US=10000000 WITHIN_US=2000000
tick=$(sed -n "$((quiet_start + quiet))p" "$runs")
clear_of_ticks() {
  local phase=$((($(now_us) - tick) % TICK_US))
  ((phase > 1000000 && phase < 5500000))
}
wait_until 12 clear_of_ticks || fail "no moment clear of the ticks"
note "the address changes; within 2 s the tool has run and the bar has the new address"
changed=$(now_us)
before=$(run_count)
"${in_bar[@]}" address delete 198.51.100.2/24 dev eth0
"${in_bar[@]}" address add 198.51.100.7/24 dev eth0
"${in_bar[@]}" route add default via 198.51.100.1
ran_since() { (($(run_count) > before)); }
wait_until 3 ran_since || fail "no refresh within 3 s of the change"
ran=$(sed -n "$((before + 1))p" "$runs")
((ran - changed < WITHIN_US)) || fail "the refresh came $(((ran - changed) / 1000)) ms after the change"
choose "$bar_pid" "$bar" c
wait_until 5 clipboard_is "Indirizzo IP: 198.51.100.7 by Sondel" ||
  fail "after the change the bar copies \"$(xclip -o -selection clipboard 2>&1)\", not 198.51.100.7"
note "passed"
