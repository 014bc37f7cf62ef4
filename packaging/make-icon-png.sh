#!/usr/bin/env bash
# Draws gustel-tablet-64.png, the bitmap form of gustel-tablet.svg (the same
# shapes), with ImageMagick, which cannot read SVG without a delegate.
#   packaging/make-icon-png.sh [SIZE [FILE]]
set -euo pipefail
size=${1:-64}
out=${2:-$(dirname "$0")/gustel-tablet-64.png}
f=$(awk -v s="$size" 'BEGIN { printf "%.4f", s / 64 }')
convert -size "${size}x${size}" xc:none -depth 8 -draw "affine $f,0,0,$f,0,0
  fill #1f5f6b roundrectangle 4,8 44,60 6,6
  fill #e8f3f1 roundrectangle 9,14 39,52 2,2 circle 24,56 26,56
  fill #1f5f6b roundrectangle 13,19 31,22 1,1
  fill #7aa8a3 roundrectangle 13,26 35,28.5 1,1 roundrectangle 13,32 29,34.5 1,1 roundrectangle 13,38 33,40.5 1,1
  stroke #8a5a00 stroke-width 1 fill #f2b134
  polygon 36,4 58,4 60,6 60,32 57,30 54,32 51,30 48,32 45,30 42,32 39,30 36,32 34,30 34,6
  stroke none fill #8a5a00 rectangle 40,10 54,12 rectangle 40,15 50,17 rectangle 40,20 52,22" "PNG32:$out"
