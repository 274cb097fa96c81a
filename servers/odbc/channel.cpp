// The shared-memory channel: opening its objects, waiting and releasing
// the semaphores in one-second slices, and moving frames between the
// area and the frame buffer.
#include "servers/odbc/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/base/values/numeric.h"

namespace kor::odbc {

namespace {

// One semaphore: a named POSIX semaphore or an eventfd counter made with
// EFD_SEMAPHORE (a wait reads 1, a release writes 1).
struct semaphore {
  sem_t *named = SEM_FAILED;
  int fd = -1;
  bool open() const { return named != SEM_FAILED || fd >= 0; }
};

struct channel_state {
  semaphore sem1, sem2, sem3;
  int area_fd = -1;
  unsigned char *area = nullptr;
  int driver = 0;
  unsigned char buffer[kAreaSize + 1] = {};
};
channel_state ch;

constexpr int kSliceMs = 1000;

// A process whose parent ends is given a new parent, so a changed getppid() means that the driver
// is gone. With driver at 0 or below nothing is checked.
bool driver_gone() { return ch.driver > 0 && getppid() != ch.driver; }

std::string posix_name(const char *name) {
  std::string n = name ? name : "";
  return !n.empty() && n[0] == '/' ? n : "/" + n;
}

void close_semaphore(semaphore& s) {
  if (s.named != SEM_FAILED) sem_close(s.named);
  if (s.fd >= 0) close(s.fd);
  s = semaphore{};
}

// Waits one slice; 1 when taken, 0 when the slice ran out, -1 on failure.
int wait_slice(semaphore& s) {
  if (s.named != SEM_FAILED) {
    timespec until;
    // sem_timedwait() takes an absolute time on this clock, not a duration.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += kSliceMs / 1000;
    if (sem_timedwait(s.named, &until) == 0) return 1;
    // An interrupted wait counts as a slice that ran out, so wait_for() checks the driver and
    // waits again.
    return errno == ETIMEDOUT || errno == EINTR ? 0 : -1;
  }
  pollfd p = {s.fd, POLLIN, 0};
  int r = poll(&p, 1, kSliceMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  uint64_t one = 0;
  if (read(s.fd, &one, sizeof one) == ssize_t(sizeof one)) return 1;
  return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

// The driver is looked for only after an empty slice, so a semaphore already released is taken
// even if the driver has since ended; otherwise its end is noticed after about one second.
int wait_for(semaphore& s) {
  if (!s.open()) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    int r = wait_slice(s);
    if (r != 0) return r > 0 ? 0 : -1;
    if (driver_gone()) {
      errno = EPIPE;
      return -1;
    }
  }
}

int release(semaphore& s) {
  if (s.named != SEM_FAILED) return sem_post(s.named);
  if (s.fd < 0) return -1;
  uint64_t one = 1;
  return write(s.fd, &one, sizeof one) == ssize_t(sizeof one) ? 0 : -1;
}

bool descriptor_open(int fd) { return fd > 0 && fcntl(fd, F_GETFD) >= 0; }

}  // namespace

int open_named_channel(const char *sem2, const char *sem3, const char *sem1, const char *area) {
  close_channel();
  // Without O_CREAT these calls only open existing objects; the channel is not created here.
  ch.sem2.named = sem_open(posix_name(sem2).c_str(), O_RDWR);
  ch.sem3.named = sem_open(posix_name(sem3).c_str(), O_RDWR);
  ch.sem1.named = sem_open(posix_name(sem1).c_str(), O_RDWR);
  ch.area_fd = shm_open(posix_name(area).c_str(), O_RDWR | O_CLOEXEC, 0);
  if (ch.sem1.open() && ch.sem2.open() && ch.sem3.open() && ch.area_fd >= 0) return 0;
  close_channel();
  return -1;
}

int open_inherited_channel(int sem2, int sem3, int sem1, int area) {
  close_channel();
  // All four are checked before any is taken: on failure the caller still owns them, on success
  // close_channel() closes them.
  for (int fd : {sem2, sem3, sem1, area})
    if (!descriptor_open(fd)) return -1;
  // Kept from any child the server might start.
  for (int fd : {sem2, sem3, sem1, area}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  ch.sem2.fd = sem2;
  ch.sem3.fd = sem3;
  ch.sem1.fd = sem1;
  ch.area_fd = area;
  return 0;
}

int map_channel() {
  struct stat st;
  // Needs an opened channel. Touching pages of a mapping beyond the end of its object raises
  // SIGBUS, so a smaller area is refused rather than mapped.
  if (ch.area_fd < 0 || fstat(ch.area_fd, &st) != 0 || st.st_size != off_t(kAreaSize)) return -1;
  void *p = mmap(nullptr, kAreaSize, PROT_READ | PROT_WRITE, MAP_SHARED, ch.area_fd, 0);
  if (p == MAP_FAILED) return -1;
  ch.area = static_cast<unsigned char *>(p);
  return 0;
}

// Each handle is reset after closing, so a second call does nothing; the opening functions rely on
// this to drop an earlier channel, and the named one also to undo a partial opening.
void close_channel() {
  close_semaphore(ch.sem1);
  close_semaphore(ch.sem2);
  close_semaphore(ch.sem3);
  if (ch.area) munmap(ch.area, kAreaSize);
  ch.area = nullptr;
  if (ch.area_fd >= 0) close(ch.area_fd);
  ch.area_fd = -1;
}

void watch_driver(int pid) { ch.driver = pid; }

unsigned char *frame_buffer() { return ch.buffer; }

// Words 1, 2 and 3 are read at offsets 0, 2 and 4; any other n is brought to the nearest of them.
int frame_word(int n) { return get_be16(ch.buffer + 2 * size_t(std::clamp(n, 1, 3) - 1)); }

void put_frame(int word1, int word2, const void *data, int length) {
  length = std::clamp(length, 0, kDataMax);
  put_be16(ch.buffer + kWord1At, uint16_t(word1));
  put_be16(ch.buffer + kWord2At, uint16_t(word2));
  put_be16(ch.buffer + kLengthAt, uint16_t(length));
  if (length != 0 && data && data != frame_data()) std::memmove(frame_data(), data, size_t(length));
}

// The order matters: nothing is written until SEM3 gives the area over, and SEM1 is released only
// after the whole frame is in place, so the driver is not told of a half-written reply.
int send_frame() {
  if (!ch.area || wait_for(ch.sem3) != 0) return -1;
  int n = std::clamp(int(get_be16(ch.buffer + kLengthAt)), 0, kDataMax);
  std::memcpy(ch.area, ch.buffer, kHeaderSize + size_t(n));
  return release(ch.sem1) == 0 ? 0 : -1;
}

int read_head() {
  if (!ch.area) {
    errno = EBADF;
    return -1;
  }
  if (wait_for(ch.sem2) != 0) return -1;
  int n = get_be16(ch.area + kLengthAt);
  // The word is read as signed, so 0x8000 and above come out negative and would turn into huge
  // sizes in the copy below.
  if (n < 0 || n > kDataMax) {
    errno = EPROTO;
    return -1;
  }
  std::memcpy(ch.buffer, ch.area, kHeaderSize + size_t(n));
  // The length checked, whatever the driver may have written since.
  put_be16(ch.buffer + kLengthAt, uint16_t(n));
  ch.buffer[kHeaderSize + size_t(n)] = 0;
  return 0;
}

void wipe_area_data(int length) {
  if (ch.area) std::memset(ch.area + kHeaderSize, 0, size_t(std::clamp(length, 0, kDataMax)));
}

}  // namespace kor::odbc
