#!/usr/bin/env bash
# sondel.exe under Wine on an Italian desktop: the input box's buttons read as the buttons of the system's own
# message boxes, while its prompt and title stay as they are.
# Usage: win32_input_box_language_test.sh SONDEL_EXE WINIPCFG_EXE PROBE_TOOL_EXE WINE_STATE_DIR ARTIFACT_FOLDER
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?sondel.exe}
winipcfg=${2:?winipcfg.exe}
probe=${3:?probe_tool.exe}
wine_state=${4:?Wine state folder of the build tree}
artifacts=${5:?folder for the screenshots}

windows_setup "$wine_state" Programmi "$sondel" "$winipcfg" "$probe"
folder=$WINDOWS_FOLDER
e2e_start_desktop

# The Wine process takes its user interface language from the locale; the shell itself keeps the C one.
e2e_start bar env LC_ALL=it_IT.UTF-8 wine "$folder/sondel.exe"
bar_pid=$STARTED_PID
wait_for_window bar 20 window_of_pid "$bar_pid" || fail "the bar did not appear"

# controls_of TITLE: the class and text of each control of the window titled TITLE, one a line, a tab between.
controls_of() {
  local out=$E2E_TMP/controls.txt
  rm -f "$out"
  wine_bounded "$folder/probe_tool.exe" /Controls "$(winepath -w "$out")" "$1" || fail "no window \"$1\" to read"
  cat "$out"
}
button_texts() { sed -n 's/^Button\t//p'; }

note "the input box: the prompt and title as designed, the buttons in the system's words"
choose "$bar_pid" "$bar" i
wait_for_dialog prompt "Invia E-Mail"
screenshot_window "$artifacts/win32-input-it.png" "$prompt"
controls=$(controls_of "Invia E-Mail")
grep -qxF "Static	\$\$ Destinatario: \$\$" <<<"$controls" || fail "the prompt is not \"\$\$ Destinatario: \$\$\": $controls"
mapfile -t input_buttons < <(button_texts <<<"$controls")
((${#input_buttons[@]} == 2)) || fail "the input box has the buttons: ${input_buttons[*]}"
[[ ${input_buttons[1]} == Annulla ]] || fail "the second button reads \"${input_buttons[1]}\", not \"Annulla\""

note "Cancel: the message box's OK reads as the input box's"
xdotool key Escape
wait_for_dialog box "Sondel"
mapfile -t box_buttons < <(controls_of "Sondel" | button_texts)
[[ ${box_buttons[*]} == "${input_buttons[0]}" ]] ||
  fail "the message box's button reads \"${box_buttons[*]}\", the input box's OK \"${input_buttons[0]}\""
xdotool key Return
wait_until 5 no_window_titled "Sondel" || fail "Return did not close the message box"

click_control "$bar" "${ESCI_BUTTON[@]}"
wait_for_end bar 10
((ENDED_STATUS == 0)) || fail "the bar ended with status $ENDED_STATUS"
note "passed"
