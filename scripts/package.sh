#!/usr/bin/env bash
# Builds the Debian package in build-package/ (GCC, Release, Debian's hardening flags),
# checks it (lintian without errors, desktop-file-validate), then installs it and runs the
# installed tool: --version and a simulated update on the terminal.
#
# As root (CI) the package is installed into the system with apt, which also brings what it
# depends on; otherwise the tool is run from the unpacked package in build-package/root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DTREVLOMAX_TESTS=OFF -DTREVLOMAX_WERROR="${TREVLOMAX_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/trevlomax_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/trevlomax_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

lintian --fail-on error --tag-display-limit 0 "$deb"

# The files are checked as the package holds them (a minimal system may be set to leave out
# manual pages when installing).
rm -rf "$build/root"
dpkg-deb -x "$deb" "$build/root"
root=$build/root
bash packaging/check-man-pages.sh "$root/usr/bin" "$root/usr/share/man"
desktop-file-validate "$root/usr/share/applications/trevlomax.desktop"
for completion in "$root"/usr/share/bash-completion/completions/*; do
  bash -n "$completion"
done

if [ "$(id -u)" -eq 0 ]; then
  apt-get install -y -qq --reinstall --no-install-recommends -o DPkg::Lock::Timeout=600 "$deb" >/dev/null
  bin=/usr/bin
else
  bin=$PWD/$root/usr/bin
fi
"$bin/trevlomax" --version
"$bin/trevlomax-pack" info "$bin/trevlomax"
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
# Yes to the administrator question, Enter for Update, No to the restart question. Exit code 0
# alone would also mean "the user ended the run": the status line must reach the end.
status=0
(cd "$run" && printf 'y\nu\nn\n' | "$bin/trevlomax" --simulate --console /lfo >output 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ "$(cat "$run/outfile")" != "0 " ] || ! grep -q "Update Successful" "$run/output"; then
  cat "$run/output"
  echo "package.sh: the installed trevlomax did not finish the simulated update (exit $status)" >&2
  exit 1
fi
echo "installed trevlomax: simulated update successful, exit code 0"
