#!/usr/bin/env bash
# The bar as a layer surface of its own under kwin_wayland, headless, without XWayland and with only WAYLAND_DISPLAY
# set: no X connection; KWin itself, asked through a script of its own, has it at 0,0 at its designed size, on every
# workspace (a second one shown), out of the task list, not movable by its own move, and above a full-screen window;
# a second start says "already running".
# Usage: qt_kwin_layer_shell_test.sh INSTALLED_SONDEL FULL_SCREEN_WINDOW
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
full_screen_window=${2:?the full-screen window}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
ldd "$sondel" | grep -q libLayerShellQtInterface ||
  skip "this build has no layer surface (no LayerShellQt for Qt 6 on this release)"
kwin=$(command -v kwin_wayland) || skip "kwin_wayland is not installed (scripts/install-deps --all installs it)"
command -v dbus-send >/dev/null || skip "dbus-send is not installed"

# The packaged binary carries a file capability that containers may refuse to grant; a plain copy runs the same.
mkdir -p "$E2E_TMP/bin"
cp "$kwin" "$E2E_TMP/bin/kwin_wayland"
desktop_start_session_bus "$E2E_TMP/bus.log" || fail "no session bus"
E2E_PIDS+=("$DESKTOP_BUS_PID")
printf '#!/bin/sh\nexec tail -f /dev/null\n' >"$E2E_TMP/session.sh"
chmod +x "$E2E_TMP/session.sh"
readonly SOCKET=sondel-e2e-kwin-layer
e2e_start kwin "$E2E_TMP/bin/kwin_wayland" --virtual --width 1024 --height 768 --socket "$SOCKET" --no-lockscreen \
  --no-global-shortcuts --exit-with-session "$E2E_TMP/session.sh"
kwin_runs() {
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.freedesktop.DBus.Peer.Ping >/dev/null &&
    [[ -S $XDG_RUNTIME_DIR/$SOCKET ]]
}
wait_until 30 kwin_runs || {
  ended kwin && skip "kwin_wayland does not run here: $(tail -n 3 "$E2E_TMP/kwin.log")"
  fail "kwin_wayland did not start within 30 s"
}
export WAYLAND_DISPLAY=$SOCKET

# kwin_script NAME CODE: runs CODE in KWin's scripting and waits for what it prints, each line "NAME: ...", which
# goes to KWin's log; sets SAID to those lines.
kwin_script() {
  local file=$E2E_TMP/$1.js id
  printf '%s\nprint("%s: done");\n' "$2" "$1" >"$file"
  id=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
    string:"$file" string:"sondel-$1" | awk '/int32/ { print $2 }') || fail "KWin loaded no script"
  dbus-send --session --print-reply --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null ||
    fail "KWin ran no script"
  wait_until 5 grep -aq "js: $1: done" "$E2E_TMP/kwin.log" || fail "the KWin script $1 did not end"
  SAID=$(grep -a "js: $1: " "$E2E_TMP/kwin.log" | grep -v ": done$" | sed "s/^.*js: $1: //")
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript \
    string:"sondel-$1" >/dev/null || true
}
# The bar as KWin has it: "x,y WIDTHxHEIGHT all=… taskbar=… movable=…", or nothing.
readonly BAR_QUERY='for (const w of workspace.windowList()) if (w.pid == PID) print("NAME: " + w.frameGeometry.x + "," +
  w.frameGeometry.y + " " + w.frameGeometry.width + "x" + w.frameGeometry.height + " all=" + w.onAllDesktops +
  " taskbar=" + !w.skipTaskbar + " movable=" + w.moveable);'
bar_as_kwin_has_it() {
  local query=${BAR_QUERY//PID/$bar_pid}
  kwin_script "$1" "${query//NAME/$1}"
  BAR_STATE=$SAID
}
readonly WANTED="0,0 $((BAR_CLIENT_WIDTH_PIXELS + 2))x36 all=true taskbar=false movable=false"

e2e_start bar "$sondel"
bar_pid=$STARTED_PID
bar_placed() {
  bar_as_kwin_has_it "bar$((++queries))"
  [[ $BAR_STATE == "$WANTED" ]]
}
queries=0
wait_until 20 bar_placed || {
  still_runs bar
  fail "KWin has the bar as \"$BAR_STATE\", not \"$WANTED\""
}
note "KWin has the bar as $BAR_STATE"
grep -q libqwayland "/proc/$bar_pid/maps" || fail "the bar runs on no Wayland platform"
! grep -q libqxcb "/proc/$bar_pid/maps" || fail "the bar loaded Qt's X11 platform"

# KWin's own move (Alt+F7, Meta+drag) is for movable windows only: movable=false above is its refusal.
note "on a second workspace the bar stays where it is"
kwin_script move "workspace.createDesktop(1, \"two\");
workspace.currentDesktop = workspace.desktops[workspace.desktops.length - 1];
print(\"move: \" + workspace.desktops.length);"
[[ $SAID == 2 ]] || fail "KWin has $SAID workspaces, not 2"
holds_for 1 bar_placed || fail "on the second workspace KWin has the bar as \"$BAR_STATE\""

note "a second start says that the bar runs already"
e2e_start second "$sondel"
wait_for_end second 10 || fail "the second start did not end"
((ENDED_STATUS == 0)) || fail "the second start ended with status $ENDED_STATUS"
grep -qx 'Sondel is already running on this display' "$E2E_TMP/second.log" ||
  fail "the second start said: $(<"$E2E_TMP/second.log")"

note "a full-screen window stays below the bar"
e2e_start cover env QT_QPA_PLATFORM=wayland "$full_screen_window"
cover_pid=$STARTED_PID
# The two in KWin's stacking order, the lowest first, once the window is full screen.
stacking() {
  local name=stack$((++queries))
  kwin_script "$name" "for (const w of workspace.stackingOrder)
  if (w.pid == $bar_pid) print(\"$name: bar\"); else if (w.pid == $cover_pid && w.fullScreen) print(\"$name: cover\");"
  STACKING=$(tr '\n' ' ' <<<"$SAID")
}
stacked() {
  stacking
  [[ $STACKING == "cover bar " ]]
}
wait_until 10 stacked || fail "KWin stacks them as \"$STACKING\", not the full-screen window below the bar"
still_runs bar
note "passed"
