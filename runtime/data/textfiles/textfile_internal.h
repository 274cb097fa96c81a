// What the plain-file drivers share: one call's arguments, the frame every
// call runs in (forwarding of remote files, held signals, the status word),
// opening, offsets and the end-of-file mark, and the operations that are
// the same for every kind (close, stat, remove, exists, temporary names).
#pragma once
#include <sys/types.h>

#include <cstdint>

#include "runtime/data/file_driver.h"

namespace kor::textfiles {

struct Call {
  int op;
  uint32_t flags;
  int fd;
  unsigned char *buffer;
  int length;
  const key_desc *keys;
  int key_no;
  const unsigned char *object;
  uint32_t fields;
};

using body_fn = int (*)(const Call& c);

// The frame of the T, t, E, P, S, D and C drivers: a remote call goes to
// the file server under letter (none: letter 0; op_close_all has nothing
// to close here);
// otherwise iserrno is cleared and body runs with signals held.  A failure
// that set no code leaves errno in iserrno.
int run_call(char letter, body_fn body, const Call& c);
// The local half of run_call: body with signals held.
int run_held(body_fn body, const Call& c);
// Whether a call with these flags goes to a file server.
bool remote(uint32_t flags);

// Defines the driver `name` (in namespace kor) of the file_driver form,
// whose arguments become the Call c that `call` is evaluated with.
#define KOR_PLAIN_FILE_DRIVER(name, call)                                                       \
  int name(int op, uint32_t flags, int handle, void *buffer, int length, const key_desc *keys,  \
           int key_no, const unsigned char *object, uint32_t fields) {                           \
    const textfiles::Call c{op, flags, handle, static_cast<unsigned char *>(buffer), length, keys, \
                            key_no, object, fields};                                             \
    return call;                                                                                 \
  }

// -1 with the code in iserrno; -1 with errno (EIO when none).
int fail(int code);
int sys_fail();

// How a file is opened.
enum class open_kind { text, fixed, dat };
// Opens the NUL-terminated name in c.buffer by the flags; the descriptor
// or -1.  Text files take a whole-file lock (exclusive with mode_lock
// unless created, else shared); a conflict gives 107.
int open_file(const Call& c, const char *name, open_kind kind);

// A record length the drivers take (1..4096); else 132.
bool length_ok(int length);

// The offset the drivers read and write the descriptor at (kept here, so
// that a move costs no system call; the system's own offset after an open
// or an append); -1 on failure (errno set).
off_t offset_of(int fd);
// Moves to off and clears the end mark; -1 on failure.
int seek_to(int fd, off_t off);
// The file's size; -1 on failure.
off_t size_of(int fd);

// The end mark: set when the file was positioned after its end (start at
// the end, a forward read that met the end), so that a previous read
// returns the last record while a next read still sees what was appended
// since.  Cleared by every move.
bool past_end(int fd);
void mark_past_end(int fd);
// Forgets the offset and the mark: the system's offset holds again.
void forget_fd(int fd);

// The 32-bit offset into the position buffer, and back.
void put_position(off_t off);
uint32_t taken_position();

// Shared operations.
int close_file(const Call& c);
// Key 0: {0, n, 0, records} (-1 unknown); key -1: the system's status of
// the file (system_file_status); other keys fail.
int stat_file(const Call& c, int32_t records);
int stat_system(const Call& c);
int remove_file(const char *name);
int file_exists(const char *name);
int make_temp_name(const Call& c, char letter);
int get_position(const Call& c);
int get_direct(const Call& c);

// Full writes and reads at an offset (retrying after interruptions):
// the count done, or -1.
ssize_t write_all(int fd, const void *p, size_t n);
ssize_t pread_all(int fd, void *p, size_t n, off_t off);
ssize_t pwrite_all(int fd, const void *p, size_t n, off_t off);

// Whether another process holds a lock on [off, off + n); false when it
// cannot be told.
bool range_locked(int fd, off_t off, off_t n);
// Releases any lock of the descriptor on [off, off + n).
void unlock_range(int fd, off_t off, off_t n);

// The hooks are called only while a database handle is open.
bool hooks_on();

// Reads the line at the current offset into out (at most cap bytes, each
// CR dropped); the rest of a longer line is passed over and *whole is
// false.  The count stored, or -1: 110 at the end of the file before a
// newline (the end mark set), or the system error.
int read_line(int fd, unsigned char *out, int cap, bool *whole);
// The text read of T, t, E and P: positions by the mode bits, then reads
// the line.  -1 on failure, else the count stored.
int text_read(const Call& c, unsigned char *out, int cap, bool *whole);
// Appends a line of n bytes and CR LF (cut: trailing blanks and NULs
// dropped first).
int text_append(const Call& c, const unsigned char *p, int n, bool cut);
// The operations every text kind has alike; -2 when op is not one of them.
int text_common(const Call& c);

}  // namespace kor::textfiles
