// The key script of a headless run: what the user types, one token a line,
// from the file named by KORVEL_KEYS or from standard input.
//
//   text <chars>     the characters, one key each
//   line <chars>     the characters, then Enter
//   key <name>       a named key: enter, esc, home, pgup, pgdn, end, up, down,
//                    left, right, tab, backtab, backspace, insert, delete,
//                    help, f1..f12, escall (also close), timeout, ...
//   code <n>         a raw key code (-32768..32767)
//   click <row> <col> a mouse click at a screen cell
//   clock <n>[ms]    advance the program's clock by n seconds (or ms)
//   dump             write the screen's windows to standard error
//   # ...            a comment; blank lines are skipped
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace kor::headless {

struct script_event {
  enum kind_t { KEY, CLICK, CLOCK, DUMP } kind = KEY;
  int code = 0;          // KEY
  int row = 0, col = 0;  // CLICK
  int64_t ms = 0;        // CLOCK
};

class KeyScript {
 public:
  // An empty script: it has ended before it starts.
  KeyScript() = default;
  // The lines of text.
  static KeyScript from_text(const std::string& text);
  // The file, or (path empty) standard input read line by line as needed.
  static KeyScript from_file(const std::string& path);
  static KeyScript from_stdin();

  // The next event; false at the end of the script.
  bool next(script_event& e);

  // The code of a named key, or false.
  static bool key_by_name(const std::string& name, int& code);

 private:
  void add_line(const std::string& line);
  bool read_more();

  std::deque<script_event> pending_;
  std::FILE *in_ = nullptr;  // standard input, when the script comes from it
  int line_no_ = 0;
  std::string source_ = "key script";
};

}  // namespace kor::headless
