#!/usr/bin/env bash
# Makes the bar's background picture and the program icon with ImageMagick. The made files are committed, so the
# build needs no ImageMagick; run this again only to change the pictures.
set -euo pipefail
cd "$(dirname "$0")"

# Keep the output byte-for-byte stable between runs: no time stamps in the PNG files.
stable=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

# 162 x 54, a calm pale sky with a soft wave: light enough that black and blue text stay legible anywhere on it.
convert -size 162x54 gradient:'#e2effa-#c2dbef' \
  \( -size 162x54 xc:none -fill '#a8c9e480' -stroke none \
     -draw 'path "M 0,40 C 40,30 80,52 120,38 S 162,34 162,34 L 162,54 L 0,54 Z"' \) \
  -composite -strip -quality 92 -sampling-factor 1x1 background.jpg

# The icon: a blue disc (the network) with a white bar and three address dots, in 16 colours.
draw_icon() {
  local size=$1 out=$2
  convert -size 32x32 xc:none \
    -fill '#1f5fbf' -stroke '#0b2f6f' -strokewidth 2 -draw 'circle 16,16 16,2' \
    -fill white -stroke none -draw 'rectangle 6,13 26,19' \
    -fill '#1f5fbf' -draw 'rectangle 9,15 11,17' -draw 'rectangle 15,15 17,17' -draw 'rectangle 21,15 23,17' \
    -resize "${size}x${size}" -colors 16 -type PaletteAlpha "${stable[@]}" "PNG8:$out"
}
draw_icon 32 sondel-32.png
draw_icon 16 sondel-16.png
convert sondel-32.png sondel-16.png -colors 16 sondel.ico
