#!/usr/bin/env bash
# How the installed bar runs its tool. Where pidfd_open is refused (old kernels, sandboxes, some tracers) the bar
# still waits for the tool, starts and shows the address. A tool that starts a child that sleeps leaves no process
# behind: not after the capture, and not after the bar has ended. A tool that floods its output streams leaves the
# bar's own output untouched.
# Usage: qt_tool_process_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window, which sets the variable that it is given. A sanitizer build on a loaded
# machine, under a tracer at that, takes many seconds to show its first window.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
winipcfg=$(dirname "$sondel")/winipcfg
command -v strace >/dev/null || fail "strace is missing; run scripts/install-deps"

e2e_start_desktop
address=$(expected_address "$winipcfg")
sentence="Indirizzo IP: $address by Sondel"

# bar_of_tracer PID: the bar that strace PID runs.
bar_of_tracer() { pgrep -P "$1" -x sondel; }

note "pidfd_open refused with ENOSYS: the bar starts and shows \"$address\""
# Leak checking does not work under a tracer; a sanitizer build must not count that as the bar's failure.
e2e_start traced env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -o /dev/null -e inject=pidfd_open:error=ENOSYS "$sondel"
wait_for_window bar_pid 10 bar_of_tracer "$STARTED_PID" || fail "strace started no bar"
E2E_PIDS+=("$bar_pid")
wait_for_window bar 30 window_of_pid "$bar_pid" || fail "without pidfd_open the bar did not appear"
choose "$bar_pid" "$bar" c
wait_until 5 clipboard_is "$sentence" || fail "without pidfd_open the bar copies \"$(xclip -o -selection clipboard)\""
kill -TERM "$bar_pid"
# strace 6.1 on this kernel sometimes stays behind after its tracee ended; the bar's own end is what counts.
wait_until 10 not_alive "$bar_pid" || fail "SIGTERM did not end the traced bar"

note "a tool that starts a child that sleeps: nothing of it is left once the capture is done"
note "a tool that floods its output: none of it reaches the bar's, and its input is empty"
# The bar's tool first starts a sleeper, notes where its standard streams lead and prints 20 MB on each of its
# output streams, as a tool gone wrong might.
sleepers=$E2E_TMP/sleepers
: >"$sleepers"
streams=$E2E_TMP/streams
install_with_tool_before "$sondel" "sleep 300 &
echo \$! >>'$sleepers'
readlink /proc/\$\$/fd/0 /proc/\$\$/fd/1 /proc/\$\$/fd/2 >'$streams'
yes 'flood from the tool' | head -c 20000000
yes 'flood from the tool' | head -c 20000000 >&2"

sleepers_ended() {
  local pid
  [[ -s $sleepers ]] || return 1
  while read -r pid; do
    not_alive "$pid" || return 1
  done <"$sleepers"
}

e2e_start bar "$E2E_TMP/install/bin/sondel"
bar_pid=$STARTED_PID
wait_for_window bar 20 window_of_pid "$bar_pid" || fail "the bar did not appear"
wait_until 5 sleepers_ended || fail "the tool's child still runs after the start-up capture: $(ps -o pid=,args= -p "$(paste -sd, "$sleepers")")"
choose "$bar_pid" "$bar" c
wait_until 5 clipboard_is "$sentence" || fail "the bar copies \"$(xclip -o -selection clipboard)\""
[[ $(paste -sd' ' "$streams") == "/dev/null /dev/null /dev/null" ]] ||
  fail "the tool's standard streams lead elsewhere: $(paste -sd' ' "$streams")"
flooded=$(grep -c 'flood from the tool' "$E2E_TMP/bar.log") || true
((flooded == 0)) || fail "the tool's output reached the bar's: $flooded lines of it, $(stat -c %s "$E2E_TMP/bar.log") bytes"
kill -TERM "$bar_pid"
wait_for_end bar 5
((ENDED_STATUS == 128 + 15)) || fail "SIGTERM ended the bar with status $ENDED_STATUS"
sleepers_ended || fail "a child of the tool outlives the bar"
note "passed"
