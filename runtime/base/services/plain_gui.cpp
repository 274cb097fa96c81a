// The plain main window: titles and codes kept, metrics of an 80 x 25
// screen of 8 x 16 cells, registry values in the key store, and timers against the
// steady clock (or a manual one), run when the program sleeps.  A sleep
// waits on the signal wake pipe too: a caught signal is acted on at once,
// and a termination request acted on during the sleep ends it.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/base/os/signals.h"
#include "runtime/base/platform/registry.h"
#include "runtime/base/services/plain.h"
#include "runtime/base/services/screen.h"

namespace kor {

static constexpr int kCellWidth = 8, kCellHeight = 16;
static constexpr size_t kTitleMax = 29, kDataAreaMax = 59;

static std::string cut(const char *s, size_t n) {
  std::string t(s ? s : "");
  if (t.size() > n) t.resize(n);
  return t;
}

void PlainGui::set_title_data_area(const char *name, int beta) {
  title_data_area = cut(name, kDataAreaMax) + (beta ? " (beta)" : "");
}

void PlainGui::set_app_title(const char *name) {
  std::string t = cut(name, kTitleMax);
  app_title_ = t.empty() ? kDefaultAppTitle : t;
}

void PlainGui::set_function_code(const char *code) { function_code_ = cut(code, kTitleMax); }

void PlainGui::set_module_code(const char *code) { module_code_ = cut(code, kTitleMax); }

int PlainGui::screen_metric(int index) {
  switch (index) {
    case 1: return kCellWidth;
    case 2: return kCellHeight;
    case 3: case 5: return 80 * kCellWidth;
    case 4: case 6: return 25 * kCellHeight;
    default: return 0;
  }
}

int PlainGui::reg_get_value(const char *path, char *buffer, int size) {
  return registry_get(path, buffer, size);
}

int PlainGui::reg_set_value(const char *path, const char *value) {
  return registry_set(path, value);
}

int PlainGui::reg_delete_value(const char *path) { return registry_delete(path); }

// Wait up to ms for a caught signal (while signals are held the pipe
// stays full: then only the time passes).
static void wait_for_signal(int64_t ms) {
  pollfd p{signals_held() ? -1 : signal_wake_fd(), POLLIN, 0};
  poll(&p, 1, static_cast<int>(std::min<int64_t>(ms, 0x7fffffff)));
}

int PlainGui::gui_sleep(int seconds) {
  if (seconds <= 0) return 0;
  if (manual_clock_) {
    advance(int64_t(seconds) * 1000);
    return 0;
  }
  bool was_winding_down = screen().state().winding_down();
  int64_t until = clock_ms() + int64_t(seconds) * 1000;
  while (clock_ms() < until) {
    int64_t next = until;
    for (auto& [id, t] : timers_) next = std::min(next, t.second);
    wait_for_signal(std::max<int64_t>(next - clock_ms(), 0));
    if (dispatch_signals() > 0 && !was_winding_down && screen().state().winding_down()) break;
    run_due_timers();
  }
  return 0;
}

void PlainGui::advance(int64_t ms) {
  if (!manual_clock_) return;
  int64_t target = manual_ms_ + std::max<int64_t>(ms, 0);
  for (;;) {
    int64_t due = target + 1;
    for (auto& [id, t] : timers_) due = std::min(due, t.second);
    if (due > target) break;
    manual_ms_ = std::max(manual_ms_, due);
    run_due_timers();
  }
  manual_ms_ = target;
}

int64_t PlainGui::clock_ms() {
  if (manual_clock_) return manual_ms_;
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PlainGui::set_timer(int id, int64_t milliseconds) {
  milliseconds = std::max<int64_t>(milliseconds, 1);
  timers_[id] = {milliseconds, clock_ms() + milliseconds};
}

void PlainGui::kill_timer(int id) { timers_.erase(id); }

void PlainGui::run_due_timers() {
  // A handler may set or kill timers: look each one up afresh.
  for (bool fired = true; fired;) {
    fired = false;
    int64_t now = clock_ms();
    for (auto& [id, t] : timers_) {
      if (t.second > now) continue;
      t.second = now + t.first;
      int due_id = id;
      main_timer_handler(due_id);
      fired = true;
      break;
    }
  }
}

}  // namespace kor
