// Reading key scripts into events.
#include "gui/records/key_script.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/messages/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <strings.h>
#include <unistd.h>

#include "runtime/base/os/signals.h"

namespace kor::frontend {

namespace {

// Turns key script text into queued events. Every line goes through add_line, which splits off the
// first word, checks the arguments and then either queues events in pending_ or puts one message
// in errors_. A file or a text is parsed whole when the script is made, while a descriptor is read
// only when next or peek finds the queue empty, so its errors turn up as its lines arrive.
// script_from_environment chooses the source and ends the run on errors already known by then.
struct named_key {
  const char *name;
  key_name key;
  int code;  // for keys that are characters: the character
};

const named_key kNamedKeys[] = {
    {"enter", KN_NONE, 13},      {"return", KN_NONE, 13},   {"tab", KN_NONE, 9},
    {"backspace", KN_NONE, 8},   {"esc", KN_NONE, 27},      {"escape", KN_NONE, 27},
    {"home", KN_HOME, 0},        {"end", KN_END, 0},        {"pgup", KN_PAGE_UP, 0},
    {"pageup", KN_PAGE_UP, 0},   {"pgdn", KN_PAGE_DOWN, 0}, {"pagedown", KN_PAGE_DOWN, 0},
    {"up", KN_UP, 0},            {"down", KN_DOWN, 0},      {"left", KN_LEFT, 0},
    {"right", KN_RIGHT, 0},      {"insert", KN_INSERT, 0},  {"delete", KN_DELETE, 0},
    {"clear", KN_CLEAR, 0},      {"gotoend", KN_GO_END, 0}, {"break", KN_BREAK, 0},
    {"print", KN_PRINT, 0},      {"execute", KN_EXECUTE, 0}, {"help", KN_HELP, 0},
};

// The whole string must be a decimal number in lo..hi: "12x" fails because strtol stops at the x.
// errno is cleared first since strtol sets it on overflow but does not reset it. out is left alone
// on failure.
bool parse_int(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// "shift+tab", "ctrl+f1", "f12", "esc", ...
bool parse_key(std::string name, script_event& e) {
  // Prefixes are taken off one at a time, so they may come in either order: "ctrl+shift+f1" sets
  // both switches and leaves "f1".
  for (;;) {
    if (strncasecmp(name.c_str(), "shift+", 6) == 0) {
      e.shift = true;
      name.erase(0, 6);
    } else if (strncasecmp(name.c_str(), "ctrl+", 5) == 0) {
      e.ctrl = true;
      name.erase(0, 5);
    } else {
      break;
    }
  }
  if (strcasecmp(name.c_str(), "backtab") == 0) {
    e.kind = script_event::KEY;
    e.code = 9;
    e.shift = true;
    return true;
  }
  long n = 0;
  // "f12" parses 12 and gives KN_F1 + 11, which relies on the function keys being consecutive in
  // key_name. An empty name, as "shift+" leaves, fails here and in the table.
  if ((name[0] == 'f' || name[0] == 'F') && parse_int(name.substr(1), 1, 24, n)) {
    e.kind = script_event::NAMED;
    e.key = static_cast<key_name>(KN_F1 + n - 1);
    return true;
  }
  for (const named_key& k : kNamedKeys)
    if (strcasecmp(k.name, name.c_str()) == 0) {
      e.kind = k.key == KN_NONE ? script_event::KEY : script_event::NAMED;
      e.key = k.key;
      e.code = k.code;
      return true;
    }
  return false;
}

// The Column Filter dialog's operator codes: the comparisons 1..7, and
// 17..23 for their negations.
bool filter_operator(const std::string& s, long& op) {
  // Parsing allows 1..23 and the second test cuts out 8..16; op may already hold such a rejected
  // value, so only the result tells whether to use it.
  return parse_int(s, 1, 23, op) && (op <= 7 || op >= 17);
}

// "filter COLUMN OP case|nocase discard|fail|pass VALUES": the values are
// what follows the fourth word's blank.
bool parse_filter(const std::string& arg, const std::vector<std::string>& args, script_event& e) {
  long column = 0, op = 0;
  if (args.size() < 4 || !parse_int(args[0], 1, 0x7fffffffL, column) || !filter_operator(args[1], op))
    return false;
  if (args[2] != "case" && args[2] != "nocase") return false;
  // The position in this list is the mode byte, so the order must stay discard 0, pass 1, fail 2.
  static const char *const kModes[] = {"discard", "pass", "fail"};
  e.mode = -1;
  for (int m = 0; m < 3; ++m)
    if (args[3] == kModes[m]) e.mode = m;
  if (e.mode < 0) return false;
  e.kind = script_event::FILTER;
  e.id = static_cast<uint32_t>(column);
  // The largest operator, 23, is 0x17, so bit 0x20 is free to carry nocase: operator 17 with
  // nocase becomes 0x31.
  e.op = static_cast<int>(op) | (args[2] == "nocase" ? 0x20 : 0);
  // The values are cut from arg and not joined from args, because splitting into words would lose
  // their blanks. After four rounds at stands on the blank behind the fourth word, or at npos when
  // no values follow.
  size_t at = 0;
  for (int w = 0; w < 4; ++w) {
    at = arg.find_first_not_of(" \t", at);
    at = arg.find_first_of(" \t", at);
  }
  e.file = at == std::string::npos ? "" : arg.substr(at + 1);
  return true;
}

std::vector<std::string> words_of(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

}  // namespace

KeyScript KeyScript::from_text(const std::string& text, const std::string& source) {
  KeyScript s;
  s.source_ = source;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) s.add_line(line);
  return s;
}

KeyScript KeyScript::from_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    KeyScript s;
    s.source_ = path;
    s.errors_.push_back("Cannot read the key script " + path + ": " + std::strerror(errno));
    return s;
  }
  std::stringstream all;
  all << in.rdbuf();
  return from_text(all.str(), path);
}

// Nothing is read yet, so errors() is empty until next or peek asks for lines.
KeyScript KeyScript::from_fd(int fd, const std::string& source) {
  KeyScript s;
  s.fd_ = fd;
  s.source_ = source;
  return s;
}

// True means that a line was handled, not that an event was queued: a comment or a bad line adds
// none, which is why next and peek call this in a loop.
bool KeyScript::read_line(int64_t timeout_ms, bool& timed_out) {
  timed_out = false;
  for (;;) {
    // Lines already buffered go first, since one read can bring several and poll would not report
    // those again.
    size_t nl = partial_.find('\n');
    if (nl != std::string::npos) {
      std::string line = partial_.substr(0, nl);
      partial_.erase(0, nl + 1);
      add_line(line);
      return true;
    }
    if (fd_ < 0) return false;
    // A caught signal wakes the wait too, so that it is acted on at once.
    // (Not while signals are held: they wait for the release.)
    int wake = signals_held() ? -1 : signal_wake_fd();
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
    // The cap keeps the 64-bit timeout within poll's int.
    int timeout = timeout_ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout_ms, 1 << 30));
    int r = poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
    ++wakeups_;
    // An interrupted wait counts as a timeout, so next returns IDLE and its caller gets control
    // back.
    if (r < 0 && errno == EINTR) {
      timed_out = true;
      return false;
    }
    // A hang-up or error on the descriptor goes on to read, which finds the end; a wake-up by the
    // signal descriptor alone is reported as a timeout.
    if (r == 0 || (r > 0 && !(p[0].revents & (POLLIN | POLLHUP | POLLERR)))) {
      timed_out = true;
      return false;
    }
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // At the end or on a read error, a last line without a line end is still handled; with fd_ at
    // -1 the following call reports the end.
    if (n <= 0) {
      fd_ = -1;
      if (partial_.empty()) return false;
      add_line(partial_);
      partial_.clear();
      return true;
    }
    partial_.append(buf, static_cast<size_t>(n));
  }
}

KeyScript::result KeyScript::next(script_event& e, int64_t timeout_ms) {
  while (pending_.empty()) {
    bool timed_out = false;
    if (!read_line(timeout_ms, timed_out)) return timed_out ? IDLE : END;
  }
  e = pending_.front();
  pending_.pop_front();
  return EVENT;
}

bool KeyScript::peek(script_event& e) {
  // A zero timeout makes poll return at once. False does not tell a script that has ended from one
  // with nothing waiting.
  while (pending_.empty()) {
    bool timed_out = false;
    if (!read_line(0, timed_out)) return false;
  }
  e = pending_.front();
  return true;
}

void KeyScript::add_line(const std::string& raw) {
  // Counted before blank lines and comments are dropped, so that messages give the line's place in
  // the source.
  ++line_no_;
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return;
  size_t word_end = line.find_first_of(" \t", start);
  std::string word = line.substr(start, word_end == std::string::npos ? std::string::npos
                                                                      : word_end - start);
  // text and line keep what follows the one blank after the word.
  std::string arg = word_end == std::string::npos ? "" : line.substr(word_end + 1);
  std::vector<std::string> args = words_of(arg);
  script_event e;
  e.line = line_no_;
  long a = 0, b = 0;
  bool ok = true;
  if (word == "text" || word == "line") {
    // Each character is its own event, all with the same line number, by which script_round
    // delivers them in one round. "line ab" queues 97, 98 and 13. The unsigned type keeps bytes
    // above 127 positive.
    for (unsigned char c : arg) {
      e.code = c;
      pending_.push_back(e);
    }
    if (word == "line") {
      e.code = 13;
      pending_.push_back(e);
    }
  } else if (word == "key") {
    ok = args.size() == 1 && parse_key(args[0], e);
  } else if (word == "code") {
    ok = args.size() == 1 && parse_int(args[0], -32768, 0x8018, a);
    e.code = static_cast<int>(a);
    e.raw = true;
  } else if (word == "click" || word == "dclick") {
    ok = args.size() == 2 && parse_int(args[0], 0, 254, a) && parse_int(args[1], 0, 254, b);
    e.kind = word == "click" ? script_event::CLICK : script_event::DCLICK;
    e.row = static_cast<int>(a);
    e.col = static_cast<int>(b);
  } else if (word == "press" || word == "focus") {
    ok = args.size() == 1 && parse_int(args[0], 0, 0x7fffffffL, a);
    e.kind = word == "press" ? script_event::PRESS : script_event::FOCUS;
    e.id = static_cast<uint32_t>(a);
  } else if (word == "scroll") {
    // The range matters beyond the check: act uses action - 1 as an index into a table of four
    // keys.
    ok = args.size() == 1 && parse_int(args[0], 1, 4, a);
    e.kind = script_event::SCROLL;
    e.action = static_cast<int>(a);
  } else if (word == "clock") {
    std::string t = args.size() == 1 ? args[0] : "";
    // "250ms" gives 250 and "2" gives 2000. A bare "ms" is too short to count as a suffix and
    // fails as a number.
    bool ms = t.size() > 2 && t.compare(t.size() - 2, 2, "ms") == 0;
    ok = args.size() == 1 && parse_int(ms ? t.substr(0, t.size() - 2) : t, 0, 100000000, a);
    e.kind = script_event::CLOCK;
    e.ms = ms ? a : a * 1000;
  } else if (word == "filter") {
    ok = parse_filter(arg, args, e);
  } else if (word == "cancel") {
    ok = args.empty();
    e.kind = script_event::CANCEL;
  } else if (word == "dump") {
    ok = args.size() <= 1;
    e.kind = script_event::DUMP;
    if (!args.empty()) e.file = args[0];
  } else if (word == "grab") {
    ok = args.size() == 1;
    e.kind = script_event::GRAB;
    if (ok) e.file = args[0];
  } else {
    ok = false;
  }
  // text and line have queued their own events above; the other words queue e here, and only when
  // ok, so fields filled from failed arguments go nowhere.
  if (ok && word != "text" && word != "line") pending_.push_back(e);
  if (!ok)
    errors_.push_back(source_ + " line " + std::to_string(line_no_) +
                      ": unknown key script line: " + line);
}

bool keys_from_file() {
  const char *keys = std::getenv("KORVEL_KEYS");
  // An empty KORVEL_KEYS counts as not set.
  return keys && *keys;
}

KeyScript script_from_environment(bool standard_input) {
  KeyScript script = keys_from_file() ? KeyScript::from_file(std::getenv("KORVEL_KEYS"))
                     : standard_input ? KeyScript::from_fd(STDIN_FILENO)
                                      : KeyScript();
  // Only a file can have errors at this point, as a descriptor has not been read. They are all
  // printed before the run ends.
  if (!script.errors().empty()) {
    for (const std::string& e : script.errors()) std::fprintf(stderr, "%s\n", e.c_str());
    std::fflush(stderr);
    end_program(kBadScriptExitCode);
  }
  return script;
}

}  // namespace kor::frontend
