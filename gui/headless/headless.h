// The headless front end: the GUI bridge without a display.  Windows and
// controls are the records beside the model's windows and objects
// (gui/records); status and message texts go to standard error; the user
// is a key script (KORVEL_KEYS) or standard input; the clock is a manual
// one that the script moves (clock lines), with the timers run from the
// wait.
//
// At the end of the script the waiting input gets the close key -27
// through put_key (so the escape-all action runs and the input reads -1);
// the next input after it ends the run as a main window closed for good
// does, with the code 15.
#pragma once
#include <cstdio>
#include <string>

#include "gui/records/key_script.h"
#include "gui/records/record_bridge.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/model_screen.h"

namespace kor::headless {

using frontend::KeyScript;
using frontend::script_event;
using frontend::kClosedExitCode;
using frontend::kBadScriptExitCode;
using frontend::shown_windows;
// Cell metrics of the headless screen.
inline constexpr int kCellWidth = 8, kCellHeight = 16;

// The headless main window: a manual clock (or the real one when keys come
// from standard input), timers run by advance() or from the wait.
class HeadlessGui : public ModelGui {
 public:
  explicit HeadlessGui(bool manual = true) {
    if (manual) use_manual_clock();
  }
  // Runs every timer that is due now.
  void run_timers() { run_due_timers(); }
  // Milliseconds until the next timer falls due (-1: none).
  int64_t next_timer_in();
};

class HeadlessBridge : public frontend::RecordBridge {
 public:
  HeadlessBridge(KeyScript script, HeadlessGui *clock);

  void gui_idle_pump() override;
  int gui_sleep(int seconds) override;
  bool pump_waiting() override;
  void gui_status_text(const char *text, int wide, int only_if_normal) override;
  void gui_progress(int kind) override;
  int gui_screen_metric(int selector) override;

 protected:
  int cell_width() const override { return kCellWidth; }
  int cell_height() const override { return kCellHeight; }
  void advance_clock(int64_t ms) override { clock_->advance(ms); }

 private:
  HeadlessGui *clock_;
};

// The screen services of a run over the records: the model over the
// bridge.  Every box runs as a window of the model and waits for the
// user's keys; its title and text are also written to standard error.
class HeadlessScreen : public ModelScreen {
 public:
  explicit HeadlessScreen(frontend::RecordBridge *bridge) : bridge_(bridge) {}
  void message_box(const char *title, const char *text) override;
  int confirm_box(const char *title, int first_button, const char *text, bool with_cancel,
                  bool bottom_right) override;
  void free_root_window() override;

 private:
  void tell(const char *title, const char *text);
  frontend::RecordBridge *bridge_;
};

// Whether the key input of the installed bridge has run out (the close
// key given at the end of its script).
bool input_ended();

// Installs the headless services and bridge with the key script named by
// KORVEL_KEYS, else standard input.
void install();

}  // namespace kor::headless
