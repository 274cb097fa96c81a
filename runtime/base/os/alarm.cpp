// The alarm on the main window's timer 0, against the GUI's clock.
#include "runtime/base/os/alarm.h"

#include <cstdint>

#include "runtime/base/services/gui.h"

namespace kor {

namespace {

int64_t deadline = 0;  // clock milliseconds; 0: no alarm
alarm_handler handler = nullptr;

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

int alarm_set(int seconds) {
  GuiServices& g = gui();
  int left = 0;
  if (deadline != 0) {
    int64_t ms = deadline - g.clock_ms() + 999;
    left = ms > 0 ? static_cast<int>(ms / 1000) : 0;
  }
  g.kill_timer(0);
  if (seconds > 0) {
    int64_t ms = int64_t(seconds) * 1000;
    deadline = g.clock_ms() + ms;
    if (deadline == 0) deadline = 1;
    set_alarm_procedure(alarm_timer_procedure);
    g.set_timer(0, ms);
  } else {
    deadline = 0;
    set_alarm_procedure(nullptr);
  }
  return left;
}

bool alarm_pending() { return deadline != 0; }

}  // namespace kor
