// The block runner: statement blocks and procedure bodies through
// execute, mode lists from the compiled lists.
#include "runtime/interp/exec/block_runner.h"

#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/text/text_values.h"

namespace kor {

namespace rc = oprec;
namespace ot = optab;

namespace {

// The offset of a record of the current program given by its bytes.
uint32_t offset_of(op_bytes p) {
  // A null pointer becomes offset 0, which execute takes as an empty chain and answers with 0.
  if (!p) return 0;
  const ot::Table& t = current_program()->table;
  // Only the start of the record is checked here, and a pointer just past the last byte is already
  // refused. Whoever reads the record checks that its full size fits.
  if (p < t.ops() || p >= t.ops() + t.ops_length()) optab_error_abort();
  return static_cast<uint32_t>(p - t.ops());
}

// The most modes a screen's list holds.
constexpr size_t kMaxModes = 100;

}  // namespace

// Answers 0 when the block ran to its end, else the result that ended it, such as the offset of
// the operation it stopped at.
int32_t BlockRunner::run_screen_block(op_bytes, op_bytes block, uint32_t) {
  int32_t r = execute(offset_of(block));
  tmp_str_reset();  // the block's texts are used up
  // The sign is tested first because opcode_at takes an offset: 0 or a negative result would end
  // the run there as a bad record.
  if (r > 0 && exec::field_entry_op(opcode_at(static_cast<uint32_t>(r))))
    not_available("ACCEPT", "run_screen_block");
  return r;
}

// Unlike run_screen_block, this answers with the opcode of the operation that stopped the body,
// not its offset.
int BlockRunner::run_record_screen(op_bytes proc) {
  ScreenFrame *top = screen_top();
  ot::Rec p = current_program()->table.rec(offset_of(proc), ot::proc::size);
  if (!p || !top) optab_error_abort();
  // The detail section is the body; a unit without one runs its after section. With neither,
  // execute(0) gives 0 at once.
  uint32_t body = p.get(ot::proc::detail);
  if (!body) body = p.get(ot::proc::after);
  // SF_OWN_LIST is set only while the body runs; refresh_after reads it from the top frame to
  // decide about a data grid.
  top->flags = (top->flags | SF_OWN_LIST) & ~0x101u;
  int32_t r = execute(body);
  top->flags &= ~SF_OWN_LIST;
  // These two results name no operation, so they go back before opcode_at can take them for
  // offsets.
  if (r == 0 || r == -1) return r;
  int code = opcode_at(static_cast<uint32_t>(r));
  if (exec::field_entry_op(code)) not_available("ACCEPT", "run_record_screen");
  if (code == rc::CONFIRM) not_available("CONFIRM", "run_confirm");
  return code;
}

// not_available never returns, so these members need no return value.
int BlockRunner::run_screen(op_bytes, uint32_t, uint32_t) { not_available("SCREEN", "run_screen"); }
int BlockRunner::run_menu_screen(op_bytes) { not_available("MENU", "run_menu_screen"); }
int BlockRunner::display_menu_screen(op_bytes) { not_available("MENU", "display_menu_screen"); }

void BlockRunner::refresh_screen(op_bytes, int) { not_available("REFRESH", "refresh_screen"); }

void BlockRunner::display_op_list(op_bytes, op_bytes list) {
  if (list) not_available("DISPLAY", "display_op_list");
}

// Rebuilds the top frame's mode list and picks its current mode. The list comes from the caller's
// current mode, from the modes given, or from the unit's own compiled list.
void BlockRunner::build_screen_modes(op_bytes proc, uint32_t flags, op_bytes modes) {
  ScreenFrame *top = screen_top();
  if (!top) return;
  // Cleared before the early returns, so that each of them leaves the frame without modes from an
  // earlier build.
  top->modes.clear();
  top->current_mode = 0;
  if ((flags & DP_NO_MODES) || (top->previous && !top->previous->has_modes())) return;
  if (flags & DP_CALLER_MODE) {
    // The list then holds just the caller's mode; if the caller has no current mode it stays empty
    // and current_mode stays 0.
    if (top->previous && top->previous->current_mode)
      top->modes.push_back(top->current_mode = top->previous->current_mode);
    return;
  }
  const ot::Table& t = current_program()->table;
  ot::Rec p = t.rec(offset_of(proc), ot::proc::size);
  uint32_t list = modes ? offset_of(modes) : p.get(ot::proc::modes);
  t.walk(list, ot::mode_list::size, ot::mode_list::next, [&](const ot::Rec& e) {
    uint32_t mode = e.get(ot::mode_list::mode);
    // The record itself is not used: the read checks the mode's place in the table before its
    // offset is kept.
    t.rec(mode, ot::mode::size);
    // Entries past the hundredth are still walked and checked, but not kept.
    if (mode && top->modes.size() < kMaxModes) top->modes.push_back(mode);
  });
  if (top->modes.empty()) return;
  top->current_mode = top->modes.front().mode;
  // A screen starts on its first mode that does not only show or step.
  bool screen = (p.get(ot::proc::proc_flags) & ot::proc::kind_mask) == ot::proc::SCREEN;
  // With mode flags 0x20, 0x1000 and 0 in list order, the first two meet the mask 0x1060 and the
  // third becomes current. If every mode meets it, the first one set above stays.
  if (screen && !(p.get(ot::proc::proc_flags) & 0x0800))
    for (const mode_entry& e : top->modes)
      if (!(t.rec(e.mode, ot::mode::size).get(ot::mode::flags) & 0x1060)) {
        top->current_mode = e.mode;
        break;
      }
}

void BlockRunner::display_field(op_bytes, op_bytes, int, int) { not_available("DISPLAY", "display_field"); }
void BlockRunner::clear_screen_data(op_bytes, int) { not_available("CLEAR", "clear_screen_data"); }
void BlockRunner::clear_statement(op_bytes, op_bytes, uint32_t, int, int) { not_available("CLEAR", "clear_statement"); }
void BlockRunner::display_picture(op_bytes, uint32_t) { not_available("DISPLAY", "display_picture"); }
void BlockRunner::box_statement(op_bytes, op_bytes, op_bytes, op_bytes, uint32_t) { not_available("BOX", "box_statement"); }
void BlockRunner::message_statement(op_bytes, int) { not_available("MESSAGE", "message_statement"); }
int32_t BlockRunner::acknowledge_statement(op_bytes) { not_available("ACKNOWLEDGE", "acknowledge_statement"); }
void BlockRunner::eval_text_list(op_bytes, char *, int) { not_available("ABORT", "eval_text_list"); }
void BlockRunner::get_acc(op_bytes, accept_desc *, int) { not_available("REFRESH", "get_acc"); }

// The text lives in one static buffer, so the next call overwrites it: a caller that needs it
// longer must copy it. A null label gives an empty text.
const char *BlockRunner::eval_label(op_bytes label, int) {
  static char text[256];
  text[0] = 0;
  if (label) eval_to_text(offset_of(label), text, sizeof text);
  return text;
}

void install_block_runner() {
  static BlockRunner runner;
  // Installing is the way to learn what was there before: a non-null answer means other services
  // were in force, and they are put back at once.
  ScreenStatements *old = set_screen_statements(&runner);
  if (old) set_screen_statements(old);
}

}  // namespace kor
