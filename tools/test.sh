#!/usr/bin/env bash
# Builds everything, plain and with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test of both builds, then the fuzz targets for a minute each.
# JOBS sets how many compilers and tests run at once (default: every core):
#   JOBS=4 tools/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a positive number, not \"$jobs\"" >&2; exit 2; }
export JOBS=$jobs
start=$SECONDS
"$root/tools/setup.sh"
cd "$root"
for preset in default asan; do
  echo "==== build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
if [[ -x "$root/tools/fuzz.sh" ]]; then
  "$root/tools/fuzz.sh" 60
fi
echo "tools/test.sh: everything passed in $((SECONDS - start)) s with $jobs jobs"
