// Reading environs, the installation's regional defaults and the regional
// overrides of the environment.
#include "runtime/base/install/environs.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "runtime/base/install/install.h"

namespace kor {

// Builds the regional settings in layers and lets a file seed the environment. init_environment
// first applies the installation's regional file; read_regional_settings then puts the allowed
// names of environs into the process environment, and apply_regional_environment copies the
// variables over the settings. As environs does not replace a variable that has a value, the
// caller's environment outranks environs, and both outrank the regional file. Both files pass
// through for_each_line and split_assignment, and a line without a name and '=' is skipped.
static bool blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The result points into the same text, which must outlive it. Bytes from 0x80 up are compared
// unsigned and so are not taken for blanks.
static std::string_view trim(std::string_view s) {
  while (!s.empty() && blank_or_control(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank_or_control(s.back())) s.remove_suffix(1);
  return s;
}

static bool env_set(const char *name) {
  const char *v = std::getenv(name);
  // A variable that is present but empty counts as not set, so environs may still fill it.
  return v && *v;
}

bool environs_name_allowed(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  // Case counts here: "KORDECPT" passes and "kordecpt" does not.
  if (name.substr(0, 3) == "KOR") return true;
  for (std::string_view ok : {"EDIT", "REPORTDIR", "TEMP", "TMPDIR", "HVT"})
    if (name == ok) return true;
  return false;
}

// Splits "NAME = value" (blanks around '=' allowed); false without '='.
static bool split_assignment(std::string_view line, std::string_view& name,
                             std::string_view& value) {
  // The first '=' divides the line, so a value may hold others: "KORX = a=b" gives "KORX" and
  // "a=b".
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  name = trim(line.substr(0, eq));
  value = trim(line.substr(eq + 1));
  return !name.empty();
}

int apply_environs_line(std::string_view line) {
  line = trim(line);
  if (line.empty() || line[0] == '#') return 0;
  // The word "set" is taken in either case but must be followed by a space. The length test comes
  // first so that the four characters can be indexed.
  if (line.size() > 4 && std::tolower(static_cast<unsigned char>(line[0])) == 's' &&
      std::tolower(static_cast<unsigned char>(line[1])) == 'e' &&
      std::tolower(static_cast<unsigned char>(line[2])) == 't' && line[3] == ' ')
    line = trim(line.substr(4));
  std::string_view name, value;
  if (!split_assignment(line, name, value) || value.empty()) return 0;
  if (!environs_name_allowed(name)) return 0;
  // getenv and setenv need NUL-terminated text, which a view into the line does not give.
  std::string n(name);
  // This also makes the first of two lines for the same name win, as the second finds the variable
  // set.
  if (env_set(n.c_str())) return 0;
  // Overwriting is on because the variable may exist with an empty value, which setenv would
  // otherwise keep.
  return setenv(n.c_str(), std::string(value).c_str(), 1) == 0 ? 1 : 0;
}

// Calls f for every line of a text file, a trailing CR removed.
template <typename F>
static void for_each_line(const std::string& path, F f) {
  // A file that cannot be opened leaves the stream failed, and the loop below is not entered.
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f(line);
  }
}

void read_environs_file(const std::string& path) {
  for_each_line(path, [](const std::string& line) { apply_environs_line(line); });
}

// A decimal integer with nothing else but blanks around it.
static bool parse_int(std::string_view text, long lo, long hi, long& out) {
  std::string s(trim(text));
  if (s.empty()) return false;
  // strtol reports overflow through errno but does not clear it on success, so an older error
  // would look like a failure.
  errno = 0;
  char *end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // *end is not NUL when something follows the number, as in "12x". out is written on success
  // alone, so a refused text leaves the caller's value.
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

static void set_installation_value(std::string_view key, std::string_view value,
                                   RegionalSettings& r) {
  // An empty value leaves the setting as it was; otherwise the first character decides and the
  // rest is ignored.
  if (value.empty()) return;
  char c = value[0];
  if (key == "currency") {
    r.currency = c;
  } else if (key == "decimal_point") {
    // Both separators change together so that they stay different: ',' makes the thousands
    // separator '.'. Other characters change neither.
    if (c == '.' || c == ',') {
      r.decimal_point = c;
      r.thousands_sep = c == '.' ? ',' : '.';
    }
  } else if (key == "date_format") {
    if (c >= '1' && c <= '3') r.date_format = c;
  } else if (key == "fill_char") {
    // The comparison is unsigned, so 'x' becomes '~' while a byte from 0x80 up is kept.
    r.fill_char = static_cast<unsigned char>(c) < '~' ? '~' : c;
  } else if (key == "date_separator") {
    r.date_sep = c;
  } else if (key == "char_mode") {
    // Unlike date_format, an unknown letter here does not keep the old value but selects 'S';
    // table_sharing falls back to 'M' in the same way.
    r.char_mode = (c == 'D' || c == 'M') ? c : 'S';
  } else if (key == "table_sharing") {
    r.table_sharing = (c == 'N' || c == 'S') ? c : 'M';
  } else if (key == "strict_numbers") {
    r.strict_numbers = c == '1' || c == 'y' || c == 'Y';
  } else if (key == "reread_without_lock") {
    r.reread_without_lock = c == 'y' || c == 'Y';
  }
}

void read_installation_settings(const std::string& path, RegionalSettings& r) {
  for_each_line(path, [&r](const std::string& raw) {
    std::string_view line = trim(raw);
    std::string_view key, value;
    if (line.empty() || line[0] == '#' || !split_assignment(line, key, value)) return;
    set_installation_value(key, value, r);
  });
}

// Up to n comma-separated names, blanks around each removed; the names
// not given become empty.
template <size_t N>
static void set_names(std::array<std::string, N>& names, std::string_view list) {
  for (size_t i = 0; i < N; ++i) {
    auto comma = list.find(',');
    // Without a comma this takes the whole rest. The list is then empty, so "Jan,Feb" leaves the
    // other ten month names empty.
    std::string_view item = list.substr(0, comma);
    names[i] = std::string(trim(item));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
}

static std::string_view env_value(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

void apply_regional_environment(RegionalSettings& r) {
  std::string_view v = env_value("KORDECPT");
  if (v == ".") {
    r.decimal_point = '.';
    r.thousands_sep = ',';
  } else if (v == ",") {
    r.decimal_point = ',';
    r.thousands_sep = '.';
  }
  v = env_value("KORCURRENCY");
  if (!v.empty()) r.currency = v[0];
  v = env_value("KORDATEFMT");
  if (v == "1" || v == "2" || v == "3") r.date_format = v[0];
  long n = 0;
  v = env_value("KORYEAROFFSET");
  if (!v.empty() && parse_int(v, -9999, 9999, n)) r.year_offset = static_cast<int>(n);
  v = env_value("KORMONTHS");
  if (!v.empty()) set_names(r.month_names, v);
  v = env_value("KORWEEKDAYS");
  if (!v.empty()) set_names(r.weekday_names, v);
  v = env_value("KORTIMEOUT");
  // The range starts at 1, so "0" is refused and the time-out stays as it was.
  if (!v.empty() && parse_int(v, 1, 1000000, n)) r.timeout_minutes = static_cast<int>(n);
}

void read_regional_settings() {
  // Must come before the overrides, which read the variables this file may have just set.
  read_environs_file(install_dirs().net_lib + "environs");
  apply_regional_environment(regional());
}

void init_environment() {
  static bool done = false;
  if (done) return;
  // Set before the work, so that a call made during it returns at once.
  done = true;
  read_installation_settings(install_dirs().net_lib + "regional", regional());
  read_regional_settings();
}

}  // namespace kor
