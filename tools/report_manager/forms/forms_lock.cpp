// forms.lok: taking and releasing the reader, administrator and writer
// holds, ten tries a second apart, then a Retry/Cancel box (or giving up
// in batch mode).  While a reader or writer hold stands, the interrupt and
// termination signals wait, so that no run leaves a hold behind.
#include "tools/report_manager/forms/forms_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/manager.h"

namespace kor::report_manager {

namespace {

constexpr int kTries = 10;

int held = 0;                 // the modes this run holds
bool signals_held = false;    // the signals wait while a reader or writer hold stands
sigset_t saved_mask;          // the signal mask before that

void put16(unsigned char *p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xff);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}
int16_t get16(const unsigned char *p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t get32(const unsigned char *p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}

int open_lock_file(bool report) {
  int fd = open(forms_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && report)
    report_message_fmt("%s %d, %s", get_msg(11157), errno, get_msg(11158));
  return fd;
}

// One read-modify-write of the record under an exclusive lock: the change
// gives true to write the record back.  False when the lock is busy or
// the change refused.
template <class Change>
bool with_record(int fd, bool wait, Change change) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  int rc;
  do rc = fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl);
  while (rc != 0 && wait && errno == EINTR);
  if (rc != 0) return false;
  unsigned char raw[kLockRecordSize] = {};
  ssize_t n = pread(fd, raw, sizeof raw, 0);
  if (n < 0) n = 0;
  std::memset(raw + n, 0, sizeof raw - static_cast<size_t>(n));
  forms_lock_record r = decode_lock_record(raw);
  bool done = change(r);
  if (done) {
    encode_lock_record(r, raw);
    done = pwrite(fd, raw, sizeof raw, 0) == static_cast<ssize_t>(sizeof raw);
  }
  fl.l_type = F_UNLCK;
  fcntl(fd, F_SETLK, &fl);
  return done;
}

bool try_grant(int fd, int mode, forms_lock_record& seen) {
  return with_record(fd, false, [&](forms_lock_record& r) {
    seen = r;
    if (mode == kLockRead) {
      if (r.writer != 0) return false;
      ++r.readers;
    } else if (mode == kLockAdmin) {
      if (!r.login.empty()) return false;
      r.login = login_name().substr(0, kLockLoginSize - 1);
      r.entered = static_cast<int32_t>(std::time(nullptr));
    } else {
      if (r.writer != 0 || r.readers != 0) return false;
      r.writer = 1;
    }
    return true;
  });
}

// Another run holds the lock only for one record's read and write, so a
// release waits for it.
void release(int fd, int mode) {
  with_record(fd, true, [&](forms_lock_record& r) {
    if (mode == kLockRead) r.readers = static_cast<int16_t>(r.readers > 0 ? r.readers - 1 : 0);
    else if (mode == kLockAdmin) r.login.clear(), r.entered = 0;
    else r.writer = 0;
    return true;
  });
}

void hold_signals(int mode) {
  if (mode == kLockAdmin || signals_held) return;
  sigset_t block;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, s);
  signals_held = sigprocmask(SIG_BLOCK, &block, &saved_mask) == 0;
}

void release_signals() {
  if (!signals_held || (held & (kLockRead | kLockWrite))) return;
  signals_held = false;
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
}

std::string refusal_text(int mode, const forms_lock_record& seen) {
  char buf[512];
  if (mode == kLockAdmin)
    std::snprintf(buf, sizeof buf, "'%s' %s %s", seen.login.c_str(), get_msg(11154),
                  time_24(seen.entered).c_str());
  else
    std::snprintf(buf, sizeof buf, "%s", get_msg(mode == kLockWrite ? 11155 : 11156));
  return buf;
}

}  // namespace

void encode_lock_record(const forms_lock_record& r, unsigned char out[kLockRecordSize]) {
  std::memset(out, 0, kLockRecordSize);
  put16(out, r.readers);
  put16(out + 2, r.writer);
  std::memcpy(out + 4, r.login.data(), std::min<size_t>(r.login.size(), kLockLoginSize - 1));
  put32(out + 28, static_cast<uint32_t>(r.entered));
}

forms_lock_record decode_lock_record(const unsigned char in[kLockRecordSize]) {
  forms_lock_record r;
  r.readers = get16(in);
  r.writer = get16(in + 2);
  r.login.assign(reinterpret_cast<const char *>(in + 4), strnlen(reinterpret_cast<const char *>(in + 4), kLockLoginSize));
  r.entered = get32(in + 28);
  return r;
}

std::string forms_lock_path() { return install_dirs().net_lib + "forms.lok"; }

int forms_lock(int mode, bool report) {
  int fd = open_lock_file(report);
  if (fd < 0) return 0;
  bool batch = manager().batch || screen().batch_mode();
  if (!batch) screen().message_line(get_msg(11153));
  forms_lock_record seen;
  int result = -1;
  for (;;) {
    for (int i = 0; i < kTries && result != 0; ++i) {
      hold_signals(mode);
      if (try_grant(fd, mode, seen)) {
        result = 0;
        break;
      }
      release_signals();
      if (i + 1 < kTries) gui().gui_sleep(1);
    }
    if (result == 0 || batch) break;
    if (retry_cancel_box(get_msg(11116), 0, refusal_text(mode, seen).c_str()) != 0) break;
  }
  close(fd);
  if (!batch) screen().clear_message_line();
  if (result == 0) held |= mode;
  return result;
}

int forms_unlock(int mode, bool report) {
  int fd = open_lock_file(report);
  if (fd >= 0) {
    release(fd, mode);
    close(fd);
  }
  held &= ~mode;
  release_signals();
  return 0;
}

void forms_release_holds() {
  for (int mode : {kLockRead, kLockAdmin, kLockWrite})
    if (held & mode) forms_unlock(mode, false);
}

}  // namespace kor::report_manager
