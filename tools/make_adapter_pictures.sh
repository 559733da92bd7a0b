#!/usr/bin/env bash
# Makes the README's pictures: gifview shows examples/SUNSET.GIF on a few PC
# display adapters and writes what each monitor showed to docs/adapters/NAME.png.
#   tools/make_adapter_pictures.sh [gifview]     (default: build/bin/gifview)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gifview=${1:-$root/build/bin/gifview}
[[ -x $gifview ]] || { echo "no $gifview: build first (cmake --build --preset default)" >&2; exit 1; }
mkdir -p "$root/docs/adapters"
for adapter in hercules cga ega vga et4000; do
  # No screen: the picture goes to the PNG, and the end of standard input ends the wait.
  GIFVIEW_ADAPTER=$adapter GIFVIEW_OUTPUT="$root/docs/adapters/$adapter.png" \
    "$gifview" "$root/examples/SUNSET.GIF" </dev/null
  echo "docs/adapters/$adapter.png"
done
