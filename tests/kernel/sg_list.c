/* Lists the SCSI generic nodes of the guest: address and peripheral type from
 * SG_GET_SCSI_ID, and the identity texts from a standard INQUIRY sent with SG_IO.
 * One line per node: "sgN host=H channel=C target=T lun=L type=P inquiry=[VENDOR|PRODUCT|REV]".
 * Linked statically so that it runs in the bare test guest. */
#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int is_sg_name(const char* name) {
  if (strncmp(name, "sg", 2) != 0 || name[2] == '\0') return 0;
  for (const char* p = name + 2; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}

static int by_number(const struct dirent** a, const struct dirent** b) {
  return atoi((*a)->d_name + 2) - atoi((*b)->d_name + 2);
}

static int select_sg(const struct dirent* d) { return is_sg_name(d->d_name); }

static void print_inquiry(int fd) {
  unsigned char cdb[6] = {0x12, 0, 0, 0, 36, 0};
  unsigned char data[36] = {0};
  unsigned char sense[32] = {0};
  sg_io_hdr_t io;
  memset(&io, 0, sizeof io);
  io.interface_id = 'S';
  io.cmd_len = sizeof cdb;
  io.cmdp = cdb;
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.dxfer_len = sizeof data;
  io.dxferp = data;
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.timeout = 7000;
  if (ioctl(fd, SG_IO, &io) != 0 || (io.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
    printf(" inquiry=failed");
    return;
  }
  printf(" inquiry=[%.8s|%.16s|%.4s]", (const char*)data + 8, (const char*)data + 16,
         (const char*)data + 32);
}

int main(void) {
  struct dirent** names = NULL;
  const int n = scandir("/dev", &names, select_sg, by_number);
  if (n < 0) {
    perror("scandir /dev");
    return 1;
  }
  for (int i = 0; i < n; ++i) {
    char path[300];
    snprintf(path, sizeof path, "/dev/%s", names[i]->d_name);
    const int fd = open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
      printf("%s open-failed\n", names[i]->d_name);
      continue;
    }
    struct sg_scsi_id id;
    memset(&id, 0, sizeof id);
    if (ioctl(fd, SG_GET_SCSI_ID, &id) != 0) {
      printf("%s id-failed\n", names[i]->d_name);
    } else {
      printf("%s host=%d channel=%d target=%d lun=%d type=%d", names[i]->d_name, id.host_no,
             id.channel, id.scsi_id, id.lun, id.scsi_type);
      print_inquiry(fd);
      printf("\n");
    }
    close(fd);
    free(names[i]);
  }
  free(names);
  return 0;
}
