#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: all of them under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded ones also under
# ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Builds on one machine take turns: a compiler per core for each of several
# runs side by side ran the machine out of memory (the kernel killed one).
export DSO_BUILD_LOCK="${TMPDIR:-/tmp}/dso-build.lock"
build() { flock "$DSO_BUILD_LOCK" cmake --build "$@"; }

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDSO_SANITIZE=ON
build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDSO_TSAN=ON
build build-tsan -j "$jobs"
# Fewer at once: the firmware tests start whole instruments, which ThreadSanitizer slows several-fold.
ctest --test-dir build-tsan --output-on-failure -j "$(( jobs > 4 ? 4 : jobs ))" -L threads
FUZZ_JOBS="$jobs" scripts/fuzz.sh --short
