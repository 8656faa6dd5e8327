#!/usr/bin/env bash
# Builds the benchmarks (Release) and measures ours side by side with liblhasa's decoder and
# jLHA's encoder, in paired rounds on the same inputs (firmware-like data with three seeds, the
# default build's sample image, a real binary, text, zeros, incompressible data). Prints, per
# input, the ratios' median and minimum over the rounds, then one summary line:
#   decoder_vs_lhasa median=X min=Y; encoder_speed_vs_jlha min=Z; encoder_size_vs_jlha max=W
# Ratios above 1 mean faster (speed); a size ratio below 1 means smaller output than jLHA's.
# Then, in a QEMU guest, the tool's family D update of our own served drive through the kernel
# against a bare SG_IO loop sending the same blocks (tests/kernel/bench-update.sh):
#   kernel_update_vs_sgio_loop=X   (the median of the rounds' time ratios; 1 is the floor)
#
#   scripts/bench.sh [--short] [--rounds N] [--decode-only | --encode-only] [--input TEXT]
# --short takes seconds and checks nothing (CI runs it: shared machines are too noisy for
# thresholds); it, --decode-only and --encode-only leave the kernel guest out. TREVLOMAX_BENCH_BUILD names the build directory
# (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TREVLOMAX_BENCH_BUILD:-build-bench}
log="$build/bench-build.log"
mkdir -p "$build"
short=false
for a in "$@"; do
  case $a in --short | --decode-only | --encode-only) short=true ;; esac
done
targets=(trevlomax_compare trevlomax_bench)
$short || targets+=(trevlomax_guest trevlomax_served_drive kernel_sgio_loop trevlomax-pack)
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTREVLOMAX_BENCH=ON &&
       cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "bench.sh: the benchmark build failed (whole log: $log)" >&2
  exit 1
fi
"$build/tests/bench/trevlomax_compare" "$@"
$short && exit 0
k=$build/tests/kernel
bash tests/kernel/bench-update.sh "$k/trevlomax_guest" "$k/trevlomax_served_drive" "$k/kernel_sgio_loop" \
  "$build/tools/pack/trevlomax-pack" "$build/kernel-bench"
