#!/usr/bin/env bash
# Installs what is missing, builds the firmware and starts it on the simulated
# board in a fresh board root (run-root/), beside the guard stand-in as on the
# board: the guard listens first, the firmware registers with it and beats.
# The guard's log is run-root/tmp/guard.log. Ctrl-C ends both.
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
echo "guard log: $root/tmp/guard.log"
cd "$root"
export DSO_ROOT="$root"

"$top/build/guard_stub" --root "$root" --recover &
guard=$!
# The front panel page (keys, knobs, signals, live screen), loopback only.
"$top/build/dsoweb" --root "$root" --port "${DSO_WEB_PORT:-8080}" &
web=$!
trap 'kill "$guard" "$web" 2>/dev/null || true; wait "$guard" "$web" 2>/dev/null || true' EXIT
# The guard's socket must exist before the firmware connects (bounded wait).
for _ in $(seq 1 50); do
  [ -S "$root/tmp/guard_process_accepter" ] && break
  sleep 0.1
done
"$top/build/dso_firmware"
