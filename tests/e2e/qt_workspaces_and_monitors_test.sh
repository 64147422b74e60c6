#!/usr/bin/env bash
# The bar stays in sight as the desktop changes around it: on every workspace (openbox, and icewm, which lists the
# sticky state), put back on all of them when the window manager takes it off, and back at the primary monitor's
# top-left corner when the monitors change.
# Usage: qt_workspaces_and_monitors_test.sh INSTALLED_SONDEL ARTIFACT_FOLDER
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
artifacts=${2:?folder for the screenshots}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

readonly ALL_DESKTOPS=4294967295
desktop_of() { xprop -id "$1" _NET_WM_DESKTOP | sed -n 's/^_NET_WM_DESKTOP(CARDINAL) = //p'; }
on_all_desktops() { [[ $(desktop_of "$1") == "$ALL_DESKTOPS" ]]; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
not_viewable() { ! viewable "$1"; }
current_desktop_is() { [[ $(xdotool get_desktop) == "$1" ]]; }
at() {
  geometry "$1"
  [[ $GEOMETRY_X,$GEOMETRY_Y == "$2" ]]
}

# check_on_second_desktop WINDOW NAME: switches to the second workspace, where the bar must still show. The switch
# is done once the window manager has hidden $control, an ordinary window of the first workspace.
check_on_second_desktop() {
  xdotool set_desktop 1
  wait_until 10 current_desktop_is 1 || fail "the window manager did not switch to the second workspace"
  wait_until 10 not_viewable "$control" || fail "the first workspace's window is still in sight on the second"
  viewable "$1" || fail "on the second workspace the bar is not viewable"
  screenshot "$artifacts/$2-second-workspace.png" 240 48
  # The bar's light grey buttons stand at its right end: their face colour on the screen shows the bar is there.
  local face
  face=$(convert "$artifacts/$2-second-workspace.png" -crop 1x1+200+10 -format '%[hex:p{0,0}]' info:)
  [[ ${face:0:6} == E0E0E0 ]] || fail "the screenshot of the second workspace shows $face where the bar's button is"
  xdotool set_desktop 0
  wait_until 10 current_desktop_is 0 || fail "the window manager did not switch back"
  wait_until 10 viewable "$control" || fail "back on the first workspace its window is not in sight"
}

e2e_start_desktop
xdotool set_num_desktops 2
e2e_start bar "$sondel"
bar_pid=$STARTED_PID
wait_for_window bar 20 window_of_pid "$bar_pid" || fail "the bar did not appear"
check_bar_window "$bar"
e2e_start control xmessage -geometry 200x60+400+300 "a window of the first workspace"
wait_for_window control 10 window_of_pid "$STARTED_PID" || wait_for_window control 10 window_titled xmessage ||
  fail "the first workspace's window did not appear"
wait_until 10 viewable "$control" || fail "the first workspace's window is not in sight"

note "openbox: the bar is on every workspace"
wait_until 5 on_all_desktops "$bar" || fail "the bar is on desktop $(desktop_of "$bar"), not on all"
check_on_second_desktop "$bar" openbox

note "the window manager puts it on one workspace only; the bar asks for all of them again"
xdotool set_desktop_for_window "$bar" 0
wait_until 2 on_all_desktops "$bar" || fail "the bar stays on desktop $(desktop_of "$bar")"
check_on_second_desktop "$bar" openbox-again

note "the monitors change (a new mode of the screen): the bar goes back to the primary monitor's corner"
xdotool windowmove "$bar" 300 200
wait_until 5 at "$bar" 300,200 || fail "the window manager did not move the bar for the test: $GEOMETRY_X,$GEOMETRY_Y"
if ! { xrandr --newmode sondel-800x600 40 800 840 968 1056 600 601 605 628 &&
  xrandr --addmode screen sondel-800x600 && xrandr --output screen --mode sondel-800x600; }; then
  skip "this X server can't change its screen's mode"
fi
wait_until 5 at "$bar" 0,0 || fail "after the screen changed the bar stays at $GEOMETRY_X,$GEOMETRY_Y"
xdotool windowmove "$bar" 300 200
wait_until 5 at "$bar" 300,200 || fail "the window manager did not move the bar for the test: $GEOMETRY_X,$GEOMETRY_Y"
xrandr --output screen --mode 1024x768
wait_until 5 at "$bar" 0,0 || fail "after the screen changed back the bar stays at $GEOMETRY_X,$GEOMETRY_Y"
still_runs bar

note "icewm takes over: it lists the sticky state, and the bar is on every workspace there too"
e2e_start icewm icewm --replace
wait_until 10 window_has_state "$bar" _NET_WM_STATE_STICKY ||
  fail "under icewm no _NET_WM_STATE_STICKY: $(xprop -id "$bar" _NET_WM_STATE)"
wait_until 5 on_all_desktops "$bar" || fail "under icewm the bar is on desktop $(desktop_of "$bar"), not on all"
check_on_second_desktop "$bar" icewm
still_runs bar
note "passed"
