#!/usr/bin/env bash
# The Windows build through a real kernel: in one guest boot, the Linux build and then the
# Windows build under wine update the same scsi_debug drive in its boot state (a hidden run,
# "y" to the administrator question), the Windows one through the pass-through on
# \\?\unix\dev\sg0, which wine carries onto SG_IO. Both must end alike: exit code 5, the same
# exit-code line (CR LF on Windows) and the same command trace, line for line.
#
# Then, in the same boot, whole updates of our own served drives (served-drives.sh): a family D
# and a family E drive, each updated by the Linux build and, on a fresh drive, by the Windows
# build. Both must succeed (exit code 0, "0 \r\n" in the Windows outfile) with the same trace,
# and each drive must have received exactly what the tool's trace says it sent.
#
#   windows-run.sh LINUX_GUEST_BIN WINDOWS_EXE WORK_DIR SERVED_DRIVE PACK
set -euo pipefail
linux_bin=${1:?usage: windows-run.sh LINUX_GUEST_BIN WINDOWS_EXE WORK_DIR SERVED_DRIVE PACK}
exe=${2:?}
work=${3:?}
served=${4:?}
pack=${5:?}
here=$(cd "$(dirname "$0")" && pwd)
command -v wine >/dev/null || { echo "windows-run: wine is not installed" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/payload"
kernel=$(bash "$here/prepare-kernel.sh" "$work/kernel-cache")
cp "$linux_bin" "$work/payload/trevlomax"
cp "$exe" "$work/payload/trevlomax.exe"
printf 'y\n' >"$work/payload/answers"
# The served drives' tools and drive sets: family D (MXA-512) and E (PRL-330), for both builds.
p=$work/payload
cp "$served" "$p/served_drive"
cp "$here/served-drives.sh" "$p/"
for f in D:MXA-512 E:PRL-330; do
  fam=${f%%:*} model=${f#*:}
  "$pack" sample-image --model "$model" -o "$p/$fam.img"
  "$pack" create --image "$p/$fam.img" --model "$model" --fw-version 1.03 -o "$p/w$fam.pkg" >/dev/null
  "$pack" embed --package "$p/w$fam.pkg" --into "$linux_bin" -o "$p/w$fam.tool"
  "$pack" embed --package "$p/w$fam.pkg" --into "$exe" -o "$p/w$fam.exe"
  rm "$p/$fam.img"
  # The loopback host's number is known in the guest only: ADAPTER is put in there. Target 0:
  # wine's pass-through on a unix sg node reports target 0 whatever the drive's SCSI address.
  cat >"$p/w$fam.json" <<JSON
{"drives": [{"adapter": ADAPTER, "target": 0, "product": "DVD-RW $model", "revision": "1.02",
             "compat_code": "4db258a712ed", "update": {"expect": {"package": "w$fam.pkg"}}}]}
JSON
done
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
wine_in_host() {
  chroot /host /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp WINEPREFIX=/tmp/prefix WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" TREVLOMAX_SPTI_DEVICES="$1" /bin/sh -c "$2"
}
wine_in_host '\\?\unix\dev\sg0' 'wineboot -i >/dev/null 2>&1; cd /tmp/run &&
  timeout 300 wine /tmp/trevlomax.exe --console /au /lfo --trace=trace.txt \
    </tmp/answers >/tmp/console.txt 2>&1; echo $? >/tmp/exit; true'
cp /host/tmp/exit /out/windows-exit
cp /host/tmp/console.txt /out/windows-console.txt
cp /host/tmp/run/trace.txt /out/windows-trace.txt 2>/dev/null || true
cp /host/tmp/run/outfile /out/windows-outfile 2>/dev/null || true
wine_in_host '' 'wineserver -k; true'

# Our own served drives, scsi_debug gone.
rmmod sr_mod scsi_debug
. /payload/served-drives.sh
SERVED_FIRST_TARGET=0
served_init
for h in /sys/class/scsi_host/host*; do
  [ "$(cat $h/proc_name)" = tcm_loopback ] && adapter=${h##*host}
done
for fam in D E; do
  sed "s/ADAPTER/$adapter/" /payload/w$fam.json >/payload/w$fam.set.json
  serve l$fam /payload/w$fam.set.json 1
  mkdir -p /tmp/l$fam && cd /tmp/l$fam
  drive_log_lines l$fam >/out/l$fam.before
  timeout 300 /payload/w$fam.tool --console /au /lfo --trace=/out/l$fam.trace </payload/answers >/out/l$fam.console 2>&1
  echo $? >/out/l$fam.exit
  drive_log_lines l$fam >/out/l$fam.after
  cp outfile /out/l$fam.outfile
  cd / && unserve l$fam 1
  serve w$fam /payload/w$fam.set.json 1
  sg=$(ls /sys/class/scsi_generic | head -n1)
  mkdir -p /host/tmp/w$fam
  cp /payload/w$fam.exe /host/tmp/
  drive_log_lines w$fam >/out/w$fam.before
  wine_in_host "\\\\?\\unix\\dev\\$sg" "cd /tmp/w$fam && timeout 300 wine /tmp/w$fam.exe --console /au /lfo \
    --trace=trace.txt </tmp/answers >console.txt 2>&1; echo \$? >exit; true"
  drive_log_lines w$fam >/out/w$fam.after
  for r in exit console.txt trace.txt outfile; do cp /host/tmp/w$fam/$r /out/w$fam.$r 2>/dev/null || true; done
  cd / && unserve w$fam 1
done
wine_in_host '' 'wineserver -k; true'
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

# What a served drive received between two counts of its log's lines, less its notes.
received() { sed -n "$(( $(cat "$out/$2") + 1 )),$(cat "$out/$3")p" "$out/$1.drive.log" | grep -v '^#' || true; }
for fam in D E; do
  [ "$(cat "$out/l$fam.exit" 2>/dev/null)" = 0 ] ||
    fail "family $fam: the Linux run ended with $(cat "$out/l$fam.exit" 2>/dev/null), not 0: $(tail -n 5 "$out/l$fam.console" 2>/dev/null)"
  [ "$(cat "$out/w$fam.exit" 2>/dev/null)" = 0 ] ||
    fail "family $fam: the Windows run ended with $(cat "$out/w$fam.exit" 2>/dev/null), not 0: $(tail -n 5 "$out/w$fam.console.txt" 2>/dev/null)"
  [ "$(od -An -c "$out/w$fam.outfile" | tr -s ' ')" = " 0 \r \n" ] || fail "family $fam: the Windows outfile is not \"0 \\r\\n\""
  [ "$(cat "$out/l$fam.outfile")" = "0 " ] || fail "family $fam: the Linux outfile is not \"0 \""
  diff <(tr -d '\r' <"$out/w$fam.trace.txt") "$out/l$fam.trace" >&2 || fail "family $fam: the traces differ"
  diff <(received "l$fam" "l$fam.before" "l$fam.after") <(sed 's/ t=[0-9]*//' "$out/l$fam.trace") >&2 ||
    fail "family $fam: the drive did not receive what the Linux build's trace says"
  # Left out on purpose: one INQUIRY that wine sends of its own while the tool opens the node and
  # asks its address and device type (IOCTLs, which no trace shows); Windows' class driver
  # answers those from what it read when the drive arrived.
  diff <(received "w$fam" "w$fam.before" "w$fam.after" | sed '1{/ 120000002400000000000000 in 36 ok$/d}') \
    <(tr -d '\r' <"$out/w$fam.trace.txt" | sed 's/ t=[0-9]*//') >&2 ||
    fail "family $fam: the drive did not receive what the Windows build's trace says"
  echo "windows-run: family $fam updated by both builds through the kernel, exit 0, $(wc -l <"$out/l$fam.trace") trace lines alike and received"
done
