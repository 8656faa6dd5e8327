#!/usr/bin/env bash
# The tool's own cost on the real path: in one guest boot, a family D update of a served drive by
# the tool (console, hidden run, with its trace), against sgio_loop sending the same 248 WRITE
# BUFFER commands, as the drive recorded them, to the same drive, each first in every other
# round. Each is timed
# at the drive, from the arrival of the first to the arrival of the last WRITE BUFFER; the ratio
# is taken per round, each round on a fresh drive, and its median printed:
#   kernel_update_vs_sgio_loop=X
#
#   bench-update.sh GUEST_BIN SERVED_DRIVE SGIO_LOOP PACK WORK_DIR [ROUNDS]
set -euo pipefail
guest=${1:?usage: bench-update.sh GUEST_BIN SERVED_DRIVE SGIO_LOOP PACK WORK_DIR [ROUNDS]}
served=${2:?}
loop=${3:?}
pack=${4:?}
work=${5:?}
rounds=${6:-15}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/payload"
p=$work/payload
kernel=$(bash "$here/prepare-kernel.sh" "$work/kernel-cache")
"$pack" sample-image --model MXA-512 -o "$p/d.img"
"$pack" create --image "$p/d.img" --model MXA-512 --fw-version 1.03 -o "$p/d.pkg" >/dev/null
"$pack" embed --package "$p/d.pkg" --into "$guest" -o "$p/d.tool"
rm "$p/d.img"
cp "$served" "$p/served_drive"
cp "$loop" "$p/sgio_loop"
cp "$here/served-drives.sh" "$p/"
printf 'y\ny\n' >"$p/answers"
cat >"$p/d.json" <<'JSON'
{"drives": [{"adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02",
             "compat_code": "4db258a712ed", "update": {"expect": {"package": "d.pkg"}}}]}
JSON
cat >"$p/run.sh" <<GUEST
. /payload/served-drives.sh
served_init
mkdir -p /run/lock
# A first update, not timed: the drive records what it received, for the loop to send again.
SERVED_OPTIONS="--record /tmp/blocks" serve rec /payload/d.json 1
mkdir -p /tmp/rec && cd /tmp/rec && /payload/d.tool --console /au /lfo </payload/answers >/out/rec.console 2>&1
echo \$? >/out/rec.exit
cd / && unserve rec 1
i=1
while [ \$i -le $rounds ]; do
  # The tool and the loop on the same drive, in turn first: the guest's speed varies from one
  # served drive to the next, far more than between two runs on one.
  SERVED_OPTIONS="--times /out/round\$i.times" serve r\$i /payload/d.json 1
  mkdir -p /tmp/r\$i && cd /tmp/r\$i
  sg=/dev/\$(ls /sys/class/scsi_generic | head -n1)
  if [ \$((i % 2)) = 0 ]; then
    /payload/sgio_loop \$sg /tmp/blocks >/out/loop\$i.txt 2>&1
    echo \$? >/out/loop\$i.exit
  fi
  # Yes to the administrator question, and to the same-version one after the loop's blocks.
  /payload/d.tool --console /au /lfo ${TREVLOMAX_BENCH_TOOL_ARGS---trace=/tmp/r\$i/trace} </payload/answers >/out/tool\$i.console 2>&1
  echo \$? >/out/tool\$i.exit
  if [ \$((i % 2)) = 1 ]; then
    /payload/sgio_loop \$sg /tmp/blocks >/out/loop\$i.txt 2>&1
    echo \$? >/out/loop\$i.exit
  fi
  cd / && unserve r\$i 1
  i=\$((i + 1))
done
GUEST
out=$work/out
TREVLOMAX_GUEST_MEMORY=512 bash "$here/boot-guest.sh" "$kernel" "$p" "$out" 900
fail() {
  echo "bench-update: $*" >&2
  tail -n 20 "$out/payload.log" >&2 || true
  exit 1
}
[ "$(cat "$out/rec.exit" 2>/dev/null)" = 0 ] || fail "the recorded update ended with $(cat "$out/rec.exit" 2>/dev/null)"
ratios=()
for i in $(seq 1 "$rounds"); do
  [ "$(cat "$out/tool$i.exit" 2>/dev/null)" = 0 ] || fail "round $i: the tool ended with $(cat "$out/tool$i.exit" 2>/dev/null)"
  [ "$(cat "$out/loop$i.exit" 2>/dev/null)" = 0 ] || fail "round $i: the loop failed: $(cat "$out/loop$i.txt")"
  [ "$(wc -l <"$out/round$i.times")" = 496 ] || fail "round $i: $(wc -l <"$out/round$i.times") WRITE BUFFER commands, not 248 twice"
  first=$(( $(sed -n 248p "$out/round$i.times") - $(sed -n 1p "$out/round$i.times") ))
  second=$(( $(sed -n 496p "$out/round$i.times") - $(sed -n 249p "$out/round$i.times") ))
  if [ $((i % 2)) = 1 ]; then ts=$first ls=$second; else ts=$second ls=$first; fi
  ratios+=("$(awk -v a="$ts" -v b="$ls" 'BEGIN { printf "%.3f", a / b }')")
  echo "bench-update: round $i: tool $((ts / 1000)) ms, loop $((ls / 1000)) ms, ratio ${ratios[-1]}" >&2
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "kernel_update_vs_sgio_loop=$median"
