#!/usr/bin/env bash
# The Windows build through a real kernel: in one guest boot, the Linux build and then the
# Windows build under wine update the same scsi_debug drive in its boot state (a hidden run,
# "y" to the administrator question), the Windows one through the pass-through on
# \\?\unix\dev\sg0, which wine carries onto SG_IO. Both must end alike: exit code 5, the same
# exit-code line (CR LF on Windows) and the same command trace, line for line.
#
#   windows-run.sh LINUX_GUEST_BIN WINDOWS_EXE WORK_DIR
set -euo pipefail
linux_bin=${1:?usage: windows-run.sh LINUX_GUEST_BIN WINDOWS_EXE WORK_DIR}
exe=${2:?}
work=${3:?}
here=$(cd "$(dirname "$0")" && pwd)
command -v wine >/dev/null || { echo "windows-run: wine is not installed" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/payload"
kernel=$(bash "$here/prepare-kernel.sh" "$work/kernel-cache")
cp "$linux_bin" "$work/payload/trevlomax"
cp "$exe" "$work/payload/trevlomax.exe"
printf 'y\n' >"$work/payload/answers"
cat >"$work/payload/run.sh" <<'GUEST'
drive() {
  load_module scsi_debug ptype=5 delay=0 'inq_vendor="TREVLO  "' 'inq_product="MXA-512         "' 'inq_rev="BOOT"'
  load_module sr_mod
}
drive
mkdir -p /run/lock /tmp/linux && cd /tmp/linux
timeout 120 /payload/trevlomax --console /au /lfo --trace=/out/linux-trace.txt </payload/answers >/out/linux-console.txt 2>&1
echo $? >/out/linux-exit
cp outfile /out/linux-outfile
# The same drive again, fresh.
rmmod sr_mod scsi_debug
drive

mkdir -p /host
mount -t 9p -o trans=virtio,version=9p2000.L,ro hostroot /host
mount -t tmpfs tmpfs /host/tmp
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -o bind /dev /host/dev
# Run from memory: a large exe started from the 9p share fails at start.
mkdir -p /host/tmp/run
cp /payload/trevlomax.exe /payload/answers /host/tmp/
chroot /host /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp WINEPREFIX=/tmp/prefix WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" /bin/sh -c 'wineboot -i >/dev/null 2>&1; cd /tmp/run &&
  TREVLOMAX_SPTI_DEVICES="\\\\?\\unix\\dev\\sg0" timeout 300 wine /tmp/trevlomax.exe --console /au /lfo --trace=trace.txt \
    </tmp/answers >/tmp/console.txt 2>&1; echo $? >/tmp/exit; wineserver -k; true'
cp /host/tmp/exit /out/windows-exit
cp /host/tmp/console.txt /out/windows-console.txt
cp /host/tmp/run/trace.txt /out/windows-trace.txt 2>/dev/null || true
cp /host/tmp/run/outfile /out/windows-outfile 2>/dev/null || true
GUEST
out=$work/out
TREVLOMAX_GUEST_HOSTROOT=1 bash "$here/boot-guest.sh" "$kernel" "$work/payload" "$out" 900
fail() {
  echo "windows-run: $*" >&2
  for f in windows-console.txt payload.log; do [ -f "$out/$f" ] && { echo "--- $f" >&2; tail -n 30 "$out/$f" >&2; }; done
  exit 1
}
[ "$(cat "$out/linux-exit")" = 5 ] || fail "the Linux run ended with $(cat "$out/linux-exit"), not 5"
[ "$(cat "$out/windows-exit" 2>/dev/null)" = 5 ] || fail "the Windows run ended with $(cat "$out/windows-exit" 2>/dev/null), not 5"
[ "$(od -An -c "$out/windows-outfile" | tr -s ' ')" = " 5 \r \n" ] || fail "the Windows outfile is not \"5 \\r\\n\""
[ -s "$out/linux-trace.txt" ] || fail "no Linux trace"
diff <(tr -d '\r' <"$out/windows-trace.txt") "$out/linux-trace.txt" >&2 || fail "the traces differ"
echo "windows-run: exit 5 on both, $(wc -l <"$out/linux-trace.txt") trace lines alike"
