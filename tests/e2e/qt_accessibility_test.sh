#!/usr/bin/env bash
# The bar as a screen reader sees it over AT-SPI: the window named "Sondel", Picture1 a container named "Indirizzo
# IP" with the address as its description, the buttons by their captions, and while the command menu is open the
# menu with its six rows. The roles are read as kinds (atspi_tree.py), the same under Qt 6.4 and 6.8.
# Usage: qt_accessibility_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
winipcfg=$(dirname "$sondel")/winipcfg
readonly BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
[[ -x $BUS_LAUNCHER ]] || skip "no AT-SPI bus launcher (at-spi2-core)"
command -v dbus-launch >/dev/null || skip "no dbus-launch (dbus-x11)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (python3-pyatspi)"

e2e_start_desktop
# A session bus of the test's own, ended with it, and the accessibility bus on it.
eval "$(dbus-launch --sh-syntax)"
end_session_bus() { kill "$DBUS_SESSION_BUS_PID" 2>/dev/null; }
E2E_CLEANUPS+=(end_session_bus)
e2e_start atspi "$BUS_LAUNCHER" --launch-immediately
address=$(expected_address "$winipcfg")

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 e2e_start bar "$sondel"
bar_pid=$STARTED_PID
wait_for_window bar 10 window_of_pid "$bar_pid" || fail "the bar did not appear"

tree() { /usr/bin/python3 "$(dirname "$0")/atspi_tree.py" Sondel >"$E2E_TMP/tree.txt" 2>"$E2E_TMP/tree.err"; }
# has_line LINE: the last tree read holds LINE (depth, kind, name and description, tab-separated).
has_line() { grep -qxF "$1" "$E2E_TMP/tree.txt"; }
tab=$'\t'
window_listed() { tree && has_line "1${tab}container${tab}Sondel${tab}"; }
no_menu_listed() { tree && ! grep -q "${tab}menu${tab}" "$E2E_TMP/tree.txt"; }
wait_until 10 window_listed || fail "no window named Sondel on the AT-SPI bus:
$(cat "$E2E_TMP/tree.txt" "$E2E_TMP/tree.err")"

note "the window, Picture1 and the buttons"
for line in "2${tab}container${tab}Indirizzo IP${tab}$address" "2${tab}button${tab}Esci${tab}" \
  "2${tab}button${tab}File${tab}"; do
  has_line "$line" || fail "no \"${line//$tab/|}\" in the tree:
$(cat "$E2E_TMP/tree.txt")"
done
no_menu_listed || fail "a menu is listed while none is open"

note "the open menu and its six rows"
open_menu "$bar_pid" "$bar"
rows() {
  tree && grep -A6 "^2${tab}menu${tab}" "$E2E_TMP/tree.txt" | tail -n +2 | cut -f 2,3 >"$E2E_TMP/rows.txt" &&
    [[ $(wc -l <"$E2E_TMP/rows.txt") == 6 ]]
}
wait_until 5 rows || fail "the open menu is not in the tree:
$(cat "$E2E_TMP/tree.txt")"
expected=$(printf '%s\n' "menu item${tab}Esci" separator$'\t' "menu item${tab}Copia" "menu item${tab}Invia per E-Mail" \
  separator$'\t' "menu item${tab}Informazioni Su")
[[ $(<"$E2E_TMP/rows.txt") == "$expected" ]] || fail "the menu's rows are:
$(<"$E2E_TMP/rows.txt")"
xdotool key Escape
wait_until 5 no_popup_menu_of "$bar_pid" || fail "Esc did not close the menu"
wait_until 5 no_menu_listed || fail "the closed menu is still listed"
still_runs bar
note "passed"
