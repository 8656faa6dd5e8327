#!/usr/bin/env bash
# Runs the Win32 window's test program under wine on a virtual X display (Xvfb), in a wine
# prefix of its own that is removed afterwards. The result is the test program's.
#
#   tests/win32/run-under-wine.sh BUILD_DIR [--dpi N]            the checks (at N dots per inch:
#                                                                the layout scales with the monitor)
#   tests/win32/run-under-wine.sh BUILD_DIR --screenshot FILE    the window after an update, as
#                                                                FILE.bmp (and FILE.png with python3)
#
# Needs wine, xvfb-run (xvfb), and the cross build's tests/win32/trevlomax_window_test.exe.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
exe=$build/tests/win32/trevlomax_window_test.exe
[ -f "$exe" ] || { echo "no $exe: build the Windows tests first" >&2; exit 2; }

prefix=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

if [ "${1:-}" = "--dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null 2>&1
  wineserver -w
  shift 2
fi
if [ "${1:-}" != "--screenshot" ]; then
  xvfb-run -a -s "-screen 0 1600x1200x24" wine "$exe"
  exit
fi

out=$2
# Wine draws the window's frame itself (there is no window manager on the display), with the
# caption buttons' Marlett glyphs from wine's own fonts.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
fonts=/usr/share/wine/fonts
if [ -f "$fonts/marlett.ttf" ]; then
  cp "$fonts/marlett.ttf" "$prefix/drive_c/windows/Fonts/"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Marlett (TrueType)' \
    /t REG_SZ /d marlett.ttf /f >/dev/null 2>&1
fi
# The wine server started without a display must be gone before the run that has one.
wineserver -w
bmp=$(mktemp --suffix=.bmp)
xvfb-run -a -s "-screen 0 1024x768x24" wine "$exe" --screenshot "$bmp"
cp "$bmp" "$out.bmp"
rm -f "$bmp"
if command -v python3 >/dev/null; then
  python3 - "$out.bmp" "$out.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
offset = struct.unpack_from('<I', data, 10)[0]
width, height = struct.unpack_from('<ii', data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height):  # bottom-up, BGR
    line = data[offset + (height - 1 - y) * stride:][:width * 3]
    rgb = bytearray(width * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
    rows.append(b'\0' + bytes(rgb))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
fi
