// The scan of a report directory: the names that are report files (an
// XML report's last extension ".xml", a text spool's "#P"), each opened
// silently and counted.
#include <cstring>

#include "runtime/data/file_driver.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

constexpr int kPathLength = 260;

bool is_report_name(const std::string& name) {
  return is_xml_name(name) || name.compare(0, 2, "#P") == 0;
}

}  // namespace

scan_counters& scan_counts() {
  static scan_counters c;
  return c;
}

int scan_dir_open(const std::string& directory, const std::string& pattern) {
  scan_counts() = scan_counters{};
  std::string path = (directory.empty() ? "." : directory) + "/" + pattern;
  return rdir(op_open, 0, path.data(), 0);
}

bool scan_dir_next(std::string& name) {
  char buf[kPathLength];
  for (;;) {
    if (rdir(op_read, 0, buf, sizeof buf) < 0) return false;
    name = buf;
    if (!is_report_name(name)) continue;
    scan_counters& c = scan_counts();
    ++c.seen;
    if (open_report(name, false) < 0) {
      std::string path = name;
      if (rfile(op_exists, 0, 0, path.data(), 0) == 0) ++c.inaccessible;
    } else {
      c.seen_kb += (report().size + 1023) / 1024;
    }
    return true;
  }
}

void scan_dir_close() { rdir(op_close, 0, nullptr, 0); }

}  // namespace kor::report_manager
