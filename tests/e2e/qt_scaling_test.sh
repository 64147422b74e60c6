#!/usr/bin/env bash
# The installed bar at the desktop's scaling: Xft.dpi 96, 120, 144 and 192, and Qt's own factor of 2. At each the
# window has the size of its twips at that DPI, and on a screenshot "Indirizzo IP:" stands apart from the address,
# a long address (203.0.113.255) shows whole and the captions lie inside their buttons. Under ja_JP.UTF-8 and
# zh_CN.UTF-8, with a font made for Chinese and Japanese in the test's own font set, the captions are as high as in C
# and black.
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

CJK_LOCALES=(ja_JP.UTF-8 zh_CN.UTF-8)
check_locales "${CJK_LOCALES[@]}"
# WenQuanYi Zen Hei, made for Chinese and Japanese with the large leading of such fonts, beside the Latin face.
use_fonts "${LATIN_FONTS[@]}" fonts-wqy-zenhei:/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
e2e_start_desktop

# Each case: a name, the Xft.dpi the desktop sets, Qt's scale factor, the DPI of the device pixels, the bar's size.
for case in "96 96 1 96 214 36" "120 120 1 120 268 45" "144 144 1 144 321 54" "192 192 1 192 428 72" \
  "factor-2 96 2 192 428 72"; do
  read -r name xft_dpi factor dpi width height <<<"$case"
  echo "Xft.dpi: $xft_dpi" | xrdb -nocpp -merge
  # Under Chinese and Japanese the desktop's font is one made for them; the Latin captions keep the C locale's size.
  for locale in C.UTF-8 "${CJK_LOCALES[@]}"; do
    note "$name: Xft.dpi $xft_dpi, QT_SCALE_FACTOR $factor, $locale"
    shot=$artifacts/qt-scaling-$name$(locale_suffix "$locale").png
    # Qt scales by whole factors; Picture1's frame is a pixel of that factor.
    QT_SCALE_FACTOR=$factor check_scaled_bar "$shot" "$dpi" "$width" "$height" $((dpi / 96)) \
      env LC_ALL="$locale" "$E2E_TMP/bin/sondel"
    [[ $locale != C.UTF-8 ]] || c_heights=("${CAPTION_INK_HEIGHTS[@]}")
    check_captions_as_in "$shot" "${c_heights[@]}"
    kill -TERM "$BAR_PID"
    wait_for_end bar 5
  done
done
note "passed"
