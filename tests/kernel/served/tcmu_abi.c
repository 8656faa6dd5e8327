/*
 * Translates between the kernel's TCM-User structures in the shared map and the plain
 * `tcmu_abi_entry` fields the C++ side uses, and writes responses back over command entries. Head
 * and tail are loaded with acquire and the tail stored with release, so entry bytes the kernel
 * wrote are seen before they are read, and a response is complete before the new tail is visible.
 * Data offsets in the iovecs are offsets into the map.
 */
#include "tcmu_abi.h"

#include <linux/target_core_user.h>
#include <string.h>

int tcmu_abi_mailbox(const uint8_t* map, size_t size, uint32_t* ring_offset, uint32_t* ring_size) {
  const struct tcmu_mailbox* mb = (const struct tcmu_mailbox*)map;
  if (size < sizeof *mb || mb->version != TCMU_MAILBOX_VERSION) return -1;
  /* The widening to 64 bits keeps the sum from wrapping: offset 0xFFFFFFF0 plus size 0x20 would
     wrap to 0x10 in 32 bits and pass the check. */
  if (mb->cmdr_size == 0 || (uint64_t)mb->cmdr_off + mb->cmdr_size > size) return -1;
  *ring_offset = mb->cmdr_off;
  *ring_size = mb->cmdr_size;
  return 0;
}

uint32_t tcmu_abi_head(const uint8_t* map) {
  return __atomic_load_n(&((const struct tcmu_mailbox*)map)->cmd_head, __ATOMIC_ACQUIRE);
}

uint32_t tcmu_abi_tail(const uint8_t* map) {
  return __atomic_load_n(&((const struct tcmu_mailbox*)map)->cmd_tail, __ATOMIC_ACQUIRE);
}

void tcmu_abi_set_tail(uint8_t* map, uint32_t tail) {
  /* Release, so the response bytes written before this store are visible to the kernel once it
     sees the tail move. */
  __atomic_store_n(&((struct tcmu_mailbox*)map)->cmd_tail, tail, __ATOMIC_RELEASE);
}

void tcmu_abi_read(const uint8_t* entry, struct tcmu_abi_entry* out) {
  const struct tcmu_cmd_entry* e = (const struct tcmu_cmd_entry*)entry;
  /* Zeroed first, so fields that do not belong to the entry's op (iov_count of a TMR, everything
     of a pad) read as 0. */
  memset(out, 0, sizeof *out);
  out->op = tcmu_hdr_get_op(e->hdr.len_op);
  out->length = tcmu_hdr_get_len(e->hdr.len_op);
  out->cmd_id = e->hdr.cmd_id;
  if (out->op == TCMU_OP_CMD) {
    out->cdb_off = e->req.cdb_off;
    out->iov_count = e->req.iov_cnt;
  } else if (out->op == TCMU_OP_TMR) {
    const struct tcmu_tmr_entry* t = (const struct tcmu_tmr_entry*)entry;
    /* Both ABORT TASK and ABORT TASK SET count as an abort; any other function leaves `abort` at
       0. */
    out->abort = t->tmr_type == TCMU_TMR_ABORT_TASK || t->tmr_type == TCMU_TMR_ABORT_TASK_SET;
    out->named_count = t->cmd_cnt;
  }
}

void tcmu_abi_iov(const uint8_t* entry, uint32_t index, uint64_t* offset, uint64_t* length) {
  const struct tcmu_cmd_entry* e = (const struct tcmu_cmd_entry*)entry;
  struct iovec v;
  memcpy(&v, &e->req.iov[index], sizeof v);
  *offset = (uint64_t)(uintptr_t)v.iov_base; /* an offset into the map, not an address */
  *length = v.iov_len;
}

uint16_t tcmu_abi_named(const uint8_t* entry, uint32_t index) {
  const struct tcmu_tmr_entry* t = (const struct tcmu_tmr_entry*)entry;
  uint16_t id;
  memcpy(&id, &t->cmd_ids[index], sizeof id);
  return id;
}

void tcmu_abi_respond(uint8_t* entry, uint8_t status, const uint8_t* sense, size_t sense_length, int64_t read_len) {
  struct tcmu_cmd_entry* e = (struct tcmu_cmd_entry*)entry;
  e->rsp.scsi_status = status;
  /* Cleared first, so a sense shorter than the buffer leaves none of the request's bytes behind
     it. */
  memset(e->rsp.sense_buffer, 0, TCMU_SENSE_BUFFERSIZE);
  memcpy(e->rsp.sense_buffer, sense, sense_length < TCMU_SENSE_BUFFERSIZE ? sense_length : TCMU_SENSE_BUFFERSIZE);
  /* A negative `read_len` leaves the flag unset, and the kernel takes the whole data-in length as
     transferred. */
  if (read_len >= 0) {
    e->hdr.uflags |= TCMU_UFLAG_READ_LEN;
    e->rsp.read_len = (uint32_t)read_len;
  }
}

size_t tcmu_abi_sense_size(void) { return TCMU_SENSE_BUFFERSIZE; }
