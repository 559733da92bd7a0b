#!/usr/bin/env bash
# gifview benchmarks. Run from the repository root after building:
#   cmake --build build --target gifview gifview_decoder_bench gifview_svga_bench
#   bench/viewer/run.sh [build directory] [corpus directory]
# 1. the decoder alone against giflib (DGifGetLine, DGifSlurp);
# 2. a whole gifview run to PNG on vga against ImageMagick's convert, with peak memory;
# 3. a 1024 x 768 picture on et4000, trident and vesa: the share of the emulated output.
set -euo pipefail
build=${1:-build}
corpus=${2:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/gif-corpus}

echo "== decoder alone against giflib"
"$build/bench/gifview_decoder_bench" "$corpus"

echo
echo "== whole run to PNG: gifview on vga against ImageMagick convert"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure() {  # prints "wall_seconds cpu_seconds peak_kb"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" < /dev/null > /dev/null 2>&1 || true
  awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$work/time"
}
for file in wuffs/harvesters.gif wuffs/hibiscus.regular.gif wuffs/gifplayer-muybridge.gif image-gif/benches/note.gif; do
  cp "$corpus/$file" "$work/PIC.GIF"
  chmod u+w "$work/PIC.GIF"
  best_g="9 9 0"; best_c="9 9 0"
  for run in 1 2 3; do
    g=$(cd "$work" && GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT="$work/g.png" measure "$OLDPWD/$build/bin/gifview" PIC)
    c=$(measure convert "$work/PIC.GIF" "$work/c.png")
    [[ $(echo "$g $best_g" | awk '{print ($1 < $4)}') == 1 ]] && best_g=$g
    [[ $(echo "$c $best_c" | awk '{print ($1 < $4)}') == 1 ]] && best_c=$c
  done
  echo "$file $best_g $best_c" | awk '{
    printf "%-32s gifview %.3f s (cpu %.3f s, peak %d KB) | convert %.3f s (cpu %.3f s, peak %d KB) | convert/gifview wall x%.2f, cpu x%.2f, memory x%.1f\n",
      $1, $2, $3, $4, $5, $6, $7, $5 / $2, $6 / ($3 > 0 ? $3 : 0.001), $7 / $4 }'
done
echo "(gifview's wall time includes the 100 ms tone that marks a finished picture)"

echo
echo "== 1024 x 768 x 256 on super-VGA chips"
"$build/bench/gifview_svga_bench" et4000 trident vesa
