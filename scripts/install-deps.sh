#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (run as root, or with sudo).
#   install-deps.sh         everything: the tool, its tests, the Windows build under wine, the
#                           QEMU kernel runs, the sanitizer and clang builds, benchmarks, package
#   install-deps.sh --run   only what building and running the tool needs (scripts/run.sh)
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
tool=(g++ cmake make qt6-base-dev fonts-dejavu-core nlohmann-json3-dev libcli11-dev zlib1g-dev
  libxcb1-dev libsystemd-dev pkg-config)
tests=(libgtest-dev libbenchmark-dev python3-dbusmock dbus ansible-core
  lhasa liblhasa-dev p7zip-full unar libjlha-java default-jre-headless
  clang libclang-rt-14-dev
  xvfb xauth
  dpkg-dev file lintian desktop-file-utils man-db groff-base bsdextrautils
  qemu-system-x86 kmod cpio busybox-static
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64)
case "${1:-}" in
  --run) tests=() ;;
  "") ;;
  *) echo "usage: install-deps.sh [--run]" >&2; exit 2 ;;
esac
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${tool[@]}" "${tests[@]}" >/dev/null
