// The hand-back of the work file to the source.  A complete new file is
// written beside the source (exclusive, the source's permission bits,
// every write checked, synced) and renamed over it, so the source holds
// the old text or the new one at every moment; any failure leaves the
// source as it was and keeps the work file, which holds the new text.
// The rewrite of the work file from P2 is checked the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/signals.h"
#include "tools/korpaint/run/file_copy.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

handback_watch& watch() {
  static handback_watch w;
  return w;
}

void tell(const char *step, off_t bytes) {
  if (watch()) watch()(step, bytes);
}

// The failure that names the file holding the new text: it stays.
[[noreturn]] void new_text_kept_in(const std::string& holder) {
  files().kept_file = holder;
  show(msg(M_CANT_CREATE_NEW) + " - '" + holder + "' " + msg(M_CONTAINS_NEW));
  prog_exit(-1);
}

void sync_directory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The file the hand-back replaces: the source, or the file a link named
// as the source leads to (the link itself stays).
std::string handback_target() {
  const std::string& source = files().source_path;
  char *real = realpath(source.c_str(), nullptr);
  std::string target = real ? real : source;
  std::free(real);
  return target;
}

// Writes the work file into a new file beside the source and renames it
// over the source.  False (and nothing left behind) on any failure.
bool replace_source(int from) {
  std::string target = handback_target();
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return false;
  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? files().source_dir
                                               : (slash == 0 ? "/" : target.substr(0, slash));
  std::string tmp;
  int to = temp_file_open(dir, "." + files().base_name + ".", ".new", tmp);
  if (to < 0) return false;
  // The group is kept where the owner may keep it; the permission bits always.
  int group_kept = fchown(to, static_cast<uid_t>(-1), st.st_gid);
  (void)group_kept;
  bool ok = fchmod(to, st.st_mode & 07777) == 0 &&
            copy_all(from, to, [](off_t n) { tell("copy", n); }) && fsync(to) == 0;
  ok = close_checked(to) && ok;
  if (ok) tell("synced", 0);
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  tell("renamed", 0);
  sync_directory(dir);
  return true;
}

}  // namespace

void set_handback_watch(handback_watch w) { watch() = std::move(w); }

void save_source() {
  PaintFiles& f = files();
  hold_signals();
  int from = open_for_reading(f.work_path);
  if (from < 0) {
    show(msg(M_CANT_REOPEN_FILE) + " '" + f.work_path + "'");
    prog_exit(-1);
  }
  bool ok = replace_source(from);
  close(from);
  if (!ok) new_text_kept_in(f.work_path);
  remove_work_file();
  release_signals();
}

void replace_work_file() {
  PaintFiles& f = files();
  hold_signals();
  const std::string& p2 = temp_path(Temp::p2);
  close_temp(Temp::p2);
  close_checked(f.scan_fd);
  paint::scan_state().fd = -1;
  int from = open_for_reading(p2);
  if (from < 0) {
    show(msg(M_CANT_REOPEN_TEMP) + " '" + p2 + "'");
    prog_exit(-1);
  }
  // Rewritten in place: the lock held on the work file stays with it.
  int to = open(f.work_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool ok = to >= 0 && copy_all(from, to);
  ok = close_checked(to) && ok;
  close(from);
  if (!ok) new_text_kept_in(p2);
  f.work_written = true;
  remove_temp(Temp::p2);
  release_signals();
  if (session().screen_changed) {
    reparse_in_window();
  } else {
    open_source_scan();
  }
}

}  // namespace kor::korpaint
