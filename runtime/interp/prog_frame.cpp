// The current program, the run frame and the run's process-wide values.
#include "runtime/interp/prog_frame.h"

namespace kor {

ProgFrame *&current_program() {
  static ProgFrame *p = nullptr;
  return p;
}

ProgFrame *&run_frame() {
  static ProgFrame *p = nullptr;
  return p;
}

void set_program(ProgFrame *p) { current_program() = p; }

void init_run_frame(ProgFrame& p) {
  p.run = &p;
  p.programs = &p;
  p.next = nullptr;
  p.executing = &p;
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
