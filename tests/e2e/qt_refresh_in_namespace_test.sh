#!/usr/bin/env bash
# The installed bar inside a network namespace of its own follows the namespace's address: within 2 s of a change
# the new address is in the bar, and "&Copia" copies it. A SIGTERM ends it cleanly.
# Usage: qt_refresh_in_namespace_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window and wait_for_dialog, which set the variables that they are given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
winipcfg=$(dirname "$sondel")/winipcfg
export PATH=$PATH:/usr/sbin:/sbin

bar_namespaces
namespace=$BAR_NAMESPACE

in_namespace=(ip netns exec "$namespace")
first=$(expected_address "$winipcfg" "${in_namespace[@]}")
[[ $first == 198.51.100.2 ]] || fail "winipcfg in the namespace gives \"$first\", not 198.51.100.2"

# The X server listens on its path socket too, which clients in the namespace reach.
e2e_start_desktop
bar_started=$(now_us)
e2e_start bar "${in_namespace[@]}" "$sondel"
bar_pid=$STARTED_PID
wait_for_window bar 10 window_of_pid "$bar_pid" || fail "the bar did not appear"
bar_shown=$(now_us)
choose "$bar_pid" "$bar" c
wait_until 5 clipboard_is "Indirizzo IP: $first by Sondel" ||
  fail "at start the clipboard holds \"$(xclip -o -selection clipboard 2>&1)\""

# Timer1 ticks every 10 s, counted from the moment the bar made its timer, which lies between bar_started and
# bar_shown. The change and the look at the bar both fall clear of the ticks (half a second after one for the
# timer's slack, and well before the next), so what brings the new address can only be the system's report of the
# change. The menu opens only once that refresh has run: each run of the tool leaves a report in the bar's folder,
# which the bar deletes once it has shown the address, so the folder changed and holding only its lock again is a
# refresh done.
readonly TICK_US=10000000
readonly WITHIN_US=2000000
clear_of_ticks() {
  local phase=$((($(now_us) - bar_started) % TICK_US))
  ((phase > bar_shown - bar_started + 500000 && phase < TICK_US - WITHIN_US - 2500000))
}
wait_until 12 clear_of_ticks || fail "the bar took too long to start for its ticks to leave room for the change"
reports=$(report_folders)
[[ -n $reports && $reports != *$'\n'* ]] || fail "expected one report folder in $XDG_RUNTIME_DIR, found: $reports"
changed_at() { stat -c %.9Y "$reports"; }
refreshed_since() { [[ $(changed_at) != "$1" && -z $(find "$reports" -mindepth 1 ! -name .lock -printf x) ]]; }
before=$(changed_at)

note "the namespace's address changes; within 2 s the bar has the new one"
changed=$(now_us)
ip -n "$namespace" address delete 198.51.100.2/24 dev eth0
ip -n "$namespace" address add 198.51.100.7/24 dev eth0
ip -n "$namespace" route add default via 198.51.100.1
second=$(expected_address "$winipcfg" "${in_namespace[@]}")
[[ $second == 198.51.100.7 ]] || fail "after the change winipcfg gives \"$second\", not 198.51.100.7"
# The change settles for 300 ms before the refresh.
wait_until 2 refreshed_since "$before" || fail "no refresh within 2 s of the change"
refreshed=$(now_us)
((refreshed - changed < WITHIN_US)) || fail "the refresh came $(((refreshed - changed) / 1000)) ms after the change"
choose "$bar_pid" "$bar" c
wait_until 2 clipboard_is "Indirizzo IP: $second by Sondel" ||
  fail "$(((refreshed - changed) / 1000)) ms after the change the bar had \"$(xclip -o -selection clipboard 2>&1)\", not $second"
check_report_folder

note "a logout's SIGTERM ends the bar, and its report folder goes with it"
kill -TERM "$bar_pid"
wait_for_end bar 5
((ENDED_STATUS == 128 + 15)) || fail "SIGTERM ended the bar with status $ENDED_STATUS"
no_report_folder || fail "the report folder outlives the bar: $(report_folders)"
note "passed"
