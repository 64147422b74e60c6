#!/usr/bin/env bash
# The installed bar without its winipcfg: the user meets only the start-up failure message, titled "Sondel";
# after Return the program has ended with an error status and the bar never appeared. Without a display the
# program says so and fails.
# Usage: qt_missing_tool_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window and wait_for_dialog, which set the variables that they are given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

note "no display: a clear error and a failing status"
status=0
env -u DISPLAY timeout 10 "$sondel" >/dev/null 2>"$E2E_TMP/no-display.err" || status=$?
((status != 0 && status != 124)) || fail "without a display the bar ended with status $status"
[[ -s $E2E_TMP/no-display.err ]] || fail "without a display the bar said nothing on standard error"

# The bar finds its tool beside itself: a copy of the installed tree without winipcfg.
prefix=$(cd "$(dirname "$sondel")/.." && pwd)
cp -a "$prefix" "$E2E_TMP/install"
rm "$E2E_TMP/install/bin/winipcfg"

e2e_start_desktop
# Every window that the window manager takes on is listed here, however briefly it was mapped.
e2e_start clients xprop -root -spy _NET_CLIENT_LIST
wait_until 5 grep -q _NET_CLIENT_LIST "$E2E_TMP/clients.log" || fail "xprop -spy did not start"

e2e_start bar "$E2E_TMP/install/bin/sondel"
bar_pid=$STARTED_PID
wait_for_dialog box Sondel
[[ $(window_pid "$box") == "$bar_pid" ]] || fail "the window titled \"Sondel\" is not the bar's"
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
  fail "the window titled \"Sondel\" is no dialog: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"
xdotool key Return
wait_for_end bar 5
((ENDED_STATUS != 0)) || fail "the start-up failure ended the program with status 0"

seen=$(grep -o '0x[0-9a-f]*' "$E2E_TMP/clients.log" | sort -u)
[[ $seen == "$box" ]] || fail "windows other than the message box $box appeared: $(tr '\n' ' ' <<<"$seen")"
no_report_folder || fail "the report folder outlives the program: $(report_folders)"
note "passed"
