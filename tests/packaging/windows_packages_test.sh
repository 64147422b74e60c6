#!/usr/bin/env bash
# The Windows packages. The ZIP holds the two programs, README.txt and LICENSE.txt with Windows line ends. The
# installer, under Wine, round trip: a silent per-user install puts the programs, the Start menu shortcut, the start
# at log-in and the uninstall entry in place; the installed bar runs and shows the address of the installed
# winipcfg.exe, and while it runs, or while any named object holds the bar's name, neither the installer nor the
# uninstaller goes on, and the uninstall entry's quiet command says so in its status; an install into another folder
# first removes the install that was there; the quiet command then leaves nothing of Sondel behind.
# Usage: windows_packages_test.sh ZIP SETUP_EXE PROBE_TOOL_EXE WINE_STATE_DIR
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
# shellcheck source-path=SCRIPTDIR source=../e2e/wine_lib.sh
source "$(dirname "$0")/../e2e/wine_lib.sh"

zip=$(realpath "${1:?the ZIP}")
setup=$(realpath "${2:?the installer}")
probe_tool=$(realpath "${3:?probe_tool.exe, which holds named objects}")
wine_state=${4:?Wine state folder of the build tree}

note "the ZIP"
# The version is the one in the ZIP's name; the folder inside, the installer's name and its uninstall entry say the
# same.
[[ ${zip##*/} =~ ^sondel-([0-9]+\.[0-9]+\.[0-9]+)-win64\.zip$ ]] || fail "the ZIP is named ${zip##*/}"
version=${BASH_REMATCH[1]}
unzip -q "$zip" -d "$E2E_TMP/zip" || fail "the ZIP does not unpack"
listed=$(cd "$E2E_TMP/zip" && find . -type f | sort | paste -sd ' ')
folder=./sondel-$version-win64
[[ $listed == "$folder/LICENSE.txt $folder/README.txt $folder/sondel.exe $folder/winipcfg.exe" ]] ||
  fail "the ZIP holds $listed"
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$E2E_TMP/zip/$folder/$text")
  crlf=$(grep -c $'\r$' "$E2E_TMP/zip/$folder/$text" || true)
  ((lines > 0 && lines == crlf)) || fail "$text has $crlf CR LF line ends in $lines lines"
done
grep -q 'Copyright (c) 2026 The Sondel developers' "$E2E_TMP/zip/$folder/LICENSE.txt" || fail "LICENSE.txt is no licence"
[[ -f $setup ]] || fail "no installer $setup: cmake --workflow --preset win32-package makes it"
note "the installer"
[[ ${setup##*/} == "sondel-$version-win64-setup.exe" ]] || fail "the installer is named ${setup##*/}"
# Debian 12's file says "PE32+ executable (GUI) x86-64", Debian 13's "PE32+ executable for MS Windows 5.01 (GUI),
# x86-64".
file "$setup" | grep -qE 'PE32\+ executable .*\(GUI\),? x86-64' || fail "the installer is no 64-bit program: $(file "$setup")"

wine_prefix "$wine_state"
e2e_start_desktop

# A Windows folder of this prefix's user, as a path here.
windows_folder() {
  local folder
  folder=$(wine_bounded cmd /c echo "%$1%" | tr -d '\r') || fail "no %$1%"
  winepath -u "$folder" 2>/dev/null
}
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sondel'
registry_value() { wine_bounded reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
no_registry_key() { ! wine_bounded reg query "$1" >/dev/null 2>&1; }

install_dir=$(windows_folder LOCALAPPDATA)/Programs/Sondel
shortcut="$(windows_folder APPDATA)/Microsoft/Windows/Start Menu/Programs/Sondel.lnk"

note "silent install"
wine_bounded "$setup" /S || fail "the installer ended with status $?"
for file in sondel.exe winipcfg.exe README.txt LICENSE.txt Uninstall.exe; do
  [[ -f $install_dir/$file ]] || fail "not installed: $install_dir/$file"
done
[[ -f $shortcut ]] || fail "no Start menu shortcut $shortcut"
run_value=$(registry_value "$run_key" Sondel)
[[ $run_value == \"*'\AppData\Local\Programs\Sondel\sondel.exe"' ]] ||
  fail "the Run value is \"$run_value\", not the quoted path of sondel.exe"
[[ $(registry_value "$uninstall_key" DisplayVersion) == "$version" ]] ||
  fail "the uninstall entry has no version $version"
[[ $(registry_value "$uninstall_key" Publisher) == "The Sondel developers" ]] || fail "the uninstall entry has no publisher"
uninstall_string=$(registry_value "$uninstall_key" UninstallString)
[[ $uninstall_string == *'\Uninstall.exe"' ]] || fail "the uninstall command is \"$uninstall_string\""
install_dir_windows=$(winepath -w "$install_dir" 2>/dev/null)
quiet_string=$(registry_value "$uninstall_key" QuietUninstallString)
[[ ${quiet_string,,} == "\"${install_dir_windows,,}\\uninstall.exe\" /s _?=${install_dir_windows,,}" ]] ||
  fail "the quiet uninstall command is \"$quiet_string\""
# The uninstall entry's quiet command, as the system runs it: the program's quoted path, then the rest of the line.
quiet_uninstall() {
  local program=${quiet_string#\"}
  program=${program%%\"*}
  wine_bounded "$program" /S "${quiet_string#*\" /S }"
}
installed_kb=$(du -sk --apparent-size "$install_dir" | cut -f1)
estimated_kb=$(($(registry_value "$uninstall_key" EstimatedSize)))
((estimated_kb > installed_kb * 9 / 10 && estimated_kb < installed_kb * 11 / 10)) ||
  fail "the uninstall entry estimates $estimated_kb KB for the $installed_kb KB installed"

note "the installed bar shows the address of the installed winipcfg.exe"
address=$(windows_report "$install_dir/winipcfg.exe" | sed -n 6p)
address=${address:31:100}
e2e_start bar wine "$install_dir/sondel.exe"
bar_pid=$STARTED_PID
wait_for_window bar 20 window_of_pid "$bar_pid" || fail "the installed bar did not appear"
check_bar_shows_address "$bar_pid" "$bar" "$address"

# refused_while WHAT: neither the installer nor the uninstaller goes on, and the installed files stay.
refused_while() {
  local status=0
  wine_bounded "$setup" /S || status=$?
  ((status != 0)) || fail "the installer went on $1"
  status=0
  quiet_uninstall || status=$?
  ((status != 0)) || fail "the uninstaller went on $1"
  [[ -f $install_dir/sondel.exe && -f $shortcut ]] || fail "files went $1"
}

note "while the bar runs, neither the installer nor the uninstaller touches its files"
refused_while "while the bar runs"
still_runs bar
end_with_esci bar "$bar"

for kind in Event Semaphore Timer Mapping Job; do
  note "a named ${kind,,} of the bar's name stops the installer and the uninstaller as the bar does"
  start_name_squatter "$kind" "$probe_tool"
  refused_while "beside a $kind"
  end_name_squatter
done

# The files that an install puts in its folder; the uninstaller's own goes a moment after the uninstall has ended.
installed_files=(sondel.exe winipcfg.exe README.txt LICENSE.txt Uninstall.exe)
all_installed() {
  local file
  for file in "${installed_files[@]}"; do [[ -f $1/$file ]] || return 1; done
}
none_installed() {
  local file
  for file in "${installed_files[@]:0:4}"; do [[ ! -e $1/$file ]] || return 1; done
}

# race_with_bar WHAT DELAY_MS COMMAND...: starts COMMAND (an install or an uninstall) and, DELAY_MS later, the
# installed bar. Whoever takes the bar's name first wins: a bar that runs has its programs, an install that ends 0
# has put every file in place, an uninstall that ends 0 has left none, and one that ends otherwise has touched none.
race_with_bar() {
  local what=$1 delay=$2 status window=
  shift 2
  e2e_start race "$@"
  sleep "0.$(printf %03d "$delay")"
  e2e_start race-bar wine "$install_dir/sondel.exe"
  wait_for_end race 60
  status=$ENDED_STATUS
  # The bar ends at once when it finds the name taken or its program gone; otherwise its window comes.
  wait_until 20 bar_settled || fail "the bar $delay ms after the $what neither ended nor showed its window"
  if ! ended race-bar; then
    [[ -f $install_dir/sondel.exe && -f $install_dir/winipcfg.exe ]] ||
      fail "a bar runs without its programs after the $what $delay ms before it"
    window=$(window_of_pid "$(<"$E2E_TMP/race-bar.pid")")
  fi
  if [[ $what == uninstall && $status == 0 ]]; then
    none_installed "$install_dir" || fail "the uninstall $delay ms before a bar ended 0, leaving $(ls "$install_dir")"
  else
    all_installed "$install_dir" || fail "the $what $delay ms before a bar ended $status, leaving $(ls "$install_dir")"
  fi
  echo "the $what $delay ms before the bar: status $status, the bar $([[ -n $window ]] && echo ran || echo ended)"
  [[ -z $window ]] || end_with_esci race-bar "$window"
  wait_for_end race-bar 20
  if [[ $what == uninstall && $status == 0 ]]; then
    wait_until 30 test ! -e "$install_dir" || fail "the install folder is left: $(ls -A "$install_dir")"
    wine_bounded "$setup" /S || fail "the installer ended with status $?"
  fi
}
bar_settled() { ended race-bar || window_of_pid "$(<"$E2E_TMP/race-bar.pid")"; }

note "installs and uninstalls raced by a bar's start: the bar never runs without its programs"
for delay in 0 20 40 60 80 100 120 140 160 180; do
  race_with_bar install "$delay" wine "$setup" /S
  race_with_bar uninstall "$delay" quiet_uninstall
done

note "an old uninstaller killed while it waits for its programs: the installer ends 2 and touches nothing"
holder_ready=$E2E_TMP/holder.ready
e2e_start holder wine "$probe_tool" /Hold "$(winepath -w "$install_dir/sondel.exe" 2>/dev/null)" \
  "$(winepath -w "$holder_ready" 2>/dev/null)"
wait_until 20 test -s "$holder_ready" || fail "nothing holds sondel.exe open"
e2e_start move wine "$setup" /S '/D=C:\Altrove\Sondel'
# The old uninstaller's process, among this prefix's processes.
old_uninstaller() {
  local pid
  for pid in $(pgrep -f '\\Uninstall\.exe /S /KeepUninstaller'); do
    grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "$pid" && return 0
  done
  return 1
}
wait_until 30 old_uninstaller || fail "the installer started no old uninstaller"
kill -KILL "$(old_uninstaller)"
wait_for_end move 60
((ENDED_STATUS == 2)) || fail "the installer ended with status $ENDED_STATUS after its old uninstaller was killed"
all_installed "$install_dir" || fail "the old install lost files: $(ls "$install_dir")"
[[ ! -e $WINEPREFIX/drive_c/Altrove ]] || fail "the installer went on: $(find "$WINEPREFIX/drive_c/Altrove")"
[[ $(registry_value "$uninstall_key" InstallLocation) == "$install_dir_windows" ]] || fail "the uninstall entry moved"
kill -KILL "$(<"$E2E_TMP/holder.pid")"
wait_for_end holder 10

note "an install into another folder first removes the install that was there"
moved_dir=$WINEPREFIX/drive_c/Altrove/Sondel
wine_bounded "$setup" /S '/D=C:\Altrove\Sondel' || fail "the install into C:\Altrove\Sondel ended with status $?"
[[ ! -e $install_dir ]] || fail "the first install is left: $(find "$install_dir")"
for file in sondel.exe winipcfg.exe README.txt LICENSE.txt Uninstall.exe; do
  [[ -f $moved_dir/$file ]] || fail "not installed: $moved_dir/$file"
done
[[ -f $shortcut ]] || fail "no Start menu shortcut after the move"
[[ $(registry_value "$run_key" Sondel) == '"C:\Altrove\Sondel\sondel.exe"' ]] ||
  fail "the Run value is $(registry_value "$run_key" Sondel) after the move"
quiet_string=$(registry_value "$uninstall_key" QuietUninstallString)
[[ $quiet_string == '"C:\Altrove\Sondel\Uninstall.exe" /S _?=C:\Altrove\Sondel' ]] ||
  fail "the quiet uninstall command is \"$quiet_string\" after the move"

note "the quiet uninstall command: once it has ended, nothing of Sondel is left but its uninstaller, gone soon after"
quiet_uninstall || fail "the quiet uninstall command ended with status $?"
left=$(find "$moved_dir" ! -type d ! -name Uninstall.exe)
[[ -z $left ]] || fail "left once the uninstall ended: $left"
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is left"
[[ -z $(registry_value "$run_key" Sondel) ]] || fail "the Run value is left"
no_registry_key "$uninstall_key" || fail "the uninstall entry is left"
# The running uninstaller can't delete its own file: a copy of it does, once it has ended.
wait_until 30 test ! -e "$moved_dir" || fail "the install folder is left: $(find "$moved_dir")"

note "Uninstall.exe /S by itself, as an uninstall from the system's settings runs it: nothing of Sondel is left"
wine_bounded "$setup" /S || fail "the installer ended with status $?"
wine_bounded "$install_dir/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The uninstaller runs on from a copy of itself in the temporary folder.
wait_until 30 test ! -e "$install_dir" || fail "the install folder is left: $(ls -A "$install_dir")"
timeout 30 wineserver -w || true
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is left"
[[ -z $(registry_value "$run_key" Sondel) ]] || fail "the Run value is left"
no_registry_key "$uninstall_key" || fail "the uninstall entry is left"
left=$(find "$WINEPREFIX/drive_c" -iname '*sondel*' -print)
[[ -z $left ]] || fail "files of Sondel are left: $left"

# A folder of this many characters under C:\, as a path here and as Windows writes it.
long_folder() {
  local name=C:\\Lunga
  while ((${#name} + 9 < $1)); do name+=\\$(printf 'x%.0s' {1..8}); done
  name+=\\$(printf 'y%.0s' $(seq $(($1 - ${#name} - 1))))
  echo "$name"
}
note "a folder whose files would pass Windows' 259 characters is refused before anything is written"
longest_allowed=$(long_folder 245)
wine_bounded "$setup" /S "/D=$longest_allowed" || fail "the install into a folder of 245 characters ended $?"
longest_path=$(cd "$(winepath -u "$longest_allowed" 2>/dev/null)" && find . -type f | awk '{ print length - 1 }' | sort -n | tail -1)
((245 + longest_path <= 259)) || fail "a file of the folder of 245 characters has a path of $((245 + longest_path))"
quiet_string=$(registry_value "$uninstall_key" QuietUninstallString)
quiet_uninstall || fail "the uninstall from a folder of 245 characters ended $?"
too_long=$(long_folder 246)
status=0
wine_bounded "$setup" /S "/D=$too_long" || status=$?
((status == 2)) || fail "the install into a folder of 246 characters ended $status"
too_long_here=$(winepath -u "$too_long" 2>/dev/null)
[[ ! -e $too_long_here ]] || fail "the refused install wrote $(find "$too_long_here")"
no_registry_key "$uninstall_key" || fail "the refused install wrote its uninstall entry"
[[ ! -e $shortcut ]] || fail "the refused install made its shortcut"

note "five uninstalls and installs leave %TEMP% as it was"
temp_dir=$(windows_folder TEMP)
wine_bounded "$setup" /S || fail "the installer ended with status $?"
temp_before=$(find "$temp_dir" -mindepth 1 | sort)
for cycle in 1 2 3 4 5; do
  # The quiet command and a plain /S in turn: each leaves its own copy of the uninstaller, which the next start
  # of the installer deletes.
  if ((cycle % 2)); then
    quiet_string=$(registry_value "$uninstall_key" QuietUninstallString)
    quiet_uninstall || fail "the quiet uninstall of cycle $cycle ended $?"
  else
    wine_bounded "$install_dir/Uninstall.exe" /S || fail "the uninstall of cycle $cycle ended $?"
  fi
  wait_until 30 test ! -e "$install_dir" || fail "the install folder is left: $(ls -A "$install_dir")"
  timeout 30 wineserver -w || true
  wine_bounded "$setup" /S || fail "the install of cycle $cycle ended $?"
done
temp_after=$(find "$temp_dir" -mindepth 1 | sort)
[[ $temp_after == "$temp_before" ]] || fail "%TEMP% changed: $(diff <(echo "$temp_before") <(echo "$temp_after"))"
note "passed"
