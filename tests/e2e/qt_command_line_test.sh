#!/usr/bin/env bash
# The installed bar's two options, which need no display: --help and --version print to standard output and end
# with status 0; a standard output that can't be written (a full device, a pipe whose reader has gone) ends with
# status 1 and a message. Qt's own options are
# ignored, as the help says: the bar still shows its window on DISPLAY. A display or screen that can't be used ends
# with the message and status 1, never a signal.
# Usage: qt_command_line_test.sh INSTALLED_SONDEL VERSION   (the project's version)
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
project_version=${2:?the project version}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

version=$(timeout 10 "$sondel" --version) || fail "--version ended with status $?"
[[ $version == "Sondel $project_version" ]] || fail "--version printed \"$version\""

help=$(timeout 10 "$sondel" --help) || fail "--help ended with status $?"
for listed in "Usage: sondel [--help | --version]" --help --version "Exit status:" "sondel(1)"; do
  [[ $help == *"$listed"* ]] || fail "--help does not list \"$listed\": $help"
done

for option in --help --version; do
  status=0
  timeout 10 "$sondel" "$option" >/dev/full 2>"$E2E_TMP/full.err" || status=$?
  ((status == 1)) || fail "$option into a full device ended with status $status"
  grep -q '^sondel: cannot write the standard output' "$E2E_TMP/full.err" || fail "$option said: $(<"$E2E_TMP/full.err")"
done
# A FIFO opened for reading and writing, then for writing, then left without a reader: each write fails at once.
mkfifo "$E2E_TMP/gone"
exec 3<>"$E2E_TMP/gone"
exec 4>"$E2E_TMP/gone"
exec 3<&-
for option in --help --version; do
  status=0
  timeout 10 "$sondel" "$option" >&4 2>"$E2E_TMP/gone.err" || status=$?
  ((status == 1)) || fail "$option into a pipe without a reader ended with status $status"
  grep -q '^sondel: cannot write the standard output: Broken pipe' "$E2E_TMP/gone.err" ||
    fail "$option said: $(<"$E2E_TMP/gone.err")"
done
exec 4>&-
e2e_start_desktop
for qt_options in "-display :999" "-platform offscreen"; do
  # shellcheck disable=SC2086 # the options are words
  e2e_start bar "$sondel" $qt_options
  wait_for_window bar 20 window_of_pid "$STARTED_PID" || fail "with $qt_options the bar shows no window on $DISPLAY"
  kill -TERM "$STARTED_PID"
  wait_for_end bar 10
done

for unusable in "$DISPLAY.5" :999; do
  status=0
  DISPLAY=$unusable timeout 10 "$sondel" 2>"$E2E_TMP/unusable.err" || status=$?
  ((status == 1)) || fail "DISPLAY=$unusable ended with status $status, not 1"
  grep -q "^sondel: cannot open the X display \"$unusable\"" "$E2E_TMP/unusable.err" ||
    fail "DISPLAY=$unusable said: $(<"$E2E_TMP/unusable.err")"
done
note "passed"
