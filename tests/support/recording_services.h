// A recording double of the screen and main-window services for tests:
// every message, box, question and input is recorded as a line of text,
// answers come from queues the test fills, and the end of the program
// becomes a ProgramEnded exception instead of an exit.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/plain.h"

namespace kor_test {

// Thrown by the end-of-program hook that RecordingServices installs.
struct ProgramEnded {
  int code;
};

class RecordingScreen : public kor::PlainScreen {
 public:
  // Recorded calls, for example "message_box|KORVEL-Ru|Disk full" or
  // "confirm_box|Compile|Compile it now?" (fields joined by '|').
  std::vector<std::string> calls;
  // Answers: confirm_box takes the next of confirms (1, 0, -1; empty: 0);
  // get_window_key and wait_acknowledge the next key (empty: -1);
  // input_at the next text (empty queue: Escape, -1).
  std::deque<int> confirms;
  std::deque<int> keys;
  std::deque<std::string> inputs;

  // The recorded calls whose name is the given one.
  std::vector<std::string> calls_of(const std::string& name) const;

  void message_line(const char *text) override;
  // In batch mode window output is recorded as "print_at|text" (the
  // batch log's lines) instead of being written to standard output.
  void print_at(kor::screen_window *w, uint32_t display_flags, int row, int column,
                const char *text) override;
  void display_message(const char *text) override;
  void message_box(const char *title, const char *text) override;
  int confirm_box(const char *title, int first_button, const char *text, bool with_cancel,
                  bool bottom_right) override;
  int wait_acknowledge(kor::screen_window *w) override;
  int input_at(kor::screen_window *w, uint32_t display_flags, int row, int column,
               char *buffer, int length) override;
  int get_window_key(kor::screen_window *w) override;
  void gui_status_text(const char *text) override;
  void show_progress(int kind) override;
  void beep() override;

 protected:
  void say(const std::string& text) override;

 private:
  void record(std::initializer_list<std::string> fields);
};

class RecordingGui : public kor::PlainGui {
 public:
  RecordingGui() { use_manual_clock(); }
};

// Installs a recording screen, recording statements (the plain ones) and a
// recording main window on a manual clock as the current services, and an
// end-of-program hook that throws ProgramEnded; puts everything back at the
// end of its scope.
class RecordingServices {
 public:
  RecordingServices();
  ~RecordingServices();
  RecordingServices(const RecordingServices&) = delete;
  RecordingServices& operator=(const RecordingServices&) = delete;

  RecordingScreen screen;
  RecordingGui gui;

 private:
  kor::ScreenServices *old_screen_;
  kor::GuiServices *old_gui_;
  kor::end_program_hook old_hook_;
};

}  // namespace kor_test
