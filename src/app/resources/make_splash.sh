#!/bin/sh
# Draws the splash logo (472 x 160, transparent outside the rounded panel).
# Needs ImageMagick 6 and the DejaVu fonts; the result is checked in.
set -e
convert -size 472x160 gradient:'#0e2a4a-#1f5c8f' \
  \( -size 472x160 xc:black -fill white -draw "roundrectangle 0,0 471,159 22,22" \) \
  -alpha off -compose CopyOpacity -composite -compose over \
  -stroke '#ffffff60' -strokewidth 1 -fill none \
  -draw "rectangle 300,38 350,70" -draw "rectangle 372,84 440,118" \
  -stroke '#f5a623' -strokewidth 3 -fill none \
  -draw "line 262,134 290,130" -draw "line 290,130 315,120" -draw "line 315,120 336,100" -draw "line 336,100 352,76" -draw "line 352,76 370,58" -draw "line 370,58 392,78" -draw "line 392,78 412,96" -draw "line 412,96 432,102" -draw "line 432,102 452,104" \
  -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 46 -annotate +26+84 'Trivalon' \
  -fill '#f5a623' -font DejaVu-Sans-Bold -pointsize 30 -annotate +28+126 '6148' \
  -fill '#ffffffb0' -font DejaVu-Sans -pointsize 13 -annotate +122+124 'OKTAVIS  /  LEVANTIS' \
  PNG32:splash_logo.png
