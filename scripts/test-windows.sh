#!/usr/bin/env bash
# The Windows build under wine: builds both executables and the test programs for Windows
# (scripts/build-windows.sh --tests), runs each test program whole under wine (the window
# tests under Xvfb), then a simulated update end to end, compared with the Linux build's trace
# when one is given, and `trevlomax-pack.exe embed` on the Windows executable.
#
# With the Linux build's static guest tool, also the kernel run (tests/kernel/windows-run.sh):
# both builds against scsi_debug and against our own served drives (families D and E, whole
# updates) in a QEMU guest, the Windows one under wine.
#
#   scripts/test-windows.sh [LINUX_TREVLOMAX [LINUX_GUEST_TREVLOMAX]]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_bin=${1:-}
guest_bin=${2:-}
TREVLOMAX_WERROR=ON bash scripts/build-windows.sh --tests
out=$PWD/build-windows
exe=$out/src/app/trevlomax.exe
pack_exe=$out/tools/pack/trevlomax-pack.exe
host_pack=$PWD/build-host/tools/pack/trevlomax-pack

work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# A prefix of our own, made once: the first start of a prefix takes several seconds.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || true
fail() { echo "test-windows: $*" >&2; exit 1; }

# The test programs, whole: each is one wine process.
while IFS= read -r test; do
  echo "== $(basename "$test")"
  mkdir -p "$(dirname "$test")/tmp"
  (cd "$(dirname "$test")" && wine "$test" --gtest_brief=1) || fail "$(basename "$test") failed"
done < <(find "$out/tests" -name '*_tests.exe' | sort)
# The window on a virtual display, at the usual and at a high pixel density.
for dpi in 96 144; do
  echo "== trevlomax_window_test.exe at $dpi dpi"
  bash tests/win32/run-under-wine.sh "$out" --dpi "$dpi" || fail "the window test failed at $dpi dpi"
done

# A simulated update end to end: Update, Yes to the restart question; exit code 3010, whose
# low byte (194) is what a Linux parent sees.
run=$work/run
mkdir -p "$run"
status=0
(cd "$run" && printf 'y\nu\ny\n' | wine "$exe" --simulate-fast --console --trace=trace.txt /lfo >stdout.txt 2>stderr.txt) ||
  status=$?
[ "$status" -eq 194 ] || { cat "$run/stderr.txt" >&2; fail "simulated update ended with $status, not 3010 (194)"; }
[ "$(od -An -c "$run/outfile" | tr -s ' ')" = " 3 0 1 0 \r \n" ] || fail "outfile is not \"3010 \\r\\n\": $(od -c "$run/outfile")"
grep -q 'Update Successful' "$run/stdout.txt" || fail "no success message in the console output"
lines=$(wc -l <"$run/trace.txt")
crlf=$(grep -c $'\r$' "$run/trace.txt" || true)
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "trace: $crlf of $lines lines end in CR LF"
if [ -n "$linux_bin" ]; then
  linux=$work/linux
  mkdir -p "$linux"
  (cd "$linux" && printf 'y\nu\ny\n' | "$linux_bin" --simulate-fast --console --trace=trace.txt /lfo >/dev/null 2>&1) || true
  diff <(tr -d '\r' <"$run/trace.txt") "$linux/trace.txt" >/dev/null ||
    fail "the Windows trace differs from the Linux trace: $(diff <(tr -d '\r' <"$run/trace.txt") "$linux/trace.txt" | head -5)"
  echo "simulated update: exit 3010, $lines trace lines, the same as on Linux"
fi

# Another package into the Windows executable, with the Windows pack tool, over an existing file.
"$host_pack" sample-image -o "$work/other.img" >/dev/null
"$host_pack" create --image "$work/other.img" --model MXA-512 --fw-version 1.07 --flash-options 0x04 --preset-log \
  --total-length 0x1F0000 --block-size 0x8000 --identity-offset 0xA000 --timeout 90 -o "$work/other.pkg" >/dev/null
echo old >"$work/embedded.exe"
(cd "$work" && wine "$pack_exe" embed --package other.pkg --into "$exe" -o embedded.exe >/dev/null) ||
  fail "trevlomax-pack.exe embed failed"
wine "$work/embedded.exe" --version | tr -d '\r' | grep -q 'version 1.07' || fail "the embedded package is not carried"
# That package asks for the exit-code log: c:\kt\bin\logs\cpeExitCode.txt, in text mode.
log=$WINEPREFIX/drive_c/kt/bin/logs/cpeExitCode.txt
rm -f "$log"
(cd "$run" && printf 'y\nu\ny\n' | wine "$work/embedded.exe" --simulate-fast --console >/dev/null 2>&1) || true
[ "$(od -An -c "$log" 2>/dev/null | tr -s ' ')" = " 3 0 1 0 \r \n" ] ||
  fail "c:\\kt\\bin\\logs\\cpeExitCode.txt is not \"3010 \\r\\n\": $(od -c "$log" 2>&1 | head -2)"
echo "exit-code log: c:\\kt\\bin\\logs\\cpeExitCode.txt holds 3010 and CR LF"
# A link at c:\kt (wine shows a Unix symbolic link to a folder as a reparse point, as Windows
# shows a junction): the run stops before any drive, naming the folder, and makes nothing through it.
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
rm -rf "$WINEPREFIX/drive_c/kt"
ln -s "$elsewhere" "$WINEPREFIX/drive_c/kt"
(cd "$run" && printf 'y\nu\ny\n' | wine "$work/embedded.exe" --simulate-fast --console >"$work/junction.out" 2>"$work/junction.err") ||
  true
grep -q 'cannot use the folder c:\\kt: it is a junction or symbolic link' "$work/junction.err" ||
  fail "a link at c:\\kt was not refused: $(tr -d '\r' <"$work/junction.err" | head -3)"
! grep -q 'Update Successful' "$work/junction.out" || fail "the update ran with a link at c:\\kt"
[ -z "$(ls -A "$elsewhere")" ] || fail "something was made through the link at c:\\kt: $(ls -A "$elsewhere")"
rm "$WINEPREFIX/drive_c/kt"
# (wine 8 shows a link to a file as a plain file, so the file's own check is proved on Windows only.)
echo "junction: a link at c:\\kt is refused, nothing made through it"
if [ -n "$guest_bin" ]; then
  bash tests/kernel/windows-run.sh "$guest_bin" "$exe" "$out/kernel-run" "$(dirname "$guest_bin")/trevlomax_served_drive" \
    "$host_pack" || fail "the kernel run failed"
fi
echo "test-windows: all passed"
