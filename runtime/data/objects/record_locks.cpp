// Record locks: giving them up (one object, a program's, every loaded
// program's), and the wait for a record another user holds: "WAITING FOR"
// on the message line, a pause a second at a time, and after ten seconds
// the question whether to go on waiting.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "runtime/base/os/signals.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/data/recman/recman.h"

namespace kor {

namespace {

// The "WAITING FOR" message and the start of the current wait period.
struct WaitState {
  bool shown = false;
  int64_t started_ms = 0;
};
WaitState wait_state;

lock_pause_fn lock_pause = default_lock_pause;

inline constexpr int64_t wait_period_ms = 10000;
inline constexpr int16_t locking_no_wait = 1, locking_wait = 2;

bool termination_received() {
  return signal_pending(SIGTERM) || screen().state().forced_escape == 1;
}

}  // namespace

void default_lock_pause() {
  auto start = std::chrono::steady_clock::now();
  gui().gui_sleep(1);
  auto spent = std::chrono::steady_clock::now() - start;
  if (spent < std::chrono::seconds(1)) std::this_thread::sleep_for(std::chrono::seconds(1) - spent);
}

lock_pause_fn set_lock_pause(lock_pause_fn pause) {
  lock_pause_fn was = lock_pause;
  lock_pause = pause ? pause : default_lock_pause;
  return was;
}

int retry_lock(uint32_t object) {
  ProgFrame *p = current_program();
  if (p->locking_method == locking_no_wait) return 0;
  ScreenServices& s = screen();
  GuiServices& g = gui();
  if (!wait_state.shown) {
    s.message_line(("WAITING FOR " + object_name(object)).c_str());
    wait_state.shown = true;
    wait_state.started_ms = g.clock_ms();
  }
  if (p->locking_method == locking_wait || s.batch_mode() ||
      g.clock_ms() - wait_state.started_ms < wait_period_ms) {
    recman_idle();  // the next attempt sees what the holder committed
    lock_pause();
    return 1;
  }
  wait_state.started_ms = g.clock_ms();
  if (termination_received()) return 0;
  s.clear_message_line();
  wait_state.shown = false;
  return s.confirm_box("Retry Confirmation", 0, "Retry lock?", false, true) == 1 ? 1 : 0;
}

void clear_wait_message() {
  if (!wait_state.shown) return;
  screen().clear_message_line();
  wait_state.shown = false;
}

int call_waiting(uint32_t object, int op, uint32_t flags, int handle, void *buffer, int length,
                 int key_no, uint32_t fields) {
  int r;
  do {
    iserrno = 0;
    r = object_call(object, op, flags, handle, buffer, length, key_no, fields);
  } while (r < 0 && locked_status(iserrno) && retry_lock(object));
  int status = iserrno;
  clear_wait_message();
  iserrno = status;
  return r;
}

void drop_earlier_lock(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (!(info.lock_state & lock_record) || !may_drop_lock(info)) return;
  if (info.handle >= 0)
    object_call(object, op_unlock, file_call_flags(object), info.handle, nullptr, 0, 0, 0);
  info.lock_state &= ~lock_record;
}

int unlock_object(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (info.handle < 0 || !may_drop_lock(info)) return 0;
  int status = iserrno;
  object_call(object, op_unlock, file_call_flags(object), info.handle, nullptr, 0, 0, 0);
  iserrno = status;
  info.lock_state &= ~lock_record;
  return 0;
}

void unlock_all_objects() {
  for (uint32_t object : program_objects())
    if (object_info(object).lock_state & lock_record) unlock_object(object);
}

void unlock_all_programs() {
  ProgFrame *run = run_frame();
  ProgFrame *was = current_program();
  for (ProgFrame *p = run ? run->programs : nullptr; p; p = p->next) {
    if (!p->loaded()) continue;
    set_program(p);
    unlock_all_objects();
  }
  set_program(was);
}

}  // namespace kor
