// The work files: the new source (prefix R1, beside the source, so that a
// rewrite can rename it over the source) and the editor's files (R2 and
// the two of an editor round trip) in the temporary directory.  Each is
// made exclusively under a fresh unique name when first needed; nothing
// is reserved ahead.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/base/install/tempfile.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"

namespace kor::rpaint {

namespace {

WorkFileState work_files[kWorkFileCount];

struct WorkFileName {
  const char *prefix;
  const char *suffix;
};
constexpr WorkFileName kNames[kWorkFileCount] = {
    {"R1", ""}, {"R2", ""}, {"R2", ".3"}, {"R2", ".6"}};

std::string source_directory() {
  std::string path = rewrite_target();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes and removes one file of the run; false when the removal failed.
bool drop(WorkFileState& f, bool quiet) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  if (f.path.empty()) return true;
  bool gone = unlink(f.path.c_str()) == 0 || errno == ENOENT;
  if (!gone && !quiet)
    show(msg(M_CANT_REMOVE) + " '" + f.path + "' - " + msg(M_ERROR) + " " +
         std::to_string(errno));
  f.path.clear();
  return gone;
}

}  // namespace

std::string rewrite_target() {
  const std::string& path = painter().source_path;
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved))
    return resolved;
  return path;
}

WorkFileState& work_file(WorkFile which) { return work_files[static_cast<int>(which)]; }

int open_work_file(WorkFile which) {
  WorkFileState& f = work_file(which);
  drop(f, true);
  const WorkFileName& n = kNames[static_cast<int>(which)];
  std::string dir = which == WorkFile::new_source ? source_directory() : "";
  std::string path;
  int fd = temp_file_open(dir, n.prefix, n.suffix, path);
  if (fd < 0) return -1;
  f.path = path;
  f.fd = fd;
  return fd;
}

void remove_work_files(bool quiet) {
  for (WorkFileState& f : work_files) drop(f, quiet);
}

}  // namespace kor::rpaint
