// The Qt application of a program: start-up on Qt (the settings are read
// before, on both front ends), the main window shown on first need, and
// the wait pump every wait of the running program goes through.  The
// program's main runs on the one GUI thread; window messages, timers and
// signals are handled nested inside its waits.
#pragma once
#include <functional>

class QEventLoop;

namespace kor::qt {

class MainFrame;

// Makes the application and its hidden main frame, titles it and runs its
// start (the queued WM_USER+1); false when Qt could not start.
// mode: the engine's GUI mode (menu-tree tool bar, code panes).
bool start_application(int& argc, char **argv, bool mode);
bool application_started();
MainFrame *main_frame();

// Shows the main window the first time it is needed; later calls do nothing.
void show_main_window();
bool main_hidden();
void set_main_hidden(bool hidden);

// Idle work (the update handlers, deferred deletions), then one wait for
// and dispatch of window messages: false once the application is quitting.
bool pump_waiting();
// A termination request asked the running wait to wake: it comes back.
void wake_on_request();
// Runs loop until it quits, or until a termination request acted on
// meanwhile starts the run's wind-down (a sleep ends then).
void exec_until_wind_down(QEventLoop& loop);
// Idle work only: 0.
int run_idle();
// Dispatches what is waiting without blocking.
void pump_pending();
// Idle work the application runs before each wait.
void add_idle_handler(std::function<void()> handler);
// The application is ending: every later pump answers false.
void quit_application();
// Times a pump's wait came back (a wake-up), for the idle wait's cost.
int pump_wakeups();

}  // namespace kor::qt
