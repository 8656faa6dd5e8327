#!/usr/bin/env bash
# Builds the benchmarks (Release) and measures ours side by side with liblhasa's decoder and
# jLHA's encoder, in paired rounds on the same inputs (firmware-like data with three seeds, the
# default build's sample image, a real binary, text, zeros, incompressible data). Prints, per
# input, the ratios' median and minimum over the rounds, then one summary line:
#   decoder_vs_lhasa median=X min=Y; encoder_speed_vs_jlha min=Z; encoder_size_vs_jlha max=W
# Ratios above 1 mean faster (speed); a size ratio below 1 means smaller output than jLHA's.
#
#   scripts/bench.sh [--short] [--rounds N] [--decode-only | --encode-only] [--input TEXT]
# --short takes seconds and checks nothing (CI runs it: shared machines are too noisy for
# thresholds). TREVLOMAX_BENCH_BUILD names the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TREVLOMAX_BENCH_BUILD:-build-bench}
log="$build/bench-build.log"
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTREVLOMAX_BENCH=ON &&
       cmake --build "$build" -j"$(nproc)" --target trevlomax_compare trevlomax_bench; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "bench.sh: the benchmark build failed (whole log: $log)" >&2
  exit 1
fi
exec "$build/tests/bench/trevlomax_compare" "$@"
