// The headless front end: the plain in-memory screen with a user whose
// keys come from a key script (KORVEL_KEYS) or standard input, messages
// and status texts on standard error, and a program clock that only the
// script (clock lines) and sleeps advance.
//
// At the end of the script a waiting input gets the close key (-27) once;
// the next wait ends the program with code 15.  Questions answer No there,
// and message boxes never wait: they are written and acknowledged at once.
#pragma once
#include <string>

#include "gui/headless/key_script.h"
#include "runtime/base/services/plain.h"

namespace kor::headless {

// Exit code of a program whose main window was closed.
inline constexpr int kClosedExitCode = 15;

// The headless main window: the plain one on a manual clock.
class HeadlessGui : public PlainGui {
 public:
  HeadlessGui() { use_manual_clock(); }
};

class HeadlessScreen : public PlainScreen {
 public:
  explicit HeadlessScreen(KeyScript script, HeadlessGui *clock = nullptr);

  int confirm_box(const char *title, int first_button, const char *text, bool with_cancel,
                  bool bottom_right) override;
  int wait_acknowledge(screen_window *w) override;
  int input_at(screen_window *w, uint32_t display_flags, int row, int column, char *buffer,
               int length) override;
  int get_window_key(screen_window *w) override;

  // Has the script ended and the close key been handed out?
  bool closing() const { return closing_; }

 private:
  // The next key of a wait.  At the end of the script: -27 once, then the
  // program ends.  A question (counts = false) gets false there instead.
  bool next_key(int& code, bool counts);

  KeyScript script_;
  HeadlessGui *clock_;
  bool closing_ = false;
};

// Installs headless services as the current ones, with the key script
// named by KORVEL_KEYS, else standard input.
void install();

}  // namespace kor::headless
