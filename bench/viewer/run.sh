#!/usr/bin/env bash
# gifview benchmarks. Run from the repository root after building:
#   cmake --build build --target gifview gifview_decoder_bench gifview_svga_bench
#   bench/viewer/run.sh [build directory] [corpus directory] [PNG folder]
# 1. the decoder alone against giflib (DGifGetLine, DGifSlurp);
# 2. gifview to PNG on vga against ImageMagick's convert, runs alternating
#    A B A B after a warm-up: the median ratio gifview/convert with its min
#    and max, per picture of the corpus and examples/SUNSET.GIF, and
#    gifview's phases (start-up, drawing, PNG, total: medians of a run with
#    no picture, one with no output and one to PNG); then how many pictures
#    gifview converts faster and the slowest ratios. Both write their PNG
#    into the PNG folder (default: a new temporary folder), so a folder on
#    another file system (a tmpfs, say) shows what the disk's syncs cost;
#    gifview's state folder (where the journal of a file being replaced
#    goes) is in the PNG folder too, so its syncs are on the same disk.
# 3. the bytes gifview sends a terminal per picture in each picture form;
# 4. in tmux (symbols), the time from start until the whole picture is on
#    screen (the bell rings once it is);
# 5. a 1024 x 768 picture on et4000, trident and vesa: the share of the emulated output.
# PAIRS (default 5) sets the number of timed pairs per picture.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$(cd "${2:-${TELVO_GIF_CORPUS:-$root/../shared/gif-corpus}}" && pwd)
pairs=${PAIRS:-5}
gifview=$build/bin/gifview
work=$(mktemp -d)
out=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/gifview-bench.XXXXXX")
trap 'tmux -L gifview-bench kill-server 2>/dev/null || true; rm -rf "$work" "$out"' EXIT

echo "== decoder alone against giflib"
"$build/bench/gifview_decoder_bench" "$corpus"

# Seconds one run of "$@" takes (input from /dev/null, output discarded).
seconds() {
  local start=$EPOCHREALTIME
  "$@" < /dev/null > /dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}
# "median min max" of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.6f %.6f %.6f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
median() { spread | cut -d' ' -f1; }

mkdir "$out/state"
run_png() { (cd "$work" && XDG_STATE_HOME="$out/state" GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT="$out/g.png" "$gifview" PIC.GIF); }
run_none() { (cd "$work" && XDG_STATE_HOME="$out/state" GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=none "$gifview" PIC.GIF); }
run_start() { (cd "$work" && XDG_STATE_HOME="$out/state" GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=none "$gifview"); }
# The same work as gifview's: gifview draws every image of an animation in
# turn (the screen shows each one) and writes the screen as one PNG, so
# convert decodes every frame and writes one PNG too: "-delete 0--2" drops
# all but the last frame once all are read ('in.gif[0]' would decode only
# the first; without the option convert writes one file per frame).
run_convert() { convert "$work/PIC.GIF" -delete 0--2 "$out/c.png"; }

echo
echo "== gifview to PNG on vga against ImageMagick convert ($pairs pairs after a warm-up; times in ms)"
echo "goal: every picture at a median ratio of 0.7x or less (PNG folder on a memory file system)"
echo "PNG folder and gifview's state folder: $(df --output=fstype "$out" | tail -1) file system ($(df --output=target "$out" | tail -1))"
printf "%-58s %9s %9s %9s | %8s %8s %8s %8s | %8s\n" picture "ratio" "min" "max" start-up drawing PNG total convert
list=$work/pictures
{ echo "$root/examples/SUNSET.GIF"; find "$corpus" -type f -iname '*.gif' | sort; } > "$list"
summary=$work/summary
: > "$summary"
while IFS= read -r file; do
  cp "$file" "$work/PIC.GIF"
  chmod u+w "$work/PIC.GIF"
  run_png > /dev/null 2>&1 < /dev/null || true
  run_convert > /dev/null 2>&1 < /dev/null || true
  : > "$work/ratios"; : > "$work/g"; : > "$work/c"; : > "$work/n"; : > "$work/s"
  for ((i = 0; i < pairs; i++)); do
    g=$(seconds run_png)
    c=$(seconds run_convert)
    echo "$g" >> "$work/g"
    echo "$c" >> "$work/c"
    echo "$g $c" | awk '{ printf "%.6f\n", $1 / $2 }' >> "$work/ratios"
    seconds run_none >> "$work/n"
    seconds run_start >> "$work/s"
  done
  read -r ratio low high < <(spread < "$work/ratios")
  start=$(median < "$work/s"); none=$(median < "$work/n"); total=$(median < "$work/g"); conv=$(median < "$work/c")
  name=${file#"$corpus"/}
  [[ $file == "$root"/* ]] && name=${file#"$root"/}
  printf "%-58s %8.2fx %8.2fx %8.2fx | %8.1f %8.1f %8.1f %8.1f | %8.1f\n" "$name" "$ratio" "$low" "$high" \
    "$(echo "$start*1000" | bc -l)" "$(echo "($none-$start)*1000" | bc -l)" "$(echo "($total-$none)*1000" | bc -l)" \
    "$(echo "$total*1000" | bc -l)" "$(echo "$conv*1000" | bc -l)"
  echo "$name $ratio $low $high" >> "$summary"
done < "$list"
echo
awk '{ n++; if ($2 < 1) faster++ }
     END { printf "faster than convert (median ratio below 1) on %d of %d pictures\n", faster, n }' "$summary"
awk '{ n++; if ($2 <= 0.7) goal++ }
     END { printf "at the goal (median ratio 0.7x or less) on %d of %d pictures\n", goal, n }' "$summary"
echo "slowest median ratios:"
sort -k2,2gr "$summary" |
  awk 'NR <= 10 { printf "  %-56s median %.2fx (min %.2fx, max %.2fx)\n", $1, $2, $3, $4 }'
grep -E '^(examples/SUNSET.GIF|wuffs/hibiscus.regular.gif) ' "$summary" |
  awk '{ printf "goal pictures: %-30s median %.2fx (min %.2fx, max %.2fx)\n", $1, $2, $3, $4 }'

echo
echo "== bytes sent to a terminal per picture (80 x 24 cells of 10 x 20 pixels, vga)"
for file in examples/SUNSET.GIF wuffs/harvesters.gif wuffs/hibiscus.regular.gif; do
  source_file=$corpus/$file
  [[ $file == examples/* ]] && source_file=$root/$file
  cp "$source_file" "$work/PIC.GIF"
  chmod u+w "$work/PIC.GIF"
  line=$(printf "%-30s" "$file")
  for form in kitty sixel symbols; do
    bytes=$(cd "$work" && GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal GIFVIEW_TERMINAL=$form \
      script -qfec "$gifview PIC.GIF < /dev/null" /dev/null < /dev/null | wc -c)
    line+=$(printf " %s %9d bytes |" "$form" "$bytes")
  done
  echo "$line"
done

echo
echo "== in tmux (symbols, 80 x 25): start until the whole picture is on screen, harvesters.gif on vga"
cp "$corpus/wuffs/harvesters.gif" "$work/PIC.GIF"
chmod u+w "$work/PIC.GIF"
: > "$work/shown"
for ((i = 0; i < pairs; i++)); do
  rm -f "$work/start" "$work/bell"
  cat > "$work/pane.sh" <<EOF
cd "$work"
tmux -L gifview-bench wait-for go
t=\$EPOCHREALTIME
GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal GIFVIEW_TERMINAL=symbols "$gifview" PIC.GIF
echo "\$t" > start
tmux -L gifview-bench wait-for -S done
sleep 100
EOF
  tmux -L gifview-bench -f /dev/null new-session -d -x 80 -y 25 "bash $work/pane.sh" \; \
    set -g monitor-bell on \; set -g bell-action any \; \
    set-hook -g alert-bell "run-shell 'date +%s.%N > $work/bell; tmux -L gifview-bench send-keys Enter'" \
    \; set -g default-shell /bin/bash
  sleep 0.3
  tmux -L gifview-bench wait-for -S go
  timeout 30 tmux -L gifview-bench wait-for done || true
  tmux -L gifview-bench kill-server 2>/dev/null || true
  if [[ -s $work/bell && -s $work/start ]]; then
    echo "$(cat "$work/start") $(cat "$work/bell")" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$work/shown"
  fi
done
if [[ -s $work/shown ]]; then
  read -r med low high < <(spread < "$work/shown")
  echo "$med $low $high" | awk '{ printf "whole picture on screen %.1f ms after start (median of %d; min %.1f, max %.1f; includes the hook that records the bell)\n", $1 * 1000, '"$(wc -l < "$work/shown")"', $2 * 1000, $3 * 1000 }'
else
  echo "no bell recorded"
fi

echo
echo "== 1024 x 768 x 256 on super-VGA chips"
"$build/bench/gifview_svga_bench" et4000 trident vesa
