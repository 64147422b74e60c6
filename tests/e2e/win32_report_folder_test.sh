#!/usr/bin/env bash
# The bar's report folder under Wine. With TEMP and TMP naming a folder that is not there, the bar runs from the
# local temporary folder of the user's profile and never touches a file named like a report at the root of the
# drive or in the current folder; a tool that leaves a folder tree in the report folder leaves nothing once the
# bar has ended through "Esci"; the end of the session removes the folder as "Esci" does; and the folders of bars
# ended with "taskkill /F" go at the next start, while a user's folder named like one is left whole. What the tool
# prints never reaches the bar's own output.
# The tool is the probe, installed as winipcfg.exe: it logs each report path it is given and leaves a tree.
# Usage: win32_report_folder_test.sh SONDEL_EXE PROBE_TOOL_EXE WINE_STATE_DIR
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?sondel.exe}
probe_tool=${2:?probe_tool.exe}
wine_state=${3:?Wine state folder of the build tree}

windows_setup "$wine_state" "Programmi di Zoë" "$sondel"
folder=$WINDOWS_FOLDER
cp "$probe_tool" "$folder/winipcfg.exe"
e2e_start_desktop

windows_path() { wine_bounded winepath -w "$1" | tr -d '\r'; }
unix_path() { wine_bounded winepath -u "$1" | tr -d '\r'; }

local_app_data=$(wine_bounded cmd /c echo '%LOCALAPPDATA%' | tr -d '\r')
local_temp=$(unix_path "$local_app_data\\Temp")
bar_folders() { compgen -G "$local_temp/sondel-*" || true; }
no_bar_folder() { [[ -z $(bar_folders) ]]; }

for variable in TEMP TMP; do
  wine_bounded reg add 'HKCU\Environment' /v "$variable" /d 'C:\cartella mancante' /f >/dev/null ||
    fail "could not set $variable"
done

# Files named like the reports at the root of the drive and in the folder the bar starts in.
drive=$WINEPREFIX/drive_c
work=$drive/lavoro
mkdir -p "$work"
sentinels=("$drive/info.txt" "$drive/~info.tmp" "$work/info.txt" "$work/~info.tmp")
for sentinel in "${sentinels[@]}"; do printf 'the user'\''s own %s\n' "$sentinel" >"$sentinel"; done

log=$E2E_TMP/reports.log
SONDEL_PROBE_LOG=$(windows_path "$log")
# The tool lists there each handle that it inherited besides its standard ones.
handles=$E2E_TMP/handles.txt
SONDEL_PROBE_HANDLES=$(windows_path "$handles")
# And it prints 8 MB on each of its output streams, none of which may reach the bar's own output.
export SONDEL_PROBE_LOG SONDEL_PROBE_HANDLES SONDEL_PROBE_LEAVE_FOLDER=1 SONDEL_PROBE_FLOOD=1
tool_runs() { [[ -f $log ]] && wc -l <"$log" || echo 0; }
ran_at_least() { (($(tool_runs) >= $1)); }

note "TEMP and TMP name a missing folder: the bar runs from $local_app_data\\Temp"
cd "$work"
start_bar 20 wine "$folder/sondel.exe"
# The start-up and the first two ticks, 10 s apart; a tick late on a loaded machine gets its time.
wait_until 40 ran_at_least 3 || fail "the tool ran $(tool_runs) times, not at start-up and on each tick"
still_runs bar
for sentinel in "${sentinels[@]}"; do
  [[ -f $sentinel && $(<"$sentinel") == "the user's own $sentinel" ]] || fail "$sentinel was changed or removed"
done
mapfile -t reports <"$log"
for report in "${reports[@]}"; do
  report=${report%$'\r'}
  [[ ${report,,} == "${local_app_data,,}\\temp\\sondel-"* ]] || fail "a report went to $report"
done
mapfile -t made < <(bar_folders)
((${#made[@]} == 1)) || fail "expected one report folder in $local_temp, found: ${made[*]:-none}"
[[ -d ${made[0]}/left\ behind/inner ]] || fail "the tool left no folder tree to clean up"
[[ -f $handles && ! -s $handles ]] || fail "the tool inherited handles of the bar: $(cat "$handles")"
flooded=$(grep -c 'flood from the tool' "$E2E_TMP/bar.log") || true
((flooded == 0)) || fail "the tool's output reached the bar's: $flooded lines of it"

note "\"Esci\": nothing of the folder is left, the tree the tool left included"
end_with_esci bar "$BAR"
no_bar_folder || fail "left after \"Esci\": $(find "$local_temp" -path '*sondel-*')"

note "the end of the session removes the folder too"
e2e_start bar2 wine "$folder/sondel.exe"
wait_for_window bar 20 window_of_pid "$STARTED_PID" || fail "the second bar did not appear"
wait_until 5 test -n "$(bar_folders)" || fail "the second bar made no report folder"
wine_bounded wineboot --end-session || fail "wineboot could not end the session"
wait_until 10 no_bar_folder || fail "left after the end of the session: $(find "$local_temp" -path '*sondel-*')"

note "taskkill /F leaves the folder; the next start removes it, and only what a bar made"
unset SONDEL_PROBE_LEAVE_FOLDER
killed_folder=
for killed in killed1 killed2; do
  e2e_start "$killed" wine "$folder/sondel.exe"
  wait_for_window window 20 window_of_pid "$STARTED_PID" || fail "the bar $killed did not appear"
  # The sweep runs once the window shows.
  if [[ -n $killed_folder ]]; then
    wait_until 5 test ! -e "$killed_folder" || fail "the killed bar's folder is left: $killed_folder"
  fi
  wine_bounded taskkill /F /IM sondel.exe >/dev/null || fail "taskkill could not end the bar"
  wait_for_end "$killed" 20
  mapfile -t left < <(bar_folders)
  ((${#left[@]} == 1)) || fail "expected the killed bar's folder, found: ${left[*]:-none}"
  killed_folder=${left[0]}
done
look_alike=$local_temp/sondel-photos
mkdir -p "$look_alike/album"
cp "$killed_folder/.lock" "$look_alike/.lock"
echo photo >"$look_alike/album/photo.jpg"
# Unix symbolic links, which Wine shows as what they name, not as links: one named like a bar's folder, leading to
# a folder of the user's that holds what a killed bar's would, and one as the report in a bar's folder.
users=$E2E_TMP/documents
mkdir -p "$users"
cp "$killed_folder/.lock" "$users/.lock"
echo thesis >"$users/info.txt"
ln -s "$users" "$local_temp/sondel-00000000000000ff"
mkdir "$local_temp/sondel-00000000000000fe"
cp "$killed_folder/.lock" "$local_temp/sondel-00000000000000fe/.lock"
ln -s "$users/info.txt" "$local_temp/sondel-00000000000000fe/info.txt"
start_bar 20 wine "$folder/sondel.exe"
wait_until 5 test ! -e "$killed_folder" || fail "the killed bar's folder is left: $killed_folder"
mapfile -t now < <(bar_folders)
((${#now[@]} == 4)) || fail "expected the new bar's folder, the look-alike and the two links, found: ${now[*]}"
[[ $(<"$users/info.txt") == thesis && -f $users/.lock ]] || fail "the user's folder behind a link was touched"
[[ -L $local_temp/sondel-00000000000000fe/info.txt && -f $local_temp/sondel-00000000000000fe/.lock ]] ||
  fail "the folder with a link for its report was not left whole"
[[ $(<"$look_alike/album/photo.jpg") == photo && -f $look_alike/.lock ]] || fail "the look-alike folder was touched"
end_with_esci bar "$BAR"
note "passed"
