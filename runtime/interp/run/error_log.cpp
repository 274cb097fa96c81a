// Opening and writing the error log, the 24-character time, and the
// emergency writer of the signal handlers.
#include "runtime/interp/run/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Writes the error log in two separate ways. The ordinary one keeps one descriptor in log_fd
// between open_error_log and close_error_log. The emergency one opens its own descriptor each time
// and takes the paths, the user line and the zone offset from storage filled beforehand, so
// prepare_emergency_log has to run first; without it the text reaches standard error alone.
// format_time serves both, with the zone offset passed in because finding it calls localtime_r.
int log_fd = -1;

constexpr const char *kLogName = "error.log";
constexpr int kLogFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
constexpr mode_t kLogMode = 0666;  // as append mode creates files (umask applies)

const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Emergency state: fixed buffers filled beforehand.
char first_path[1024] = "";
char second_path[1024] = "";
char user_line[256] = "";
long zone_offset = 0;  // seconds east of UTC when prepared

void put_text(char *&p, const char *end, const char *s) {
  while (*s && p < end) *p++ = *s++;
}
// Digits are made from the lowest up and put out in reverse; a negative value is negated as
// unsigned, so that the smallest long works too. 5 with width 2 and fill '0' gives 05.
void put_number(char *&p, const char *end, long v, int width, char fill) {
  char digits[24];
  int n = 0;
  bool neg = v < 0;
  unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u && n < 23);
  if (neg) digits[n++] = '-';
  for (int i = n; i < width && p < end; ++i) *p++ = fill;
  while (n > 0 && p < end) *p++ = digits[--n];
}

// The fields of a civil date from days since 1970-01-01.
void civil(long days, long& y, int& m, int& d) {
  // Counts from 1 March of year 0, so that a leap day falls at the end of a year. Day 0 becomes
  // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1 and, with 1
  // added for January and February, year 1970.
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// The 24-character time, async-signal-safe (the zone offset as prepared).
void format_time(char *out, int64_t utc, long offset) {
  int64_t t = utc + offset;
  // Rounds down before 1970 as well: t = -1 gives day -1 and second 86399.
  long days = long(t >= 0 ? t / 86400 : (t - 86399) / 86400);
  long secs = long(t - int64_t(days) * 86400);
  long y;
  int m, d;
  civil(days, y, m, d);
  char *p = out, *end = out + 24;
  // Day 0 was a Thursday, index 4, which is 11 % 7; adding 11 also keeps the index from going
  // negative, as day -1 gives 10 % 7 = 3, Wednesday.
  put_text(p, end, kDays[((days % 7) + 11) % 7]);
  put_text(p, end, " ");
  put_text(p, end, kMonths[m - 1]);
  put_text(p, end, " ");
  put_number(p, end, d, 2, ' ');
  put_text(p, end, " ");
  put_number(p, end, secs / 3600, 2, '0');
  put_text(p, end, ":");
  put_number(p, end, secs / 60 % 60, 2, '0');
  put_text(p, end, ":");
  put_number(p, end, secs % 60, 2, '0');
  put_text(p, end, " ");
  put_number(p, end, y, 4, '0');
  *p = 0;
}

long offset_at(int64_t utc) {
  time_t t = time_t(utc);
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

// Nothing is put between the two, so lib has to end in its separator.
std::string log_path(const std::string& lib) { return lib + kLogName; }

void copy_path(char *to, size_t cap, const std::string& from) {
  size_t n = from.size() < cap - 1 ? from.size() : cap - 1;
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

void write_all(int fd, const char *text, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) {
      // An interrupted write is tried again; another error, or a write of nothing, drops the rest
      // silently.
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    text += w;
    n -= size_t(w);
  }
}

}  // namespace

std::string time_text(int64_t utc) {
  char buf[32];
  format_time(buf, utc, offset_at(utc));
  return buf;
}

bool open_error_log() {
  if (log_fd >= 0) return true;
  const InstallDirs& dirs = install_dirs();
  std::string first = log_path(dirs.net_lib);
  log_fd = open(first.c_str(), kLogFlags, kLogMode);
  if (log_fd < 0) {
    screen().display_message_fmt("Can't open error log file '%s' (errno=%d)", first.c_str(), errno);
    std::string second = log_path(dirs.lib);
    // The second directory is tried only if it gives a different path; its failure shows in the
    // result alone.
    if (second != first) log_fd = open(second.c_str(), kLogFlags, kLogMode);
  }
  return log_fd >= 0;
}

bool error_log_is_open() { return log_fd >= 0; }

void error_log_write(const std::string& text) {
  if (log_fd >= 0) write_all(log_fd, text.data(), text.size());
}

void close_error_log() {
  if (log_fd >= 0) close(log_fd);
  log_fd = -1;
}

void prepare_emergency_log() {
  const InstallDirs& dirs = install_dirs();
  copy_path(first_path, sizeof first_path, log_path(dirs.net_lib));
  copy_path(second_path, sizeof second_path, log_path(dirs.lib));
  std::string login = user_profile().login.empty() ? login_name() : user_profile().login;
  copy_path(user_line, sizeof user_line, "USER: " + login + ", TTY: , TIME: ");
  zone_offset = offset_at(clock_now());
}

void emergency_report(const char *text) {
  size_t n = std::strlen(text);
  // Standard error comes first, so the text gets out even if neither log opens.
  write_all(2, text, n);
  int fd = first_path[0] ? open(first_path, kLogFlags, kLogMode) : -1;
  if (fd < 0 && second_path[0]) fd = open(second_path, kLogFlags, kLogMode);
  if (fd < 0) return;
  // Large enough for 49 bytes of rule, at most 255 of user line, 24 of time and a newline, 329
  // together.
  char head[512];
  char *p = head, *end = head + sizeof head - 1;
  for (int i = 0; i < 48; ++i) *p++ = '=';
  *p++ = '\n';
  put_text(p, end, user_line);
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  char when[32];
  format_time(when, int64_t(ts.tv_sec), zone_offset);
  put_text(p, end, when);
  put_text(p, end, "\n");
  write_all(fd, head, size_t(p - head));
  write_all(fd, text, n);
  close(fd);
}

}  // namespace kor
