// do_procedure: a screen, menu or procedure entered with its screen
// frame and window, run through the screen runtime's loops (or only shown
// when it has no modes), and left again; free_screen_frame; the engine's
// procedure hook.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/procedure.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

// Runs one unit from entry to exit. do_procedure hands external, overridden and some exported
// units to do_external_procedure; for the rest it keeps a ScreenFrame on its own stack, loads the
// parameters, pushes the frame, finds a window, builds the modes and lets run_unit pick the loop.
// leave_frame then pops the frame, return_params sends the values out and free_screen_frame
// empties it, so these three must stay in that order. Nested units are linked through
// frame.previous, which also supplies the window when a unit defines none.
int free_screen_frame(ScreenFrame& frame) {
  frame.locals.clear();
  frame.locals.shrink_to_fit();
  frame.key_buffer.clear();
  frame.buffer.clear();
  frame.list1.clear();
  frame.list2.clear();
  frame.grid.reset();
  frame.modes.clear();
  frame.current_mode = 0;
  if (frame.query) {
    void *query = frame.query;
    frame.query = nullptr;
    exec_services().sel_close(query);
  }
  return 0;
}

namespace {

// The frame is the screen top while the unit runs; should the run be
// left by an exception, the frame below becomes the top again.
class FramePush {
 public:
  explicit FramePush(ScreenFrame& f) : frame_(f) { set_screen_top(&f); }
  ~FramePush() {
    // An exception skips pop(), so the frame is unlinked here. This works because do_procedure
    // declares the frame ahead of its FramePush, so the guard is destroyed while the frame still
    // exists.
    if (pushed_ && screen_top() == &frame_) set_screen_top(frame_.previous);
  }
  void pop() {
    set_screen_top(frame_.previous);
    pushed_ = false;
  }

 private:
  ScreenFrame& frame_;
  bool pushed_ = true;
};

// The window the unit's window lies in.
screen_window *parent_window(const ScreenFrame& frame) {
  if (frame.previous) return frame.previous->window;
  ProgFrame *run = run_frame();
  // The first unit of a CALLed run has no frame below it in its own run, so the calling run's top
  // window is the parent; failing that, the root window serves.
  if (run && run->caller && run->caller->run && run->caller->run->screen_top)
    return run->caller->run->screen_top->window;
  screen().init_root_window();
  return screen().state().root_window;
}

// The window flags computed from the unit's kind and flags.
uint32_t window_flags(const ot::Rec& p) {
  uint32_t kind_flags = p.get(pr::proc_flags), review = p.get(pr::review_flags);
  uint32_t wf = 0x42000;
  switch (kind_flags & pr::kind_mask) {
    case pr::SCREEN:
      wf |= 0x20000;
      if (review & pr::review) wf |= 0x40;
      if (p.get(pr::select) && (review & pr::data_grid)) wf |= 0x10000;
      break;
    case pr::MENU:
      wf |= 0x1000;
      if (kind_flags & pr::tree_menu) wf |= 0x8000;
      else if (kind_flags & pr::always_show) wf |= 0x20000;
      break;
    default:
      break;
  }
  wf |= (kind_flags & pr::always_show) ? 0x800 : 0x40000000;
  if (operand_int(p.get(pr::window_position), -1) < 0) wf |= 0x200000;
  return wf;
}

// A window from the unit's corners (and origin), checked against the screen.
screen_window *window_at_corners(const ot::Rec& p, ScreenFrame& frame, screen_window *parent,
                                 uint32_t wf) {
  double r1 = operand_coord(p.get(pr::window_top)), c1 = operand_coord(p.get(pr::window_left));
  double r2 = operand_coord(p.get(pr::window_bottom)), c2 = operand_coord(p.get(pr::window_right));
  // The corners may come in either order, are counted from 1 and both lie inside the window: rows
  // 10 and 5 give height 6 and top 4.
  long height = static_cast<long>(std::fabs(r2 - r1) + 1), width = static_cast<long>(std::fabs(c2 - c1) + 1);
  long top = static_cast<long>(std::fmin(r1, r2) - 1), left = static_cast<long>(std::fmin(c1, c2) - 1);
  if (p.get(pr::origin_row)) {
    // An origin shifts the window and is kept in the frame for later row arithmetic: origin row 3
    // gives an offset of 2, so a top of 4 becomes 6.
    frame.row_offset = operand_count(p.get(pr::origin_row)) - 1;
    frame.column_offset = operand_count(p.get(pr::origin_col)) - 1;
    top += frame.row_offset;
    left += frame.column_offset;
  }
  const ScreenState& s = screen().state();
  if (top < 0 || left < 0 || height <= 0 || width <= 0) misc_error("Invalid coordinates for window");
  if (top + height > s.screen_rows || left + width > s.screen_columns)
    misc_error("Window falls outside screen bounds");
  // A window reaching the last screen row is made one row shorter. On 24 rows, top 0 and height 24
  // ask for a window of 23; if it ends at 23 instead of 24, SF_EXTRA_ROW is set, which lets
  // check_review_area count the lost row.
  long asked = height;
  if (top + height == s.screen_rows) --height;
  screen_window *w = screen().new_window_d(parent, wf, int(height), int(width), int(top), int(left));
  if (w && w->row + w->height < top + asked) frame.flags |= SF_EXTRA_ROW;
  return w;
}

// The unit's window: its own, the frame below's, or the run's first.
screen_window *unit_window(const ot::Rec& p, ScreenFrame& frame, uint32_t wf) {
  screen_window *parent = parent_window(frame);
  if (p.get(pr::window_top)) {
    frame.own_window = true;
    return window_at_corners(p, frame, parent, wf);
  }
  if (frame.previous) {
    frame.row_offset = frame.previous->row_offset;
    frame.column_offset = frame.previous->column_offset;
    frame.flags |= frame.previous->flags & 0x2040;
    return frame.previous->window;
  }
  screen_window *w = screen().new_window_d(parent, wf | 0x40, 23, 80, 0, 0);
  if (!w) misc_error("Can't allocate initial window (%s)", std::strerror(errno));
  frame.own_window = true;
  frame.flags |= SF_EXTRA_ROW;
  return w;
}

// The message, then the end of the run (prog_exit with -1).
[[noreturn]] void window_failure(const char *text) {
  screen().display_message_fmt("%s", text);
  end_program(-1);
}

// The review area must fit the window (one row more when allowed).
void check_review_area(const ot::Rec& p, const ScreenFrame& frame) {
  uint32_t review = p.get(pr::review_flags);
  if (!(review & pr::review)) return;
  long rows = long(p.get(pr::review_rows)) * long(p.get(pr::review_lines));
  long extra = ((frame.flags & SF_EXTRA_ROW) || (review & pr::data_grid)) ? 1 : 0;
  const screen_window *w = frame.window;
  // The test is strict: in a window at row 0 with height 23, start row 8 and 5 review rows of 3
  // lines give 23 < 23 and fail, but pass with the extra row.
  if (!(long(p.get(pr::review_start_row)) + frame.row_offset + rows < w->row + w->height + extra))
    misc_error("Review area too large for window");
}

// Step 18: the unit's run by its kind, or only its display.
void run_unit(const ot::Rec& p, ScreenFrame& frame, uint32_t flags, uint32_t review) {
  ScreenStatements& ss = screen_statements();
  const unsigned char *proc = p.bytes();
  int kind = static_cast<int>(p.get(pr::proc_flags) & pr::kind_mask);
  if (!frame.has_modes() || !frame.current_mode) {
    ss.refresh_screen(proc, 1);
    ss.display_op_list(proc, exec::bytes_at(p.get(pr::after), ot::op::min_size));
    // Without modes no input loop holds the display, so a unit whose window differs from the one
    // below waits for an acknowledgement before leave_frame can free that window.
    if (frame.previous && frame.previous->window != frame.window) screen().wait_acknowledge(frame.window);
    return;
  }
  uint32_t before = p.get(pr::before);
  // A non-zero result from the before block skips the unit's loop, but do_procedure still goes on
  // to leave_frame and the clean-up.
  if (before && ss.run_screen_block(proc, exec::bytes_at(before, ot::op::min_size), 2) != 0) return;
  switch (kind) {
    case pr::SCREEN:
      if (p.get(pr::review_flags) & pr::review) ss.create_review_area(proc);
      ss.display_prompts(proc);
      ss.run_review_screen(proc, flags, static_cast<int>(review));
      if (frame.query) {
        // The pointer is cleared before the close, so free_screen_frame later finds null and does
        // not close the query twice.
        void *query = frame.query;
        frame.query = nullptr;
        exec_services().sel_close(query);
      }
      break;
    case pr::MENU:
      ss.display_menu_screen(proc);
      ss.run_menu_screen(proc);
      break;
    default:
      ss.run_record_screen(proc);
      break;
  }
}

// Step 20: the frame leaves the stack.
void leave_frame(FramePush& push, ScreenFrame& frame) {
  ScreenState& s = screen().state();
  if (frame.step_over && frame.previous) frame.previous->step_over = frame.step_over;
  exit_status() = frame.exit_status;
  // The pop comes before the window is freed, so the screen top does not point to a frame whose
  // window has gone.
  push.pop();
  if (frame.own_window || !frame.previous) {
    screen().flush_message_line();
    if (frame.own_window) screen().free_window(frame.window);
    frame.window = nullptr;
    screen_refresh() = 1;
  }
  if (!frame.previous) return;
  const ScreenFrame& below = *frame.previous;
  uint32_t below_flags =
      below.program ? below.program->table.rec(below.proc, pr::size).get(pr::proc_flags) : 0;
  if (s.forced_escape < 0 && (below_flags & pr::stop_exit_all)) {
    screen().end_forced_escape();
    // Only 0 is raised to 1 here, so a -1 left by a compile on demand survives this step.
    if (screen_refresh() == 0) screen_refresh() = 1;
  }
  if (screen_refresh() != 0) screen().flush_screen();
}

}  // namespace

int do_procedure(uint32_t proc, uint32_t flags, uint32_t modes, uint32_t review, uint32_t args,
                 uint32_t returns, ProgFrame *caller) {
  ProgFrame& prog = *current_program();
  ot::Rec p = prog.table.rec(proc, pr::size);
  if (!p) optab_error_abort();
  uint32_t kind_flags = p.get(pr::proc_flags);
  bool exported = (p.get(pr::entry_flags) & pr::exported) != 0;
  // DP_THROUGH_SLOT marks a call coming back from do_external_procedure; without that test an
  // exported library routine would be sent to its slot again without end. A library's direct call
  // of its own exported routine does take the detour, and the slot may settle on another library's
  // definition.
  if ((kind_flags & pr::kind_mask) == pr::EXTERNAL || (flags & DP_OVERRIDDEN) ||
      (exported && !(flags & DP_THROUGH_SLOT) && current_program() != run_frame())) {
    do_external_procedure(proc, flags, args, returns);
    return 0;
  }
  ScreenFrame frame;
  // Read before FramePush makes this frame the top; read later, it would link the frame to itself.
  // The parameters too are loaded while the frame below is still the top.
  frame.previous = screen_top();
  frame.proc = proc;
  screen().state().cached_review_row = -1;
  if (p.get(pr::local_size) != 0) load_params(proc, frame, args, caller);
  uint32_t unit = p.get(pr::unit_number);
  // Unit numbers index screen_stats from 0, so a number equal to its size is already out of range
  // and is treated as a broken table.
  if (unit >= prog.screen_stats.size()) optab_error_abort();
  ++prog.screen_stats[unit].entries;
  frame.program = &prog;
  FramePush push(frame);
  std::string name = prog.table.name(p.get(pr::name));
  ScreenStatements& ss = screen_statements();
  frame.customisation = ss.find_custom_screen(&prog, name.c_str());

  uint32_t wf = window_flags(p);
  frame.window = unit_window(p, frame, wf);
  if (!frame.window) window_failure("Can't define new window - aborting");
  if (frame.own_window) {
    // The colours and the style are the screen runtime's to keep.
    operand_int(p.get(pr::foreground), 0);
    operand_int(p.get(pr::background), 0);
  }
  if (frame.own_window || (kind_flags & pr::kind_mask) != pr::PROCEDURE) {
    screen().set_window_help_topic(frame.window, prog.path.c_str(), name.c_str());
    const char *title = p.get(pr::title) ? ss.eval_label(exec::bytes_at(p.get(pr::title), ot::op::min_size), 0)
                                         : nullptr;
    if (screen().show_window(frame.window, title) < 0) window_failure("Can't activate new window - aborting");
  }
  wf &= ~(0x40000000u | 0x800u);
  // A borrowed window is given just the bits it lacks: if the unit needs 0x43000 and the window
  // has 0x42000, 0x1000 is passed.
  if (!frame.own_window && (wf & ~frame.window->flags))
    screen().set_window_flags(frame.window, 0, wf & ~frame.window->flags);
  exit_status() = 0;
  frame.review_entry = 0;
  check_review_area(p, frame);

  ss.run_custom_action(frame.customisation, 0x80000, name.c_str());
  ss.build_screen_modes(p.bytes(), flags, exec::bytes_at(modes, ot::mode_list::size));
  run_unit(p, frame, flags, review);
  ss.run_custom_action(frame.customisation, 0x40000, name.c_str());

  leave_frame(push, frame);
  // The values go out after leave_frame has made the frame below the top again, and before
  // free_screen_frame clears the locals.
  if (!frame.locals.empty() && p.get(pr::returning)) return_params(proc, frame, returns, caller);
  return free_screen_frame(frame);
}

void run_initial_unit(uint32_t proc) {
  install_block_runner();
  try {
    // Only table errors end in the abort report; other exceptions pass through to the caller of
    // this hook.
    do_procedure(proc, 0, 0, 0, 0, 0, nullptr);
  } catch (const ot::Error&) {
    optab_error_abort();
  }
}

}  // namespace kor
