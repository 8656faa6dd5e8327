#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake make libgtest-dev libbenchmark-dev \
  qt6-base-dev fonts-dejavu-core nlohmann-json3-dev libcli11-dev zlib1g-dev \
  libxcb1-dev libsystemd-dev pkg-config python3-dbusmock dbus ansible-core \
  lhasa liblhasa-dev p7zip-full unar libjlha-java default-jre-headless \
  clang libclang-rt-14-dev \
  xvfb xauth \
  dpkg-dev file lintian desktop-file-utils man-db groff-base bsdextrautils \
  qemu-system-x86 kmod cpio busybox-static \
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 >/dev/null
