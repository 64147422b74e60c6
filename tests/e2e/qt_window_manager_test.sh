#!/usr/bin/env bash
# The bar under one window manager of the desktops people run, on its own X server with a maximised window focused
# over the corner: it takes no focus and asks for no attention at start, and stays above that window when it is
# raised; it stands at the primary monitor's corner of two declared monitors and follows a change of primary and
# their removal; moved or resized by a tool, or its window manager's frame moved, it is back at its corner and size;
# through "show desktop" (where the window manager has one) it stays on the screen and the keyboard still opens its
# menu; it shows on a second workspace, and taken to one workspace while minimized it is on all of them again. A
# window manager that needs the README's lines for the bar gets them. Under xfwm4 with Xfce's panel it stands below
# the panel.
# Usage: qt_window_manager_test.sh INSTALLED_SONDEL WINDOW_MANAGER ARTIFACT_FOLDER
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
wm=${2:?window manager}
artifacts=${3:?folder for the screenshots}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
command -v "$wm" >/dev/null || skip "$wm is not installed (scripts/install-deps installs it)"

readonly BAR_SIZE=$((BAR_CLIENT_WIDTH_PIXELS + 2))x36
placed() {
  geometry "$1"
  [[ "$GEOMETRY_X,$GEOMETRY_Y ${GEOMETRY_WIDTH}x$GEOMETRY_HEIGHT" == "$2 $BAR_SIZE" ]]
}
# check_back WINDOW CORNER WHAT: within 3 s the bar is at CORNER in its own size.
check_back() {
  wait_until 3 placed "$1" "$2" ||
    fail "$wm: after $3 the bar is at $GEOMETRY_X,$GEOMETRY_Y, ${GEOMETRY_WIDTH}x$GEOMETRY_HEIGHT, not at $2, $BAR_SIZE"
}
demands_no_attention() { ! window_has_state "$1" _NET_WM_STATE_DEMANDS_ATTENTION; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
showing_desktop() { xprop -root _NET_SHOWING_DESKTOP | grep -q '= 1'; }
# The bar's light grey "File" button at the given screen point.
button_face_at() {
  screenshot "$artifacts/$wm-$1.png" 1024 64 >/dev/null
  [[ $(convert "$artifacts/$wm-$1.png" -crop "1x1+$2+$3" -format '%[hex:p{0,0}]' info:) == E0E0E0* ]]
}

# The README's lines for the window managers that keep the bar in a frame, or in a tile, without them.
readme_lines() {
  case $wm in
    fvwm)
      mkdir -p "$HOME/.fvwm"
      printf '%s\n' 'Read /usr/share/fvwm/default-config/config' \
        'Style Sondel !Title, BorderWidth 0, HandleWidth 0, StaysOnTop, Sticky' >"$HOME/.fvwm/config"
      ;;
    herbstluftwm) herbstclient rule class=Sondel manage=off ;;
  esac
}
current_desktop_is() { [[ $(xdotool get_desktop) == "$1" ]]; }
has_desktops() { (($(xdotool get_num_desktops) >= $1)); }
supports() { xprop -root _NET_SUPPORTED | grep -qw "$1"; }
# The top-level window that holds WINDOW on the root: the window manager's frame, or WINDOW itself.
frame_of() {
  local window=$1 root parent
  root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  while parent=$(xwininfo -children -id "$window" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
    [[ -n $parent ]] && ((parent != root)); do
    window=$parent
  done
  echo "$window"
}

[[ $wm != fvwm ]] || readme_lines
e2e_start_desktop "" "$wm"
[[ $wm == fvwm ]] || readme_lines
# GNOME Shell starts in its overview, where no window has the focus: the user leaves it first.
overview_left() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties.Set \
    org.gnome.Shell OverviewActive '<false>' >/dev/null 2>&1
}
overview_shown() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties.Get \
    org.gnome.Shell OverviewActive 2>/dev/null | grep -q true
}
overview_hidden() { ! overview_shown; }
if [[ $wm == gnome-shell ]]; then
  # It shows the overview once its start is complete; the user then leaves it.
  wait_until 30 overview_shown || fail "GNOME Shell never showed its overview"
  wait_until 10 overview_left || fail "GNOME Shell refused to leave its overview"
  wait_until 5 overview_hidden || fail "GNOME Shell did not leave its overview"
fi
work_area_top() { xprop -root _NET_WORKAREA | sed -n 's/^_NET_WORKAREA(CARDINAL) = [0-9]*, \([0-9]*\),.*/\1/p'; }
if ! { xrandr --setmonitor LEFT 512/135x768/203+0+0 screen >/dev/null &&
  xrandr --setmonitor '*RIGHT' 512/135x768/203+512+0 none >/dev/null; }; then
  skip "this X server can't declare monitors"
fi

# Titled on its own: some window managers show an xmessage of their own at their first start (fluxbox does).
e2e_start other xmessage -title sondel-e2e-other -geometry 600x300+0+0 "a normal window with the focus, over the corner"
wait_for_window other 10 window_titled sondel-e2e-other || fail "$wm did not show the normal window"
wmctrl -i -r "$other" -b add,maximized_vert,maximized_horz 2>/dev/null || true
xdotool windowactivate --sync "$other" 2>/dev/null || xdotool windowfocus --sync "$other"
# The corner is the primary monitor's work area's: below GNOME Shell's top bar (32 px at 96 DPI), which the shell
# keeps on the primary monitor, where _NET_WORKAREA tells only the union of all monitors'.
top=0
[[ $wm != gnome-shell ]] || top=32

note "$wm: the bar starts at the primary monitor's corner, takes no focus and asks for no attention"
e2e_start bar "$sondel"
bar_pid=$STARTED_PID
wait_for_window bar 20 window_of_pid "$bar_pid" || fail "$wm: the bar did not appear"
check_back "$bar" "512,$top" "its start on the right-hand primary monitor"
if supports _NET_WM_STATE_ABOVE; then
  wait_until 5 window_has_state "$bar" _NET_WM_STATE_ABOVE || fail "$wm: no _NET_WM_STATE_ABOVE"
fi
# mutter flags a window that it keeps from the focus where it overlaps the focused one; the bar takes the flag off.
if ! { wait_until 2 demands_no_attention "$bar" && holds_for 1 demands_no_attention "$bar"; }; then
  fail "$wm: the bar asks for attention: $(xprop -id "$bar" _NET_WM_STATE)"
fi
is_active_window "$other" || fail "$wm: the bar took the focus from the window the user works in: $(xdotool getactivewindow) is active, the bar is $((bar)), the other $((other))"

xdotool windowactivate --sync "$other" 2>/dev/null || xdotool windowraise "$other"
wait_until 10 button_face_at above-focused 712 $((top + 10)) || fail "$wm: the focused window raised hides the bar"

note "$wm: the primary moves to the left-hand monitor and back, then the monitors go"
xrandr --delmonitor LEFT >/dev/null
xrandr --setmonitor '*LEFT' 512/135x768/203+0+0 screen >/dev/null
check_back "$bar" "0,$top" "the left-hand monitor became primary"
xrandr --delmonitor RIGHT >/dev/null
xrandr --setmonitor '*RIGHT' 512/135x768/203+512+0 none >/dev/null
check_back "$bar" "512,$top" "the right-hand monitor became primary again"
xrandr --delmonitor RIGHT >/dev/null
xrandr --delmonitor LEFT >/dev/null
check_back "$bar" "0,$top" "the declared monitors were removed"

note "$wm: moved and resized by a tool, the bar goes back"
xdotool windowmove "$bar" 300 200
check_back "$bar" "0,$top" "xdotool windowmove"
xdotool windowsize "$bar" 500 120
check_back "$bar" "0,$top" "xdotool windowsize"
if [[ $wm == kwin_x11 ]]; then
  # KWin offers its move to the user on every window: Meta+drag. The user holds still before letting go, longer
  # than the bar waits for a burst of moves to end, so that the bar's request comes while KWin still holds it.
  xdotool mousemove 20 10 keydown super mousedown 1 mousemove 200 150 mousemove 300 200 sleep 0.5 mouseup 1 keyup super
  check_back "$bar" "0,$top" "a Meta+drag"
fi
frame=$(frame_of "$bar")
if (("$frame" != "$bar")); then
  xdotool windowmove "$frame" 300 200
  check_back "$bar" "0,$top" "its frame was moved by a tool"
fi
still_runs bar

if ! supports _NET_SHOWING_DESKTOP; then
  note "$wm has no show desktop"
else
  note "$wm: show desktop: the bar stays on the screen, and Tab, Tab, Space open its menu"
  wmctrl -k on
  wait_until 5 showing_desktop || fail "$wm did not show the desktop"
  wait_until 3 viewable "$bar" || fail "$wm: while the desktop is shown the bar is not viewable"
  check_back "$bar" "0,$top" "show desktop"
  wait_until 3 button_face_at show-desktop 200 $((top + 10)) ||
    fail "$wm: the screenshot while the desktop is shown has no bar"
  note "screenshot: $artifacts/$wm-show-desktop.png"
  xdotool mousemove 300 100
  xdotool windowactivate --sync "$bar" 2>/dev/null || xdotool windowfocus --sync "$bar"
  xdotool key Tab Tab space
  wait_for_window MENU 5 popup_menu_of "$bar_pid" || fail "$wm: while the desktop is shown Tab, Tab, Space open no menu"
  screenshot "$artifacts/$wm-show-desktop-menu.png" 1024 400
  xdotool key Escape
  wait_until 5 no_popup_menu_of "$bar_pid" || fail "$wm: Esc did not close the menu"
  wmctrl -k off
  wait_until 5 viewable "$bar" || fail "$wm: after show desktop the bar is not viewable"
  check_back "$bar" "0,$top" "show desktop ended"
fi
still_runs bar

# shows_on_second_workspace NAME: on the second workspace the bar is in sight, and back on the first.
shows_on_second_workspace() {
  xdotool set_desktop 1
  wait_until 5 current_desktop_is 1 || fail "$wm did not switch to the second workspace"
  # The "Esci" button: the menu's button may still show the focus that opened the menu.
  wait_until 3 button_face_at "$1" 200 $((top + 22)) || fail "$wm: on the second workspace the bar does not show ($1)"
  xdotool set_desktop 0
  wait_until 5 current_desktop_is 0 || fail "$wm did not switch back to the first workspace"
}
xdotool set_num_desktops 2
if wait_until 5 has_desktops 2; then
  note "$wm: the bar shows on the second workspace, and again after it was taken to one while minimized"
  shows_on_second_workspace second-workspace
  xdotool windowminimize "$bar"
  xdotool set_desktop_for_window "$bar" 0
  check_back "$bar" "0,$top" "a minimize"
  shows_on_second_workspace second-workspace-after-minimize
else
  note "$wm keeps its own number of workspaces"
fi

# A window manager that keeps the bar out of a panel's strip refuses the corner: the bar asks once and leaves it.
if [[ $wm == xfwm4 ]] && command -v xfce4-panel >/dev/null; then
  note "xfwm4 with Xfce's panel: the bar stands just below the panel and does not fight xfwm4 over the corner"
  e2e_start panel xfce4-panel --disable-wm-check
  panel_reserves_top() { (($(work_area_top) > 0)); }
  wait_until 20 panel_reserves_top || fail "Xfce's panel reserved no strip at the top: $(xprop -root _NET_WORKAREA)"
  below_panel=0,$(work_area_top)
  e2e_start watch xev -id "$bar" -event structure
  xdotool windowmove "$bar" 300 200
  check_back "$bar" "$below_panel" "a move under the panel"
  holds_for 2 placed "$bar" "$below_panel" || fail "under the panel the bar went to $GEOMETRY_X,$GEOMETRY_Y"
  moves=$(grep -c '^ConfigureNotify' "$E2E_TMP/watch.log" || true)
  ((moves < 10)) || fail "the bar and xfwm4 fought over the corner: $moves moves in 2 s"
fi
still_runs bar
note "passed"
