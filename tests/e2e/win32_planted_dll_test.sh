#!/usr/bin/env bash
# A DLL planted beside sondel.exe and winipcfg.exe under the name of IP Helper, with Wine told to prefer a DLL it
# finds there: neither program ever loads it, and the bar shows the real address. Both programs import only Known
# DLLs, which the loader takes from System32 alone; IP Helper is bound at run time from System32. A program that
# imports IP Helper the ordinary way shows that the plant would otherwise be loaded.
# Usage: win32_planted_dll_test.sh OBJDUMP SONDEL_EXE WINIPCFG_EXE PLANTED_DLL STATIC_USER_EXE WINE_STATE_DIR
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

objdump=${1:?objdump for Windows programs}
sondel=${2:?sondel.exe}
winipcfg=${3:?winipcfg.exe}
planted=${4:?the planted DLL}
static_user=${5:?a program that imports IP Helper statically}
wine_state=${6:?Wine state folder of the build tree}

# The Known DLLs of Windows 10 and later that a program of ours may import: the loader maps them from System32
# whatever stands beside the program.
readonly KNOWN_DLLS=" advapi32.dll comdlg32.dll gdi32.dll gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll
  msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll
  shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll "

note "both programs import only Known DLLs"
for program in "$sondel" "$winipcfg"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  [[ -n $imports ]] || fail "no import table read from $program"
  for dll in $imports; do
    [[ $KNOWN_DLLS == *" $dll "* ]] || fail "${program##*/} imports $dll, which is no Known DLL"
  done
done

windows_setup "$wine_state" "Programmi di Zoë" "$sondel" "$winipcfg" "$static_user"
folder=$WINDOWS_FOLDER
e2e_start_desktop

report=$(windows_report "$folder/winipcfg.exe")
address=$(sed -n 6p <<<"$report")
address=${address:31:100}
note "winipcfg.exe's address without the plant: \"$address\""

cp "$planted" "$folder/IPHLPAPI.DLL"
marker="$folder/planted-dll-loaded.txt"
# A DLL beside the program first, then Wine's own.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;iphlpapi=n,b"

note "the control: a program importing IP Helper statically loads the plant"
wine_bounded "$folder/${static_user##*/}" || true
[[ -s $marker ]] || fail "the plant was not loaded even by a static import: this test could not see a fault"
rm -f "$marker"

note "winipcfg.exe never loads the plant and reports as before"
[[ $(windows_report "$folder/winipcfg.exe") == "$report" ]] || fail "winipcfg.exe's report changed with the plant"
[[ ! -e $marker ]] || fail "winipcfg.exe loaded the plant: $(tr -d '\0' <"$marker")"

note "the bar, through its start-up and a refresh, never loads the plant and shows the real address"
temp=$(wine_bounded winepath -u "$(wine_bounded cmd /c echo '%TEMP%' | tr -d '\r')" | tr -d '\r')
start_bar 20 wine "$folder/sondel.exe"
# The window shows once the start-up capture is done. Each run of the tool writes a report into the bar's folder,
# which the bar deletes once read: the folder changed and holding only its marker again is a refresh done.
reports=$(compgen -G "$temp/sondel-*") || fail "the bar made no report folder in $temp"
[[ $reports != *$'\n'* ]] || fail "more than one report folder in $temp: $reports"
changed_at() { stat -c %.9Y "$reports"; }
started=$(changed_at)
refreshed() { [[ $(changed_at) != "$started" && -z $(find "$reports" -mindepth 1 ! -name .lock -printf x) ]]; }
wait_until 30 refreshed || fail "no refresh within 30 s of the start-up"
check_bar_shows_address "$BAR_PID" "$BAR" "$address"
[[ ! -e $marker ]] || fail "a program loaded the plant: $(tr -d '\0' <"$marker")"
end_with_esci bar "$BAR"
note "passed"
