#!/usr/bin/env bash
# An address that changes right after the bar starts, while the start-up's tool still runs, as a log-in's DHCP
# does: the start-up reads the old address, and within 2 s of the bar's window the bar has the new one, long before
# Timer1's first tick.
# Usage: qt_change_at_start_test.sh INSTALLED_SONDEL
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
export PATH=$PATH:/usr/sbin:/sbin

bar_namespaces
in_namespace=(ip netns exec "$BAR_NAMESPACE")
# The first run reads the addresses at once and is held 2 s before it ends, so that it reports the old address.
# shellcheck disable=SC2016 # the tool's copy expands these when it runs
install_with_tool_before "$sondel" 'echo "${!#}" >>"$(dirname "$0")/runs.txt"
first=$(dirname "$0")/first-run-done
if [[ ! -e $first ]]; then
  touch "$first"
  status=0
  "$(dirname "$0")/winipcfg.real" "$@" || status=$?
  touch "$(dirname "$0")/first-run-read"
  sleep 2
  exit "$status"
fi'
winipcfg=$E2E_TMP/install/bin/winipcfg.real
[[ $(expected_address "$winipcfg" "${in_namespace[@]}") == 198.51.100.2 ]] || fail "the namespace has no 198.51.100.2"

e2e_start_desktop
note "the address changes once the start-up's tool has read it; the start-up reports the old one"
e2e_start bar "${in_namespace[@]}" "$E2E_TMP/install/bin/sondel"
bar_pid=$STARTED_PID
# The change comes once the start-up's tool has read the old address, as soon after the start as the machine allows
# (later on a slow or loaded machine), so that the start-up always reports the old address.
wait_until 20 test -e "$E2E_TMP/install/bin/first-run-read" || fail "the start-up's tool did not run within 20 s"
ip -n "$BAR_NAMESPACE" address delete 198.51.100.2/24 dev eth0
ip -n "$BAR_NAMESPACE" address add 198.51.100.7/24 dev eth0
ip -n "$BAR_NAMESPACE" route add default via 198.51.100.1
[[ $(expected_address "$winipcfg" "${in_namespace[@]}") == 198.51.100.7 ]] || fail "the change did not take"
wait_for_window bar 10 window_of_pid "$bar_pid" || fail "the bar did not appear"
[[ -e $E2E_TMP/install/bin/first-run-done ]] || fail "the start-up ran no tool"

# Each run of the tool is logged, and the bar deletes the report once it has shown the address: a second run with
# the folder holding only its lock again is a refresh done.
reports=$(report_folders)
[[ -n $reports && $reports != *$'\n'* ]] || fail "expected one report folder in $XDG_RUNTIME_DIR, found: $reports"
runs=$E2E_TMP/install/bin/runs.txt
refreshed() { (($(wc -l <"$runs") >= 2)) && [[ -z $(find "$reports" -mindepth 1 ! -name .lock -printf x) ]]; }
wait_until 2 refreshed || fail "no refresh within 2 s of the bar's window: the tool ran for $(<"$runs")"
choose "$bar_pid" "$bar" c
wait_until 2 clipboard_is "Indirizzo IP: 198.51.100.7 by Sondel" ||
  fail "the bar has \"$(xclip -o -selection clipboard 2>&1)\", not the address that came 50 ms after its start"
end_with_esci bar "$bar"
note "passed"
