#!/usr/bin/env bash
# Regenerates the images under site/ (served under /zel/). Needs ImageMagick and the DejaVu
# fonts (apt-get install imagemagick fonts-dejavu-core fonts-dejavu-extra). The generated files
# are committed; building does not run this script.
set -euo pipefail
cd "$(dirname "$0")/../site"

convert=/usr/bin/convert
serif=DejaVu-Serif-Bold
sans=DejaVu-Sans-Bold

# The page background: a soft cadet-blue linen tile that repeats without seams.
$convert -size 96x96 xc:'#5F9EA0' -seed 7 -attenuate 0.18 +noise Gaussian \
  -virtual-pixel tile -blur 0x0.8 -colors 32 +dither back.gif

# The banner: 462x112, deep teal to cadet blue, the product's name and its line.
$convert -size 462x112 gradient:'#1F4F54'-'#5F9EA0' -rotate 0 \
  \( -size 462x112 xc:none -fill 'rgba(255,255,255,0.10)' -draw 'circle 420,18 520,18' \
     -draw 'circle 40,120 110,160' \) -composite \
  -fill '#0E2B2E' -stroke none -font $serif -pointsize 40 -annotate +26+58 'Quorvane Tallimo' \
  -fill '#FFFFFF' -annotate +24+56 'Quorvane Tallimo' \
  -fill '#E8F4F4' -font DejaVu-Sans -pointsize 15 -annotate +27+86 'Weekly time & expense reporting' \
  -fill '#BBDDFF' -draw 'rectangle 26,94 300,96' \
  -bordercolor '#0E2B2E' -border 0 -quality 90 title.jpg

# Navigation buttons at the sizes the navigation bar gives them.
button() {  # file width label
  $convert -size "$2x36" xc:none \
    -fill '#123B3F' -draw "roundrectangle 1,2 $(($2 - 1)),35 8,8" \
    \( -size "$(($2 - 4))x30" gradient:'#3E8A90'-'#1F5A5F' \) -geometry +2+2 -compose over -composite \
    -fill none -stroke '#BBDDFF' -strokewidth 1 -draw "roundrectangle 2,2 $(($2 - 3)),32 7,7" \
    -stroke none -fill '#0E2B2E' -font $sans -pointsize 12 -gravity center -annotate +1+0 "$3" \
    -fill '#FFFFFF' -annotate +0-1 "$3" \
    -background '#5F9EA0' -flatten -colors 64 "$1"
}
button nav1.gif 90 'Login'
button nav2.gif 88 'Main Menu'
button nav3.gif 123 'Administration'
button nav4.gif 89 'Help'
button nav5.gif 133 'Help Desk'

# Check marks of the approval lists.
$convert -size 16x16 xc:'#5F9EA0' -fill '#FFFFFF' -stroke '#123B3F' -draw 'rectangle 1,1 14,14' \
  -stroke '#1F7A3A' -strokewidth 2.2 -fill none -draw 'polyline 4,8 7,11 12,4' -colors 16 checked.gif
$convert -size 16x16 xc:'#5F9EA0' -fill '#FFFFFF' -stroke '#123B3F' -draw 'rectangle 1,1 14,14' \
  -colors 16 unchecked.gif
