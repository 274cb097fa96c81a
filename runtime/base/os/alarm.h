// The one-shot alarm: a deadline on the program's clock served by the
// main window's timer 0 (run from the wait loops), and the handler it
// calls when due.  The screen runtime's input time-out uses it.
#pragma once
#include <cstdint>

namespace kor {

using alarm_handler = void (*)(int);

// Install the handler called (with 0) when the alarm fires; returns the
// previous one.  May be none.
alarm_handler alarm_handler_set(alarm_handler h);

// seconds > 0 arms the alarm that many seconds from now, 0 or less
// cancels it.  Returns the whole seconds (rounded up) that were left of
// the alarm it replaces, 0 when none was pending.
int alarm_set(int seconds);

// The same in milliseconds: ms > 0 arms the alarm that far ahead, 0 or
// less cancels it.  Returns the milliseconds that were left (0: none).
int64_t alarm_set_ms(int64_t ms);

// Milliseconds until the pending alarm is due (0 when due; -1: none).
int64_t alarm_due_in_ms();

// Whether an alarm is pending.
bool alarm_pending();

}  // namespace kor
