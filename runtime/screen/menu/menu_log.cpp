// The menu log: one line appended to lib/menu.log under the installation
// for each run of an option with LOG.  The file is opened for each line
// and closed again, and the line goes out in one write, so lines of runs
// that log at the same time never mix.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/menu/menu_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace O = oprec::option_record;

namespace {

// The program's name: its table path after the last '/' or '\', up to
// the first '.'.
std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

// "DD-MMM-YYYY|HH:MM:SS|" of local seconds.
std::string date_and_time(int64_t local) {
  int64_t days = local / kSecondsPerDay, seconds = local % kSecondsPerDay;
  if (seconds < 0) {
    seconds += kSecondsPerDay;
    --days;
  }
  DateParts d = split_day_count(days + kDayOf1970);
  char month[3] = {' ', ' ', ' '};
  month_short_name(d.month, month);
  char out[48];
  std::snprintf(out, sizeof out, "%02d-%.3s-%04d|%02d:%02d:%02d|", d.day, month, d.year,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return out;
}

// The LOG text of an option: its own text, else its label without the
// marker and trailing blanks.
std::string log_text(uint32_t option) {
  optab::Rec r = menu_detail::option_rec(option);
  uint32_t text = r.get(O::log_text);
  if (text && text != r.get(O::title)) {
    try {
      return std::string(current_program()->table.text(text));
    } catch (const optab::Error&) {
      return {};
    }
  }
  std::string label;
  for (const char *t = option_label(option, nullptr, true); *t; ++t) {
    if (t[0] == '&' && t[1] && t[1] != ' ') ++t;
    label += *t;
  }
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

}  // namespace

std::string menu_log_line(const std::string& program_path, const std::string& text,
                          const std::string& login, int64_t start, int64_t end) {
  return base_name(program_path) + "|" + text + "|" + login + "|0|" + date_and_time(start) +
         date_and_time(end) + "\n";
}

void log_menu_option(uint32_t option, int64_t start) {
  std::string line = menu_log_line(current_program()->path, log_text(option),
                                   user_profile().login, start, now_local());
  std::string path = install_dirs().lib + "menu.log";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    screen().display_message_fmt("Can't open menu logging file (%s)", std::strerror(errno));
    return;
  }
  ssize_t n = ::write(fd, line.data(), line.size());
  int error = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(line.size()))
    screen().display_message_fmt("Error writing to menu logging file (%s)",
                                 std::strerror(n < 0 ? error : ENOSPC));
}

}  // namespace kor
