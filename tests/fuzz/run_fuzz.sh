#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/*_fuzz.cpp) with clang, address and undefined
# sanitizers in build-fuzz/, and runs each for FUZZ_SECONDS (default 8: the test command's short
# run). A longer run: FUZZ_SECONDS=600 FUZZ_NICE=19 bash tests/fuzz/run_fuzz.sh. Fails on a finding;
# the reproducer is left as build-fuzz/TARGET-crash-*: fix, then keep it in tests/fuzz/regressions/TARGET.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${FUZZ_SECONDS:-8}"
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVLOMAX_FUZZ=ON -DTREVLOMAX_SANITIZE=ON -DTREVLOMAX_WITH_QT=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null

targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j2 --target "${targets[@]}"

# Each target starts from its seeds (tests/fuzz/seeds/TARGET), the inputs that once found a
# problem (tests/fuzz/regressions/TARGET) and, for the drive-set reader, the example drive sets;
# a dictionary tests/fuzz/TARGET.dict is used when there is one. New inputs go to build-fuzz/corpus.
corpus="$build/corpus"
for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target"
  inputs=("$corpus/$target")
  for dir in "tests/fuzz/seeds/$target" "tests/fuzz/regressions/$target"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  [ "$target" = emulated_json_fuzz ] && inputs+=(docs/examples/emulated)
  options=()
  [ -f "tests/fuzz/$target.dict" ] && options+=("-dict=tests/fuzz/$target.dict")
  echo "fuzzing $target for ${seconds}s"
  log="$build/$target.log"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n "${FUZZ_NICE:-0}" "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 -artifact_prefix="$build/$target-" "${options[@]}" \
    "${inputs[@]}" >"$log" 2>&1; then
    cat "$log"
    echo "run_fuzz.sh: $target found a problem (reproducer above)" >&2
    exit 1
  fi
  tail -n 12 "$log"
done
