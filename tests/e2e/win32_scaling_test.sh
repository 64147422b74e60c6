#!/usr/bin/env bash
# sondel.exe under Wine at the system's scaling: LogPixels 96, 120, 144 and 192 in one prefix. At each the window
# has the size of its twips at that DPI, and on a screenshot "Indirizzo IP:" stands apart from the address,
# a long address (203.0.113.255) shows whole and the captions lie inside their buttons. Under ja_JP, zh_CN and ko_KR,
# with each of Debian's fonts for them as the test's font set, the captions are as high as in C and black.
# Usage: win32_scaling_test.sh SONDEL_EXE PROBE_TOOL_EXE WINE_STATE_DIR ARTIFACT_FOLDER
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?sondel.exe}
probe=${2:?probe_tool.exe}
wine_state=${3:?Wine state folder of the build tree}
artifacts=${4:?folder for the screenshots}

# The bar runs the winipcfg.exe beside itself: here the probe, which reports the address it is given.
windows_setup "$wine_state" Programmi "$sondel"
folder=$WINDOWS_FOLDER
cp "$probe" "$folder/winipcfg.exe"
export SONDEL_PROBE_ADDRESS=203.0.113.255
check_locales ja_JP.UTF-8 zh_CN.UTF-8 ko_KR.UTF-8
e2e_start_desktop

# scaled_bar SHOT LOCALE: the bar in LOCALE at the case's DPI, checked on SHOT (the C locale's captions set the
# heights of the others') and ended with "Esci".
scaled_bar() {
  note "LogPixels $dpi, $2, ${FONTCONFIG_FILE%/fonts.conf}"
  # Picture1's sunken edge is two pixels at every DPI.
  check_scaled_bar "$1" "$dpi" "$width" "$height" 2 env LC_ALL="$2" wine "$folder/sondel.exe"
  [[ $2 != C.UTF-8 ]] || c_heights=("${CAPTION_INK_HEIGHTS[@]}")
  check_captions_as_in "$1" "${c_heights[@]}"
  # "Esci", in the middle of its twips.
  xdotool mousemove $((BAR_BORDER + $(twips_to_pixels 2797 "$dpi"))) $((BAR_BORDER + $(twips_to_pixels 360 "$dpi"))) \
    click 1
  wait_for_end bar 10
  ((ENDED_STATUS == 0)) || fail "\"Esci\" ended the bar with status $ENDED_STATUS"
}

# cjk_bar LOCALE SET: the bar in LOCALE with the font set SET.
cjk_bar() { scaled_bar "$artifacts/win32-scaling-$dpi-$2$(locale_suffix "$1").png" "$1"; }

# Each case: the system's DPI and the bar's size.
for case in "96 214 36" "120 268 45" "144 321 54" "192 428 72"; do
  read -r dpi width height <<<"$case"
  wine_bounded reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
    fail "could not set LogPixels"
  # The system's DPI is read when the prefix's session starts.
  stop_wine
  use_fonts latin "${LATIN_FONTS[@]}"
  scaled_bar "$artifacts/win32-scaling-$dpi.png" C.UTF-8
  # Under Chinese, Japanese and Korean the system's UI font is one made for them; the Latin captions keep the C
  # locale's size.
  each_cjk_locale cjk_bar
done
note "passed"
