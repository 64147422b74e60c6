#!/usr/bin/env bash
# The installed bar against a tool that misbehaves on its refreshes, and against a world that left things behind:
# - a FIFO as the report: the bar stays responsive (the menu opens) and a SIGTERM ends it, its folder with it;
# - a tool that writes a report and then ends with status 2: the bar keeps what it showed;
# - a tool that deletes the report folder, or makes it unreadable: the next refresh works in a new folder;
# - $XDG_RUNTIME_DIR owned by another user: no folder is made there and the bar runs;
# - three bars killed with SIGKILL, then one normal start and end: no folder of theirs is left.
# Usage: qt_hostile_tool_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

# The bar finds its tool beside itself: a copy of the installed tree with a scripted tool. At start-up it reports
# 198.51.100.7; each refresh is logged to $TOOL_LOG and then does what $TOOL_MODE says.
prefix=$(cd "$(dirname "$sondel")/.." && pwd)
cp -a "$prefix" "$E2E_TMP/install"
bar_program=$E2E_TMP/install/bin/sondel
cat >"$E2E_TMP/install/bin/winipcfg" <<'EOF'
#!/bin/sh
report() { printf '1\n2\n3\n4\n5\n%31s%s\n' '' "$1" >"$2"; }
case $2 in
*/~info.tmp) report 198.51.100.7 "$2" && exit 0 ;;
esac
echo refresh >>"$TOOL_LOG"
refreshes=$(wc -l <"$TOOL_LOG")
case $TOOL_MODE in
fifo) rm -f "$2" && mkfifo "$2" ;;
failing) report 203.0.113.66 "$2" && exit 2 ;;
remove-folder | unreadable-folder)
  if [ "$refreshes" -eq 1 ]; then
    if [ "$TOOL_MODE" = remove-folder ]; then rm -rf "$(dirname "$2")"; else chmod 0 "$(dirname "$2")"; fi
    exit 1
  fi
  report 203.0.113.5 "$2"
  ;;
*) report 198.51.100.7 "$2" ;;
esac
EOF
chmod 0755 "$E2E_TMP/install/bin/winipcfg"

folders_in() { compgen -G "$1/sondel-??????" || true; }

# start_bar NAME MODE: starts a bar with a runtime folder of its own, $E2E_TMP/NAME.run, on a desktop of its own
# (one bar runs on a display), and waits for its window.
start_bar() {
  local name=$1 mode=$2
  mkdir -m 0700 "$E2E_TMP/$name.run"
  e2e_start_desktop "$name"
  declare -g "${name}_display=$DISPLAY"
  e2e_start "$name" env XDG_RUNTIME_DIR="$E2E_TMP/$name.run" TOOL_MODE="$mode" TOOL_LOG="$E2E_TMP/$name.tool" \
    "$bar_program"
  declare -g "${name}_pid=$STARTED_PID"
  wait_for_window "${name}_window" 10 window_of_pid "$STARTED_PID" || fail "$name: the bar did not appear"
}

# The window under the screen's top-left pixel is WINDOW (or a child of it).
topmost_at_origin_is() {
  xdotool mousemove 5 5
  local under
  under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  ((under == $1)) || xwininfo -id "$1" -children | grep -q "^ *$(printf '0x%x' "$under") "
}

refreshed() { [[ -f $E2E_TMP/$1.tool && $(wc -l <"$E2E_TMP/$1.tool") -ge $2 ]]; }

# copies NAME ADDRESS: "&Copia" of bar NAME puts ADDRESS on the clipboard of its desktop.
copies() {
  local pid=${1}_pid window=${1}_window display=${1}_display
  local -x DISPLAY=${!display}
  choose "${!pid}" "${!window}" c
  wait_until 2 clipboard_is "Indirizzo IP: $2 by Sondel"
}

note "refreshes that misbehave, in four bars at once"
for mode in fifo failing remove-folder unreadable-folder; do start_bar "${mode//-/_}" "$mode"; done
# Two refreshes each: the first misbehaves, the second shows whether the bar recovered. A tick that falls due while
# a menu is open is dropped, so the menus open only after that.
for name in fifo failing remove_folder unreadable_folder; do
  wait_until 30 refreshed "$name" 2 || fail "$name: the bar ran no second refresh within 30 s"
done

note "a FIFO as the report: the menu still opens, and the address stays"
copies fifo 198.51.100.7 || fail "after a FIFO report the bar copies \"$(xclip -o -selection clipboard 2>&1)\""
note "a tool that failed after writing a report: the report is not believed"
copies failing 198.51.100.7 || fail "after a failed tool the bar copies \"$(xclip -o -selection clipboard 2>&1)\""
for name in remove_folder unreadable_folder; do
  note "$name: the next refresh works in a new private folder"
  copies "$name" 203.0.113.5 || fail "$name: the bar copies \"$(xclip -o -selection clipboard 2>&1)\""
  mapfile -t folders < <(folders_in "$E2E_TMP/$name.run")
  ((${#folders[@]} == 1)) || fail "$name: report folders: ${folders[*]:-none}"
  [[ $(stat -c %a "${folders[0]}") == 700 ]] || fail "$name: ${folders[0]} is not private"
done

note "SIGTERM ends the bar with the FIFO in its folder, and the folder goes"
kill -TERM "$fifo_pid"
wait_for_end fifo 5
((ENDED_STATUS == 128 + 15)) || fail "SIGTERM ended the FIFO bar with status $ENDED_STATUS"
[[ -z $(folders_in "$E2E_TMP/fifo.run") ]] || fail "the FIFO bar's folder outlives it: $(folders_in "$E2E_TMP/fifo.run")"

if (($(id -u) == 0)); then
  e2e_start_desktop foreign
  note "a runtime folder of another user's: nothing made there, and the bar runs from the temporary folder"
  mkdir -m 0700 "$E2E_TMP/foreign.run" "$E2E_TMP/foreign.tmp"
  chown 65534:65534 "$E2E_TMP/foreign.run"
  e2e_start foreign env XDG_RUNTIME_DIR="$E2E_TMP/foreign.run" TMPDIR="$E2E_TMP/foreign.tmp" "$bar_program"
  foreign_pid=$STARTED_PID
  wait_for_window foreign_window 10 window_of_pid "$foreign_pid" || fail "the bar did not start"
  [[ -z $(find "$E2E_TMP/foreign.run" -mindepth 1) ]] || fail "the bar made $(ls -A "$E2E_TMP/foreign.run")"
  [[ -n $(folders_in "$E2E_TMP/foreign.tmp") ]] || fail "the bar has no report folder in the temporary folder"
  # shellcheck disable=SC2034 # read by copies through its name
  foreign_display=$DISPLAY
  copies foreign 198.51.100.7 || fail "the bar copies \"$(xclip -o -selection clipboard 2>&1)\""
  kill -TERM "$foreign_pid"
  wait_for_end foreign 5
else
  note "skipped the foreign runtime folder: chown needs root"
fi

note "three bars killed with SIGKILL leave their folders; the next start removes them, and only them"
mkdir -m 0700 "$E2E_TMP/shared.run"
# All three run at once, each on a desktop of its own: each start would remove the folders of those killed before it.
killed=()
for index in 1 2 3; do
  e2e_start_desktop "killed$index"
  e2e_start "killed$index" env XDG_RUNTIME_DIR="$E2E_TMP/shared.run" "$bar_program"
  killed+=("$STARTED_PID")
  wait_for_window window 10 window_of_pid "$STARTED_PID" || fail "bar $index did not appear"
done
kill -KILL "${killed[@]}"
for index in 1 2 3; do wait_for_end "killed$index" 5; done
mapfile -t left < <(folders_in "$E2E_TMP/shared.run")
((${#left[@]} == 3)) || fail "three killed bars left ${#left[@]} folders"
# A folder that is no bar's, though named like one: it has no lock, and stays.
mkdir -m 0700 "$E2E_TMP/shared.run/sondel-nolock"
# On the desktop of the last killed bar, free again.
e2e_start survivor env XDG_RUNTIME_DIR="$E2E_TMP/shared.run" "$bar_program"
survivor_pid=$STARTED_PID
wait_for_window survivor_window 10 window_of_pid "$survivor_pid" || fail "the bar did not appear"
# The sweep runs once the window is on its way.
killed_folders_gone() {
  local folder
  for folder in "${left[@]}"; do
    [[ ! -e $folder ]] || return 1
  done
}
wait_until 5 killed_folders_gone || fail "the killed bars' folders are still there: $(folders_in "$E2E_TMP/shared.run")"
kill -TERM "$survivor_pid"
wait_for_end survivor 5
[[ $(folders_in "$E2E_TMP/shared.run") == "$E2E_TMP/shared.run/sondel-nolock" ]] ||
  fail "left in the runtime folder: $(folders_in "$E2E_TMP/shared.run")"
note "passed"
