#!/usr/bin/env bash
# sondel.exe under Wine without winipcfg.exe beside it: the user sees only the start-up failure message, titled
# "Sondel", and after OK the program has ended without its window ever showing.
# Usage: win32_missing_tool_test.sh SONDEL_EXE WINE_STATE_DIR
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?sondel.exe}
wine_state=${2:?Wine state folder of the build tree}

windows_setup "$wine_state" "Programmi di Zoë" "$sondel"
folder=$WINDOWS_FOLDER
e2e_start_desktop

e2e_start bar wine "$folder/sondel.exe"
bar_pid=$STARTED_PID
wait_for_dialog box "Sondel"
windows_of_bar() { for window in $(client_windows); do [[ $(window_pid "$window") == "$bar_pid" ]] && echo "$window"; done; }
shown=$(windows_of_bar | wc -l)
((shown == 1)) || fail "the program shows $shown windows, not the message box alone"
xdotool key Return
wait_for_end bar 10
((ENDED_STATUS != 0)) || fail "the program ended with status 0 after a failed start"
note "passed"
