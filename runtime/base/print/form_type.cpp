// The form type file lib/formtype: which form each printer has loaded, in
// 80-byte records (printer name, 30 bytes, and form type, 50 bytes, both
// NUL-padded).  The file is locked while a record is read and written, so
// that workstations sharing it keep each other's records.
#include "runtime/base/print/form_type.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Checks the form a print job wants against the one recorded for its printer, and updates the
// record when they differ. check_form_type opens the file, takes the write lock, and lets
// form_type_find supply both the recorded form and the offset that form_type_write later uses. The
// lock is dropped while ask_form waits for the user, so the record must be looked up again before
// it is written. Closing the descriptor releases the lock on every way out.
std::string field(const char *p, size_t n) { return std::string(p, strnlen(p, n)); }

int write_record(int fd, const std::string& path, const std::string& printer,
                 const std::string& form, off_t at) {
  int rc = form_type_write(fd, printer, form, at);
  if (rc == form_type_seek_failed)
    screen().display_message_now_fmt("Error %d seeking on '%s'", errno, path.c_str());
  else if (rc == form_type_write_failed)
    screen().display_message_now_fmt("Error %d writing to '%s'", errno, path.c_str());
  return rc == 0 ? 0 : -1;
}

// The form dialog: true to adjust the form type and print.
bool ask_form(const std::string& current) {
  ScreenServices& s = screen();
  // With nobody to ask, or too small a screen for the dialog, the answer counts as yes and the new
  // form is recorded.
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
  // Stays 0 when the loop ends without a Y or N, so Escape counts as no.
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

std::string form_type_path() { return install_dirs().net_root + "lib/formtype"; }

int form_type_lock(int fd, short type) {
  // Start and length stay 0, which for fcntl means from the first byte to the end however far the
  // file grows, so an appended record is covered too.
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  while (fcntl(fd, F_SETLKW, &l) < 0)
    if (errno != EINTR) return -1;
  return 0;
}

int form_type_find(int fd, const std::string& printer, form_type_record& r) {
  if (lseek(fd, 0, SEEK_SET) < 0) return -1;
  char rec[kFormTypeRecordBytes];
  off_t at = 0;
  // Stored names are cut to 30 bytes, so the search name must be cut as well or a longer one would
  // never match. Printers alike in their first 30 bytes share a record.
  std::string name = printer.substr(0, kFormTypeNameBytes);
  for (;;) {
    ssize_t n = ::read(fd, rec, sizeof rec);
    if (n < 0) return -1;
    // An incomplete record counts as the end. In a file of 200 bytes the search stops at offset
    // 160, and a new record is written over the 40 odd bytes there.
    if (n < static_cast<ssize_t>(sizeof rec)) break;
    if (field(rec, kFormTypeNameBytes) == name) {
      r = {at, true, field(rec + kFormTypeNameBytes, kFormTypeFormBytes)};
      return 0;
    }
    at += static_cast<off_t>(sizeof rec);
  }
  r = {at, false, ""};
  return 0;
}

int form_type_write(int fd, const std::string& printer, const std::string& form, off_t at) {
  // Zeroed first, so short fields are NUL-padded. A field that fills its width has no NUL, which
  // is why field uses strnlen.
  char rec[kFormTypeRecordBytes] = {};
  std::memcpy(rec, printer.data(), std::min(printer.size(), kFormTypeNameBytes));
  std::memcpy(rec + kFormTypeNameBytes, form.data(), std::min(form.size(), kFormTypeFormBytes));
  if (lseek(fd, at, SEEK_SET) < 0) return form_type_seek_failed;
  if (::write(fd, rec, sizeof rec) != static_cast<ssize_t>(sizeof rec))
    return form_type_write_failed;
  return 0;
}

int check_form_type(const std::string& printer, const std::string& form_type) {
  std::string wanted = form_type.empty() ? "<none>" : form_type;
  std::string path = form_type_path();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  // If the file cannot be opened, there is no form check and printing goes ahead.
  if (fd < 0) return 0;
  form_type_record r;
  if (form_type_lock(fd, F_WRLCK) < 0 || form_type_find(fd, printer, r) < 0) {
    screen().display_message_now_fmt("Error %d seeking on '%s'", errno, path.c_str());
    ::close(fd);
    return -1;
  }
  int rc = 0;
  // Compared at the stored width; otherwise a form type over 50 bytes would differ from its own
  // record on every run.
  if (r.found && r.form == wanted.substr(0, kFormTypeFormBytes)) {
    ::close(fd);
    return 0;
  }
  if (r.found) {
    form_type_lock(fd, F_UNLCK);  // nobody waits on the file while the user answers
    if (!ask_form(r.form)) {
      ::close(fd);
      return -1;
    }
    // Another workstation may have changed the file while it was unlocked, so the offset is found
    // afresh under the new lock.
    if (form_type_lock(fd, F_WRLCK) < 0 || form_type_find(fd, printer, r) < 0) {
      screen().display_message_now_fmt("Error %d seeking on '%s'", errno, path.c_str());
      ::close(fd);
      return -1;
    }
  }
  // A printer without a record comes straight here, unasked, and its offset is the end of the
  // file.
  rc = write_record(fd, path, printer, wanted, r.offset);
  ::close(fd);
  return rc;
}

}  // namespace kor
