#!/usr/bin/env bash
# Runs every libFuzzer target (tests/fuzz/*_fuzz.cpp), built with clang. Fails on a finding; the
# reproducer is left as BUILD/TARGET-crash-* (or -leak-, -timeout-, -oom-): fix, then keep it in
# tests/fuzz/regressions/TARGET.
#
# Short run (the test command's; FUZZ_SECONDS up to 60, default 8): one build with address and
# undefined sanitizers in build-fuzz/, each target run FUZZ_SECONDS in turn.
#
# Long run (FUZZ_SECONDS above 60), e.g. a campaign of half an hour per target:
#   FUZZ_SECONDS=1800 bash tests/fuzz/run_fuzz.sh
# explores with a second build, build-fuzz-fast/ (coverage and the undefined sanitizer, no
# address sanitizer: several times faster), FUZZ_JOBS targets at a time (default 2) at
# FUZZ_NICE (default 19), keeping what it finds in build-fuzz-fast/corpus/TARGET; then the
# address+undefined build replays every input of that corpus once. The exploration weights each
# input's turns by its run time (libFuzzer's -entropic_scale_per_exec_time), so slow inputs are
# mutated less often (a quarter of the decoder's corpus decodes a whole 2 MiB image, 20 to 200
# times a short input's cost); each still runs under the same checks. Each target's final stats
# (executions, exec/s, cov, ft) are in build-fuzz-fast/TARGET.log.
# FUZZ_TARGETS="decoder_fuzz package_fuzz" limits either run to those targets; FUZZ_FAST=0 or 1
# forces the short or the long form.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${FUZZ_SECONDS:-8}"
if [ -n "${FUZZ_FAST:-}" ]; then
  fast="$FUZZ_FAST"
elif [ "$seconds" -gt 60 ]; then
  fast=1
else
  fast=0
fi
jobs="${FUZZ_JOBS:-2}"
if [ "$fast" = 1 ]; then nice_level="${FUZZ_NICE:-19}"; else nice_level="${FUZZ_NICE:-0}"; fi

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in tests/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

# The comparisons of a few hot checksum loops are left untraced (tests/fuzz/coverage_ignore.txt).
coverage="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$PWD/tests/fuzz/coverage_ignore.txt"
configure() {  # build dir, sanitize option, extra flags
  cmake -S . -B "$1" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVLOMAX_FUZZ=ON -DTREVLOMAX_SANITIZE="$2" -DTREVLOMAX_WITH_QT=OFF \
    -DTREVLOMAX_WERROR=ON -DCMAKE_CXX_FLAGS="$coverage $3" -DCMAKE_C_FLAGS="$coverage $3" \
    -DCMAKE_EXE_LINKER_FLAGS="$3" >/dev/null
  cmake --build "$1" -j2 --target "${targets[@]}"
}
fast_flags="-fsanitize=undefined -fno-sanitize-recover=all"

# Each target starts from its seeds (tests/fuzz/seeds/TARGET), the inputs that once found a
# problem (tests/fuzz/regressions/TARGET) and, for the drive-set reader, the example drive sets;
# a dictionary tests/fuzz/TARGET.dict is used when there is one. New inputs go to BUILD/corpus.
inputs_of() {  # build dir, target
  mkdir -p "$1/corpus/$2"
  inputs=("$1/corpus/$2")
  for dir in "tests/fuzz/seeds/$2" "tests/fuzz/regressions/$2"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  [ "$2" = emulated_json_fuzz ] && inputs+=(docs/examples/emulated)
  return 0
}

run() {  # build dir, target, libFuzzer options...
  local build=$1 target=$2
  shift 2
  local inputs options=()
  inputs_of "$build" "$target"
  [ -f "tests/fuzz/$target.dict" ] && options+=("-dict=tests/fuzz/$target.dict")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n "$nice_level" "$build/tests/fuzz/$target" -max_len=65536 -rss_limit_mb=2048 -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "${options[@]}" "$@" "${inputs[@]}" \
    >"$build/$target.log" 2>&1
}

report() {  # build dir, target, status
  if [ "$3" != 0 ]; then
    cat "$1/$2.log"
    echo "run_fuzz.sh: $2 found a problem (reproducer above, in $1/)" >&2
    return 1
  fi
  tail -n 12 "$1/$2.log"
}

if [ "$fast" = 0 ]; then
  configure build-fuzz ON ""
  for target in "${targets[@]}"; do
    echo "fuzzing $target for ${seconds}s"
    status=0
    run build-fuzz "$target" -max_total_time="$seconds" || status=$?
    report build-fuzz "$target" "$status"
  done
  exit 0
fi

# Long run: FUZZ_JOBS explorations at a time on the fast build.
configure build-fuzz-fast OFF "$fast_flags"
pids=() names=() failed=0
wait_one() {
  local status=0
  wait "${pids[0]}" || status=$?
  echo "== $(date -u +%T) $names done"
  report build-fuzz-fast "${names[0]}" "$status" || failed=1
  pids=("${pids[@]:1}") names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
  [ "${#pids[@]}" -ge "$jobs" ] && wait_one
  echo "== $(date -u +%T) exploring $target for ${seconds}s (build-fuzz-fast)"
  run build-fuzz-fast "$target" -max_total_time="$seconds" -entropic_scale_per_exec_time=1 &
  pids+=("$!") names+=("$target")
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done

# Every input found, once, where the address sanitizer sees it.
configure build-fuzz ON ""
for target in "${targets[@]}"; do
  echo "== replaying build-fuzz-fast/corpus/$target on build-fuzz (address + undefined)"
  status=0
  run build-fuzz "$target" -runs=0 "build-fuzz-fast/corpus/$target" || status=$?
  report build-fuzz "$target" "$status" || failed=1
done
exit "$failed"
