// The message catalogue: defaults, lazily loaded translations and the
// texts of unknown numbers.
#include "runtime/base/messages/messages.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <vector>

#include "runtime/base/install/install.h"

namespace kor {

namespace {

constexpr std::size_t kLineLength = 511;   // longer lines are cut
constexpr std::size_t kUnknownKept = 1024; // texts of unknown numbers kept

struct MsgTable {
  const msg_default *defaults = nullptr;
  std::size_t count = 0;
  std::vector<const char *> current;  // null until first asked for

  void use(const msg_default *t, std::size_t n) {
    defaults = t;
    count = n;
    current.assign(n, nullptr);
  }
  // The index of number n, or -1.
  long find(long long n) const {
    for (std::size_t i = 0; i < count; ++i)
      if (defaults[i].number == n) return static_cast<long>(i);
    return -1;
  }
};

enum class Language { unknown, none, set };

struct Catalogue {
  Language language = Language::unknown;
  std::string prefix;  // <install>/nls/<language>/
  MsgTable common, own;
  std::deque<std::string> texts;        // translations (stable addresses)
  std::map<int, std::string> unknown;   // "<n>: No Text!" per number
  char overflow[32] = {};
  Catalogue() {
    common.use(common_messages, common_message_count);
    own.use(runtime_messages, runtime_message_count);
  }
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

// A language names one directory below nls/.
bool language_name_ok(const std::string& lang) {
  return !lang.empty() && lang != "." && lang != ".." && lang.find('/') == std::string::npos;
}

void work_out_language(Catalogue& c) {
  const char *lang = std::getenv("KORLANGUAGE");
  if (!lang || !language_name_ok(lang)) {
    c.language = Language::none;
    return;
  }
  c.language = Language::set;
  c.prefix = install_dirs().net_root + "nls/" + lang + "/";
}

// One line of a translation file: its number and text.  False when the
// line has no number.
bool parse_line(const std::string& line, long long& number, std::string& text) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t digits = 0;
  number = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 10; ++i, ++digits)
    number = number * 10 + (line[i] - '0');
  if (digits == 0) return false;
  text.clear();
  std::size_t open = line.find('"', i);
  if (open == std::string::npos) return true;
  std::string t;
  for (std::size_t j = open + 1; j < line.size(); ++j) {
    char ch = line[j];
    if (ch == '"') {
      text = std::move(t);
      return true;
    }
    if (ch == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) ch = line[++j];
    t += ch;
  }
  return true;  // no closing quote: an empty text
}

const char *keep_text(Catalogue& c, std::string&& text) {
  c.texts.push_back(std::move(text));
  return c.texts.back().c_str();
}

// Reads the file that holds entry i's number: the line for it sets it, and
// every later line fills an entry of the same table not yet loaded.
void load_file(Catalogue& c, MsgTable& t, std::size_t i) {
  if (t.current[i] && *t.current[i]) return;
  int n = t.defaults[i].number;
  std::ifstream in(message_file(c.prefix, n), std::ios::binary);
  if (!in) return;
  bool met = false;
  std::string line, text;
  long long number = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLineLength) line.resize(kLineLength);
    if (!parse_line(line, number, text)) continue;
    if (!met) {
      if (number != n) continue;
      met = true;
      t.current[i] = text.empty() ? t.defaults[i].text : keep_text(c, std::move(text));
      continue;
    }
    long j = t.find(number);
    if (j < 0 || (t.current[j] && *t.current[j])) continue;
    t.current[j] = text.empty() ? t.defaults[j].text : keep_text(c, std::move(text));
  }
  if (!met) t.current[i] = t.defaults[i].text;
}

const char *no_text(Catalogue& c, int n) {
  auto it = c.unknown.find(n);
  if (it != c.unknown.end()) return it->second.c_str();
  if (c.unknown.size() < kUnknownKept)
    return c.unknown.emplace(n, std::to_string(n) + ": No Text!").first->second.c_str();
  std::snprintf(c.overflow, sizeof c.overflow, "%d: No Text!", n);
  return c.overflow;
}

}  // namespace

std::string message_file(const std::string& prefix, int n) {
  return prefix + std::to_string(n / 1000) + "999.txt";
}

const char *get_msg(int n) {
  if (n <= 0) return "";
  Catalogue& c = catalogue();
  if (c.language == Language::unknown) work_out_language(c);
  MsgTable& t = n > 9999 ? c.own : c.common;
  long i = t.find(n);
  if (i < 0) return no_text(c, n);
  if (!t.current[i]) {
    if (c.language == Language::set) load_file(c, t, static_cast<std::size_t>(i));
    if (!t.current[i]) t.current[i] = t.defaults[i].text;
  }
  return t.current[i];
}

void set_program_messages(const msg_default *table, std::size_t count) {
  catalogue().own.use(table, count);
}

void reset_messages() {
  Catalogue& c = catalogue();
  c.language = Language::unknown;
  c.prefix.clear();
  c.common.current.assign(c.common.count, nullptr);
  c.own.current.assign(c.own.count, nullptr);
  c.texts.clear();
  c.unknown.clear();
}

}  // namespace kor
