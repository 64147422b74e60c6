#!/usr/bin/env bash
# A start whose first run of the tool takes 8 s, as on a busy log-in, on either front end: the bar shows, with the
# address that the tool reported: the start-up waits longer for its tool than a refresh does. Timer1 runs from the
# window's making, so its first tick comes 10 s after the start, 2 s after the bar shows, not a whole interval later.
# Usage: slow_start_test.sh INSTALLED_SONDEL                       (Linux)
#        slow_start_test.sh SONDEL_EXE PROBE_TOOL_EXE WINE_STATE_DIR  (Windows, under Wine)
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?the bar}
if (($# == 3)); then
  # The probe stands in for winipcfg.exe: its first run, with the log still empty, takes the 8 s.
  install_windows_programs "$E2E_TMP/programs" "$sondel"
  cp "$2" "$E2E_TMP/programs/winipcfg.exe"
  wine_prefix "$3"
  export SONDEL_PROBE_ADDRESS=203.0.113.9 SONDEL_PROBE_FIRST_RUN_SECONDS=8
  SONDEL_PROBE_LOG=$(winepath -w "$E2E_TMP/starts.txt" 2>/dev/null) || fail "winepath failed"
  export SONDEL_PROBE_LOG
  bar=(wine "$E2E_TMP/programs/sondel.exe")
  address=$SONDEL_PROBE_ADDRESS
  runs=$E2E_TMP/starts.txt
else
  [[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"
  # shellcheck disable=SC2016 # the tool's copy expands these when it runs
  install_with_tool_before "$sondel" 'first=$(dirname "$0")/first-run-done
[[ -e $first ]] || { touch "$first"; sleep 8; }
echo "${!#}" >>"$(dirname "$0")/runs.txt"'
  bar=("$E2E_TMP/install/bin/sondel")
  address=$(expected_address "$E2E_TMP/install/bin/winipcfg.real")
  runs=$E2E_TMP/install/bin/runs.txt
fi
e2e_start_desktop

note "the start-up's tool takes 8 s: the bar shows all the same"
start_bar 40 "${bar[@]}"
ticked() { (($(wc -l <"$runs") >= 2)); }
note "Timer1's first tick comes about 2 s after the bar shows"
wait_until 6 ticked || fail "no tick within 6 s of the bar's window; the tool ran for: $(<"$runs")"
check_copia "$address"
end_with_esci bar "$BAR"
note "passed"
