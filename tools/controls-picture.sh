#!/usr/bin/env bash
# Draws the player's touch targets over the gallery's television screen:
# each target's rectangle, read from screens/layout_rects.h, outlined and
# numbered as in the README's "Controls" table. Needs ffmpeg (drawbox,
# drawtext) and the Nanum font, which tools/install-deps.sh installs.
#
#   tools/controls-picture.sh [SCREEN.png] [OUT.png]
#
# Defaults: docs/gallery/full-television.png (made by tools/gallery.sh) and
# docs/controls.png.
set -euo pipefail
cd "$(dirname "$0")/.."
screen=${1:-docs/gallery/full-television.png}
out=${2:-docs/controls.png}
layout=screens/layout_rects.h
font=$(fc-match -f '%{file}' 'NanumGothic:bold')

# The targets in the README's order: number, constant.
targets=(
  "1 rcTop1" "2 rcTop2" "3 rcTop3"
  "4 rcVolumeDown" "5 rcVolumeTouch" "6 rcVolumeUp"
  "7 rcPrevTouch" "8 rcNextTouch" "9 rcVideo" "10 rcFMT"
  "11 rcDmbButton" "12 rcDabButton" "13 rcScanButton" "14 rcListButton" "15 rcPipButton"
)

filters=()
for target in "${targets[@]}"; do
  read -r number name <<< "$target"
  # "constexpr RECT NAME = RectAt(LEFT, TOP, WIDTH, HEIGHT);"
  rect=$(sed -n "s/^constexpr RECT $name = RectAt(\([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\));.*/\1 \2 \3 \4/p" "$layout")
  [ -n "$rect" ] || { echo "controls-picture: $name not found in $layout" >&2; exit 1; }
  read -r x y w h <<< "$rect"
  filters+=("drawbox=x=$x:y=$y:w=$w:h=$h:color=yellow@0.9:t=2")
  filters+=("drawtext=fontfile=$font:text=$number:x=$((x + 3)):y=$((y + 3)):fontsize=16:fontcolor=black:box=1:boxcolor=yellow@0.9:boxborderw=2")
done
ffmpeg -nostdin -loglevel error -y -i "$screen" -vf "$(IFS=,; echo "${filters[*]}")" "$out"
echo "controls-picture: $out"
