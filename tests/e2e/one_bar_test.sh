#!/usr/bin/env bash
# One bar per desktop, on either front end: a second start while a bar runs ends at once with status 0 and shows
# nothing, the first bar running on; once the first is killed with SIGKILL, a new start shows a bar again. On Windows
# a named object of any kind that holds the bar's name counts as a running bar: the start ends with status 0 and
# says so on standard error.
# Usage: one_bar_test.sh INSTALLED_SONDEL                                    (Linux)
#        one_bar_test.sh SONDEL_EXE WINIPCFG_EXE PROBE_TOOL_EXE WINE_STATE_DIR   (Windows, under Wine)
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?the bar}
windows=0
if (($# == 4)); then
  windows=1
  install_windows_programs "$E2E_TMP/programs" "$sondel" "$2" "$3"
  wine_prefix "$4"
  bar=(wine "$E2E_TMP/programs/sondel.exe")
  first_window_limit=20
else
  [[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
  bar=("$sondel")
  first_window_limit=10
fi
e2e_start_desktop

bar_count() { client_windows | grep -c . || true; }
no_bar() { (($(bar_count) == 0)); }

note "a first bar; an argument of no meaning to it is ignored"
e2e_start first "${bar[@]}" --no-such-option
first_pid=$STARTED_PID
wait_for_window first_window "$first_window_limit" window_of_pid "$first_pid" || fail "the first bar did not appear"

note "a second start ends at once with status 0 and shows nothing"
e2e_start second "${bar[@]}"
wait_for_end second 20
((ENDED_STATUS == 0)) || fail "the second start ended with status $ENDED_STATUS"
(($(bar_count) == 1)) || fail "$(bar_count) windows on the desktop, not one"
still_runs first
[[ $(window_of_pid "$first_pid") == "$first_window" ]] || fail "the first bar's window changed"

note "after SIGKILL of the first bar, a new start shows a bar"
kill -KILL "$first_pid"
wait_until 10 ended first || fail "the first bar outlived SIGKILL"
wait_until 10 no_bar || fail "the killed bar's window stays"
e2e_start third "${bar[@]}"
wait_for_window third_window "$first_window_limit" window_of_pid "$STARTED_PID" ||
  fail "no bar after the first was killed"
end_with_esci third "$third_window"

if ((windows)); then
  for kind in Mutex Event Semaphore Timer Mapping Job; do
    note "a named ${kind,,} holds the bar's name: a start ends at once with status 0, says why and shows nothing"
    start_name_squatter "$kind" "$E2E_TMP/programs/probe_tool.exe"
    e2e_start "start-$kind" "${bar[@]}"
    wait_for_end "start-$kind" 20
    ((ENDED_STATUS == 0)) || fail "the start beside a $kind ended with status $ENDED_STATUS"
    tr -d '\r' <"$E2E_TMP/start-$kind.log" | grep -qx 'Sondel is already running on this display' ||
      fail "the start beside a $kind did not say why it ended: $(<"$E2E_TMP/start-$kind.log")"
    no_bar || fail "a bar shows beside a $kind"
    end_name_squatter
  done
fi
note "passed"
