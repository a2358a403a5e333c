#!/usr/bin/env bash
# Installs what is missing, builds the firmware and starts it on the simulated
# board in its board root (run-root/), beside the guard stand-in as on the
# board: the guard listens first, the firmware registers with it and beats.
# Ctrl-C, or SIGTERM to this script, ends the guard, the page and the firmware
# together. One run per root: a second run on a root in use is refused.
#
# The root is the instrument: its flash, EEPROM and media are kept from one
# run to the next; only the files the build makes are brought up to date.
# DSO_RUN_FRESH=1 starts from a new instrument (DSO_MODEL picks its model).
# The terminal gets the page address, how to stop and errors; the programs'
# output goes to files in the root (sim/firmware.log, sim/guard.out,
# sim/web.log; the guard's log is tmp/guard.log).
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

# The lock lives beside the root (a fresh start makes the root anew) and is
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
# Absolute, as the programs start from inside the root.
build=$(cd -- "$build" && pwd)
# A root that holds an instrument (its EEPROM) is kept; otherwise, or with
# DSO_RUN_FRESH=1, a new instrument is made.
if [ "${DSO_RUN_FRESH:-0}" != 1 ] && [ -f "$root/sim/eeprom.bin" ]; then
  scripts/make-root.sh --refresh "$root" "$build"
  state="kept from the last run"
else
  scripts/make-root.sh "$root" "$build"
  state="a new instrument"
fi
# The instrument's RAM folder starts empty, as after a power-up.
rm -rf -- "$root/tmp"
mkdir -p -- "$root/tmp"
logs="$root/sim"
echo "board root: $root ($state)"
echo "logs: $logs/firmware.log, $logs/guard.out, $logs/web.log, $root/tmp/guard.log"
cd "$root"
export DSO_ROOT="$root"

guard="" web="" firmware=""
stop_all() {
  trap - INT TERM EXIT
  # The guard first, and ended before the firmware is: a guard that saw the
  # firmware's link close would answer with its recovery line, which deletes
  # the run setup.
  for pid in $guard $firmware $web; do
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -f "$root.pid"
}
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap stop_all EXIT

# Each program's output goes to its file; the terminal gets the page address
# and what ends the run.
"$build/guard_stub" --root "$root" --recover >"$logs/guard.out" 2>&1 &
guard=$!
# The front panel page (keys, knobs, signals, live screen), loopback only.
"$build/dsoweb" --root "$root" --port "${DSO_WEB_PORT:-8080}" >"$logs/web.log" 2>&1 &
web=$!
# The guard's socket must exist before the firmware connects (bounded wait).
for _ in $(seq 1 50); do
  [ -S "$root/tmp/guard_process_accepter" ] && break
  kill -0 "$guard" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$guard" 2>/dev/null; then
  echo "run.sh: the guard stand-in did not start:" >&2
  tail -n 20 "$logs/guard.out" >&2 || true
  exit 1
fi
# In the background, so a signal to this script is handled at once.
"$build/dso_firmware" >"$logs/firmware.log" 2>&1 &
firmware=$!
# The page's address once it listens (bounded wait).
address=""
for _ in $(seq 1 50); do
  address=$(sed -n 's/^front panel: //p' "$logs/web.log" 2>/dev/null | head -n 1)
  [ -n "$address" ] && break
  kill -0 "$web" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$address" ]; then
  echo "front panel: $address"
else
  echo "run.sh: the front panel page did not start:" >&2
  tail -n 20 "$logs/web.log" >&2 || true
fi
echo "stop with Ctrl-C, or: kill $$"
status=0
wait "$firmware" || status=$?
if [ "$status" != 0 ]; then
  echo "run.sh: the firmware ended with status $status; the end of $logs/firmware.log:" >&2
  tail -n 20 "$logs/firmware.log" >&2 || true
fi
exit "$status"
