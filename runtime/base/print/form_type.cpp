// The form type file lib/formtype: which form each printer has loaded, in
// 80-byte records (printer name, 30 bytes, and form type, 50 bytes, both
// NUL-padded).  The file is locked while a record is read and written, so
// that workstations sharing it keep each other's records.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

constexpr size_t kNameBytes = 30;
constexpr size_t kFormBytes = 50;
constexpr size_t kRecordBytes = kNameBytes + kFormBytes;

std::string field(const char *p, size_t n) { return std::string(p, strnlen(p, n)); }

int lock_file(int fd, short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  while (fcntl(fd, F_SETLKW, &l) < 0)
    if (errno != EINTR) return -1;
  return 0;
}

// The record of the printer: its offset (the end when there is none) and
// its form type; found false when it is new.
struct form_record {
  off_t offset = 0;
  bool found = false;
  std::string form;
};

int find_record(int fd, const std::string& printer, form_record& r) {
  if (lseek(fd, 0, SEEK_SET) < 0) return -1;
  char rec[kRecordBytes];
  off_t at = 0;
  std::string name = printer.substr(0, kNameBytes);
  for (;;) {
    ssize_t n = ::read(fd, rec, sizeof rec);
    if (n < 0) return -1;
    if (n < static_cast<ssize_t>(sizeof rec)) break;
    if (field(rec, kNameBytes) == name) {
      r = {at, true, field(rec + kNameBytes, kFormBytes)};
      return 0;
    }
    at += static_cast<off_t>(sizeof rec);
  }
  r = {at, false, ""};
  return 0;
}

int write_record(int fd, const std::string& path, const std::string& printer,
                 const std::string& form, off_t at) {
  char rec[kRecordBytes] = {};
  std::memcpy(rec, printer.data(), std::min(printer.size(), kNameBytes));
  std::memcpy(rec + kNameBytes, form.data(), std::min(form.size(), kFormBytes));
  if (lseek(fd, at, SEEK_SET) < 0) {
    screen().display_message_now_fmt("Error %d seeking on '%s'", errno, path.c_str());
    return -1;
  }
  if (::write(fd, rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) {
    screen().display_message_now_fmt("Error %d writing to '%s'", errno, path.c_str());
    return -1;
  }
  return 0;
}

// The form dialog: true to adjust the form type and print.
bool ask_form(const std::string& current) {
  ScreenServices& s = screen();
  if (s.batch_mode() || s.state().screen_rows < 24 || s.state().screen_columns < 80) return true;
  screen_window *w = s.new_window(nullptr, 0, 6, 76, 8, 2);
  if (!w) {
    s.display_message_now_fmt("Error allocating window");
    return false;
  }
  std::string first = std::string(get_msg(5024)) + current.substr(0, 24);
  s.show_window(w, "");
  s.print_at(w, 0, 1, 1, first.c_str());
  s.print_at(w, 0, 2, 1, get_msg(5025));
  s.print_at(w, 0, 4, 1, get_msg(5026));
  s.state().input_help_line = get_msg(5027);
  int answer = 0;
  for (;;) {
    int k = s.get_window_key(w);
    if (k < 0) break;  // Escape, or no more keys
    if (k == 'Y' || k == 'y' || k == 'N' || k == 'n') {
      answer = k;
      break;
    }
    s.message_line(get_msg(5028));
  }
  s.state().input_help_line.clear();
  s.free_window(w);
  return answer == 'Y' || answer == 'y';
}

}  // namespace

int check_form_type(const std::string& printer, const std::string& form_type) {
  std::string wanted = form_type.empty() ? "<none>" : form_type;
  std::string path = install_dirs().net_root + "lib/formtype";
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  form_record r;
  if (lock_file(fd, F_WRLCK) < 0 || find_record(fd, printer, r) < 0) {
    screen().display_message_now_fmt("Error %d seeking on '%s'", errno, path.c_str());
    ::close(fd);
    return -1;
  }
  int rc = 0;
  if (r.found && r.form == wanted.substr(0, kFormBytes)) {
    ::close(fd);
    return 0;
  }
  if (r.found) {
    lock_file(fd, F_UNLCK);  // nobody waits on the file while the user answers
    if (!ask_form(r.form)) {
      ::close(fd);
      return -1;
    }
    if (lock_file(fd, F_WRLCK) < 0 || find_record(fd, printer, r) < 0) {
      screen().display_message_now_fmt("Error %d seeking on '%s'", errno, path.c_str());
      ::close(fd);
      return -1;
    }
  }
  rc = write_record(fd, path, printer, wanted, r.offset);
  ::close(fd);
  return rc;
}

}  // namespace kor
