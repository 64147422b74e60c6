# Helpers of the end-to-end tests, sourced by each test script: a private X server with a real window manager,
# programs started in the background with their exit status recorded, bounded waits, and a cleanup that runs on
# every way out. Every test runs in its own temporary folder, HOME included.

# Several helpers set variables for the test scripts that source them.
# shellcheck shell=bash disable=SC2034

set -euo pipefail

# Once per test, however many helpers source it.
[[ -z ${SONDEL_E2E_LIB:-} ]] || return 0
SONDEL_E2E_LIB=1

# shellcheck source-path=SCRIPTDIR source=../../scripts/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/desktop.sh"

# CTest reads this status as "skipped".
readonly E2E_SKIP=77

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/sondel-e2e.XXXXXX")
E2E_PIDS=()
E2E_CLEANUPS=()

# A private desktop: no settings of the user's, no desktop name that would send xdg-open elsewhere.
export HOME=$E2E_TMP/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$E2E_TMP/runtime
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION BROWSER GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION KDE_SESSION_VERSION
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM
# Nor the caller's session bus (a test that needs one starts its own), Qt's theme, style and scaling, or
# fontconfig's language and folders.
unset DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR \
  QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY FC_LANG \
  FONTCONFIG_PATH FONTCONFIG_SYSROOT
export LC_ALL=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The desktop's mail program: a desktop entry registered for mailto: URLs that records, in
# $SONDEL_E2E_MAILTO_RECORD, the argument it is handed.
install_mailto_recorder() {
  cp "$(dirname "${BASH_SOURCE[0]}")/mailto_recorder.sh" "$E2E_TMP/"
  export SONDEL_E2E_MAILTO_RECORD=$E2E_TMP/mailto.txt
  mkdir -p "$XDG_DATA_HOME/applications"
  cat >"$XDG_DATA_HOME/applications/sondel-e2e-mail.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test mail program
Exec=$E2E_TMP/mailto_recorder.sh %u
MimeType=x-scheme-handler/mailto;
EOF
  cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/mailto=sondel-e2e-mail.desktop
EOF
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*" >&2
  exit "$E2E_SKIP"
}

note() { echo "-- $*"; }

# The Latin UI face that the desktop gives the C locale.
readonly LATIN_FONTS=(fonts-dejavu-core:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  fonts-dejavu-core:/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)

# Debian's fonts for Chinese, Japanese and Korean, each set "NAME LOCALE,... PACKAGE:FILE..." with the locales that
# it is made for; each has the large leading of such fonts.
readonly CJK_FONT_SETS=(
  "wenquanyi ja_JP.UTF-8,zh_CN.UTF-8,ko_KR.UTF-8 fonts-wqy-zenhei:/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
  "noto ja_JP.UTF-8,zh_CN.UTF-8,ko_KR.UTF-8 fonts-noto-cjk:/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
    fonts-noto-cjk:/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
  "vlgothic-ipa ja_JP.UTF-8 fonts-vlgothic:/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
    fonts-vlgothic:/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf
    fonts-ipafont-gothic:/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
    fonts-ipafont-gothic:/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
    fonts-ipafont-mincho:/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf
    fonts-ipafont-mincho:/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf"
)

# use_fonts NAME PACKAGE:FILE...: the test's programs (Qt's and Wine's alike) see these fonts and no other, whatever
# else the machine has installed; the system's rules for them still apply. The set is made once under NAME. Fails
# naming the package of a missing font.
use_fonts() {
  local folder=$E2E_TMP/fonts-$1 font
  shift
  if [[ ! -f $folder/fonts.conf ]]; then
    mkdir -p "$folder/files"
    for font in "$@"; do
      [[ -f ${font#*:} ]] || fail "no font ${font#*:}: install ${font%%:*}"
      ln -s "${font#*:}" "$folder/files/"
    done
    # A package's rules may name folders of their own: they are reset, and only the set's is read.
    cat >"$folder/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <reset-dirs/>
  <dir>$folder/files</dir>
  <cachedir>$folder/cache</cachedir>
</fontconfig>
EOF
  fi
  export FONTCONFIG_FILE=$folder/fonts.conf
}
use_fonts latin "${LATIN_FONTS[@]}"

# each_cjk_locale COMMAND...: runs COMMAND... LOCALE SET under each of CJK_FONT_SETS in each locale it is made for.
each_cjk_locale() {
  local set set_name locales fonts locale
  for set in "${CJK_FONT_SETS[@]}"; do
    read -r -d '' set_name locales fonts <<<"$set" || true
    # shellcheck disable=SC2086 # the set's fonts, one word each
    use_fonts "$set_name" "${LATIN_FONTS[@]}" $fonts
    for locale in ${locales//,/ }; do "$@" "$locale" "$set_name"; done
  done
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails once SECONDS have passed.
wait_until() {
  local limit=$1
  shift
  local deadline=$(($(now_us) + limit * 1000000))
  until "$@" >/dev/null 2>&1; do
    (($(now_us) < deadline)) || return 1
    sleep 0.05
  done
}

# holds_for SECONDS COMMAND...: COMMAND succeeds every 50 ms for SECONDS; fails the first time that it does not.
holds_for() {
  local limit=$1
  shift
  local deadline=$(($(now_us) + limit * 1000000))
  while (($(now_us) < deadline)); do
    "$@" >/dev/null 2>&1 || return 1
    sleep 0.05
  done
}

not_alive() { ! process_alive "$1"; }

e2e_cleanup() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  if ((status != 0 && status != E2E_SKIP)); then
    local log
    for log in "$E2E_TMP"/*.log; do
      [[ -s $log ]] || continue
      echo "--- ${log##*/}" >&2
      tail -n 40 "$log" >&2
    done
  fi
  local index pid
  for ((index = ${#E2E_PIDS[@]} - 1; index >= 0; index--)); do
    pid=${E2E_PIDS[index]}
    process_alive "$pid" || continue
    kill -TERM "$pid" 2>/dev/null
    wait_until 5 not_alive "$pid" || kill -KILL "$pid" 2>/dev/null
  done
  for ((index = ${#E2E_CLEANUPS[@]} - 1; index >= 0; index--)); do
    "${E2E_CLEANUPS[index]}"
  done
  wait 2>/dev/null
  rm -rf "$E2E_TMP"
  exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# e2e_start NAME COMMAND...: starts COMMAND in the background, its output in NAME.log. The process id goes to
# NAME.pid and, once it has ended, its exit status to NAME.status. Sets STARTED_PID.
e2e_start() {
  local name=$1
  shift
  rm -f "$E2E_TMP/$name.pid" "$E2E_TMP/$name.status"
  (
    "$@" >"$E2E_TMP/$name.log" 2>&1 &
    echo $! >"$E2E_TMP/$name.pid"
    status=0
    wait $! || status=$?
    echo "$status" >"$E2E_TMP/$name.status.part"
    mv "$E2E_TMP/$name.status.part" "$E2E_TMP/$name.status"
  ) &
  E2E_PIDS+=($!)
  wait_until 5 test -s "$E2E_TMP/$name.pid" || fail "$name did not start"
  STARTED_PID=$(<"$E2E_TMP/$name.pid")
  E2E_PIDS+=("$STARTED_PID")
}

ended() { test -s "$E2E_TMP/$1.status"; }

# wait_for_end NAME SECONDS: waits for NAME to end and sets ENDED_STATUS to its exit status.
wait_for_end() {
  wait_until "$2" ended "$1" || fail "$1 still runs after $2 s"
  ENDED_STATUS=$(<"$E2E_TMP/$1.status")
}

still_runs() {
  ! ended "$1" || fail "$1 ended with status $(<"$E2E_TMP/$1.status"), but it should still run"
}

# e2e_start_desktop [NAME [WINDOW_MANAGER]]: the test's private desktop (Xvfb and openbox, or the window manager
# named), gone at cleanup; exports DISPLAY. Only one bar runs on a display, so a test that runs several bars at once
# gives each a desktop of its own, NAME telling their files apart.
# shellcheck disable=SC2120 # NAME is optional
e2e_start_desktop() {
  local prefix=${1:+$1.} name=${2:-openbox} started=0
  desktop_start_xvfb "$E2E_TMP/${prefix}xvfb.log" && started=1
  ((started)) || fail "Xvfb did not start"
  E2E_PIDS+=("$DESKTOP_XVFB_PID")
  export DISPLAY=$DESKTOP_DISPLAY
  desktop_start_window_manager "$E2E_TMP/${prefix}$name.log" "$name" || started=0
  E2E_PIDS+=(${DESKTOP_SYSTEM_BUS_PID:+"$DESKTOP_SYSTEM_BUS_PID"} ${DESKTOP_BUS_PID:+"$DESKTOP_BUS_PID"}
    ${DESKTOP_WM_PID:+"$DESKTOP_WM_PID"})
  ((started)) || fail "$name did not start"
  note "desktop on $DISPLAY with $name"
}

# The windows that the window manager manages (mapped top-level windows), one id a line.
client_windows() {
  local list
  list=$(xprop -root _NET_CLIENT_LIST 2>/dev/null) || return 0
  [[ $list == *'window id #'* ]] || return 0
  list=${list#*# }
  tr -d ' ' <<<"$list" | tr ',' '\n'
}

window_pid() { xprop -id "$1" _NET_WM_PID 2>/dev/null | sed -n 's/^_NET_WM_PID(CARDINAL) = //p'; }

window_title() { xdotool getwindowname "$1" 2>/dev/null; }

# first_client PROPERTY VALUE: prints the first managed window whose PROPERTY (a function given the window) is
# VALUE; fails without one.
first_client() {
  local window
  for window in $(client_windows); do
    if [[ $("$1" "$window") == "$2" ]]; then
      echo "$window"
      return 0
    fi
  done
  return 1
}

window_of_pid() { first_client window_pid "$1"; }

window_titled() { first_client window_title "$1"; }

no_window_titled() { ! window_titled "$1" >/dev/null; }

# popup_menu_of PID: prints the mapped popup menu of process PID (its one window that the window manager leaves
# alone); fails without one.
popup_menu_of() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    if xwininfo -id "$window" 2>/dev/null | grep -q "Override Redirect State: yes"; then
      echo "$window"
      return 0
    fi
  done
  return 1
}

no_popup_menu_of() { ! popup_menu_of "$1" >/dev/null; }

is_active_window() { [[ $(xdotool getactivewindow 2>/dev/null) == "$(($1))" ]]; }

# wait_for_window VARIABLE SECONDS FINDER ARGS...: waits until FINDER prints a window and stores it in VARIABLE.
wait_for_window() {
  local -n found=$1
  local limit=$2
  shift 2
  local deadline=$(($(now_us) + limit * 1000000))
  until found=$("$@" 2>/dev/null); do
    (($(now_us) < deadline)) || return 1
    sleep 0.05
  done
}

# geometry WINDOW: sets GEOMETRY_X, GEOMETRY_Y, GEOMETRY_WIDTH and GEOMETRY_HEIGHT, the window's place on the
# screen and its size.
geometry() {
  local info
  info=$(xwininfo -id "$1") || fail "no window $1"
  GEOMETRY_X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  GEOMETRY_Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  GEOMETRY_WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  GEOMETRY_HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# clipboard_is TEXT: the CLIPBOARD selection holds exactly TEXT.
clipboard_is() { [[ $(xclip -o -selection clipboard 2>/dev/null) == "$1" ]]; }

# screenshot FILE WIDTH HEIGHT: saves the screen's top-left WIDTH x HEIGHT pixels as a PNG.
screenshot() {
  mkdir -p "$(dirname "$1")"
  import -window root -crop "${2}x${3}+0+0" +repage "$1" || fail "no screenshot $1"
  note "screenshot: $1"
}

# screenshot_window FILE WINDOW: saves what the window shows as a PNG.
screenshot_window() {
  mkdir -p "$(dirname "$1")"
  import -window "$2" "$1" || fail "no screenshot $1"
  note "screenshot: $1"
}

# The address the bar must show: the sixth line of winipcfg's report, from its 32nd character, at most 100.
# Extra arguments run the tool through a prefix (for example inside a network namespace).
expected_address() {
  local tool=$1
  shift
  local line
  line=$("$@" "$tool" | sed -n 6p) || fail "$tool gave no report"
  echo "${line:31:100}"
}

# install_with_tool_before SONDEL LINES: a copy of the installed tree in $E2E_TMP/install whose winipcfg first
# runs the shell LINES (the copy's own variables escaped), then the real tool; the bar finds its tool beside itself.
install_with_tool_before() {
  local prefix
  prefix=$(cd "$(dirname "$1")/.." && pwd)
  cp -a "$prefix" "$E2E_TMP/install"
  mv "$E2E_TMP/install/bin/winipcfg" "$E2E_TMP/install/bin/winipcfg.real"
  # shellcheck disable=SC2016 # the copy expands these when it runs
  printf '#!/bin/bash\n%s\nexec "$(dirname "$0")/winipcfg.real" "$@"\n' "$2" >"$E2E_TMP/install/bin/winipcfg"
  chmod +x "$E2E_TMP/install/bin/winipcfg"
}

# bar_namespaces: a network namespace for the bar ($BAR_NAMESPACE) as scripts/lib/bar_namespace.sh makes it, its eth0
# 198.51.100.2/24 behind a gateway's namespace ($GATEWAY_NAMESPACE); both go with the test. Skips where none can be
# made.
bar_namespaces() {
  (($(id -u) == 0)) || skip "network namespaces need root"
  BAR_NAMESPACE=sondel-e2e-$$-bar
  GATEWAY_NAMESPACE=$BAR_NAMESPACE-gw
  ip netns add "$BAR_NAMESPACE-probe" 2>"$E2E_TMP/netns.err" || skip "no network namespaces here: $(<"$E2E_TMP/netns.err")"
  ip netns delete "$BAR_NAMESPACE-probe"
  E2E_CLEANUPS+=(delete_bar_namespaces)
  bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/bar_namespace.sh" "$BAR_NAMESPACE" >"$E2E_TMP/netns.log" 2>&1 ||
    fail "could not make the bar's namespace: $(<"$E2E_TMP/netns.log")"
}
delete_bar_namespaces() {
  ip netns delete "$BAR_NAMESPACE" 2>/dev/null
  ip netns delete "$GATEWAY_NAMESPACE" 2>/dev/null
}

# The bar's client area is 3180 twips wide; the bar draws its own border around it.
readonly BAR_CLIENT_WIDTH_PIXELS=212

# check_bar_window WINDOW: the bar as both front ends must show it: at 0,0, 36 px high outside, a 212 px client in a
# 1 px border, above the others, out of the taskbar and not decorated by the window manager.
check_bar_window() {
  local window=$1 state frame
  wait_until 5 window_has_state "$window" _NET_WM_STATE_ABOVE ||
    fail "no _NET_WM_STATE_ABOVE: $(xprop -id "$window" _NET_WM_STATE)"
  state=$(xprop -id "$window" _NET_WM_STATE)
  [[ $state == *_NET_WM_STATE_SKIP_TASKBAR* ]] || fail "no _NET_WM_STATE_SKIP_TASKBAR: $state"
  frame=$(xprop -id "$window" _NET_FRAME_EXTENTS)
  [[ $frame == '_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0' ]] || fail "decorated by the window manager: $frame"
  geometry "$window"
  ((GEOMETRY_X == 0 && GEOMETRY_Y == 0)) || fail "the bar is at $GEOMETRY_X,$GEOMETRY_Y, not 0,0"
  ((GEOMETRY_HEIGHT == 36)) || fail "the bar is $GEOMETRY_HEIGHT px high outside, not 36"
  ((GEOMETRY_WIDTH == BAR_CLIENT_WIDTH_PIXELS + 2)) ||
    fail "the bar is $GEOMETRY_WIDTH px wide, not a client of $BAR_CLIENT_WIDTH_PIXELS px in a 1 px border"
}

window_has_state() { xprop -id "$1" _NET_WM_STATE | grep -q "$2"; }

# takes_input WINDOW: the window's WM_HINTS let it have the keyboard (the Qt bar's do a moment after it is shown).
takes_input() { xprop -id "$1" WM_HINTS | grep -q 'accepts input or input focus: True'; }

# start_bar SECONDS COMMAND...: starts the bar, waits at most SECONDS for its window and checks the window as both
# front ends must show it; sets BAR_PID and BAR.
start_bar() {
  local limit=$1
  shift
  e2e_start bar "$@"
  BAR_PID=$STARTED_PID
  wait_for_window BAR "$limit" window_of_pid "$BAR_PID" || fail "the bar did not appear"
  note "the window: at 0,0, 36 px high, above the others, out of the taskbar, undecorated"
  check_bar_window "$BAR"
}

# check_copia ADDRESS: "&Copia" puts the sentence with ADDRESS on the clipboard, and the bar goes on.
check_copia() {
  note "\"&Copia\": the sentence on the clipboard"
  local sentence="Indirizzo IP: $1 by Sondel"
  choose "$BAR_PID" "$BAR" c
  wait_until 5 clipboard_is "$sentence" ||
    fail "the clipboard holds \"$(xclip -o -selection clipboard 2>&1)\", not \"$sentence\""
  still_runs bar
}
readonly TWIPS_PER_PIXEL=15
readonly FILE_BUTTON=(2430 30 735 225)
readonly ESCI_BUTTON=(2430 240 735 240)

# control_middle WINDOW LEFT TOP WIDTH HEIGHT: sets MIDDLE_X and MIDDLE_Y, the screen point in the middle of a
# control placed in twips of the bar's client area.
control_middle() {
  geometry "$1"
  local border=$(((GEOMETRY_WIDTH - BAR_CLIENT_WIDTH_PIXELS) / 2))
  MIDDLE_X=$((GEOMETRY_X + border + ($2 + $4 / 2) / TWIPS_PER_PIXEL))
  MIDDLE_Y=$((GEOMETRY_Y + border + ($3 + $5 / 2) / TWIPS_PER_PIXEL))
}

# click_control WINDOW LEFT TOP WIDTH HEIGHT: clicks the middle of a control placed in twips of the bar's client
# area.
click_control() {
  control_middle "$@"
  xdotool mousemove "$MIDDLE_X" "$MIDDLE_Y" click 1
}

# The right end of "File". The menu opens at the pointer: opened from there, it leaves the middles of "File" and
# "Esci" outside it.
readonly FILE_BUTTON_RIGHT_END=(3120 30 30 225)

# open_menu PID WINDOW [LEFT TOP WIDTH HEIGHT]: clicks "File" on the bar (its middle, or the middle of the part
# given) and waits for the popup; sets MENU to it.
open_menu() {
  local pid=$1 window=$2
  shift 2
  (($# > 0)) || set -- "${FILE_BUTTON[@]}"
  click_control "$window" "$@"
  wait_for_window MENU 5 popup_menu_of "$pid" || fail "\"File\" opened no popup menu"
}

# click_outside_menu WINDOW LEFT TOP WIDTH HEIGHT: clicks the middle of a control, as click_control does; fails
# first where the open menu MENU covers that point.
click_outside_menu() {
  geometry "$MENU"
  local left=$GEOMETRY_X top=$GEOMETRY_Y right=$((GEOMETRY_X + GEOMETRY_WIDTH)) bottom=$((GEOMETRY_Y + GEOMETRY_HEIGHT))
  control_middle "$@"
  ((MIDDLE_X < left || MIDDLE_X >= right || MIDDLE_Y < top || MIDDLE_Y >= bottom)) ||
    fail "the menu covers $MIDDLE_X,$MIDDLE_Y, the middle of the control to click outside it"
  xdotool mousemove "$MIDDLE_X" "$MIDDLE_Y" click 1
}

# choose PID WINDOW KEY...: opens the menu and presses KEY (an access key, or keys that lead to an item).
choose() {
  local pid=$1 window=$2
  shift 2
  open_menu "$pid" "$window"
  xdotool key "$@"
  wait_until 5 no_popup_menu_of "$pid" || fail "the popup menu stays open after the keys $*"
}

# runs_without_menu NAME PID: NAME still runs and PID shows no popup menu.
runs_without_menu() { ! ended "$1" && no_popup_menu_of "$2"; }

# check_clicks_outside_menu NAME PID WINDOW: a click on "Esci" or "File" outside the open menu closes the menu and
# does nothing else: for 2 s the bar NAME goes on and no menu opens.
check_clicks_outside_menu() {
  local name=$1 pid=$2 window=$3 control
  for control in Esci File; do
    local -n button=${control^^}_BUTTON
    note "a click on \"$control\" outside the menu closes the menu and does nothing else"
    open_menu "$pid" "$window" "${FILE_BUTTON_RIGHT_END[@]}"
    click_outside_menu "$window" "${button[@]}"
    wait_until 5 no_popup_menu_of "$pid" || fail "the click on \"$control\" outside the menu did not close it"
    holds_for 2 runs_without_menu "$name" "$pid" || {
      still_runs "$name"
      fail "a menu opened after the click on \"$control\" outside the menu"
    }
  done
}

# wait_for_dialog VARIABLE TITLE: waits for the window titled TITLE to appear and take the focus.
wait_for_dialog() {
  wait_for_window "$1" 10 window_titled "$2" || fail "no window titled \"$2\""
  wait_until 5 is_active_window "${!1}" || fail "the window \"$2\" did not take the focus"
}

# bar_box WINDOW: a box of the bar's on screen other than the bar WINDOW itself, which has the same title.
bar_box() { xdotool search --onlyvisible --name '^Sondel$' 2>/dev/null | grep -vx "$(($1))" | head -n1; }

# check_refused PID WINDOW RECIPIENT RECORD: RECIPIENT pasted into the bar's input box is refused as an address: a box
# comes and, once it is closed, the input box again (only the message that the address is not valid leads back to
# it); Escape there cancels, and one more box says so. The mail program, which would write RECORD, is not started.
check_refused() {
  local pid=$1 window=$2 recipient=$3 record=$4 box prompt
  rm -f "$record"
  choose "$pid" "$window" i
  wait_for_dialog prompt "Invia E-Mail"
  printf '%s' "$recipient" | xclip -selection clipboard
  wait_until 5 clipboard_is "$recipient" || fail "the recipient did not reach the clipboard"
  xdotool key ctrl+v Return
  wait_for_window box 10 bar_box "$window" || {
    still_runs bar
    fail "no box said that the address is not valid"
  }
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  wait_for_dialog prompt "Invia E-Mail"
  xdotool key Escape
  wait_for_window box 10 bar_box "$window" || fail "no box said that the hand-off was cancelled"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  wait_until 10 test -z "$(bar_box "$window")" || fail "the box stays open"
  [[ ! -e $record ]] || fail "the mail program was started with $(<"$record")"
}

# The bar's private report folder under XDG_RUNTIME_DIR, with a random name.
report_folders() { compgen -G "$XDG_RUNTIME_DIR/sondel-??????" || true; }

# check_report_folder: there is one report folder, private to its owner, and it holds no report: only the lock
# that tells a running bar's folder from one left behind.
check_report_folder() {
  local folders
  mapfile -t folders < <(report_folders)
  ((${#folders[@]} == 1)) || fail "expected one report folder in $XDG_RUNTIME_DIR, found: ${folders[*]:-none}"
  [[ -d ${folders[0]} && $(stat -c %a "${folders[0]}") == 700 ]] || fail "${folders[0]} is no folder of mode 0700"
  local left
  [[ -f ${folders[0]}/.lock ]] || fail "the report folder has no lock file"
  left=$(find "${folders[0]}" -mindepth 1 ! -name .lock -printf '%f ')
  [[ -z $left ]] || fail "the report folder holds: $left"
}

no_report_folder() { [[ -z $(report_folders) ]]; }

# twips_to_pixels TWIPS DPI: the pixels of a length at a DPI, rounded as both front ends round them.
twips_to_pixels() { echo $((($1 * $2 + 720) / 1440)); }

# ink_bounds PNG LEFT TOP WIDTH HEIGHT KIND: prints "left top right bottom darkest" (right and bottom exclusive) of
# the pixels of a kind of ink within an area of a screenshot: "dark" (black or grey text, whose smoothed strokes may
# be mid grey) or "blue" (the address); darkest is the least, over those pixels, of their brightest channel (0 where
# a stroke is black). The background picture and the button faces are far lighter. Fails when the area holds none.
ink_bounds() {
  local png=$1 left=$2 top=$3 width=$4 height=$5 kind=$6
  convert "$png" -crop "${width}x${height}+${left}+${top}" +repage -depth 8 -alpha off txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p' |
    awk -v kind="$kind" -v x0="$left" -v y0="$top" '
      kind == "dark" && $3 + $4 + $5 < 480 && $5 - $3 < 60 || kind == "blue" && $5 > 150 && $5 - $3 > 100 && $5 - $4 > 100 {
        if (!found || $1 < l) l = $1
        if (!found || $1 > r) r = $1
        if (!found || $2 < t) t = $2
        if (!found || $2 > b) b = $2
        bright = $3 > $4 ? $3 : $4
        if ($5 > bright) bright = $5
        if (!found || bright < darkest) darkest = bright
        found = 1
      }
      END {
        if (!found) exit 1
        print l + x0, t + y0, r + x0 + 1, b + y0 + 1, darkest
      }'
}

# check_bar_texts PNG DPI BORDER FRAME: the bar's texts on a screenshot of it at 0,0, drawn at DPI (device pixels;
# BORDER is the window's border and FRAME Picture1's, in device pixels): "Indirizzo IP:" inside its label and at
# least 3 px before the address, the address whole before Picture1's edge, "File" and "Esci" inside their buttons.
# Sets CAPTION_INK_HEIGHTS, the heights of the ink of "Indirizzo IP:", "File" and "Esci", and CAPTION_DARKEST, the
# darkest of their ink as ink_bounds gives it.
check_bar_texts() {
  local png=$1 dpi=$2 border=$3 frame=$4
  px() { twips_to_pixels "$1" "$dpi"; }
  local inside=$((border + frame))
  local right=$((border + $(px 2415) - frame)) top=$((inside + $(px 120))) rows
  rows=$(px 255)
  local label2_ink label1_ink
  read -r -a label2_ink < <(ink_bounds "$png" "$inside" "$top" $((right - inside)) "$rows" dark) ||
    fail "no \"Indirizzo IP:\" in $png"
  read -r -a label1_ink < <(ink_bounds "$png" "$inside" "$top" $((right - inside)) "$rows" blue) ||
    fail "no address in $png"
  note "\"Indirizzo IP:\" at x ${label2_ink[0]}..${label2_ink[2]}, the address at ${label1_ink[0]}..${label1_ink[2]}," \
    "Picture1's inside ends at $right"
  local label2_left=$((inside + $(px 120))) label2_right=$((inside + $(px 990)))
  ((label2_ink[0] >= label2_left && label2_ink[2] <= label2_right)) ||
    fail "\"Indirizzo IP:\" (x ${label2_ink[0]}..${label2_ink[2]}) leaves its label (x $label2_left..$label2_right)"
  ((label1_ink[0] - label2_ink[2] >= 3)) ||
    fail "only $((label1_ink[0] - label2_ink[2])) px between \"Indirizzo IP:\" and the address"
  ((label1_ink[2] < right - 1)) || fail "the address runs to Picture1's edge (x $right): it is cut"
  CAPTION_INK_HEIGHTS=($((label2_ink[3] - label2_ink[1])))
  CAPTION_DARKEST=${label2_ink[4]}
  local button button_box face button_ink inset
  inset=$(px 30)
  for button in "File 2430 30 735 225" "Esci 2430 240 735 240"; do
    read -r -a button_box <<<"$button"
    # The caption's ink lies strictly inside the button less its frame.
    face=($((border + $(px "${button_box[1]}") + inset)) $((border + $(px "${button_box[2]}") + inset)))
    face+=($((face[0] + $(px "${button_box[3]}") - 2 * inset)) $((face[1] + $(px "${button_box[4]}") - 2 * inset)))
    read -r -a button_ink < <(ink_bounds "$png" "${face[0]}" "${face[1]}" $((face[2] - face[0])) \
      $((face[3] - face[1])) dark) || fail "no caption in the \"${button_box[0]}\" button"
    ((button_ink[0] > face[0] && button_ink[1] > face[1] && button_ink[2] < face[2] && button_ink[3] < face[3])) ||
      fail "\"${button_box[0]}\" (${button_ink[*]:0:4}) reaches its button's frame (${face[*]})"
    CAPTION_INK_HEIGHTS+=($((button_ink[3] - button_ink[1])))
    ((button_ink[4] >= CAPTION_DARKEST)) || CAPTION_DARKEST=${button_ink[4]}
  done
}

# The darkest that the captions' ink must reach: black text, where a font too small for its strokes smooths them
# into grey.
readonly BLACK_INK_LIMIT=40

# check_locales LOCALE...: each locale is there (scripts/install-deps installs them all).
check_locales() {
  local locale installed
  # Read whole first: grep -q ends at the first match, and the rest of the list would meet a closed pipe.
  installed=$(locale -a)
  for locale in "$@"; do
    grep -qix "${locale/UTF-8/utf8}" <<<"$installed" || fail "no locale $locale: install locales-all"
  done
}

# locale_suffix LOCALE: what a screenshot's name carries for a locale: nothing for C, "-ja_JP" for ja_JP.UTF-8.
locale_suffix() { [[ $1 == C.UTF-8 ]] || echo "-${1%%.*}"; }

# check_captions_as_in SHOT HEIGHTS...: the captions that check_bar_texts last found (on SHOT) stand as high as HEIGHTS,
# those of another run of the bar (the C locale's), within a pixel each, and are black.
check_captions_as_in() {
  local shot=$1 index
  shift
  local captions=("Indirizzo IP:" File Esci) heights=("$@")
  for index in "${!captions[@]}"; do
    ((CAPTION_INK_HEIGHTS[index] >= heights[index] - 1 && CAPTION_INK_HEIGHTS[index] <= heights[index] + 1)) ||
      fail "\"${captions[index]}\" is ${CAPTION_INK_HEIGHTS[index]} px high in $shot, not ${heights[index]} as in C"
  done
  ((CAPTION_DARKEST <= BLACK_INK_LIMIT)) ||
    fail "the captions in $shot are grey: their darkest ink is $CAPTION_DARKEST of 255, above $BLACK_INK_LIMIT"
  note "the captions' ink: ${CAPTION_INK_HEIGHTS[*]} px high, the darkest $CAPTION_DARKEST"
}

# check_bar_size WINDOW WIDTH HEIGHT: the bar at 0,0 and WIDTH x HEIGHT outside, within a pixel of each edge's
# border (a front end's border may be 1 px where the other's is 2).
check_bar_size() {
  geometry "$1"
  ((GEOMETRY_X == 0 && GEOMETRY_Y == 0)) || fail "the bar is at $GEOMETRY_X,$GEOMETRY_Y, not 0,0"
  ((GEOMETRY_WIDTH >= $2 - 2 && GEOMETRY_WIDTH <= $2 + 2 && GEOMETRY_HEIGHT >= $3 - 2 && GEOMETRY_HEIGHT <= $3 + 2)) ||
    fail "the bar is ${GEOMETRY_WIDTH}x$GEOMETRY_HEIGHT, not ${2}x$3"
}

bar_painted() { screenshot "$1" "$2" "$3" >/dev/null && ink_bounds "$1" 0 0 "$2" "$3" blue >/dev/null; }

# check_scaled_bar SHOT DPI WIDTH HEIGHT FRAME COMMAND...: starts the bar with COMMAND and checks it at DPI: its size
# (WIDTH x HEIGHT) and, on a screenshot saved as SHOT, its texts (FRAME is Picture1's frame in device pixels). Sets
# BAR_PID, BAR and BAR_BORDER, the window's border.
check_scaled_bar() {
  local shot=$1 dpi=$2 width=$3 height=$4 frame=$5
  shift 5
  e2e_start bar "$@"
  BAR_PID=$STARTED_PID
  wait_for_window BAR 20 window_of_pid "$BAR_PID" || fail "the bar did not appear"
  check_bar_size "$BAR" "$width" "$height"
  BAR_BORDER=$(((GEOMETRY_WIDTH - $(twips_to_pixels 3180 "$dpi")) / 2))
  wait_until 5 bar_painted "$shot" $((width + 20)) $((height + 12)) || fail "the bar shows no address"
  note "screenshot: $shot"
  check_bar_texts "$shot" "$dpi" "$BAR_BORDER" "$frame"
}

# check_bar_shows_address PID WINDOW ADDRESS: "&Copia" puts the sentence with ADDRESS on the clipboard, so that is
# what the bar shows.
check_bar_shows_address() {
  choose "$1" "$2" c
  wait_until 5 clipboard_is "Indirizzo IP: $3 by Sondel" ||
    fail "the bar shows no address \"$3\": the clipboard holds \"$(xclip -o -selection clipboard 2>&1)\""
}

# end_with_esci NAME WINDOW: "Esci" ends the bar NAME at once, with status 0.
end_with_esci() {
  click_control "$2" "${ESCI_BUTTON[@]}"
  wait_for_end "$1" 10
  ((ENDED_STATUS == 0)) || fail "the bar ended with status $ENDED_STATUS"
}
