#!/usr/bin/env bash
# Builds the programs and makes the Debian package build/telvo-tools_VERSION_ARCH.deb
# from the install rules. Install it with: sudo apt install ./build/telvo-tools_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
cpack -G DEB --config build/CPackConfig.cmake -B build
ls build/*.deb
