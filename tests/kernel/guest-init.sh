#!/bin/busybox sh
# /init of the test guest: mounts the kernel file systems, loads the SCSI modules, runs the
# payload (/payload/run.sh, sourced so it can call load_module) and sends everything the
# payload left in /out to the host over the second serial port as a framed base64 tar.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /out /tmp

# load_module NAME [PARAM=VALUE ...]: insmod one of the modules prepared on the host.
load_module() {
  name=$1
  shift
  insmod "/lib/modules/$name.ko" "$@"
}

# Everything but the device itself (and sr_mod, which a payload loads after it when it
# wants the power-on unit attention consumed).
while read -r m; do
  case $m in
    scsi_debug.ko | sr_mod.ko) ;;
    *) insmod "/lib/modules/$m" 2>/dev/null || echo "guest: insmod $m failed" ;;
  esac
done </lib/modules/load-order

echo "guest: running payload"
cd /payload
(. ./run.sh) >/out/payload.log 2>&1
echo $? >/out/payload-status
cat /out/payload.log

stty -F /dev/ttyS1 raw -echo
{
  echo TREVLOMAX-RESULTS-BEGIN
  tar -cf - -C /out . | base64
  echo TREVLOMAX-RESULTS-END
} >/dev/ttyS1
poweroff -f
