#!/usr/bin/env bash
# gifview: the sample picture as five PC display adapters show it, each to a
# PNG file (no terminal or window needed).
set -euo pipefail
for adapter in vga ega cga hercules et4000; do
  GIFVIEW_ADAPTER=$adapter GIFVIEW_OUTPUT=sunset-$adapter.png "$BIN/gifview" SUNSET < /dev/null
  echo "$adapter: sunset-$adapter.png, $(wc -c < sunset-$adapter.png) bytes"
done
echo "a missing file:"
GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=none "$BIN/gifview" NOSUCH < /dev/null
