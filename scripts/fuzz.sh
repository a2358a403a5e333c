#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan over the whole library,
# coverage everywhere) in build-fuzz and runs each one on a copy of its
# committed corpus fuzz/corpus/<name>, all targets side by side.
#   scripts/fuzz.sh --short   a short pass (about a minute in all), run by test.sh
#   scripts/fuzz.sh --long    each target to ten million executions
#   scripts/fuzz.sh [--short|--long] fuzz_icon ...   only the named targets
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
  short) limit=(-max_total_time=50) ;;
  long) limit=(-runs=10000000) ;;
  *) echo "usage: $0 [--short|--long] [fuzz_target ...]" >&2; exit 2 ;;
esac

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DDSO_FUZZ=ON -DDSO_SANITIZE=ON -DDSO_BENCH=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$build/corpus-work/$name"
  art="$build/artifacts/$name"
  mkdir -p "$work" "$art"
  # The committed corpus is only read: new finds go to the work copy.
  [ -d "fuzz/corpus/$name" ] && cp -n "fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
  "$build/fuzz/$t" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$art/" "$work" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 'stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}')
    echo "$t: ok, ${runs:-?} executions, no crash"
  else
    failed=1
    echo "$t: FAILED (log $build/$t.log)"
    grep -E 'ERROR:|SUMMARY:|runtime error|Test unit written' "$build/$t.log" | head -n 10 || true
  fi
done
exit "$failed"
