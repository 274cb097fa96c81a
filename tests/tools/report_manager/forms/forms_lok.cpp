// forms_lok: the forms.lok record as a second process sees it, for the
// tests of the forms file lock.
//   forms_lok FILE set READERS WRITER [LOGIN [TIME]]   writes the record
//   forms_lok FILE show                                prints it
//   forms_lok FILE hold MARKER                         takes the file's lock,
//                                                      writes MARKER, holds it
//                                                      until killed
// Exit status 0, 1 when the file cannot be had, 2 for a wrong argument.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/report_manager/forms/forms_lock.h"

namespace rm = kor::report_manager;

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  int fd = open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  unsigned char raw[rm::kLockRecordSize] = {};
  if (std::strcmp(argv[2], "set") == 0 && argc >= 5) {
    rm::forms_lock_record r;
    r.readers = static_cast<int16_t>(std::atoi(argv[3]));
    r.writer = static_cast<int16_t>(std::atoi(argv[4]));
    if (argc > 5) r.login = argv[5];
    if (argc > 6) r.entered = std::atoi(argv[6]);
    rm::encode_lock_record(r, raw);
    return pwrite(fd, raw, sizeof raw, 0) == static_cast<ssize_t>(sizeof raw) ? 0 : 1;
  }
  if (std::strcmp(argv[2], "show") == 0) {
    ssize_t n = pread(fd, raw, sizeof raw, 0);
    rm::forms_lock_record r = rm::decode_lock_record(raw);
    std::printf("size %d readers %d writer %d login '%s' time %d\n", static_cast<int>(n),
                r.readers, r.writer, r.login.c_str(), r.entered);
    return 0;
  }
  if (std::strcmp(argv[2], "hold") == 0 && argc == 4) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLKW, &fl) != 0) return 1;
    int m = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m < 0) return 1;
    close(m);
    for (;;) pause();
  }
  return 2;
}
