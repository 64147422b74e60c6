#!/usr/bin/env bash
# The bar under sway, headless, through sway's XWayland, with the README's two lines in sway's configuration: it
# stands at 0,0 in its own size without taking the focus from a normal window, and moved or resized by a tool, or
# moved by sway's own command, it is back there.
# Sway refuses to run as root: as root the test runs sway, and the bar inside its session, as nobody.
# Usage: qt_sway_test.sh INSTALLED_SONDEL
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
command -v sway >/dev/null || skip "sway is not installed (scripts/install-deps --all installs it)"
command -v Xwayland >/dev/null || skip "Xwayland is not installed"

session=$E2E_TMP/sway
mkdir -p "$session/runtime"
chmod 0700 "$session/runtime"
as_user=()
if ((EUID == 0)); then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod o+x "$E2E_TMP"
  chown -R nobody:nogroup "$session"
fi
# The README's lines, as a user copies them.
grep -e '^floating_minimum_size ' -e '^for_window \[class="^Sondel\$"\]' "$(dirname "$0")/../../README.md" \
  >"$session/config.part"
(($(wc -l <"$session/config.part") == 2)) || fail "the README does not give sway's two lines"
mv "$session/config.part" "$session/config"
chmod 0644 "$session/config"

# Sway's user and environment, set up to the last command (setpriv and env each run the next in their place).
session_env=("${as_user[@]}" env -i HOME="$session" XDG_RUNTIME_DIR="$session/runtime" PATH=/usr/bin:/bin LC_ALL=C.UTF-8)
# in_session COMMAND...: runs COMMAND as sway's user, in sway's session.
in_session() { "${session_env[@]}" SWAYSOCK="$SWAYSOCK" DISPLAY="${SWAY_DISPLAY:-}" "$@"; }
e2e_start sway "${session_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 sway -c "$session/config"
sway_socket() { compgen -G "$session/runtime/sway-ipc.*.sock"; }
wait_until 20 sway_socket || {
  ended sway && skip "sway does not run here: $(tail -n 3 "$E2E_TMP/sway.log")"
  fail "sway opened no IPC socket within 20 s"
}
SWAYSOCK=$(sway_socket)
in_session swaymsg exec "echo \$DISPLAY >$session/display" >/dev/null
wait_until 10 test -s "$session/display" || fail "sway named no XWayland display"
SWAY_DISPLAY=$(<"$session/display")

# The title of the window that has sway's focus.
focused_title() {
  in_session swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("name"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
other_focused() { [[ $(focused_title) == sondel-e2e-other ]]; }

# The bar's place and size in sway's layout, and its X window: "X,Y WIDTHxHEIGHT WINDOW".
bar_in_tree() {
  in_session swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("window_properties", {}).get("class") == "Sondel":
        r = node["rect"]
        print("%d,%d %dx%d %d" % (r["x"], r["y"], r["width"], r["height"], node["window"]))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
readonly PLACED="0,0 $((BAR_CLIENT_WIDTH_PIXELS + 2))x36"
placed() {
  BAR_NOW=$(bar_in_tree)
  [[ ${BAR_NOW% *} == "$PLACED" ]]
}
# check_back WHAT: within 3 s the bar is at 0,0 in its own size.
check_back() { wait_until 3 placed || fail "after $1 the bar is at ${BAR_NOW:-nowhere}, not $PLACED"; }

note "the bar starts at 0,0 in its own size and leaves the focus to the window the user works in"
in_session swaymsg exec "xmessage -title sondel-e2e-other 'a normal window with the focus'" >/dev/null
wait_until 10 other_focused || fail "sway did not focus the normal window: $(focused_title)"
# Sway's children see WAYLAND_DISPLAY: a bar built with its own layer surface is asked for X11, the way this test
# is about.
in_session swaymsg exec "env QT_QPA_PLATFORM=xcb $sondel" >/dev/null
wait_until 20 placed || fail "the bar did not appear at $PLACED: ${BAR_NOW:-no window}"
window=${BAR_NOW##* }
holds_for 2 other_focused || fail "the bar took the focus: sway focuses $(focused_title)"

note "moved and resized by a tool, and moved by sway's command, the bar goes back"
in_session xdotool windowmove "$window" 300 200
check_back "xdotool windowmove"
in_session xdotool windowsize "$window" 500 120
check_back "xdotool windowsize"
in_session swaymsg '[class=Sondel] move position 100 100' >/dev/null
check_back "swaymsg move position 100 100"
holds_for 2 placed || fail "the bar did not stay at $PLACED: $BAR_NOW"
note "passed"
