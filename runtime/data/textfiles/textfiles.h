// The drivers of plain files: text files of lines (T cuts trailing blanks
// on write, t writes records as they stand), delimited files (E by the
// object's separator, P comma-separated with quotes), fixed-length record
// files (S, and D, sent to a file server as D), ".dat" files of records
// each followed by a newline (C, read only) and raw byte streams (N).  The
// handle is the system file descriptor.  Each has the file_driver form.
#pragma once
#include <cstdint>

#include "runtime/data/file_driver.h"

namespace kor {

int text_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);
int text_driver_raw(int op, uint32_t flags, int handle, void *buffer, int length,
                    const key_desc *keys, int key_no, const unsigned char *object,
                    uint32_t fields);
int delimited_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                     const key_desc *keys, int key_no, const unsigned char *object,
                     uint32_t fields);
int csv_driver(int op, uint32_t flags, int handle, void *buffer, int length,
               const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);
int fixed_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                 const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);
int dbfixed_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                   const key_desc *keys, int key_no, const unsigned char *object,
                   uint32_t fields);
// The fixed-record core without forwarding to a file server (file_call's
// S and D).
int fixed_core(int op, uint32_t flags, int handle, void *buffer, int length,
               const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);
int dat_driver(int op, uint32_t flags, int handle, void *buffer, int length,
               const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);
int pipe_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);

// op_stat with key number -1: the system's status of the file, 14 bytes
// as a file server sends it: three 16-bit words (mode bits, link count,
// owner) and two 32-bit values (size, modification time in seconds since
// 1970; a size beyond 32 bits is 0x7FFFFFFF), host byte order, no padding.
inline constexpr int file_status_size = 14;
struct system_file_status {
  uint16_t mode, links, owner;
  int32_t size, mtime;
};
// The 14 bytes at p.
system_file_status read_file_status(const void *p);

// The longest line of a delimited file, and the longest record.
inline constexpr int line_buffer_size = 4096;
inline constexpr int record_max = 4096;

}  // namespace kor
