#!/usr/bin/env bash
# Installs what is missing, builds the firmware and starts it on the simulated
# board in a fresh board root (run-root/), beside the guard stand-in as on the
# board: the guard listens first, the firmware registers with it and beats.
# The guard's log is run-root/tmp/guard.log. Ctrl-C, or SIGTERM to this
# script, ends the guard, the page and the firmware together. One run per
# root: a second run on a root in use is refused.
#
# DSO_RUN_ROOT names another root, DSO_BUILD_DIR another build directory;
# DSO_RUN_SKIP_BUILD=1 uses that build as it is (no package or build step).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
root=${DSO_RUN_ROOT:-$top/run-root}
build=${DSO_BUILD_DIR:-$top/build}
mkdir -p "$(dirname "$root")"
root="$(cd "$(dirname "$root")" && pwd)/$(basename "$root")"

# The lock lives beside the root (the root itself is made anew below) and is
# held for the whole run.
lock="$root.lock"
exec 9>>"$lock"
if ! flock -n 9; then
  owner=$(cat "$root.pid" 2>/dev/null || true)
  echo "run.sh: the board root $root is in use by another run${owner:+ (pid $owner)}." >&2
  echo "run.sh: stop that run first (Ctrl-C in its terminal${owner:+, or kill $owner})." >&2
  exit 1
fi
echo $$ > "$root.pid"

if [ "${DSO_RUN_SKIP_BUILD:-0}" != 1 ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)"
fi
scripts/make-root.sh "$root" "$build"
echo "board root: $root"
echo "screen: $root/dev/dso-lcd (800x480 palette indices)"
echo "guard log: $root/tmp/guard.log"
cd "$root"
export DSO_ROOT="$root"

guard="" web="" firmware=""
stop_all() {
  trap - INT TERM EXIT
  # The guard first, so it does not answer the firmware's end with a recovery.
  for pid in $guard $firmware $web; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in $guard $firmware $web; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -f "$root.pid"
}
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap stop_all EXIT

"$build/guard_stub" --root "$root" --recover &
guard=$!
# The front panel page (keys, knobs, signals, live screen), loopback only.
"$build/dsoweb" --root "$root" --port "${DSO_WEB_PORT:-8080}" &
web=$!
# The guard's socket must exist before the firmware connects (bounded wait).
for _ in $(seq 1 50); do
  [ -S "$root/tmp/guard_process_accepter" ] && break
  sleep 0.1
done
# In the background, so a signal to this script is handled at once.
"$build/dso_firmware" &
firmware=$!
echo "stop with Ctrl-C, or: kill $$"
status=0
wait "$firmware" || status=$?
exit "$status"
