#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/*_fuzz.cpp) with clang, address and undefined
# sanitizers in build-fuzz/, and runs each for FUZZ_SECONDS (default 30). Fails on a finding.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${FUZZ_SECONDS:-30}"
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVLOMAX_WERROR=ON -DTREVLOMAX_FUZZ=ON -DTREVLOMAX_SANITIZE=ON -DTREVLOMAX_WITH_QT=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null

targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j2 --target "${targets[@]}"

# Seeds for the decoder: members around the reference streams (wanted code 11 22 33,
# TotalLength 0x200000).
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
decoder_seed() {  # out stream decoded-size
  local csize
  csize=$(stat -c %s "$2")
  {
    printf '\x11\x22\x33\x00\x20\x00\x00'
    printf 'VXN CYG903 HZ \x11\xee\x22\xdd\x33\xcc'
    be32 "$3"; printf '\x00\x00'; be32 "$csize"; printf '\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00\xa3\x00\x00\xcf\xc8\x00\x00\x00'
    cat "$2"
  } >"$1"
}
fixtures=tests/fixtures/lzh
if [ ! -d "$fixtures" ]; then
  echo "run_fuzz.sh: the decoder seeds are missing: $fixtures" >&2
  exit 1
fi
corpus="$build/corpus"
mkdir -p "$corpus/decoder_fuzz"
for name in one abab small text runs mixed4k dist4096; do
  decoder_seed "$corpus/decoder_fuzz/$name" "$fixtures/jlha_generated/$name.bin.lh4" \
    "$(stat -c %s "$fixtures/jlha_generated/$name.bin")"
done
for name in single_AAAAA poscount13 blocksize0 match_before_start poscount14; do
  decoder_seed "$corpus/decoder_fuzz/$name" "$fixtures/crafted/$name.lh4" 6
done

for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target"
  echo "fuzzing $target for ${seconds}s"
  log="$build/$target.log"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus/$target" >"$log" 2>&1; then
    cat "$log"
    echo "run_fuzz.sh: $target found a problem (reproducer above)" >&2
    exit 1
  fi
  tail -n 12 "$log"
done
