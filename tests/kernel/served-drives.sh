# Sourced by a guest payload: our own emulated drives (a drive set file) served to the guest
# kernel through LIO's TCM-User backstore behind the tcm_loop fabric, so that sr and sg attach to
# them as to real drives. Each drive gets its own target (tpgt_1, tpgt_2, ...), LUN 0, on one
# loopback SCSI host: SCSI address 0:0:N:0 when no other host exists, DriveAddress 000N.
#
#   serve NAME SET COUNT     drives 1..COUNT of SET; the drives' log goes to /out/NAME.drive.log
#   unserve NAME COUNT       the LUNs, the server and the backstores go again
#   drive_log_lines NAME     how many lines the drives' log has now
# Their own variables start with s_; SERVED_OPTIONS: more options of the server (--record FILE,
# --times FILE); SERVED_FIRST_TARGET: the first drive's target (default 1).
cfg=/sys/kernel/config/target
served_wwn=naa.5001405000000001

served_init() {
  load_module sr_mod
  mount -t configfs none /sys/kernel/config 2>/dev/null
  mkdir -p $cfg/loopback/$served_wwn
}

serve() {
  s_name=$1 s_set=$2 s_count=$3
  s_uios=
  s_n=1
  while [ $s_n -le $s_count ]; do
    s_d=$cfg/core/user_0/${s_name}$s_n
    mkdir -p $s_d
    echo -n "dev_config=trevlomax/${s_name}$s_n,dev_size=1073741824,hw_block_size=2048" >$s_d/control
    # No netlink reply is awaited; a command the server holds ends after 30 s at the latest;
    # the server hears of aborts.
    echo -1 >$s_d/attrib/nl_reply_supported
    echo 30 >$s_d/attrib/cmd_time_out
    echo 1 >$s_d/attrib/tmr_notification
    echo 1 >$s_d/enable
    for s_u in /sys/class/uio/uio*; do
      [ "$(cat $s_u/name)" = "tcm-user/0/${s_name}$s_n/trevlomax/${s_name}$s_n" ] && s_uios="$s_uios /dev/${s_u##*/}"
    done
    s_n=$((s_n + 1))
  done
  # The scan inside the link below needs the server answering.
  /payload/served_drive --drives "$s_set" --log /out/$s_name.drive.log ${SERVED_OPTIONS:-} $s_uios 2>>/out/$s_name.server.txt &
  served_pid=$!
  s_n=1
  while [ $s_n -le $s_count ]; do
    s_t=$cfg/loopback/$served_wwn/tpgt_$((${SERVED_FIRST_TARGET:-1} + s_n - 1))
    mkdir -p $s_t/lun/lun_0
    grep -q naa "$s_t/nexus" 2>/dev/null || echo naa.5001405000000002 >$s_t/nexus
    ln -s $cfg/core/user_0/${s_name}$s_n $s_t/lun/lun_0/${s_name}$s_n
    s_n=$((s_n + 1))
  done
}

unserve() {
  s_name=$1 s_count=$2
  s_n=1
  while [ $s_n -le $s_count ]; do
    s_t=$cfg/loopback/$served_wwn/tpgt_$((${SERVED_FIRST_TARGET:-1} + s_n - 1))
    rm -f $s_t/lun/lun_0/${s_name}$s_n
    rmdir $s_t/lun/lun_0
    s_n=$((s_n + 1))
  done
  kill $served_pid 2>/dev/null
  wait $served_pid 2>/dev/null
  s_n=1
  while [ $s_n -le $s_count ]; do
    rmdir $cfg/core/user_0/${s_name}$s_n
    s_n=$((s_n + 1))
  done
}

drive_log_lines() {
  wc -l </out/$1.drive.log
}
