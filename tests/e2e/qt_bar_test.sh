#!/usr/bin/env bash
# The installed bar as a user meets it under a real window manager: its window, its report folder, the command
# menu with each of its items, and both ways to end it.
# Usage: qt_bar_test.sh INSTALLED_SONDEL ARTIFACT_FOLDER
# The windows are found by wait_for_window and wait_for_dialog, which set the variables that they are given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
artifacts=${2:?folder for the screenshots}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
winipcfg=$(dirname "$sondel")/winipcfg

install_mailto_recorder

e2e_start_desktop
address=$(expected_address "$winipcfg")
note "winipcfg's address: \"$address\""

start_bar 20 "$sondel"
bar_pid=$BAR_PID bar=$BAR
check_report_folder
screenshot "$artifacts/bar.png" 240 48

note "its pictures: the window's icons are the stored icons' pixels, and no image plugin or library is mapped"
resources=$(dirname "$0")/../../resources
icon_set() { xprop -notype -id "$BAR" 32c _NET_WM_ICON | grep -q '= [0-9]'; }
wait_until 5 icon_set || fail "the bar has no _NET_WM_ICON"
xprop -notype -id "$BAR" 32c _NET_WM_ICON |
  /usr/bin/python3 "$(dirname "$0")/window_icon_matches.py" "$resources/sondel-32.png" "$resources/sondel-16.png" ||
  fail "the window's icons are not the stored icons"
if grep -E '/imageformats/|libjpeg|libgif|libtiff|libwebp|libMagick|libgdk_pixbuf' "/proc/$BAR_PID/maps"; then
  fail "the bar maps an image decoder"
fi

note "\"File\" from the keyboard: Tab from Picture1 past \"Esci\", then Space; the menu opens at the pointer"
xdotool mousemove 300 200
wait_until 5 takes_input "$bar" || fail "the bar never takes the keyboard: $(xprop -id "$bar" WM_HINTS)"
xdotool windowactivate --sync "$bar" 2>/dev/null || xdotool windowfocus --sync "$bar"
xdotool key Tab Tab space
wait_for_window MENU 5 popup_menu_of "$bar_pid" || {
  still_runs bar
  fail "Tab, Tab, Space opened no menu"
}
geometry "$MENU"
[[ $GEOMETRY_X,$GEOMETRY_Y == 300,200 ]] || fail "the menu opened at $GEOMETRY_X,$GEOMETRY_Y, not at the pointer 300,200"
xdotool key Escape
wait_until 5 no_popup_menu_of "$bar_pid" || fail "Esc did not close the menu"

note "\"File\" then Esc: the menu closes and the bar goes on"
open_menu "$bar_pid" "$bar"
screenshot "$artifacts/menu.png" 360 200
pointer=$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd,)
geometry "$MENU"
[[ $pointer == "$GEOMETRY_X,$GEOMETRY_Y" ]] || fail "the menu opened at $GEOMETRY_X,$GEOMETRY_Y, not at the pointer $pointer"
xdotool key Escape
wait_until 5 no_popup_menu_of "$bar_pid" || fail "Esc did not close the menu"
still_runs bar
check_clicks_outside_menu bar "$bar_pid" "$bar"

check_copia "$address"

note "\"Informazioni Su\": the about box, closed with Return"
# The last row has no access key: Up from the top of the menu wraps round to it.
choose "$bar_pid" "$bar" Up Return
wait_for_dialog about "Informazioni su Sondel"
screenshot_window "$artifacts/about.png" "$about"
xdotool key Return
wait_until 5 no_window_titled "Informazioni su Sondel" || fail "Return did not close the about box"
still_runs bar
window_of_pid "$bar_pid" >/dev/null || fail "the bar is gone after the about box"

note "\"&Invia per E-Mail\": the typed recipient and the address reach the mail program"
recipient=rete@example.org
choose "$bar_pid" "$bar" i
wait_for_dialog input "Invia E-Mail"
xdotool type "$recipient"
xdotool key Return
wait_until 10 test -s "$SONDEL_E2E_MAILTO_RECORD" || fail "the mail program was not started"
url="mailto:$recipient?subject=IP $address by Sondel"
[[ $(<"$SONDEL_E2E_MAILTO_RECORD") == "$url" ]] ||
  fail "the mail program got \"$(<"$SONDEL_E2E_MAILTO_RECORD")\", not \"$url\""
[[ $(<"$SONDEL_E2E_MAILTO_RECORD.count") == 1 ]] || fail "the URL did not reach the mail program as one argument"
still_runs bar

note "\"&Esci\" ends the bar with status 0 and removes its report folder"
choose "$bar_pid" "$bar" e
wait_for_end bar 5
((ENDED_STATUS == 0)) || fail "\"&Esci\" ended the bar with status $ENDED_STATUS"
no_report_folder || fail "the report folder outlives the bar: $(report_folders)"

note "the \"Esci\" button ends a second bar the same way"
start_bar 20 "$sondel"
click_control "$BAR" "${ESCI_BUTTON[@]}"
wait_for_end bar 5
((ENDED_STATUS == 0)) || fail "\"Esci\" ended the bar with status $ENDED_STATUS"
no_report_folder || fail "the report folder outlives the bar: $(report_folders)"
note "passed"
