// Start-up on Qt, showing the main window, and the wait pump.
#include "gui/qt/qt_app.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/qt/commands/commands.h"
#include "gui/qt/main_frame.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

struct app_state {
  QApplication *app = nullptr;
  MainFrame *frame = nullptr;
  QSocketNotifier *wake = nullptr;
  bool hidden = true;
  bool quitting = false;
  int wakeups = 0;
  std::vector<std::function<void()>> idle;
};

app_state& st() {
  static app_state s;
  return s;
}

// Sees the application's quit and ends the pumping.
struct QuitWatch : QObject {
  bool eventFilter(QObject *o, QEvent *e) override {
    if (o == st().app && e->type() == QEvent::Quit) st().quitting = true;
    return false;
  }
};

// Qt's own notes (a missing runtime directory, what a platform plugin
// does not support) are not the program's output: they are dropped unless
// KORVEL_QT_MESSAGES is 1; critical and fatal ones are always written.
void qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  static const bool all = [] {
    const char *v = std::getenv("KORVEL_QT_MESSAGES");
    return v && std::strcmp(v, "1") == 0;
  }();
  if (!all && (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)) return;
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void idle_work() {
  for (auto& h : st().idle) h();
  // Nested loops never deliver deferred deletions: the pump does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

void wake_on_request() {
  ScreenState& ss = screen().state();
  if (!ss.input_wake_up) return;
  ss.input_wake_up = false;
  input().input_interrupted = true;  // the running wait comes back (-1)
}

void exec_until_wind_down(QEventLoop& loop) {
  app_state& s = st();
  bool was_winding_down = screen().state().winding_down();
  QMetaObject::Connection ends;
  if (s.wake) {
    s.wake->setEnabled(signals_held() == 0);
    // Connected after the dispatch of start_application: sees what it did.
    ends = QObject::connect(s.wake, &QSocketNotifier::activated, &loop, [&loop, was_winding_down] {
      if (!was_winding_down && screen().state().winding_down()) loop.quit();
    });
  }
  loop.exec();
  QObject::disconnect(ends);
}

bool start_application(int& argc, char **argv, bool mode) {
  app_state& s = st();
  if (s.app) return true;
  qInstallMessageHandler(qt_message);
  s.app = new QApplication(argc, argv);  // lives as long as the process
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("KORVEL"));
  s.app->installEventFilter(new QuitWatch);
  // A caught signal writes to the wake pipe: it is acted on at once, in
  // whatever wait the program is (a sleep's too).
  s.wake = new QSocketNotifier(signal_wake_fd(), QSocketNotifier::Read);
  QObject::connect(s.wake, &QSocketNotifier::activated, s.wake, [] { dispatch_signals(); });
  s.frame = new MainFrame(mode);
  add_idle_handler(update_commands);  // the commands' update handlers
  bool ran = false;
  QMetaObject::invokeMethod(
      s.frame, [&ran] {
        st().frame->run_main();
        ran = true;
      }, Qt::QueuedConnection);
  for (int i = 0; i < 100 && !ran; ++i) QCoreApplication::sendPostedEvents(s.frame);
  return ran;
}

bool application_started() { return st().app != nullptr; }
MainFrame *main_frame() { return st().frame; }
bool main_hidden() { return st().hidden; }
void set_main_hidden(bool hidden) { st().hidden = hidden; }

void show_main_window() {
  app_state& s = st();
  if (!s.hidden || !s.frame) return;
  s.hidden = false;
  s.frame->fit_to_screen(true);
  if (closing().maximise) s.frame->showMaximized();
  else s.frame->show();
  s.frame->update();
}

void pump_pending() {
  if (st().app) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool pump_waiting() {
  app_state& s = st();
  if (!s.app || s.quitting) return false;
  idle_work();
  // While signals are held the wake pipe stays full: don't wake on it.
  s.wake->setEnabled(signals_held() == 0);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ++s.wakeups;
  dispatch_signals();
  wake_on_request();
  return !s.quitting;
}

int run_idle() {
  idle_work();
  return 0;
}

void add_idle_handler(std::function<void()> handler) { st().idle.push_back(std::move(handler)); }
void quit_application() { st().quitting = true; }
int pump_wakeups() { return st().wakeups; }

}  // namespace kor::qt
