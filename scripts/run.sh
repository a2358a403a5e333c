#!/usr/bin/env bash
# Installs what is missing, builds the firmware and starts it on the simulated
# board in a fresh board root (run-root/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
scripts/make-root.sh run-root build
root="$top/run-root"
echo "board root: $root"
echo "screen: $root/dev/dso-lcd (800x480 palette indices)"
cd "$root"
export DSO_ROOT="$root"
exec "$top/build/dso_firmware"
