// The trace file of the ODBC server.
#include "servers/odbc/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kor::odbc {

namespace {
// Writes printf-style lines to one process-wide stream. Until open_trace sets the stream, and
// again after close_trace, vtrace drops each line, so callers need not test whether tracing is on.
std::FILE *trace_file = nullptr;

void vtrace(bool flush, const char *format, va_list ap) {
  if (!trace_file) return;
  std::vfprintf(trace_file, format, ap);
  if (flush) std::fflush(trace_file);
}
}  // namespace

int open_trace() {
  const char *dir = std::getenv("KORDBC_TRACE_DIR");
  if (!dir || !*dir) return 0;
  std::string name = std::string(dir) + "/kordbc" + std::to_string(getpid()) + ".log";
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // The mode given to open applies only to a file it creates; this narrows one that already
  // existed.
  fchmod(fd, 0600);
  trace_file = fdopen(fd, "w");
  if (!trace_file) {
    // fclose would close the descriptor, but without a stream it must be closed here.
    close(fd);
    return -1;
  }
  return 0;
}

void close_trace() {
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
}

bool trace_open() { return trace_file != nullptr; }

void trace(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vtrace(true, format, ap);
  va_end(ap);
}

void trace_unflushed(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vtrace(false, format, ap);
  va_end(ap);
}

}  // namespace kor::odbc
