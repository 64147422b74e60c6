#!/usr/bin/env bash
# The installed bar's two options, which need no display: --help and --version print to standard output and end
# with status 0; a standard output that can't be written ends with status 1 and a message.
# Usage: qt_command_line_test.sh INSTALLED_SONDEL
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

version=$(timeout 10 "$sondel" --version) || fail "--version ended with status $?"
[[ $version == "Sondel 1.0.0" ]] || fail "--version printed \"$version\""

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
note "passed"
