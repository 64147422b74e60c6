#!/usr/bin/env bash
# Makes the bar's background picture (ImageMagick) and every icon from the one drawing org.example.Sondel.svg
# (rsvg-convert, then ImageMagick). The made files are committed, so the build needs neither; run this again only to
# change the pictures.
set -euo pipefail
cd "$(dirname "$0")"

# Keep the output byte-for-byte stable between runs: no time stamps in the PNG files.
stable=(-define 'png:exclude-chunks=date,time' +set date:create +set date:modify)

# 162 x 54, a calm pale sky with a soft wave: light enough that black and blue text stay legible anywhere on it.
convert -size 162x54 gradient:'#e2effa-#c2dbef' \
  \( -size 162x54 xc:none -fill '#a8c9e480' -stroke none \
     -draw 'path "M 0,40 C 40,30 80,52 120,38 S 162,34 162,34 L 162,54 L 0,54 Z"' \) \
  -composite -strip -quality 92 -sampling-factor 1x1 background.jpg

# The desktop's icons (hicolor theme): the drawing at every size a menu, a dock or a software centre asks for.
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" org.example.Sondel.svg |
    convert - -strip "${stable[@]}" "PNG32:icons/${size}x${size}/org.example.Sondel.png"
done

# The window's and the program file's own icon: 32 x 32 and 16 x 16 in 16 colours.
for size in 32 16; do
  rsvg-convert -w "$size" -h "$size" org.example.Sondel.svg |
    convert - -colors 16 -type PaletteAlpha -strip "${stable[@]}" "PNG8:sondel-$size.png"
done
convert sondel-32.png sondel-16.png -colors 16 sondel.ico
