/* The kernel's TCM-User ring layout, reached through plain functions: the kernel's header is C
 * (C++ refuses its inline helpers) and its struct iovec clashes with the C library's. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { TCMU_ABI_PAD = 0, TCMU_ABI_CMD = 1, TCMU_ABI_TMR = 2 };

struct tcmu_abi_entry {
  int op;
  uint32_t length;
  uint16_t cmd_id;
  uint64_t cdb_off;       /* command */
  uint32_t iov_count;     /* command */
  int abort;              /* task management: an abort of the commands it names */
  uint32_t named_count;   /* task management */
};

/* 0 when `map` holds a mailbox of the version this code knows. */
int tcmu_abi_mailbox(const uint8_t* map, size_t size, uint32_t* ring_offset, uint32_t* ring_size);
uint32_t tcmu_abi_head(const uint8_t* map);
uint32_t tcmu_abi_tail(const uint8_t* map);
void tcmu_abi_set_tail(uint8_t* map, uint32_t tail);
void tcmu_abi_read(const uint8_t* entry, struct tcmu_abi_entry* out);
void tcmu_abi_iov(const uint8_t* entry, uint32_t index, uint64_t* offset, uint64_t* length);
uint16_t tcmu_abi_named(const uint8_t* entry, uint32_t index);
/* Writes the response over the command entry; read_len < 0: all data-in bytes arrived. */
void tcmu_abi_respond(uint8_t* entry, uint8_t status, const uint8_t* sense, size_t sense_length, int64_t read_len);
size_t tcmu_abi_sense_size(void);

#ifdef __cplusplus
}
#endif
