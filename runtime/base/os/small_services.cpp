// Fixed answers and the file copy in 512-byte blocks.
#include "runtime/base/os/small_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kor {

// Answers a few system questions with constants and copies files through a fixed stack buffer.
// Failures come back as return codes with the reason in errno, so the copy saves errno before its
// cleanup calls and restores it afterwards.
const char *tty_name() { return nullptr; }
int get_uid() { return 1; }
int stub_one() { return 1; }
int stub_true() { return 1; }

int process_probe(int, int) {
  errno = 0;
  return -1;
}

int is_dir_mode(uint32_t mode) { return mode & 0x4000; }

namespace {

// Copies in blocks until the end: 0, or -1 with errno.
int copy_blocks(int in, int out) {
  char block[512];
  for (;;) {
    ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = write(out, block + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        return -1;
      }
      done += w;
    }
  }
}

}  // namespace

int copy_file(const char *source, const char *destination) {
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  // O_EXCL makes an existing destination fail here, so the unlink below removes a file this call
  // created.
  int out = open(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    close(in);
    errno = e;
    return -1;
  }
  int rc = copy_blocks(in, out);
  int e = errno;
  close(in);
  // A delayed write error can surface at close, so it counts as a failure unless the copy had
  // already failed.
  if (close(out) != 0 && rc == 0) {
    rc = -1;
    e = errno;
  }
  if (rc != 0) {
    unlink(destination);
    errno = e;
  }
  return rc;
}

}  // namespace kor
