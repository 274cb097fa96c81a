// The key script of a run: what the user does, one token a line,
// from the file KORVEL_KEYS names or from standard input.  The language is
// described in docs/key-script.md.  A file is checked whole before the run;
// standard input is read a line at a time as the program waits.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/screen/keys.h"

namespace kor::frontend {

struct script_event {
  enum kind_t { KEY, NAMED, CLICK, DCLICK, PRESS, FOCUS, SCROLL, CLOCK, DUMP, FILTER, CANCEL, GRAB } kind = KEY;
  int code = 0;                 // KEY: a character or raw code
  key_name key = KN_NONE;       // NAMED
  bool shift = false, ctrl = false;
  bool raw = false;             // KEY: a `code` line (no keystroke behind it)
  int row = 0, col = 0;         // CLICK, DCLICK
  uint32_t id = 0;              // PRESS, FOCUS; FILTER: the column
  int op = 0;                   // FILTER: the operator code (0x20 added without match case)
  int mode = 0;                 // FILTER: the row mode byte (0 discard, 1 pass, 2 fail)
  int action = 0;               // SCROLL 1..4
  int64_t ms = 0;               // CLOCK
  std::string file;             // DUMP: empty for standard error; GRAB: the PNG; FILTER: the values
  int line = 0;                 // the script line it came from
};

class KeyScript {
 public:
  // What next() found.
  enum result { EVENT, END, IDLE };

  KeyScript() = default;  // an empty script: it has ended before it starts
  static KeyScript from_text(const std::string& text, const std::string& source = "key script");
  static KeyScript from_file(const std::string& path);
  // Lines read from a file descriptor as they come (standard input).
  static KeyScript from_fd(int fd, const std::string& source = "standard input");

  // The next event.  Reading a descriptor waits at most timeout_ms
  // (negative: as long as it takes) in poll and gives IDLE when nothing came.
  result next(script_event& e, int64_t timeout_ms = -1);
  // The first waiting event without taking it (a descriptor is not waited on).
  bool peek(script_event& e);
  // Puts an event back in front.
  void push_front(const script_event& e) { pending_.push_front(e); }

  // The errors found in the lines read so far ("<file> line N: ...").
  const std::vector<std::string>& errors() const { return errors_; }
  // How often a wait on the descriptor woke up.
  int wakeups() const { return wakeups_; }

 private:
  void add_line(const std::string& line);
  // Reads a whole line from the descriptor: false at its end or when the
  // wait timed out (timed_out set).
  bool read_line(int64_t timeout_ms, bool& timed_out);

  std::deque<script_event> pending_;
  std::vector<std::string> errors_;
  std::string partial_;
  int fd_ = -1;
  int line_no_ = 0;
  int wakeups_ = 0;
  std::string source_ = "key script";
};

}  // namespace kor::frontend
