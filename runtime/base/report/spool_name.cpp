// Where reports go: the writer's process-wide state, the reports
// directory, numbered spool names and the default body depth.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/install/tempfile.h"

namespace kor {

// Picks the directory for spool files and claims a free number in it. create_numbered_spool walks
// the numbers from a start taken from the clock, and the exclusive open in open_report_file makes
// a name its own. The other functions pass through to the screen or to the process-wide state,
// which also caches the default body depth.
static const char kTooManyReports[] = "*** Too many reports in directory";

ReportGlobals& report_globals() {
  static ReportGlobals g;
  return g;
}

void set_report_direct_printing(bool on) { report_globals().direct_printing = on; }

bool report_batch_mode() { return screen().batch_mode(); }

void report_message(const char *text) { screen().display_message(text); }

int open_report_file(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  // Out of descriptors, the open is tried once more if release_file_handle reports that it gave
  // one up.
  if (fd < 0 && errno == EMFILE && release_file_handle())
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  return fd;
}

std::string report_data_directory() {
  const std::string& d = current_data_directory();
  if (!d.empty()) return d;
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

static bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string report_directory() {
  const char *env = std::getenv("REPORTDIR");
  if (env && *env) return with_slash(env);
  std::string dir = with_slash(report_data_directory());
  // The subdirectory counts only when it already exists; it is not created here.
  if (is_directory(dir + "reports")) return dir + "reports/";
  return dir;
}

static std::string spool_file_name(int number, bool xml) {
  char name[16];
  if (xml)
    std::snprintf(name, sizeof name, "%05d%s", number, SPOOL_XML_EXT);
  else
    std::snprintf(name, sizeof name, "%s%05d", SPOOL_TEXT_PREFIX, number);
  return name;
}

int create_numbered_spool(const std::string& dir, bool xml, std::string& path) {
  int numbers = report_globals().spool_numbers;
  // At least two numbers are needed, since the walk below stops on coming back to its start.
  if (numbers < 2 || numbers > SPOOL_NUMBERS) numbers = SPOOL_NUMBERS;
  int64_t now = clock_now();
  // A clock value ending in 567 gives 56700 of 100000, and the first name tried is 56701.
  int start = now < 0 ? 0 : static_cast<int>(now % 1000) * 100 % numbers;
  for (int candidate = start;;) {
    if (++candidate >= numbers) candidate = 0;
    if (candidate == start) {
      report_message(kTooManyReports);
      errno = EEXIST;
      return -1;
    }
    std::string p = dir + spool_file_name(candidate, xml);
    struct stat st;
    // lstat also sees a dangling link as taken. If another process creates the name after this
    // check, O_EXCL fails with EEXIST and the walk goes on.
    if (lstat(p.c_str(), &st) == 0) continue;
    int fd = open_report_file(p, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0) {
      path = p;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
}

int default_body_depth() {
  ReportGlobals& g = report_globals();
  if (g.default_depth == 0) {
    const char *env = std::getenv("KORDEFDEPTH");
    long v = env ? std::strtol(env, nullptr, 10) : 0;
    // Zero marks a depth not yet worked out. KORDEFDEPTH=48 gives 48, while 10, 40000 or no number
    // gives 60.
    g.default_depth = (v <= 10 || v > 32767) ? 60 : static_cast<int>(v);
  }
  return g.default_depth;
}

}  // namespace kor
