// The alarm on the main window's timer 0, against the GUI's clock.
#include "runtime/base/os/alarm.h"

#include <cstdint>

#include "runtime/base/services/gui.h"

namespace kor {

namespace {

int64_t deadline = 0;  // clock milliseconds; 0: no alarm
alarm_handler handler = nullptr;

// The timer, deadline and procedure are cleared before the handler runs, so a handler may arm the
// next alarm without having it wiped out on return.
void alarm_timer_procedure() {
  gui().kill_timer(0);
  deadline = 0;
  set_alarm_procedure(nullptr);
  if (handler) handler(0);
}

}  // namespace

alarm_handler alarm_handler_set(alarm_handler h) {
  alarm_handler old = handler;
  handler = h;
  return old;
}

int64_t alarm_set_ms(int64_t ms) {
  GuiServices& g = gui();
  // The time left must be read before the deadline is overwritten below; -1 for no alarm becomes
  // 0.
  int64_t left = alarm_due_in_ms();
  if (left < 0) left = 0;
  g.kill_timer(0);
  if (ms > 0) {
    deadline = g.clock_ms() + ms;
    // A deadline of 0 means no alarm, so a sum that happens to be 0 is moved by one millisecond.
    if (deadline == 0) deadline = 1;
    set_alarm_procedure(alarm_timer_procedure);
    g.set_timer(0, ms);
  } else {
    deadline = 0;
    set_alarm_procedure(nullptr);
  }
  return left;
}

int alarm_set(int seconds) {
  int64_t left = alarm_set_ms(seconds > 0 ? int64_t(seconds) * 1000 : 0);
  // Rounds up: 1500 ms left gives 2, and 1 ms still gives 1.
  return static_cast<int>((left + 999) / 1000);
}

int64_t alarm_due_in_ms() {
  if (deadline == 0) return -1;
  int64_t ms = deadline - gui().clock_ms();
  return ms > 0 ? ms : 0;
}

bool alarm_pending() { return deadline != 0; }

}  // namespace kor
