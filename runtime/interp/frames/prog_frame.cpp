// The current program, the run frame and the run's process-wide values.
#include "runtime/interp/frames/prog_frame.h"

#include "runtime/base/os/dde.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

// Keeps the three process-wide pointers in step: making a program current also takes up its run
// frame and that run's screen top, while a new screen top is written back to the run frame.
// Switching to another run and back therefore restores the screen stack.
ProgFrame *g_current_program = nullptr;
ProgFrame *g_run_frame = nullptr;
ScreenFrame *g_screen_top = nullptr;

void set_program(ProgFrame *p) {
  g_current_program = p;
  dde_set_program(p);
  set_memfile_lists(p ? &p->memfiles : nullptr);
  if (p && p->run) g_run_frame = p->run;
  g_screen_top = g_run_frame ? g_run_frame->screen_top : nullptr;
}

void set_screen_top(ScreenFrame *top) {
  static uint64_t last_serial = 0;
  // Serials start at 1, and a frame that becomes the top again after a pop keeps its first one.
  if (top && top->serial == 0) top->serial = ++last_serial;
  g_screen_top = top;
  if (g_run_frame) g_run_frame->screen_top = top;
}

void init_run_frame(ProgFrame& p) {
  p.run = &p;
  p.programs = &p;
  p.next = nullptr;
  p.executing = &p;
  p.screen_top = nullptr;
  run_frame() = &p;
  set_program(&p);
}

int16_t& exit_status() {
  static int16_t s = 0;
  return s;
}

int16_t& report_state() {
  static int16_t s = 0;
  return s;
}

int16_t& screen_refresh() {
  static int16_t s = 0;
  return s;
}

}  // namespace kor
