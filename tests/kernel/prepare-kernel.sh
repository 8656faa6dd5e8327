#!/usr/bin/env bash
# Fetches Debian's own kernel (the package that linux-image-amd64 depends on) and prepares
# what the guest needs from it: vmlinuz, the SCSI modules, and the order to load them in.
#
#   prepare-kernel.sh FALLBACK_CACHE_DIR
#
# Prints the prepared directory on stdout. The download and the prepared tree are kept in
# /var/cache/trevlomax-kernel (or $TREVLOMAX_KERNEL_CACHE), so a machine that keeps that
# folder between runs fetches the package once; where it is not writable, the fallback
# directory (inside the build tree) is used. The package is unpacked with dpkg-deb, never
# installed: installing it would pull initramfs and init-system upgrades into the host.
set -euo pipefail

fallback=${1:?usage: prepare-kernel.sh FALLBACK_CACHE_DIR}
# Modules the guest loads. The insmod order of each comes from modprobe --show-depends.
# 9p over virtio: the Windows run shares the host's root with the guest to run wine from it.
# TCM-User behind tcm_loop: our own emulated drives served to the guest kernel (served/).
modules=(sg scsi_debug cdrom sr_mod virtio_pci 9pnet_virtio 9p target_core_user tcm_loop)

log() { echo "prepare-kernel: $*" >&2; }

cache=${TREVLOMAX_KERNEL_CACHE:-/var/cache/trevlomax-kernel}
if ! mkdir -p "$cache" 2>/dev/null || ! [ -w "$cache" ]; then
  cache=$fallback
  mkdir -p "$cache"
fi

exec 9>"$cache/.lock"
flock 9

for tool in dpkg-deb depmod modprobe; do
  command -v "$tool" >/dev/null || { log "missing $tool (install kmod and dpkg)"; exit 1; }
done

# The versioned image package behind the meta package, e.g. linux-image-6.1.0-58-amd64.
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
          sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n1 || true)

# Without a package index or a download, the newest tree prepared earlier will do.
use_earlier() {
  log "$1"
  latest=$(ls -1d "$cache"/linux-image-*/ready 2>/dev/null | sort -V | tail -n1 || true)
  [ -n "$latest" ] || exit 1
  log "using the kernel prepared earlier in $(dirname "$latest")"
  dirname "$latest"
  exit 0
}
[ -n "$package" ] || use_earlier "cannot find the kernel package (apt-cache depends linux-image-amd64)"

prepared=$cache/$package
# A tree prepared for another module list is prepared again.
if [ -f "$prepared/ready" ] && [ "$(cat "$prepared/modules-wanted" 2>/dev/null)" != "${modules[*]}" ]; then
  rm -f "$prepared/ready"
fi
if [ -f "$prepared/ready" ]; then
  echo "$prepared"
  exit 0
fi

deb=$(ls -1 "$cache/${package}"_*.deb 2>/dev/null | sort -V | tail -n1 || true)
if [ -z "$deb" ]; then
  log "downloading $package"
  # apt-get download writes into the current directory; as root it warns that the _apt
  # user cannot write there, which is harmless.
  (cd "$cache" && apt-get download -q "$package" >&2 2>/dev/null) ||
    (cd "$cache" && apt-get download "$package" >&2)
  deb=$(ls -1 "$cache/${package}"_*.deb 2>/dev/null | sort -V | tail -n1 || true)
  [ -n "$deb" ] || use_earlier "download of $package failed"
fi

work=$(mktemp -d "$cache/unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
log "unpacking $(basename "$deb")"
dpkg-deb -x "$deb" "$work/tree"
kver=$(ls -1 "$work/tree/lib/modules" | head -n1)
[ -n "$kver" ] || { log "no modules in $deb"; exit 1; }
# The package carries no modules.dep; it is made by the postinst, which we do not run.
depmod -b "$work/tree" "$kver"

stage=$work/prepared
mkdir -p "$stage/modules"
cp "$work/tree/boot/vmlinuz-$kver" "$stage/vmlinuz"
echo "$kver" >"$stage/kernel-version"
: >"$stage/load-order"
for m in "${modules[@]}"; do
  # Each line is "insmod PATH [params]" or "builtin NAME"; keep the first appearance of
  # each module so that the combined list loads every dependency before its users.
  modprobe -d "$work/tree" -S "$kver" --show-depends "$m" | while read -r kind path _; do
    [ "$kind" = insmod ] || continue
    name=$(basename "$path")
    case $name in
      *.ko.xz) name=${name%.xz} ;;
      *.ko.zst) name=${name%.zst} ;;
    esac
    if ! grep -qx "$name" "$stage/load-order"; then
      # busybox insmod takes plain .ko files only.
      case $path in
        *.xz) xz -dc "$path" >"$stage/modules/$name" ;;
        *.zst) zstd -qdc "$path" >"$stage/modules/$name" ;;
        *) cp "$path" "$stage/modules/$name" ;;
      esac
      echo "$name" >>"$stage/load-order"
    fi
  done
done
echo "${modules[*]}" >"$stage/modules-wanted"
touch "$stage/ready"
rm -rf "$prepared"
mv "$stage" "$prepared"
# Older kernels are not needed any more.
for old in "$cache"/linux-image-*; do
  case $old in
    "$prepared" | "$deb") ;;
    *) rm -rf "$old" ;;
  esac
done
log "prepared $prepared ($(wc -l <"$prepared/load-order") modules)"
echo "$prepared"
