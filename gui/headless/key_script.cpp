// Reading key scripts into events.
#include "gui/headless/key_script.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace kor::headless {

struct named_key {
  const char *name;
  int code;
};

// Names with the same code are synonyms: home and esc both give -1, and f8 and close both give
// -27.
static const named_key kNamedKeys[] = {
    {"enter", 0},      {"return", 0},     {"esc", -1},       {"escape", -1},
    {"home", -1},      {"pgup", -2},      {"pageup", -2},    {"end", -3},
    {"f4", -3},        {"pgdn", -4},      {"pagedown", -4},  {"help", -5},
    {"f2", -5},        {"f3", -6},        {"command", -6},   {"up", -7},
    {"down", -8},      {"right", -9},     {"left", -10},     {"f5", -11},
    {"print", -11},    {"f6", -12},       {"f9", -14},       {"f1", -15},
    {"find", -16},     {"f12", -18},      {"timeout", -21},  {"backtab", -25},
    {"escall", -27},   {"f8", -27},       {"close", -27},    {"f7", -31},
    {"f11", -33},      {"start", -36},    {"gotoend", -37},  {"f10", -42},
    {"tab", 9},        {"backspace", 8},  {"insert", 3},     {"delete", 4},
};

// Case is ignored, so PgUp gives -2. An unknown name leaves code as it was.
bool KeyScript::key_by_name(const std::string& name, int& code) {
  for (const named_key& k : kNamedKeys)
    if (strcasecmp(k.name, name.c_str()) == 0) {
      code = k.code;
      return true;
    }
  return false;
}

KeyScript KeyScript::from_text(const std::string& text) {
  KeyScript s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) s.add_line(line);
  return s;
}

KeyScript KeyScript::from_file(const std::string& path) {
  KeyScript s;
  // The source is set before any line is added, because add_line names it in its messages.
  s.source_ = path;
  std::ifstream in(path);
  if (!in) {
    // An unreadable file is reported and yields a script without events, not a failure for the
    // caller.
    std::fprintf(stderr, "Cannot read the key script %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return s;
  }
  std::string line;
  while (std::getline(in, line)) s.add_line(line);
  return s;
}

// Nothing is read yet: next() fetches lines as it runs out of events, so typed input is taken as
// it comes.
KeyScript KeyScript::from_stdin() {
  KeyScript s;
  s.in_ = stdin;
  s.source_ = "standard input";
  return s;
}

bool KeyScript::read_more() {
  if (!in_) return false;
  std::string line;
  int ch;
  while ((ch = std::fgetc(in_)) != EOF && ch != '\n') line += static_cast<char>(ch);
  // A last line without a newline is still used. Only an end with nothing before it drops the
  // stream, and later calls then return false at once.
  if (ch == EOF && line.empty()) {
    in_ = nullptr;
    return false;
  }
  add_line(line);
  return true;
}

bool KeyScript::next(script_event& e) {
  // This is a loop because a comment, a blank line or a refused line is read without adding an
  // event.
  while (pending_.empty())
    if (!read_more()) return false;
  e = pending_.front();
  pending_.pop_front();
  return true;
}

// The whole string must be a decimal number within lo and hi: "12x" and the empty string are
// refused, and out is then left unchanged.
static bool parse_int(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

void KeyScript::add_line(const std::string& raw) {
  // Blank and comment lines count too, so the number in a message matches the source.
  ++line_no_;
  std::string line = raw;
  // Lines ending in CR LF would otherwise carry the CR into the text or the argument.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return;
  size_t word_end = line.find_first_of(" \t", start);
  // For "text  hi" with two blanks the word is text and the argument is " hi": one blank
  // separates, the second is typed.
  std::string word = line.substr(start, word_end == std::string::npos ? std::string::npos
                                                                      : word_end - start);
  // The argument: what follows the one blank after the word, kept as it is
  // for text and line; trimmed for the others.
  std::string arg = word_end == std::string::npos ? "" : line.substr(word_end + 1);
  std::string trimmed = arg;
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  // For an argument of blanks only, the line above has already emptied the string; npos + 1 wraps
  // to 0 here, which is a valid position.
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);

  script_event e;
  long a = 0, b = 0;
  bool ok = true;
  if (word == "text" || word == "line") {
    // The bytes are taken as unsigned, so those above 127 become 128 to 255 and cannot turn into
    // the negative key codes.
    for (unsigned char c : arg) {
      e.code = c;
      pending_.push_back(e);
    }
    if (word == "line") {
      // The line word ends with the code of enter: "line ab" queues 97, 98 and 0.
      e.code = 0;
      pending_.push_back(e);
    }
  } else if (word == "key") {
    ok = key_by_name(trimmed, e.code);
    if (ok) pending_.push_back(e);
  } else if (word == "code") {
    ok = parse_int(trimmed, -32768, 32767, a);
    // After a failed parse a is still 0, but the event is not queued.
    e.code = static_cast<int>(a);
    if (ok) pending_.push_back(e);
  } else if (word == "click") {
    std::istringstream in(trimmed);
    std::string r, c, extra;
    in >> r >> c >> extra;
    // Exactly two numbers are accepted: a missing one is an empty string, which parse_int refuses,
    // and a third word lands in extra.
    ok = extra.empty() && parse_int(r, 0, 254, a) && parse_int(c, 0, 254, b);
    e.kind = script_event::CLICK;
    e.code = -20;
    e.row = static_cast<int>(a);
    e.col = static_cast<int>(b);
    if (ok) pending_.push_back(e);
  } else if (word == "clock") {
    // Plain numbers are seconds: "clock 2" moves 2000 ms and "clock 250ms" moves 250.
    bool ms = trimmed.size() > 2 && trimmed.compare(trimmed.size() - 2, 2, "ms") == 0;
    ok = parse_int(ms ? trimmed.substr(0, trimmed.size() - 2) : trimmed, 0, 100000000, a);
    e.kind = script_event::CLOCK;
    e.ms = ms ? a : a * 1000;
    if (ok) pending_.push_back(e);
  } else if (word == "dump" && trimmed.empty()) {
    e.kind = script_event::DUMP;
    pending_.push_back(e);
  } else {
    // An unknown word ends here, and so does dump with an argument.
    ok = false;
  }
  // A bad line is reported and skipped, and the script goes on with the next one.
  if (!ok)
    std::fprintf(stderr, "%s line %d: unknown key script line: %s\n", source_.c_str(),
                 line_no_, line.c_str());
}

}  // namespace kor::headless
