#!/usr/bin/env bash
# Builds everything, plain and with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test of both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cd "$root"
jobs=$(nproc)
for preset in default asan; do
  echo "==== build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
if [[ -x "$root/tools/fuzz.sh" ]]; then
  "$root/tools/fuzz.sh" 60
fi
