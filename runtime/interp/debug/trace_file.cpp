// The trace file: every statement passed while it is on, one line each,
// between a TRACE ON and a TRACE OFF line.  It lies in TMPDIR under the
// operations table's base name with the extension "log", and is opened
// without following a link, readable by its owner alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "runtime/base/dates/clock.h"
#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

namespace {

constexpr size_t kTracePathMax = 400;

std::string now_text() { return time_24(std::time(nullptr)); }

std::string trace_path(const std::string& dir, const std::string& program) {
  size_t slash = program.find_last_of("/\\");
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + base + ".log";
}

}  // namespace

void trace_file_close(DebugEnv& env) {
  if (!env.trace) return;
  std::fprintf(env.trace, "*** TRACE OFF %s ***\n", now_text().c_str());
  std::fflush(env.trace);
  std::fclose(env.trace);
  env.trace = nullptr;
}

void trace_file_toggle(const std::string& option) {
  DebugEnv *e = debug_env(true);
  if (e->trace) {
    trace_file_close(*e);
    return debug_message("Trace Off");
  }
  const char *dir = std::getenv("TMPDIR");
  if (!dir) return debug_message("TMPDIR environment variable not set");
  bool append = !option.empty() && (option[0] == 'a' || option[0] == 'A');
  std::string path = trace_path(dir, current_program()->path);
  int fd = -1;
  if (path.size() <= kTracePathMax) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    fd = ::open(path.c_str(), flags, 0600);
  }
  FILE *f = fd >= 0 ? ::fdopen(fd, append ? "a" : "w") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    return debug_message("Cannot open the trace file '" + path.substr(0, kTracePathMax) + "'");
  }
  e->trace = f;
  std::fprintf(f, "*** TRACE ON %s ***\n", now_text().c_str());
  std::fflush(f);
  dbg().step_mode |= 0x2;
  debug_message("Trace On");
}

}  // namespace kor
