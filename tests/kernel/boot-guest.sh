#!/usr/bin/env bash
# Boots the prepared kernel under qemu with a tiny busybox initramfs, runs a payload in it
# and collects the payload's results.
#
#   boot-guest.sh KERNEL_DIR PAYLOAD_DIR OUT_DIR [TIMEOUT_SECONDS]
#
# KERNEL_DIR comes from prepare-kernel.sh. PAYLOAD_DIR must hold run.sh; it is copied to
# /payload in the guest and sourced there (it may call "load_module NAME PARAMS..."); what it
# writes to /out arrives in OUT_DIR, together with payload-status (run.sh's exit status),
# payload.log (its output) and console.log (the guest's serial console).
# Exit status: 0 when the results arrived, 1 otherwise (boot failure, hang, time-out).
set -euo pipefail

kernel=${1:?usage: boot-guest.sh KERNEL_DIR PAYLOAD_DIR OUT_DIR [TIMEOUT_SECONDS]}
payload=${2:?}
out=${3:?}
limit=${4:-180}
here=$(cd "$(dirname "$0")" && pwd)

[ -f "$kernel/ready" ] || { echo "boot-guest: $kernel is not a prepared kernel" >&2; exit 1; }
[ -f "$payload/run.sh" ] || { echo "boot-guest: $payload/run.sh missing" >&2; exit 1; }
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || { echo "boot-guest: busybox missing (install busybox-static)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,out,lib/modules,payload}
cp "$busybox" "$root/bin/busybox"
cp "$kernel"/modules/*.ko "$kernel/load-order" "$root/lib/modules/"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init"
cp -a "$payload/." "$root/payload/"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) >"$work/initrd.cpio"

# TREVLOMAX_GUEST_HOSTROOT=1: the host's root, read-only over virtio-9p (tag "hostroot"), more
# memory, and no SMAP (wine's processes die on a guest kernel fault under TCG with it).
extra=()
cpu=max
memory=256
# TREVLOMAX_GUEST_MEMORY=MB: room for a large payload (it is unpacked into memory).
[ -n "${TREVLOMAX_GUEST_MEMORY:-}" ] && memory=$TREVLOMAX_GUEST_MEMORY
if [ -n "${TREVLOMAX_GUEST_HOSTROOT:-}" ]; then
  extra=(-virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on)
  cpu=max,-smap
  memory=2048
fi

# One CPU, software emulation (there is no KVM here); a run takes a few seconds to boot.
# ttyS0 is the console, ttyS1 carries the results so that kernel messages cannot mix in.
status=0
timeout --kill-after=10 "$limit" qemu-system-x86_64 \
  -M pc -accel tcg -cpu "$cpu" -smp 1 -m "$memory" "${extra[@]}" -nographic -no-reboot -nodefaults \
  -serial stdio -serial "file:$work/ttyS1" -monitor none \
  -kernel "$kernel/vmlinuz" -initrd "$work/initrd.cpio" \
  -append "console=ttyS0 panic=-1 quiet loglevel=4 scsi_mod.scan=sync" \
  </dev/null >"$out/console.log" 2>&1 || status=$?

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "boot-guest: the guest did not finish within $limit s" >&2
fi
if ! grep -q '^TREVLOMAX-RESULTS-END' <(tr -d '\r' <"$work/ttyS1" 2>/dev/null); then
  echo "boot-guest: no results from the guest (qemu status $status, after $SECONDS s); console:" >&2
  tail -n 40 "$out/console.log" >&2
  exit 1
fi
tr -d '\r' <"$work/ttyS1" |
  sed -n '/^TREVLOMAX-RESULTS-BEGIN$/,/^TREVLOMAX-RESULTS-END$/{//!p}' |
  base64 -d | tar -xf - -C "$out"
