#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan over the whole library,
# coverage everywhere, -O1) in build-fuzz and runs each one on a work copy of
# its committed corpus fuzz/corpus/<name>.
#   scripts/fuzz.sh --short   every target side by side for 50 s (about a minute
#                             in all); run by test.sh
#   scripts/fuzz.sh --long    each target to ten million executions, split into
#                             chunks run by at most FUZZ_CORES (8) processes
#   scripts/fuzz.sh [--short|--long] fuzz_icon ...   only the named targets
# Environment: FUZZ_JOBS build jobs (4); FUZZ_CORES fuzzing processes at once
# for --long (8); FUZZ_RUNS executions per target for --long (10000000; 200000
# for fuzz_setup_recall, whose inputs each run the whole recall).
# A crash, leak, sanitizer report or timeout fails the script; the input that
# caused it is kept in build-fuzz/artifacts/<target>/ and named in the output.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

mode=short
if [ $# -gt 0 ] && [ "${1#--}" != "$1" ]; then
  mode=${1#--}
  shift
fi
case "$mode" in
  short | long) ;;
  *) echo "usage: $0 [--short|--long] [fuzz_target ...]" >&2; exit 2 ;;
esac

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# Executions per second of one process of each target on this machine (a
# 15-core host shared with builds): --long splits a target into chunks of about
# a quarter of an hour each, so the slow readers get more processes and all
# targets end at about the same time.
rate_of() {
  case "$1" in
    fuzz_language) echo 1900 ;;
    fuzz_protocol_inf) echo 1500 ;;
    fuzz_setup_recall) echo 18 ;;
    fuzz_icon) echo 9000 ;;
    fuzz_storage_files) echo 6000 ;;
    fuzz_record_file) echo 10000 ;;
    fuzz_help_db) echo 160 ;;
    fuzz_tdc_file) echo 6500 ;;
    fuzz_update_archive) echo 4300 ;;
    *) echo 20000 ;;
  esac
}
chunk_seconds=900

build=build-fuzz
ignore=$top/fuzz/coverage-ignore.txt
# The list's digest is part of the flags, so an edit of the list rebuilds.
flags="-fsanitize=fuzzer-no-link -O1 -fsanitize-coverage-ignorelist=$ignore -DDSO_FUZZ_IGNORE=$(md5sum <"$ignore" | cut -c1-12)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  -DDSO_FUZZ=ON -DDSO_SANITIZE=ON -DDSO_BENCH=OFF >/dev/null
# Under the test command the builds of runs side by side take turns.
lock=()
[ -n "${DSO_BUILD_LOCK:-}" ] && lock=(flock "$DSO_BUILD_LOCK")
"${lock[@]}" cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One job is one fuzzing process: "<target> <chunk> <limit option>".
jobs=()
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  mkdir -p "$build/corpus-work/$name" "$build/artifacts/$name"
  # The committed corpus is only read: new finds go to the work copy, which
  # every chunk of the target shares.
  [ -d "fuzz/corpus/$name" ] && cp -n "fuzz/corpus/$name"/* "$build/corpus-work/$name"/ 2>/dev/null || true
  rm -f "$build/$t".*.log
  if [ "$mode" = short ]; then
    jobs+=("$t 0 -max_total_time=50")
  else
    total=${FUZZ_RUNS:-10000000}
    # Each setup image goes through the firmware's whole recall: fewer runs.
    [ "$t" = fuzz_setup_recall ] && [ -z "${FUZZ_RUNS:-}" ] && total=200000
    rate=$(rate_of "$t")
    n=$(( (total + rate * chunk_seconds - 1) / (rate * chunk_seconds) ))
    runs=$(( (total + n - 1) / n ))
    for ((c = 0; c < n; c++)); do jobs+=("$t $c -runs=$runs"); done
  fi
done
# Longest chunk first, so the last ones to start are short.
if [ "$mode" = long ]; then
  mapfile -t jobs < <(for j in "${jobs[@]}"; do
    set -- $j
    echo "$(( ${3#-runs=} / $(rate_of "$1") )) $j"
  done | sort -rn -s -k1,1 | cut -d' ' -f2-)
fi
slots=${FUZZ_CORES:-8}
[ "$mode" = short ] && slots=${#jobs[@]}

declare -A first_start last_end job_of_pid
failed=0
now() { date +%s.%N; }

finish_one() {
  local pid status=0
  wait -n -p pid || status=$?
  local job=${job_of_pid[$pid]}
  set -- $job
  last_end[$1]=$(now)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$1 chunk $2: FAILED (log $build/$1.$2.log)"
    grep -E 'ERROR:|SUMMARY:|runtime error|Test unit written' "$build/$1.$2.log" | head -n 10 || true
  fi
}

running=0
for job in "${jobs[@]}"; do
  while [ "$running" -ge "$slots" ]; do finish_one; running=$((running - 1)); done
  set -- $job
  t=$1 chunk=$2 limit=$3 name=${1#fuzz_}
  [ -n "${first_start[$t]:-}" ] || first_start[$t]=$(now)
  "$build/fuzz/$t" "$limit" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name/" "$build/corpus-work/$name" >"$build/$t.$chunk.log" 2>&1 &
  job_of_pid[$!]=$job
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do finish_one; running=$((running - 1)); done

for t in "${targets[@]}"; do
  runs=0 logs=0
  for log in "$build/$t".*.log; do
    n=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    runs=$((runs + ${n:-0}))
    logs=$((logs + 1))
  done
  wall=$(echo "${last_end[$t]} ${first_start[$t]}" | awk '{printf "%.0f", $1 - $2}')
  rate=$(echo "$runs $wall" | awk '{printf "%.0f", ($2 > 0 ? $1 / $2 : 0)}')
  echo "$t: $runs executions in $logs process(es), ${wall} s wall, $rate executions/s"
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing FAILED"
  exit 1
fi
echo "fuzzing: no crash, leak, sanitizer report or timeout"
