#!/usr/bin/env bash
# The bar as a layer surface of its own under sway, headless, with only WAYLAND_DISPLAY set and no XWayland: no X
# connection, at 0,0 of the output at its designed size, not moved by sway's own move command, a second start that
# says "already running", its menu opened from the keyboard and "Copia" on the Wayland clipboard, on a second
# workspace and above a full-screen window there. sway refuses root: run as root, everything of the session runs as
# nobody.
# Usage: qt_sway_layer_shell_test.sh INSTALLED_SONDEL FULL_SCREEN_WINDOW [ARTIFACTS_DIR]
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
full_screen_window=${2:?the full-screen window}
artifacts=${3:-$E2E_TMP/artifacts}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
ldd "$sondel" | grep -q libLayerShellQtInterface ||
  skip "this build has no layer surface (no LayerShellQt for Qt 6 on this release)"
for tool in sway grim wtype wl-paste; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps --all installs it)"
done

# The session's own folder, the user's runtime folder in it; the bar finds its tool beside itself.
session=$E2E_TMP/session
mkdir -p "$session/home" "$artifacts"
mkdir -m 0700 "$session/runtime"
as_user=(env)
if (($(id -u) == 0)); then
  chmod o+x "$E2E_TMP"
  chown -R nobody: "$session"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
fi
as_user+=(-i HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime" LC_ALL=C.UTF-8 PATH="$PATH")

cat >"$session/config" <<'CONFIG'
output HEADLESS-1 resolution 1024x768 position 0 0 bg #336699 solid_color
xwayland disable
default_border none
workspace 1
CONFIG
e2e_start sway "${as_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$session/config"
socket_of_sway() { compgen -G "$session/runtime/sway-ipc.*.sock" >/dev/null; }
wait_until 20 socket_of_sway || {
  ended sway && skip "sway does not run here: $(tail -n 3 "$E2E_TMP/sway.log")"
  fail "sway made no socket within 20 s"
}
display=$(cd "$session/runtime" && compgen -G "wayland-*" | grep -v lock | head -n 1)
swaysock=$(compgen -G "$session/runtime/sway-ipc.*.sock")
in_session=("${as_user[@]}" WAYLAND_DISPLAY="$display" SWAYSOCK="$swaysock")
note "sway on $display"

# shot NAME: the whole output as a PNG in the artifacts.
shot() { "${in_session[@]}" grim - >"$artifacts/sway-$1.png" || fail "grim took no screenshot"; }
# The box of what differs from the background: the bar alone is "214x36+0+0".
bar_box() {
  convert "$artifacts/sway-$1.png" -fill '#336699' -fuzz 1% -opaque '#336699' -bordercolor '#336699' -border 1 \
    -format '%@' info: 2>/dev/null | sed 's/+\([0-9]*\)+\([0-9]*\)$/ \1 \2/' |
    awk '{ printf "%s+%d+%d\n", $1, $2 - 1, $3 - 1 }'
}
readonly BAR_BOX="$((BAR_CLIENT_WIDTH_PIXELS + 2))x36+0+0"
bar_shown() {
  shot "$1"
  [[ $(bar_box "$1") == "$BAR_BOX" ]]
}
# bar_over NAME: the inside of Picture1 in screenshot NAME is as the bar showed it at the start.
bar_over() {
  shot "$1"
  local inside=150x25+5+5
  [[ $(compare -metric AE "$artifacts/sway-start.png[$inside]" "$artifacts/sway-$1.png[$inside]" null: 2>&1) == 0 ]]
}

e2e_start bar "${in_session[@]}" "$sondel"
bar_pid=$STARTED_PID
wait_until 20 bar_shown start || {
  still_runs bar
  fail "the bar is not at 0,0 at ${BAR_BOX%%+*}: what differs from the background is $(bar_box start)"
}
note "the bar is a layer surface at 0,0, ${BAR_BOX%%+*}"
grep -q libqwayland "/proc/$bar_pid/maps" || fail "the bar runs on no Wayland platform"
! grep -q libqxcb "/proc/$bar_pid/maps" || fail "the bar loaded Qt's X11 platform"
! tr '\0' '\n' <"/proc/$bar_pid/environ" | grep -q '^DISPLAY=' || fail "the bar's session has a DISPLAY"

note "sway's move command moves nothing of the bar"
"${in_session[@]}" swaymsg move position 300 200 >/dev/null 2>&1 || true
"${in_session[@]}" swaymsg '[app_id=".*"] move position 300 200' >/dev/null 2>&1 || true
holds_for 1 bar_shown moved || fail "after sway's move the bar is at $(bar_box moved)"

note "a second start says that the bar runs already"
e2e_start second "${in_session[@]}" "$sondel"
wait_for_end second 10 || fail "the second start did not end"
((ENDED_STATUS == 0)) || fail "the second start ended with status $ENDED_STATUS"
grep -qx 'Sondel is already running on this display' "$E2E_TMP/second.log" ||
  fail "the second start said: $(<"$E2E_TMP/second.log")"
still_runs bar

note "Tab, Tab, Space opens the menu from the keyboard, and \"Copia\" puts the address on the Wayland clipboard"
# Sway gives the keys to the layer surface that asks for them on demand when nothing else has them. A virtual
# keyboard goes with the program that made it, and the menu with the keyboard's focus: the first holds the keys
# while the menu is looked at and the second chooses.
e2e_start keyboard "${in_session[@]}" wtype -s 300 -k Tab -s 50 -k Tab -s 50 -k space -s 8000
menu_open() {
  shot "$1"
  local box
  box=$(bar_box "$1")
  [[ $box != "$BAR_BOX" && $box == *+0+0 ]]
}
wait_until 5 menu_open menu || fail "Tab, Tab, Space opened no menu: what differs from the background is $(bar_box menu)"
"${in_session[@]}" wtype c || fail "wtype typed nothing"
copied="Indirizzo IP: $(expected_address "$(dirname "$sondel")/winipcfg") by Sondel"
clipboard_holds() { [[ $("${in_session[@]}" timeout 5 wl-paste -n 2>/dev/null) == "$1" ]]; }
wait_until 5 clipboard_holds "$copied" ||
  fail "the clipboard holds \"$("${in_session[@]}" timeout 5 wl-paste -n 2>&1)\", not \"$copied\""
wait_until 5 bar_shown copied || fail "the menu stayed open after \"Copia\": $(bar_box copied)"
wait_for_end keyboard 15 || fail "wtype did not end"
still_runs bar

note "on a second workspace, above a full-screen window"
"${in_session[@]}" swaymsg workspace 2 >/dev/null || fail "sway made no second workspace"
wait_until 5 bar_shown workspace2 || fail "on the second workspace the bar is at $(bar_box workspace2)"
e2e_start cover "${in_session[@]}" QT_QPA_PLATFORM=wayland "$full_screen_window"
# The window covers the whole output, the bar's corner left out.
covered() {
  shot "$1"
  [[ $(convert "$artifacts/sway-$1.png" -crop 1x1+600+400 -format '%[hex:u]' info:) == FF8000* ]]
}
wait_until 10 covered full-screen || fail "the full-screen window did not show"
wait_until 5 bar_over full-screen || fail "the bar is not above the full-screen window"
still_runs bar
still_runs cover
note "passed"
