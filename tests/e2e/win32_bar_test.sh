#!/usr/bin/env bash
# sondel.exe under Wine as a user meets it under a real window manager: the bar's place and stacking, the copy
# to the X clipboard, the mail hand-off to the desktop's mail program, and "Esci". The programs stand in a
# folder whose name has spaces and non-ASCII letters.
# Usage: win32_bar_test.sh SONDEL_EXE WINIPCFG_EXE WINE_STATE_DIR ARTIFACT_FOLDER
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?sondel.exe}
winipcfg=${2:?winipcfg.exe}
wine_state=${3:?Wine state folder of the build tree}
artifacts=${4:?folder for the screenshots}

install_mailto_recorder

windows_setup "$wine_state" "Programmi di Zoë" "$sondel" "$winipcfg"
folder=$WINDOWS_FOLDER
e2e_start_desktop

address=$(windows_report "$folder/winipcfg.exe" | sed -n 6p)
address=${address:31:100}
note "winipcfg.exe's address: \"$address\""

start_bar 20 wine "$folder/sondel.exe"
bar_pid=$BAR_PID bar=$BAR
screenshot "$artifacts/win32-bar.png" 240 48

note "another window does not cover the bar"
e2e_start xlogo xmessage -geometry 400x200+0+0 "covering window"
wait_for_window other 10 window_of_pid "$STARTED_PID" || wait_for_window other 10 window_titled xmessage ||
  fail "the covering window did not appear"
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
in_stack() {
  local window
  for window in $(stacking); do ((window == $1)) && return 0; done
  return 1
}
bar_on_top() { [[ $(($(stacking | awk '{print $NF}'))) == $((bar)) ]]; }
wait_until 5 in_stack "$other" || fail "the window manager never stacked the covering window: $(stacking)"
wait_until 5 bar_on_top || fail "the bar is not on top of the stack: $(stacking)"

check_clicks_outside_menu bar "$bar_pid" "$bar"

check_copia "$address"

note "\"&Invia per E-Mail\": the URL reaches the desktop's mail program"
choose "$bar_pid" "$bar" i
wait_for_dialog prompt "Invia E-Mail"
screenshot_window "$artifacts/win32-input.png" "$prompt"
xdotool type --delay 20 "anna@example.org"
xdotool key Return
wait_until 20 test -s "$SONDEL_E2E_MAILTO_RECORD" || fail "the mail program was not started"
# winebrowser hands the URL on percent-encoded; decoded, it is the bar's URL character for character.
received=$(<"$SONDEL_E2E_MAILTO_RECORD")
decoded=$(printf '%b' "${received//%/\\x}")
expected="mailto:anna@example.org?subject=IP $address by Sondel"
[[ $decoded == "$expected" ]] || fail "the mail program got \"$received\" (\"$decoded\"), not \"$expected\""
still_runs bar

note "\"Esci\": the program ends at once"
click_control "$bar" "${ESCI_BUTTON[@]}"
wait_for_end bar 10
((ENDED_STATUS == 0)) || fail "the bar ended with status $ENDED_STATUS"
note "passed"
