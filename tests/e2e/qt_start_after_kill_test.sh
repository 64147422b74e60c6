#!/usr/bin/env bash
# A bar started within 50 ms of a bar's kill -9, a hundred times: each start ends with status 0 (the killed bar
# still held the display), 1 (the display refused it) or runs as the bar, never by a signal. A display that refuses
# Qt's own connection after the bar's check reached it ends the start with status 1 and the bar's message.
# Usage: qt_start_after_kill_test.sh INSTALLED_SONDEL DISPLAY_REFUSER
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
refuser=${2:?the display refuser}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
e2e_start_desktop

note "the display refuses Qt's connection after the bar's own check reached it"
# A sanitizer build's runtime would refuse a library preloaded before it.
e2e_start refused env LD_PRELOAD="$refuser" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  "$sondel"
wait_for_end refused 10
((ENDED_STATUS == 1)) || fail "the refused start ended with status $ENDED_STATUS: $(<"$E2E_TMP/refused.log")"
grep -qF "sondel: cannot open the X display \"$DISPLAY\"." "$E2E_TMP/refused.log" ||
  fail "the refused start said: $(<"$E2E_TMP/refused.log")"

note "a hundred starts, each within 50 ms of a kill -9 of the bar"

# started NAME: NAME has ended, or shows its window.
started() { ended "$1" || window_of_pid "$2" >/dev/null; }

bar_pid=
ran=0
for ((start = 1; start <= 100; start++)); do
  if [[ -z $bar_pid ]]; then
    e2e_start running "$sondel"
    bar_pid=$STARTED_PID
    wait_for_window window 10 window_of_pid "$bar_pid" || fail "a bar did not appear"
  fi
  kill -KILL "$bar_pid"
  sleep "0.0$(printf '%02d' $((RANDOM % 51)))"
  e2e_start "start$start" "$sondel"
  wait_until 10 started "start$start" "$STARTED_PID" || fail "start $start neither ended nor showed in 10 s"
  bar_pid=
  if ended "start$start"; then
    status=$(<"$E2E_TMP/start$start.status")
    ((status == 0 || status == 1)) ||
      fail "start $start, after a kill -9, ended with status $status: $(<"$E2E_TMP/start$start.log")"
  else
    bar_pid=$STARTED_PID
    ran=$((ran + 1))
  fi
done
note "passed: $ran of the starts ran as the bar, the others ended"
