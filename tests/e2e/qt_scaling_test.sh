#!/usr/bin/env bash
# The installed bar at the desktop's scaling: Xft.dpi 96, 120, 144 and 192, and Qt's own factor of 2. At each the
# window has the size of its twips at that DPI, and on a screenshot "Indirizzo IP:" stands apart from the address,
# a long address (203.0.113.255) shows whole and the captions lie inside their buttons. Under ja_JP, zh_CN and ko_KR,
# with each of Debian's fonts for them as the test's font set, the captions are as high as in C and black.
# Usage: qt_scaling_test.sh INSTALLED_SONDEL ARTIFACT_FOLDER
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
artifacts=${2:?folder for the screenshots}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

# The bar runs the winipcfg beside itself: here a stand-in that reports the address.
mkdir -p "$E2E_TMP/bin"
cp "$sondel" "$E2E_TMP/bin/sondel"
cp "$(dirname "$0")/fake_winipcfg.sh" "$E2E_TMP/bin/winipcfg"
export SONDEL_FAKE_ADDRESS=203.0.113.255

check_locales ja_JP.UTF-8 zh_CN.UTF-8 ko_KR.UTF-8
e2e_start_desktop

# scaled_bar SHOT LOCALE: the bar in LOCALE at the case's scaling, checked on SHOT (the C locale's captions set the
# heights of the others') and ended.
scaled_bar() {
  note "$name: Xft.dpi $xft_dpi, QT_SCALE_FACTOR $factor, $2, ${FONTCONFIG_FILE%/fonts.conf}"
  # Qt scales by whole factors; Picture1's frame is a pixel of that factor.
  QT_SCALE_FACTOR=$factor check_scaled_bar "$1" "$dpi" "$width" "$height" $((dpi / 96)) env LC_ALL="$2" \
    "$E2E_TMP/bin/sondel"
  [[ $2 != C.UTF-8 ]] || c_heights=("${CAPTION_INK_HEIGHTS[@]}")
  check_captions_as_in "$1" "${c_heights[@]}"
  kill -TERM "$BAR_PID"
  wait_for_end bar 5
}

# cjk_bar LOCALE SET: the bar in LOCALE with the font set SET.
cjk_bar() { scaled_bar "$artifacts/qt-scaling-$name-$2$(locale_suffix "$1").png" "$1"; }

# Each case: a name, the Xft.dpi the desktop sets, Qt's scale factor, the DPI of the device pixels, the bar's size.
for case in "96 96 1 96 214 36" "120 120 1 120 268 45" "144 144 1 144 321 54" "192 192 1 192 428 72" \
  "factor-2 96 2 192 428 72"; do
  read -r name xft_dpi factor dpi width height <<<"$case"
  echo "Xft.dpi: $xft_dpi" | xrdb -nocpp -merge
  use_fonts latin "${LATIN_FONTS[@]}"
  scaled_bar "$artifacts/qt-scaling-$name.png" C.UTF-8
  # Under Chinese, Japanese and Korean the desktop's font is one made for them; the Latin captions keep the C
  # locale's size.
  each_cjk_locale cjk_bar
done
note "passed"
