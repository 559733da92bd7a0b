#!/usr/bin/env bash
# The README's adapter pictures show what gifview makes of the sample picture
# today, pixel for pixel (the PNG encoding itself may change).
#   packaging/adapter_pictures_test.sh GIFVIEW SOURCE_DIR
set -euo pipefail
gifview=$1
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$scratch/pictures
# The runs keep any state of theirs here, never in the machine's home.
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/home/state"
"$source/tools/make_adapter_pictures.sh" "$gifview" "$out" >/dev/null
diff <(cd "$out" && ls) <(cd "$source/docs/adapters" && ls)
status=0
for made in "$out"/*.png; do
  name=$(basename "$made")
  # compare prints the number of differing pixels; its exit code is 0 only for none.
  if ! differing=$(compare -metric AE "$made" "$source/docs/adapters/$name" null: 2>&1); then
    echo "docs/adapters/$name: $differing pixels differ; run tools/make_adapter_pictures.sh"
    status=1
  fi
done
exit $status
