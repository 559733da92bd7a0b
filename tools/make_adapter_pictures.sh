#!/usr/bin/env bash
# Makes the README's pictures: gifview shows examples/SUNSET.GIF on a few PC
# display adapters and writes what each monitor showed to FOLDER/NAME.png.
#   tools/make_adapter_pictures.sh [gifview [FOLDER]]
# (default: build/bin/gifview and docs/adapters)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gifview=${1:-$root/build/bin/gifview}
folder=${2:-$root/docs/adapters}
[[ -x $gifview ]] || { echo "no $gifview: build first (cmake --build --preset default)" >&2; exit 1; }
mkdir -p "$folder"
for adapter in hercules cga ega vga et4000; do
  # No screen: the picture goes to the PNG, and the end of standard input ends the wait.
  GIFVIEW_ADAPTER=$adapter GIFVIEW_OUTPUT="$folder/$adapter.png" \
    "$gifview" "$root/examples/SUNSET.GIF" </dev/null
  echo "$folder/$adapter.png"
done
