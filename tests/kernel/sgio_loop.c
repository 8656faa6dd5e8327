/* The floor of an update's cost on the real path: sends the data-out commands of a recorded
 * update to one sg node with SG_IO, back to back, and nothing else (no trace, no progress).
 * The record holds, per command, the 12 CDB bytes, the length (4 bytes, little-endian) and the
 * data, as the served drive wrote it with --record.
 *   sgio_loop /dev/sgN RECORD
 * Exit status 0 when every command ended GOOD. Linked statically for the bare test guest. */
#include <fcntl.h>
#include <scsi/sg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: sgio_loop /dev/sgN RECORD\n");
    return 2;
  }
  int fd = open(argv[1], O_RDWR | O_EXCL);
  FILE* record = fopen(argv[2], "rb");
  if (fd < 0 || !record) {
    perror(fd < 0 ? argv[1] : argv[2]);
    return 2;
  }
  static unsigned char data[1 << 20];
  unsigned char cdb[12];
  unsigned char length[4];
  int sent = 0;
  while (fread(cdb, 1, sizeof cdb, record) == sizeof cdb) {
    if (fread(length, 1, sizeof length, record) != sizeof length) return 2;
    const uint32_t n = length[0] | length[1] << 8 | length[2] << 16 | (uint32_t)length[3] << 24;
    if (n > sizeof data || fread(data, 1, n, record) != n) return 2;
    unsigned char sense[32];
    struct sg_io_hdr io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_direction = n ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
    io.dxfer_len = n;
    io.dxferp = data;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 90000;
    if (ioctl(fd, SG_IO, &io) < 0 || io.status || io.host_status || io.driver_status) {
      fprintf(stderr, "sgio_loop: command %d failed (status %d, host %d, driver %d)\n", sent, io.status,
              io.host_status, io.driver_status);
      return 1;
    }
    ++sent;
  }
  printf("sgio_loop: %d commands\n", sent);
  return 0;
}
