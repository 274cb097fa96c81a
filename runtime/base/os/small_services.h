// Small services with fixed answers where Unix facilities have no place
// here, and the file copy.
#pragma once
#include <cstdint>

namespace kor {

// There is no terminal name: always none.
const char *tty_name();

// The answers of the built-ins "uid", "gid" and "can_dde": always 1.
int get_uid();
int stub_one();
int stub_true();

// Whether a process is alive: always -1 with errno 0 (never alive).
int process_probe(int pid, int signal);

// Copies source to destination, which must not exist yet (created with
// read and write for everyone, less the file-creation mask).  0, or -1
// with errno; a failed read or write removes the copy.
int copy_file(const char *source, const char *destination);

// The directory bit 0x4000 of a file mode word.
int is_dir_mode(uint32_t mode);

}  // namespace kor
