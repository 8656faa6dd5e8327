#!/usr/bin/env bash
# Builds and runs every test: the normal build, the Windows build under wine, then the address+undefined sanitizer build, a
# clang Release build with its unit tests and the short benchmark run, the fuzzers, and the
# Debian package (a GCC Release build: built, checked, installed and run). Warnings are errors
# in all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVLOMAX_WERROR=ON -DTREVLOMAX_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
# The Windows build under wine: its test programs, a simulated update compared with this
# build's trace, the package tool's embed on the Windows executable, and both builds against a
# real kernel's SCSI stack in a QEMU guest.
TREVLOMAX_SKIP_DEPS=1 bash scripts/test-windows.sh "$PWD/build/src/app/trevlomax" "$PWD/build/tests/kernel/trevlomax_guest"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTREVLOMAX_SANITIZE=ON -DTREVLOMAX_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" -LE no-sanitize)
# The other compiler at full optimisation, where its warnings and its reading of the code differ.
cmake -S . -B build-clang-release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release -DTREVLOMAX_WERROR=ON >/dev/null
cmake --build build-clang-release -j"$jobs"
(cd build-clang-release/tests && ./trevlomax_tests --gtest_brief=1 && ./unit/report/trevlomax_report_tests --gtest_brief=1 && ./unit/front/trevlomax_front_tests --gtest_brief=1 &&
  ./unit/app/trevlomax_app_tests --gtest_brief=1 && ./trevlomax_integration_tests --gtest_brief=1)
# The side-by-side benchmark in its short mode, on that Release build: it must build and run;
# its figures are not judged here.
TREVLOMAX_BENCH_BUILD=build-clang-release bash scripts/bench.sh --short
bash tests/fuzz/run_fuzz.sh
TREVLOMAX_WERROR=ON bash scripts/package.sh
