#!/usr/bin/env bash
# Sets up, builds, and runs every test: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF

# The fuzz targets need clang's libFuzzer; they are a project of their own.
mkdir -p "$root/build-fuzz"
if [[ ! -f "$root/build-fuzz/build.ninja" ]]; then
  cmake -S "$root/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$root/build-fuzz" --parallel "$jobs" >"$root/build-fuzz/build.log" 2>&1 ||
  { tail -n 40 "$root/build-fuzz/build.log"; exit 1; }
echo "built $root/build-fuzz"

# ctest's own summary line: "100% tests passed, 0 tests failed out of N".
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
echo "== tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" | tee -a "$summary"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs" | tee -a "$summary"
echo "== fuzzing, briefly"
for target in geometry parameter_text answers; do
  corpus="$root/build-fuzz/corpus-$target"
  mkdir -p "$corpus"
  "$root/build-fuzz/${target}_fuzz" "$corpus" "$root/fuzz/corpus/$target" -dict="$root/fuzz/$target.dict" \
    -max_total_time="${KV_FUZZ_SECONDS:-20}" -print_final_stats=0 2>"$root/build-fuzz/$target.log" \
    || { tail -n 40 "$root/build-fuzz/$target.log"; exit 1; }
  echo "fuzz $target: no crash"
done

# One closing line for both runs.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$summary"
