#!/usr/bin/env bash
# The bar in a KDE Wayland session, through KWin's own XWayland: kwin_wayland runs headless on a virtual screen
# with two workspaces. The bar is on both, is back at its corner and size after a tool's move and resize, and is on
# every workspace again when KWin takes it to one, even while KWin has it minimized.
# Usage: qt_kwin_wayland_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
kwin=$(command -v kwin_wayland) || skip "kwin_wayland is not installed (scripts/install-deps --all installs it)"
command -v Xwayland >/dev/null || skip "Xwayland is not installed"

readonly ALL_DESKTOPS=4294967295
on_all_desktops() { [[ $(xprop -id "$1" _NET_WM_DESKTOP) == *"= $ALL_DESKTOPS" ]]; }
placed() {
  geometry "$1"
  [[ "$GEOMETRY_X,$GEOMETRY_Y ${GEOMETRY_WIDTH}x$GEOMETRY_HEIGHT" == "0,0 $((BAR_CLIENT_WIDTH_PIXELS + 2))x36" ]]
}

# The packaged binary carries a file capability that containers may refuse to grant; a plain copy runs the same.
mkdir -p "$E2E_TMP/bin"
cp "$kwin" "$E2E_TMP/bin/kwin_wayland"
desktop_start_session_bus "$E2E_TMP/bus.log" || fail "no session bus"
E2E_PIDS+=("$DESKTOP_BUS_PID")
# KWin starts the session with DISPLAY naming its XWayland; the session hands it over and waits to be ended.
cat >"$E2E_TMP/session.sh" <<SESSION
#!/bin/sh
echo "\$DISPLAY" >"$E2E_TMP/display.part" && mv "$E2E_TMP/display.part" "$E2E_TMP/display"
exec tail -f /dev/null
SESSION
chmod +x "$E2E_TMP/session.sh"
e2e_start kwin env -u DISPLAY -u WAYLAND_DISPLAY "$E2E_TMP/bin/kwin_wayland" --virtual --width 1024 --height 768 \
  --xwayland --socket sondel-e2e-kwin --no-lockscreen --no-global-shortcuts --exit-with-session "$E2E_TMP/session.sh"
wait_until 30 test -s "$E2E_TMP/display" || {
  ended kwin && skip "kwin_wayland does not run here: $(tail -n 3 "$E2E_TMP/kwin.log")"
  fail "kwin_wayland started no session within 30 s"
}
DISPLAY=$(<"$E2E_TMP/display")
export DISPLAY
note "kwin_wayland with XWayland on $DISPLAY"
# KWin may hand the session over before its window manager reads the root's requests: ask again until it has two.
two_workspaces() {
  xdotool set_num_desktops 2
  [[ $(xdotool get_num_desktops) == 2 ]]
}
wait_until 10 two_workspaces || fail "KWin did not make a second workspace"

e2e_start bar "$sondel"
wait_for_window bar 20 window_of_pid "$STARTED_PID" || fail "the bar did not appear"
wait_until 3 placed "$bar" || fail "the bar is at $GEOMETRY_X,$GEOMETRY_Y, ${GEOMETRY_WIDTH}x$GEOMETRY_HEIGHT"
wait_until 3 on_all_desktops "$bar" || fail "the bar is not on every workspace: $(xprop -id "$bar" _NET_WM_DESKTOP)"

note "moved and resized by a tool, the bar goes back"
xdotool windowmove "$bar" 300 200
wait_until 3 placed "$bar" || fail "after a move the bar is at $GEOMETRY_X,$GEOMETRY_Y"
xdotool windowsize "$bar" 500 120
wait_until 3 placed "$bar" || fail "after a resize the bar is ${GEOMETRY_WIDTH}x$GEOMETRY_HEIGHT"

note "taken to one workspace, plain and while minimized, the bar asks for all of them again"
xdotool set_desktop_for_window "$bar" 0
wait_until 3 on_all_desktops "$bar" || fail "the bar stays on one workspace: $(xprop -id "$bar" _NET_WM_DESKTOP)"
xdotool windowminimize "$bar"
xdotool set_desktop_for_window "$bar" 0
wait_until 3 on_all_desktops "$bar" ||
  fail "taken to one workspace while minimized, the bar stays there: $(xprop -id "$bar" _NET_WM_DESKTOP)"
wait_until 3 placed "$bar" || fail "after the minimize the bar is at $GEOMETRY_X,$GEOMETRY_Y"
still_runs bar
note "passed"
