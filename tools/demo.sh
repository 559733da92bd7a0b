#!/usr/bin/env bash
# Builds the programs and runs them on a copy of the sample reader directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cmake --preset default -S "$root" >/dev/null
cmake --build "$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
cd "$work"
for demo in "$root"/tools/demo.d/*.sh; do
  [[ -e "$demo" ]] || continue
  echo "==== $(basename "$demo" .sh)"
  BIN="$root/build/bin" bash "$demo" || echo "(exit code $?)"
done
