#!/usr/bin/env bash
# The bar in a session without a bus (startx, ssh -X): it starts no bus of its own for the screen readers, so once it
# has ended it has left no process behind. The bar runs in a process namespace of its own, under a shell that stays
# to list what is left there.
# Usage: qt_no_session_bus_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
command -v dbus-launch >/dev/null || skip "no dbus-launch (dbus-x11): nothing would autolaunch a bus"
command -v unshare >/dev/null || skip "no unshare (util-linux)"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
[[ ! -e $XDG_RUNTIME_DIR/bus ]] || fail "the test's runtime folder has a bus"

e2e_start_desktop
# The namespace's first process: starts the bar, hands it the session's TERM, and once it has ended lists every
# process still in the namespace but itself and its listing.
cat >"$E2E_TMP/first.sh" <<'SCRIPT'
"$1" &
bar=$!
echo "$bar" >"$2/inner.pid"
trap 'kill -TERM "$bar"' TERM
status=0
wait "$bar" || status=$?
# The TERM trap ends the first wait; the bar may still be on its way out.
if ((status > 128)) && kill -0 "$bar" 2>/dev/null; then
  status=0
  wait "$bar" || status=$?
fi
sleep 0.5
ps -e -o pid=,args= | awk -v self=$$ '$1 != self && $2 != "ps" && $2 != "awk"' >"$2/left.txt"
exit "$status"
SCRIPT
e2e_start bar unshare --pid --fork --mount-proc --kill-child bash "$E2E_TMP/first.sh" "$sondel" "$E2E_TMP"
wait_until 5 test -s "$E2E_TMP/inner.pid" || fail "the bar did not start"
# The window carries the bar's process id as the namespace numbers it.
inner_pid=$(<"$E2E_TMP/inner.pid")
wait_for_window bar 10 window_of_pid "$inner_pid" || fail "the bar did not appear"
note "the menu opened and closed, the bar ended by the session"
open_menu "$inner_pid" "$bar"
xdotool key Escape
wait_until 5 no_popup_menu_of "$inner_pid" || fail "Esc did not close the menu"
pkill -TERM -P "$STARTED_PID" -x bash || fail "no first process in the bar's namespace"
wait_for_end bar 5
((ENDED_STATUS == 128 + 15)) || fail "SIGTERM ended the bar with status $ENDED_STATUS:
$(cat "$E2E_TMP/bar.log")"

note "no process left behind"
[[ -e $E2E_TMP/left.txt ]] || fail "the namespace listed nothing"
[[ ! -s $E2E_TMP/left.txt ]] || fail "processes that the bar left behind:
$(cat "$E2E_TMP/left.txt")"
note "passed"
