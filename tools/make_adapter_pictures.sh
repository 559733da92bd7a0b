#!/usr/bin/env bash
# Makes the README's pictures: gifview shows examples/SUNSET.GIF on a few PC
# display adapters (a Hercules card also on an amber monitor) and writes what
# each monitor showed to FOLDER/NAME.png.
#   tools/make_adapter_pictures.sh [gifview [FOLDER]]
# (default: build/bin/gifview and docs/adapters)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gifview=${1:-$root/build/bin/gifview}
folder=${2:-$root/docs/adapters}
[[ -x $gifview ]] || { echo "no $gifview: build first (cmake --build --preset default)" >&2; exit 1; }
mkdir -p "$folder"
# NAME ADAPTER MONITOR: the picture NAME.png, on ADAPTER with that monitor tint.
while read -r name adapter monitor; do
  # No screen: the picture goes to the PNG, and the end of standard input ends the wait.
  GIFVIEW_ADAPTER=$adapter GIFVIEW_MONITOR=$monitor GIFVIEW_OUTPUT="$folder/$name.png" \
    "$gifview" "$root/examples/SUNSET.GIF" </dev/null
  echo "$folder/$name.png"
done <<'PICTURES'
hercules hercules white
hercules-amber hercules amber
cga cga white
ega ega white
vga vga white
et4000 et4000 white
PICTURES
