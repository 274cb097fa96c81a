// The SELECT information window on the screen, and the sink choice.
#include "runtime/interp/select/sel_info.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/base/services/screen.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

namespace {

// Carries the planner's lines to a window or to an installed sink. sel_info_open looks at the
// mode, but sel_info_line depends only on whether the sink is open, so changing the mode does not
// silence a window already open. Lines go between sel_info_open and sel_info_finish.
int16_t info_mode = 0;

// The screen's window: (rows - 1) high, the screen's width, inside the
// current screen's window; it waits for OK every (rows - 1) lines.
class WindowSink : public SelInfoSink {
 public:
  void open() override {
    finish_quietly();
    ScreenServices& s = screen();
    ScreenFrame *top = screen_top();
    int rows = s.state().screen_rows;
    // Without a screen frame the window gets no parent.
    window_ = s.new_window(top ? top->window : nullptr, 0x808, rows - 1, s.state().screen_columns,
                           0, 0);
    if (window_) s.show_window(window_, "SELECT information");
    lines_ = 0;
  }
  bool is_open() const override { return window_ != nullptr; }
  void line(const char *text) override {
    if (!window_) return;
    ScreenServices& s = screen();
    s.print_at(window_, 0, lines_, 0, text);
    // With 25 screen rows the window holds 24 lines: the 24th waits for acknowledgement, and the
    // next is printed at the top again.
    if (++lines_ >= s.state().screen_rows - 1) {
      s.wait_acknowledge(window_);
      lines_ = 0;
    }
  }
  void finish() override {
    if (!window_) return;
    screen().wait_acknowledge(window_);
    finish_quietly();
  }

 private:
  void finish_quietly() {
    if (window_) screen().free_window(window_);
    window_ = nullptr;
  }
  screen_window *window_ = nullptr;
  int lines_ = 0;
};

WindowSink window_sink;
SelInfoSink *current_sink = nullptr;

}  // namespace

int16_t sel_info_mode() { return info_mode; }
void set_sel_info_mode(int16_t mode) { info_mode = mode; }

SelInfoSink& sel_info_sink() { return current_sink ? *current_sink : window_sink; }

// Only the pointer is kept, so the sink must outlive its use here. The result is null when the
// screen window was in use, and passing it back restores that.
SelInfoSink *set_sel_info_sink(SelInfoSink *s) {
  SelInfoSink *old = current_sink;
  current_sink = s;
  return old;
}

void sel_info_open() {
  if (info_mode != 0) sel_info_sink().open();
}

bool sel_info_active() { return sel_info_sink().is_open(); }

void sel_info_line(const char *format, ...) {
  if (!sel_info_active()) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  // Text beyond 511 characters is cut off.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  sel_info_sink().line(text);
}

void sel_info_finish() { sel_info_sink().finish(); }

}  // namespace kor
