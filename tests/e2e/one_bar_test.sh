#!/usr/bin/env bash
# One bar per desktop, on either front end: a second start while a bar runs ends at once with status 0, says so on
# standard error and shows nothing, the first bar running on; a first bar that a tool hid is back in sight after it;
# once the first is killed with SIGKILL, a new start shows a bar again. On Windows a named object of any kind that holds the bar's name counts as a running bar: the
# start ends with status 0 and says so on standard error. On X11 a program that owns the bar's selection first counts
# the same; one that takes it from a running bar has it until it lets go, and the bar then takes it back; a bar
# that took it gives way to the running one, which ends with status 0.
# Usage: one_bar_test.sh INSTALLED_SONDEL SELECTION_SQUATTER                    (Linux)
#        one_bar_test.sh SONDEL_EXE WINIPCFG_EXE PROBE_TOOL_EXE WINE_STATE_DIR   (Windows, under Wine)
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?the bar}
windows=0
# said_already_running NAME: the start NAME said, in one line on standard error, why it ended.
said_already_running() {
  tr -d '\r' <"$E2E_TMP/$1.log" | grep -qx 'Sondel is already running on this display' ||
    fail "the start $1 did not say why it ended: $(<"$E2E_TMP/$1.log")"
}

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
  squatter=${2:?the selection squatter}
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
said_already_running second
(($(bar_count) == 1)) || fail "$(bar_count) windows on the desktop, not one"
still_runs first
[[ $(window_of_pid "$first_pid") == "$first_window" ]] || fail "the first bar's window changed"

viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
# Hidden, and let go by the window manager: it took WM_STATE off, as it does for a window that is withdrawn.
withdrawn() { ! viewable "$1" && ! xprop -id "$1" WM_STATE | grep -q 'state:'; }
note "the running bar is hidden: a second start brings it back, above the others at its corner, and ends"
if ((windows)); then
  wine "$E2E_TMP/programs/probe_tool.exe" /HideBar SondelForm1 || fail "the probe tool did not hide the bar"
else
  xdotool windowunmap "$first_window"
fi
wait_until 10 withdrawn "$first_window" || fail "the bar was not hidden: $(xprop -id "$first_window" WM_STATE)"
e2e_start second-hidden "${bar[@]}"
wait_for_end second-hidden 20
((ENDED_STATUS == 0)) || fail "the start beside the hidden bar ended with status $ENDED_STATUS"
said_already_running second-hidden
wait_until 5 viewable "$first_window" || fail "the hidden bar did not come back"
check_bar_window "$first_window"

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
    said_already_running "start-$kind"
    no_bar || fail "a bar shows beside a $kind"
    end_name_squatter
  done
else
  owner_is() { [[ $("$squatter" owner) == "$1" ]]; }
  # take NAME [--as-bar]: NAME, another client, takes the selection.
  take() {
    e2e_start "$1" "$squatter" take "${@:2}"
    wait_until 5 grep -qx owned "$E2E_TMP/$1.log" || fail "$1 did not take the selection"
  }
  let_go() {
    kill -TERM "$(<"$E2E_TMP/$1.pid")"
    wait_for_end "$1" 5
  }

  note "a program owns the selection first: a start ends at once with status 0, says why and shows nothing"
  take first-owner
  e2e_start beside-owner "${bar[@]}"
  wait_for_end beside-owner 20
  ((ENDED_STATUS == 0)) || fail "the start beside the selection's owner ended with status $ENDED_STATUS"
  said_already_running beside-owner
  no_bar || fail "a bar shows beside the selection's owner"
  let_go first-owner

  note "a program takes a running bar's selection: the bar runs on and takes it back once it is free"
  e2e_start fourth "${bar[@]}"
  wait_for_window fourth_window "$first_window_limit" window_of_pid "$STARTED_PID" || fail "no fourth bar"
  wait_until 5 owner_is bar || fail "the bar does not own its selection"
  take thief
  owner_is other || fail "the thief does not own the selection"
  let_go thief
  wait_until 5 owner_is bar || fail "the bar did not take its selection back: $("$squatter" owner)"
  still_runs fourth
  e2e_start after-thief "${bar[@]}"
  wait_for_end after-thief 20
  said_already_running after-thief
  (($(bar_count) == 1)) || fail "$(bar_count) windows on the desktop after the selection came back, not one"

  note "another bar takes the selection: the running bar gives way, with status 0"
  take rival --as-bar
  wait_for_end fourth 10
  ((ENDED_STATUS == 0)) || fail "the bar that gave way ended with status $ENDED_STATUS"
  let_go rival
fi
note "passed"
