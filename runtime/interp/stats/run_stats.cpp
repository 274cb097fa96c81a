// The run statistics file: start, object, screen, environment, end and
// CPU lines, each group written by one append.
#include "runtime/interp/stats/run_stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/user.h"
#include "runtime/base/os/fd_write.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/interp/run/run_options.h"

// Turns a program's counters, times and environment into lines of '|'-separated fields and appends
// them to the configured file as Groups. The first program's stats_start_line records the start
// time, and stats_end_lines writes nothing until that has happened. At the end of the run,
// write_run_stats runs the cleanup hooks, then makes each loaded program current in turn, the run
// frame last. The line builders take their names and totals from current_program(), so set_program
// decides whose figures are written.
extern char **environ;

namespace kor {

namespace ot = optab;

namespace {

constexpr size_t kLineMax = 2048;  // a line, its line end included
// Bars that pad the line written at a negative level, so that the parameter count after them keeps
// its place.
constexpr size_t kCpuEmptyFields = 14;
// Looked for anywhere in the upper-cased name, so KEY also masks the value of a variable such as
// KEYBOARD.
constexpr const char *kSecretWords[] = {"PASS", "PWD", "SECRET", "TOKEN", "KEY", "CREDENTIAL"};

// A group of lines built in memory and appended at once.
struct Group {
  std::string text;
  void add(const std::string& line) { text += line; }
};

// With no file name, no text or a failed open the group is dropped without a report, and the
// program goes on.
void append_group(const Group& g) {
  const std::string& path = run_settings().stats_file;
  if (path.empty() || g.text.empty()) return;
  // O_APPEND places the write at the file's current end even when other processes are adding to
  // it; O_CLOEXEC keeps the descriptor out of programs started by exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, g.text.data(), g.text.size());
  ::close(fd);
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char buf[kLineMax + 64];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return "";
  // vsnprintf returns the length the whole text needs, not what it stored: a text of 3000
  // characters yields the 2111 that fit the 2112-byte buffer with its NUL.
  return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// Local date and time of a local seconds count, 11 and 8 characters.
std::string date_text(int64_t local) {
  // The whole days of the count, moved to the day numbering of the date code; time_text takes the
  // remainder. A count of 90000 is day 1 after 1970 began and 3600 seconds, one o'clock.
  double day = static_cast<double>(local / kSecondsPerDay + kDayOf1970);
  char out[16];
  size_t n = edit_value(out, 11, &day, TW_DATE, TL_DATE, 0);
  return std::string(out, n);
}
std::string time_text(int64_t local) {
  double t = static_cast<double>(local % kSecondsPerDay);
  char out[16];
  size_t n = edit_value(out, 8, &t, TW_SECONDS, TL_TIME, 0);
  return std::string(out, n);
}

bool first_program() { return current_program() == run_frame(); }

// login|directory|kind|mode|table|program
std::string common_fields() {
  ProgFrame& p = *current_program();
  ProgFrame& run = *run_frame();
  bool compiled = p.table.head(ot::header::flags) & ot::header::flag_compiled;
  std::string name = p.name;
  // The ending goes only when something stands before it; a program named just ".op6" keeps its
  // name.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".op6") == 0) name.resize(name.size() - 4);
  return stats_field(user_profile().login.empty() ? login_name() : user_profile().login) + "|" +
         stats_field(run.working_directory) + "|" + (first_program() ? "P" : "L") + "|" +
         (run_settings().batch ? "B" : "I") + "|" + (compiled ? "C" : "U") + "|" +
         stats_field(name);
}

// A negative stats_start means no start was recorded, and the present time stands in. Libraries
// get the run's start here, not the time of their own loading.
int64_t run_start() {
  ProgFrame *run = run_frame();
  return run && run->stats_start >= 0 ? run->stats_start : now_local();
}

std::string start_line() {
  int64_t start = run_start();
  return format("%d|S|%s|%s|%s\n", static_cast<int>(getpid()), common_fields().c_str(),
                date_text(start).c_str(), time_text(start).c_str());
}

void object_lines(Group& g, const ProgFrame& p) {
  p.table.walk(p.table.head(ot::header::first_object), ot::object::size, ot::object::next,
               [&](const ot::Rec& o) {
                 uint32_t n = o.get(ot::object::number);
                 // The object's number indexes the frame's counters, so an object without an entry
                 // there is passed over.
                 if (n >= p.objects.size()) return;
                 const ObjectInfo& i = p.objects[n];
                 // The OR is zero only when all six counters are, so an object that was not used
                 // gets no line.
                 if (!(i.gets | i.reads | i.positions | i.inserts | i.updates | i.deletes)) return;
                 g.add(format("%d|1|%s|%d|%d|%d|%d|%d|%d\n", static_cast<int>(getpid()),
                              stats_field(p.table.name(o.get(ot::object::name))).c_str(), i.gets,
                              i.reads, i.positions, i.inserts, i.updates, i.deletes));
               });
}

void screen_lines(Group& g, const ProgFrame& p) {
  p.table.walk(p.table.head(ot::header::first_proc), ot::proc::size, ot::proc::next,
               [&](const ot::Rec& r) {
                 std::string name = p.table.name(r.get(ot::proc::name));
                 uint32_t unit = r.get(ot::proc::unit_number);
                 // Unnamed screens, those whose name starts with '~' and those without a counter
                 // entry get no line.
                 if (name.empty() || name[0] == '~' || unit >= p.screen_stats.size()) return;
                 const ScreenStats& s = p.screen_stats[unit];
                 if (s.entries == 0) return;
                 g.add(format("%d|2|%s|%u|%u|%u|%u|%u|%u|%u\n", static_cast<int>(getpid()),
                              stats_field(name).c_str(), s.entries, s.gets, s.reads, s.positions,
                              s.inserts, s.updates, s.deletes));
               });
}

void environment_lines(Group& g) {
  std::string head = format("%d|3|", static_cast<int>(getpid()));
  for (char **e = environ; e && *e; ++e) {
    std::string line = head + stats_environment_entry(*e);
    // Leaves one byte for the line end: 2047 characters and the newline make 2048.
    if (line.size() > kLineMax - 1) line.resize(kLineMax - 1);
    g.add(line + "\n");
  }
}

// The parameter count and the parameters, as far as the line allows.
void add_parameters(std::string& line) {
  const ProgFrame& run = *run_frame();
  // The first element is not counted or written: a vector of three gives a count of 2 and the
  // elements 1 and 2.
  int count = run.params.empty() ? 0 : static_cast<int>(run.params.size()) - 1;
  std::string more = format("%d|", count);
  if (line.size() + more.size() >= kLineMax) return;
  line += more;
  for (int i = 1; i <= count; i++) {
    std::string p = stats_field(run.params[static_cast<size_t>(i)]) + "|";
    // Stops at the first parameter that does not fit, so the count may exceed the parameters that
    // follow. The >= keeps a byte for the newline last_line adds.
    if (line.size() + p.size() >= kLineMax) break;
    line += p;
  }
}

std::string last_line() {
  const ProgFrame& p = *current_program();
  long gets = 0, reads = 0, positions = 0, inserts = 0, updates = 0, deletes = 0;
  for (const ObjectInfo& i : p.objects) {
    gets += i.gets;
    reads += i.reads;
    positions += i.positions;
    inserts += i.inserts;
    updates += i.updates;
    deletes += i.deletes;
  }
  std::string line;
  // From level 0 up this is an E line with process id and end time; below 0 it has neither, shows
  // the start time and leaves out reads and positions.
  if (run_settings().stats_level >= 0) {
    int64_t now = now_local();
    line = format("%d|E|%s|%s|%s|%g|%g|%ld|%ld|%ld|%ld|%ld|%ld|", static_cast<int>(getpid()),
                  common_fields().c_str(), date_text(now).c_str(), time_text(now).c_str(), 0.0,
                  0.0, gets, reads, positions, inserts, updates, deletes);
  } else {
    int64_t start = run_start();
    line = format("%s|%s|%s|%g|%g|%g|%ld|%ld|%ld|%ld|", common_fields().c_str(),
                  date_text(start).c_str(), time_text(start).c_str(), 0.0, 0.0, 0.0, gets,
                  inserts, updates, deletes);
    line.append(kCpuEmptyFields, '|');
  }
  if (first_program()) add_parameters(line);
  return line + "\n";
}

}  // namespace

std::string stats_field(const std::string& text) {
  std::string s = text;
  // Compared as unsigned, so bytes from 0x80 up, as in accented letters, are kept and not taken
  // for control bytes.
  for (char& c : s)
    if (c == '|' || static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = ' ';
  return s;
}

std::string stats_environment_entry(const std::string& entry) {
  size_t eq = entry.find('=');
  // Without '=' eq is npos, and substr then takes the whole entry as the name.
  std::string name = entry.substr(0, eq);
  std::string value = eq == std::string::npos ? "" : entry.substr(eq + 1);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char *w : kSecretWords)
    if (upper.find(w) != std::string::npos) value = "****";
  if (eq == std::string::npos) return stats_field(name);
  return stats_field(name) + "|" + stats_field(value);
}

void stats_start_line() {
  // Recorded before the level is tested, since the line of a negative level needs the start time
  // too.
  if (first_program()) run_frame()->stats_start = now_local();
  if (run_settings().stats_level < 0) return;
  Group g;
  g.add(start_line());
  append_group(g);
}

void stats_end_lines() {
  ProgFrame *run = run_frame();
  if (!run || run->stats_start < 0 || !current_program()) return;
  // A negative level gives one line per run, that of the first program.
  if (run_settings().stats_level < 0 && !first_program()) return;
  const ProgFrame& p = *current_program();
  int level = run_settings().stats_level;
  Group g;
  // The levels add up: 1 gives objects, 2 also screens, 3 also the environment; the closing line
  // comes at every level.
  if (level > 0) object_lines(g, p);
  if (level > 1) screen_lines(g, p);
  if (level > 2) environment_lines(g);
  g.add(last_line());
  append_group(g);
}

void write_run_stats() {
  ProgFrame *run = run_frame();
  if (!run) return;
  // Queries are cleaned up before the objects, and both before any counter is read.
  run_cleanup_hooks(cleanup_program_queries);
  run_cleanup_hooks(cleanup_run_objects);
  if (run_settings().stats_level >= 0) {
    for (ProgFrame *p = run->programs; p; p = p->next) {
      if (p == run) continue;
      set_program(p);
      Group g;
      g.add(start_line());
      append_group(g);
      stats_end_lines();
    }
  }
  // Needed after the loop, which leaves a library current; the parameters are added only for the
  // run frame.
  set_program(run);
  stats_end_lines();
}

void install_run_statistics() {
  run_hooks().stats_start_line = stats_start_line;
  add_cleanup_hook(cleanup_statistics, write_run_stats);
}

}  // namespace kor
