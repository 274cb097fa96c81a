// The headless bridge's wait, clock, status line and progress texts, the
// headless screen services and their installation.
#include "gui/headless/headless.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"

namespace kor::headless {

// An overdue timer counts as 0, not as a negative wait that could be mistaken for -1. At time
// 1000, timers due at 900 and 1300 give 0 and 300, so the result is 0.
int64_t HeadlessGui::next_timer_in() {
  int64_t best = -1, now = clock_ms();
  for (auto& [id, t] : timers_) {
    int64_t in = std::max<int64_t>(t.second - now, 0);
    if (best < 0 || in < best) best = in;
  }
  return best;
}

HeadlessBridge::HeadlessBridge(KeyScript script, HeadlessGui *clock)
    : RecordBridge(std::move(script)), clock_(clock) {}

bool HeadlessBridge::pump_waiting() {
  // The script is told how long the next timer has to wait; signals and due timers get their turn
  // when it reports IDLE.
  if (script_round(clock_->next_timer_in()) == KeyScript::IDLE) {
    dispatch_signals();
    clock_->run_timers();
  }
  return true;
}

void HeadlessBridge::gui_status_text(const char *text, int wide, int only_if_normal) {
  // A width of 512 means a wide text is showing, and a call with only_if_normal must not replace
  // it.
  if (only_if_normal && status_width == 512) return;
  // A null text clears the status; an empty one prints nothing but still sets the width.
  status = text ? text : "";
  if (!status.empty()) {
    std::fprintf(stderr, "%s\n", status.c_str());
    std::fflush(stderr);
  }
  status_width = wide ? 512 : 256;
}

void HeadlessBridge::gui_progress(int kind) {
  if (!kind) return;
  std::fprintf(stderr, "%s\n", progress_text(kind));
  std::fflush(stderr);
}

// KORVEL_SCREEN_COLUMNS: how wide a screen the headless display says it is.
int HeadlessBridge::gui_screen_metric(int selector) {
  // Only selector 3 looks at the variable. 132 columns give 132 * 8 = 1056 if within kWindowLimit;
  // text that is no number reads as 0 and falls back to the base class.
  const char *wide = selector == 3 ? std::getenv("KORVEL_SCREEN_COLUMNS") : nullptr;
  int n = wide ? std::atoi(wide) : 0;
  if (n > 0 && n <= kWindowLimit) return n * kCellWidth;
  return RecordBridge::gui_screen_metric(selector);
}

// The qualified name calls PlainGui's own version and bypasses any override in a class derived
// from it.
int HeadlessBridge::gui_sleep(int seconds) { return clock_->PlainGui::gui_sleep(seconds); }

// While an interruptible operation runs (a filtered fetch, a sort), the
// script's clock, dump and cancel lines are taken as they come.
void HeadlessBridge::gui_idle_pump() {
  // Script events are taken only while a break is allowed, but due timers run in either case.
  if (screen_state().break_allowed) take_passing_events();
  clock_->run_timers();
}

// Title Save and text Done give "Save: Done"; without a title the colon is left out, and null
// counts as empty.
void HeadlessScreen::tell(const char *title, const char *text) {
  std::string t = title ? title : "";
  say((t.empty() ? "" : t + ": ") + (text ? text : ""));
}

void HeadlessScreen::message_box(const char *title, const char *text) {
  // The text is written first, because the model's box then waits for keys.
  tell(title, text);
  ModelScreen::message_box(title, text);
}

int HeadlessScreen::confirm_box(const char *title, int first_button, const char *text,
                                bool with_cancel, bool bottom_right) {
  tell(title, text);
  return ModelScreen::confirm_box(title, first_button, text, with_cancel, bottom_right);
}

void HeadlessScreen::free_root_window() {
  // Dumps are flushed while the root window still exists.
  bridge_->flush_dumps();
  ModelScreen::free_root_window();
}

// With no record bridge installed the answer is false.
bool input_ended() {
  frontend::RecordBridge *b = frontend::installed_records();
  return b && b->closing();
}

void install() {
  KeyScript script = frontend::script_from_environment(true);
  // Keys from a file select the manual clock, which the script moves; otherwise the real clock
  // runs.
  static HeadlessGui gui_services(frontend::keys_from_file());
  static HeadlessBridge bridge_services(std::move(script), &gui_services);
  // The services are static since they are registered by address and point to each other: the
  // screen to the bridge, the bridge to the clock. A second call would keep the first script.
  static HeadlessScreen screen_services(&bridge_services);
  set_gui(&gui_services);
  set_bridge(&bridge_services);
  frontend::set_installed_records(&bridge_services);
  set_screen(&screen_services);
}

}  // namespace kor::headless
