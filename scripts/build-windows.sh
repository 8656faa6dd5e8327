#!/usr/bin/env bash
# Builds trevlomax.exe and trevlomax-pack.exe for 64-bit Windows with Debian's mingw-w64:
# static executables that need no DLL beside them. The carried package is made by a
# trevlomax-pack built for this machine first (build-host/), then assembled into the exe's
# .rdata section; `trevlomax-pack embed` replaces it later as on Linux.
#
#   scripts/build-windows.sh [--tests]      (--tests also builds the test programs)
#
# Output: build-windows/src/app/trevlomax.exe, build-windows/tools/pack/trevlomax-pack.exe.
# Environment: TREVLOMAX_PACKAGE (a package file to carry), TREVLOMAX_WERROR=ON,
# TREVLOMAX_SKIP_DEPS=1 (the packages are already installed).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON
[ -n "${TREVLOMAX_SKIP_DEPS:-}" ] || bash scripts/install-deps.sh
jobs=$(nproc)
host=build-host
out=build-windows

cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DTREVLOMAX_WITH_QT=OFF -DTREVLOMAX_TESTS=OFF >/dev/null
cmake --build "$host" --target trevlomax-pack -j"$jobs"

# Only the two header-only libraries, never the rest of /usr/include.
headers=$out/cross-headers
mkdir -p "$headers"
rm -rf "$headers/nlohmann" "$headers/CLI"
cp -r /usr/include/nlohmann /usr/include/CLI "$headers/"

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTREVLOMAX_HOST_PACK="$PWD/$host/tools/pack/trevlomax-pack" -DTREVLOMAX_CROSS_HEADERS="$PWD/$headers" \
  -DTREVLOMAX_PACKAGE="${TREVLOMAX_PACKAGE:-}" -DTREVLOMAX_TESTS=$tests \
  -DTREVLOMAX_WERROR="${TREVLOMAX_WERROR:-OFF}" ${TREVLOMAX_CCACHE:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache} >/dev/null
cmake --build "$out" -j"$jobs"
echo "built: $out/src/app/trevlomax.exe $out/tools/pack/trevlomax-pack.exe"
