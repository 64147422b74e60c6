#!/usr/bin/env bash
# winipcfg.exe /Batch under Wine writes a report whose sixth line holds an IPv4 address from character 32; first,
# that the Wine tests' own DLL overrides are in force.
# Usage: win32_winipcfg_test.sh WINIPCFG_EXE WINE_STATE_DIR
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

winipcfg=${1:?winipcfg.exe}
wine_state=${2:?Wine state folder of the build tree}

windows_setup "$wine_state" "Cartella di Zoë" "$winipcfg"
folder=$WINDOWS_FOLDER

# The overrides every Wine test runs with hold: Wine cannot start a program that they turn off.
if wine_bounded winemenubuilder.exe 2>/dev/null; then
  fail "winemenubuilder.exe ran: the Wine tests' WINEDLLOVERRIDES was not taken"
fi

report="$folder/rapporto ü.txt"
report_path=$(timeout 30 winepath -w "$report" 2>/dev/null) || fail "winepath could not name $report"
wine_bounded "$folder/winipcfg.exe" /Batch "$report_path" || fail "winipcfg.exe /Batch failed"
[[ -s $report ]] || fail "no report at $report"
line=$(sed -n 6p "$report" | tr -d '\r')
address=${line:31:100}
octet='(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])'
[[ $address =~ ^$octet\.$octet\.$octet\.$octet$ ]] || fail "line 6 from character 32 is \"$address\": \"$line\""
note "line 6: \"$line\""
note "passed"
