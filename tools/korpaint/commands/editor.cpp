// The external editor: the current screen's text (in P1) or the whole
// work file, handed to the program named by EDIT (else the installation's
// korwp) as its only argument.  A change is seen from the file's full
// modification time, size and inode, so a rewrite within the same second
// counts.
#include <unistd.h>

#include <cstdlib>

#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/base/services/screen.h"
#include "tools/korpaint/run/file_copy.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

// Runs the editor on a file and waits; false when it could not start
// (after "Can't execute").
bool run_editor(const std::string& file) {
  const PaintFiles& f = files();
  std::string program;
  bool found = f.editor_from_env
                   ? find_on_path(f.editor, std::getenv("PATH") ? std::getenv("PATH") : "", program)
                   : access(f.editor.c_str(), X_OK) == 0;
  if (!f.editor_from_env) program = f.editor;
  if (!found) {
    show(msg(M_CANT_EXECUTE) + " '" + f.editor + "'");
    return false;
  }
  arg_vector argv = {program, file};
  int status = f.editor_from_env ? run_wait_term(argv) : run_wait(argv);
  return status != -1;
}

std::string file_bytes(const std::string& path) {
  std::string out;
  int fd = open_for_reading(path);
  if (fd < 0) return out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

int edit_in_editor(int whole_file) {
  PaintFiles& f = files();
  if (!whole_file && !extract_screen_text()) return -1;
  std::string file = whole_file ? f.work_path : temp_path(Temp::p1);
  FileStamp before = stamp_of(file);
  std::string bytes_before = file_bytes(file);
  bool ran = run_editor(file);
  // A rewrite is seen from the file's stamp, or from its bytes when it
  // fell within the file system's tick.
  if (!ran || (stamp_of(file) == before && file_bytes(file) == bytes_before)) {
    close_temp(Temp::p2);
    screen().clear_message_line();
    return 1;
  }
  if (whole_file) {
    relock_work_file();
    f.work_written = true;
    reparse_in_window();
    return 1;
  }
  int p1 = open_for_reading(file);
  if (p1 < 0) {
    show(msg(M_CANT_REOPEN_WORK) + " '" + file + "'");
    prog_exit(-1);
  }
  int p2 = f.temp_fd[static_cast<int>(Temp::p2)];
  bool ok = p2 >= 0 && copy_all(p1, p2);
  close(p1);
  if (!ok) mark_p2_failed();
  remove_temp(Temp::p1);
  session().screen_changed = true;
  copy_rest_of_work_file();
  return 1;
}

}  // namespace kor::korpaint
