# Sourced by a guest payload: our own emulated drives (a drive set file) served to the guest
# kernel through LIO's TCM-User backstore behind the tcm_loop fabric, so that sr and sg attach to
# them as to real drives. Each drive gets its own target (tpgt_1, tpgt_2, ...), LUN 0, on one
# loopback SCSI host: SCSI address 0:0:N:0 when no other host exists, DriveAddress 000N.
#
#   serve NAME SET COUNT     drives 1..COUNT of SET; the drives' log goes to /out/NAME.drive.log
#   unserve NAME COUNT       the LUNs, the server and the backstores go again
#   drive_log_lines NAME     how many lines the drives' log has now
cfg=/sys/kernel/config/target
served_wwn=naa.5001405000000001

served_init() {
  load_module sr_mod
  mount -t configfs none /sys/kernel/config 2>/dev/null
  mkdir -p $cfg/loopback/$served_wwn
}

serve() {
  name=$1 set=$2 count=$3
  uios=
  i=1
  while [ $i -le $count ]; do
    d=$cfg/core/user_0/$name$i
    mkdir -p $d
    echo -n "dev_config=trevlomax/$name$i,dev_size=1073741824,hw_block_size=2048" >$d/control
    # No netlink reply is awaited; a command the server holds ends after 30 s at the latest;
    # the server hears of aborts.
    echo -1 >$d/attrib/nl_reply_supported
    echo 30 >$d/attrib/cmd_time_out
    echo 1 >$d/attrib/tmr_notification
    echo 1 >$d/enable
    for u in /sys/class/uio/uio*; do
      [ "$(cat $u/name)" = "tcm-user/0/$name$i/trevlomax/$name$i" ] && uios="$uios /dev/${u##*/}"
    done
    i=$((i + 1))
  done
  # The scan inside the link below needs the server answering.
  /payload/served_drive --drives "$set" --log /out/$name.drive.log $uios 2>>/out/$name.server.txt &
  served_pid=$!
  i=1
  while [ $i -le $count ]; do
    t=$cfg/loopback/$served_wwn/tpgt_$i
    mkdir -p $t/lun/lun_0
    grep -q naa "$t/nexus" 2>/dev/null || echo naa.5001405000000002 >$t/nexus
    ln -s $cfg/core/user_0/$name$i $t/lun/lun_0/$name$i
    i=$((i + 1))
  done
}

unserve() {
  name=$1 count=$2
  i=1
  while [ $i -le $count ]; do
    rm -f $cfg/loopback/$served_wwn/tpgt_$i/lun/lun_0/$name$i
    rmdir $cfg/loopback/$served_wwn/tpgt_$i/lun/lun_0
    i=$((i + 1))
  done
  kill $served_pid 2>/dev/null
  wait $served_pid 2>/dev/null
  i=1
  while [ $i -le $count ]; do
    rmdir $cfg/core/user_0/$name$i
    i=$((i + 1))
  done
}

drive_log_lines() {
  wc -l </out/$1.drive.log
}
