#!/usr/bin/env bash
# The bytes gifview sends a terminal of 80 x 24 cells to show a picture in
# symbols, against chafa's for the same picture at the same colour depth.
#   bench/viewer/terminal_bytes.sh [build directory] [corpus directory]
# chafa (Debian's chafa package, in tools/packages.txt) gets the GIF itself
# at the terminal's size, as a user would run it, and also the picture the
# monitor shows (gifview's PNG of it, the 4:3 screen with its border) fitted
# into the same cells as gifview's. gifview runs on vga in a pseudo-terminal
# (script), so that it draws as it would for a person, frames while the rows
# arrive included. GIFVIEW_BEFORE names another gifview to measure beside it
# (a build of an older version: the figures before a change).
# Beside the bytes, how close each picture comes to the monitor's: the mean
# difference in a channel (0-255) of 8 x 8 pixels a cell, and of each cell's
# mean colour (gifview_terminal_fidelity), for gifview and for chafa's
# picture of the same monitor PNG in the same cells.
# The counts hardly move from run to run (only the frames drawn while rows
# arrive depend on time): PAIRS (default 3) runs of gifview and chafa in turn
# after a warm-up, the median ratio with its min and max.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$(cd "${2:-${TELVO_GIF_CORPUS:-$root/../shared/gif-corpus}}" && pwd)
pairs=${PAIRS:-3}
command -v chafa > /dev/null || { echo "chafa is not installed (tools/setup.sh installs it)" >&2; exit 1; }
command -v script > /dev/null || { echo "script (util-linux) is not installed" >&2; exit 1; }
source "$root/bench/work_folder.sh"

fidelity=$build/bench/gifview_terminal_fidelity
[[ -x $fidelity ]] || { echo "$fidelity is not built" >&2; exit 1; }

# Bytes gifview ($1) sends for PIC.GIF with GIFVIEW_TERMINAL=$2; they are
# kept in $work/screen.
gifview_bytes() {
  (cd "$work" && GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal GIFVIEW_TERMINAL=$2 TERM=xterm-256color \
    script -qfec "stty cols 80 rows 24; exec $1 PIC.GIF < /dev/null" /dev/null < /dev/null > "$work/screen")
  wc -c < "$work/screen"
}
# "pixel cell" mean errors of the screen in file $1 against the monitor picture.
picture_error() { "$fidelity" "$1" "$work/monitor.png" 80 24 2> /dev/null | cut -d' ' -f1,2; }
# "median min max" of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }

programs=("$build/bin/gifview")
labels=("gifview")
if [[ -n ${GIFVIEW_BEFORE:-} ]]; then
  programs=("$GIFVIEW_BEFORE" "${programs[@]}")
  labels=("before" "${labels[@]}")
fi

echo "== bytes to show a picture in symbols on 80 x 24 cells (vga), against chafa at the same colour depth"
echo "goal: gifview <= 0.5x chafa's bytes, its picture no further off the monitor's than chafa's 4:3 one"
printf "%-28s %-9s %-8s %9s %9s %9s | %-26s | %-26s | %-15s | %-15s\n" picture depth program bytes "chafa gif" \
  "chafa 4:3" "ratio to chafa gif (min-max)" "ratio to chafa 4:3 (min-max)" "error pixel/cell" "chafa 4:3 error"
for file in wuffs/harvesters.gif wuffs/hibiscus.regular.gif; do
  cp "$corpus/$file" "$work/PIC.GIF"
  chmod u+w "$work/PIC.GIF"
  (cd "$work" && GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=monitor.png "${programs[-1]}" PIC.GIF < /dev/null)
  for depth in truecolor 256 16 8; do
    chafa_depth=$depth
    [[ $depth == truecolor ]] && chafa_depth=full
    for i in "${!programs[@]}"; do
      program=${programs[$i]}
      form=symbols,$depth
      gifview_bytes "$program" "$form" > /dev/null  # warm-up
      : > "$work/to_gif"; : > "$work/to_monitor"
      for ((pair = 0; pair < pairs; pair++)); do
        ours=$(gifview_bytes "$program" "$form")
        peer_gif=$(TERM=xterm-256color chafa --size 80x24 -c "$chafa_depth" -f symbols --animate off "$work/PIC.GIF" | wc -c)
        ours_error=$(picture_error "$work/screen")
        TERM=xterm-256color chafa --size 64x24 --stretch -c "$chafa_depth" -f symbols "$work/monitor.png" \
          > "$work/peer_screen"
        peer_monitor=$(wc -c < "$work/peer_screen")
        echo "$ours $peer_gif" | awk '{ printf "%.4f\n", $1 / $2 }' >> "$work/to_gif"
        echo "$ours $peer_monitor" | awk '{ printf "%.4f\n", $1 / $2 }' >> "$work/to_monitor"
      done
      read -r gif_median gif_low gif_high < <(spread < "$work/to_gif")
      read -r monitor_median monitor_low monitor_high < <(spread < "$work/to_monitor")
      read -r ours_pixel ours_cell <<< "$ours_error"
      read -r peer_pixel peer_cell < <(picture_error "$work/peer_screen")
      printf "%-28s %-9s %-8s %9d %9d %9d | %6.2fx (%.2fx-%.2fx)       | %6.2fx (%.2fx-%.2fx)       | %6.2f / %6.2f | %6.2f / %6.2f\n" \
        "$file" "$depth" "${labels[$i]}" "$ours" "$peer_gif" "$peer_monitor" "$gif_median" "$gif_low" "$gif_high" \
        "$monitor_median" "$monitor_low" "$monitor_high" "$ours_pixel" "$ours_cell" "$peer_pixel" "$peer_cell"
    done
  done
done
