#!/usr/bin/env bash
# The installed bar in a network namespace where links, secondary and IPv6 addresses, the only address of a link the
# default route leaves alone, a container's bridge ports and a link's alias change all the time (the benchmark's
# churns), none of which can change its address: over 30 s of that churn its tool runs at most twice as often as over
# 30 s of quiet. A real change of its address still shows within 2 s.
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

# The benchmark's churns, both at once.
churn() {
  local script pids=()
  for script in churn-links churn-containers; do
    ip netns exec "$namespace" bash "$(dirname "$0")/../../bench/$script.sh" &
    pids+=($!)
  done
  sleep "$PERIOD_S"
  kill -TERM "${pids[@]}"
  wait "${pids[@]}" || true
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
ip -n "$namespace" address delete 198.51.100.2/24 dev eth0
ip -n "$namespace" address add 198.51.100.7/24 dev eth0
ip -n "$namespace" route add default via 198.51.100.1
ran_since() { (($(run_count) > before)); }
wait_until 3 ran_since || fail "no refresh within 3 s of the change"
ran=$(sed -n "$((before + 1))p" "$runs")
((ran - changed < WITHIN_US)) || fail "the refresh came $(((ran - changed) / 1000)) ms after the change"
choose "$bar_pid" "$bar" c
wait_until 5 clipboard_is "Indirizzo IP: 198.51.100.7 by Sondel" ||
  fail "after the change the bar copies \"$(xclip -o -selection clipboard 2>&1)\", not 198.51.100.7"
note "passed"
