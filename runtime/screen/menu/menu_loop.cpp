// The menu loop: the current option moved by arrows, Tab, mnemonics,
// function keys and clicks, options run (through the menu's CONFIRM),
// timed and logged; and the options of a SCREEN run from inside a field.
#include <cctype>
#include <utility>

#include "runtime/base/dates/dates.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/menu/menu_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace O = rc::option_record;

using namespace menu_detail;

namespace {

// Frame flags of this file.
constexpr uint32_t kOptionFromField = 0x800;
constexpr uint32_t kFinishedByButton = 0x100;

// The offset of the unit's first DETAIL operation. The walks below start here and step with
// next_of until 0.
uint32_t detail_of(uint32_t proc) { return proc_rec(proc).get(ot::proc::detail); }

// Bit 15 is set and bit 14 clear in this range, and the low 14 bits hold the key's number: 0x8005
// & 0x3FFF is 5.
bool is_function_key(int key) { return key >= 0x8000 && key <= 0xBFFF; }

// The customisation's trigger point of an option: 0 lets it run.
int option_trigger(uint32_t, uint32_t) { return 0; }

// The program's mode named "entry" (0 when it has none).
uint32_t entry_mode_record() {
  const ot::Table& t = current_program()->table;
  // Bounds the walk, so a chain that links back on itself still ends.
  uint64_t limit = t.ops_length();
  for (uint32_t m = t.head(ot::header::first_mode); m && limit--;) {
    ot::Rec r = table_rec(m, ot::mode::size);
    std::string name;
    // A name that can't be read leaves the string empty, so that mode doesn't match and the walk
    // goes on to the next one.
    try {
      name = t.name(r.get(ot::mode::name));
    } catch (const ot::Error&) {
    }
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "entry") return m;
    m = r.get(ot::mode::next);
  }
  return 0;
}

// Whether a key picks an option: its hot key, or its mnemonic in either case.
int fold_to(int key, int mnemonic) {
  // The key takes the case of the mnemonic: 's' against 'S' becomes 'S', while a digit or sign is
  // compared as typed. Values above 255 are left alone because toupper and tolower are defined
  // just for unsigned char values and EOF.
  if (key > 255 || mnemonic > 255) return key;
  return std::isupper(mnemonic) ? std::toupper(key) : std::islower(mnemonic) ? std::tolower(key) : key;
}

bool matches(uint32_t option, int key) {
  if (!eligible(option)) return false;
  // Tested before hidden(), so a hidden option can still be picked by its function key, though not
  // by its mnemonic.
  if (is_function_key(key)) return hot_key(option) == (key & 0x3FFF);
  if (hidden(option)) return false;
  int mnemonic = label_mnemonic(option_label(option, nullptr, true));
  // A blank label has mnemonic 0 and must match no key.
  return mnemonic && fold_to(key, mnemonic) == mnemonic;
}

void show(uint32_t proc, uint32_t option, int state) {
  // menu_pass calls this with option 0 on its first turn, when nothing has been drawn as current
  // yet.
  if (!option || hidden(option)) return;
  std::string help = option_help(option);
  // Just the normal state turns into disabled here; a current or pressed option is drawn as asked
  // even when it isn't eligible.
  if (state == kOptionNormal && !eligible(option)) state = kOptionDisabled;
  display_option(option, state, option_style(proc), help.empty() ? nullptr : help.c_str());
}

// Results are those of run_option_body: negative is an escape, 0 the end of the statements, and a
// positive value the offset of an operation. An operation other than EXIT or BREAK leaves the menu
// running.
bool ends_menu(int32_t r) {
  if (r < 0) return true;
  if (r == 0) return false;
  int code = opcode(static_cast<uint32_t>(r));
  return code == rc::EXIT || code == rc::BREAK;
}

// Runs the option at op: drawn pressed, timed, through the CONFIRM when
// the menu has one, and logged.
int32_t run_menu_option(uint32_t proc, uint32_t op) {
  if (!hidden(op)) show(proc, op, -1);
  // Taken before the body runs, since log_menu_option reads the end time itself when it is called.
  int64_t start = now_local();
  uint32_t confirm = proc_rec(proc).get(ot::proc::confirm);
  if (confirm) not_available("CONFIRM", "run_confirm");
  int32_t r = run_option_body(proc, op, next_of(op));
  // The result isn't tested, so an option whose body escaped or ended the menu is logged as well.
  if (option_rec(op).get(O::log_text)) log_menu_option(op, start);
  return r;
}

// One pass of the menu: the result that ended it (-1 when the user left).
int32_t menu_pass(uint32_t proc, uint32_t chain) {
  model_window *w = output_window();
  ScreenState& s = screen_state();
  uint32_t current = default_option(chain);
  if (!current) current = first_option(chain);
  // shown is the option now drawn as current, 0 at first. last_visible is where the highlight goes
  // back to after a hidden option was run by its function key.
  uint32_t shown = 0, last_visible = 0;
  bool run_now = false;
  while (current && opcode(current) == rc::OPTION) {
    if (current != shown) {
      show(proc, shown, kOptionNormal);
      show(proc, current, 1);
      shown = current;
    }
    if (!hidden(current)) last_visible = current;
    s.input_help_line.clear();
    help_state().has_field = false;
    // Preset to Enter: with run_now set, no key is read and the switch goes straight to running
    // the current option.
    int key = '\r';
    if (!run_now) key = input_button(w, record_of(current));
    run_now = false;
    switch (key) {
      case -26:
      case -19:
        // Both codes move to the option under the click, but just -26 also runs it on the next
        // turn.
        current = field_at_click(proc, chain, current, rc::OPTION);
        run_now = key == -26;
        continue;
      case -25: case -10: case 8:
        current = move_left(chain, current, rc::OPTION);
        continue;
      case -9: case 9: case ' ':
        current = move_right(chain, current, rc::OPTION);
        continue;
      case -8:
        current = move_down(chain, current, rc::OPTION);
        continue;
      case -7:
        current = move_up(chain, current, rc::OPTION);
        continue;
      case -23: case -20:
        continue;
      case 0: case '\r': case '\n': case -3: case -4: {
        int32_t r = run_menu_option(proc, current);
        if (ends_menu(r)) return r;
        // A hidden option can't carry the highlight, so it returns to the option last shown as
        // current.
        if (hidden(current) && last_visible) current = last_visible;
        // run_menu_option drew the option pressed. It is redrawn as current here because the test
        // at the top of the loop sees no change once shown equals current.
        show(proc, current, 1);
        shown = current;
        continue;
      }
      case -1: case -2:
        return -1;
      default:
        // A blank was taken above as a move to the right. Codes outside these two ranges are
        // ignored without a beep.
        if ((key > ' ' && key < 256) || is_function_key(key)) {
          int run = 0;
          current = option_by_key(proc, current, key, &run, false);
          run_now = run != 0;
        }
        continue;
    }
  }
  // Reached when there is no option to stand on; run_menu_screen then still runs the AFTER
  // section.
  return 0;
}

}  // namespace

uint32_t default_option(uint32_t chain) {
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = chain; op && limit--; op = next_of(op)) {
    if (opcode(op) != rc::OPTION || hidden(op) || !eligible(op)) continue;
    ot::Rec r = option_rec(op);
    // The look bit is tested first, so the expression is evaluated just for options that have one.
    // A non-zero value counts as true.
    if ((r.get(O::look) & O::LOOK_DEFAULT) && operand_int(r.get(O::default_button), -1) != 0)
      return op;
  }
  return 0;
}

uint32_t option_by_key(uint32_t proc, uint32_t current, int key, int *run, bool from_field) {
  if (run) *run = 0;
  uint32_t chain = detail_of(proc);
  // Starting behind the current option makes repeated presses of a shared mnemonic step through
  // its options; the current one is looked at last.
  uint32_t start = current ? next_of(current) : chain;
  uint32_t first = 0;
  bool wrapped = false;
  uint64_t limit = current_program()->table.ops_length() + 1;
  for (uint32_t op = start; limit--;) {
    if (!op) {  // once around: on from the chain's start
      if (wrapped) break;
      wrapped = true;
      op = chain;
      // With start at the chain's head, the whole chain has already been seen and a second round
      // would find the same matches again.
      if (!op || op == start) break;
    }
    if (opcode(op) == rc::OPTION && matches(op, key)) {
      if (is_function_key(key)) {
        if (run) *run = hidden(op) ? 2 : 1;
        return op;
      }
      // With "Save" current and "Send" after it, 's' finds Send first and then Save, so the
      // highlight moves to Send and *run stays 0.
      if (first) return first;  // a second match: move to the first
      first = op;
    }
    op = next_of(op);
    if (op && op == start) break;
  }
  if (first) {
    if (run) *run = 1;
    return first;
  }
  // The caller takes 0 as no option found, and no beep sounds.
  if (from_field) return 0;
  beep();
  return current;
}

int32_t run_option_body(uint32_t proc, uint32_t option, uint32_t after) {
  if (option_trigger(option, tp_before_option)) return 0;
  uint32_t chain = detail_of(proc);
  int32_t r = 0;
  // Statements ahead of the first OPTION are common to the menu's options and run before the
  // option's own.
  if (chain && opcode(chain) != rc::OPTION) {
    r = run_screen_block(proc, chain, 2);
    // Stopping at an OPTION means the block reached its natural end, so it counts as 0. Another
    // non-zero result is handed back before the option's own statements start.
    if (r > 0 && opcode(static_cast<uint32_t>(r)) == rc::OPTION) r = 0;
    else if (r != 0) return r;
  }
  // When the next operation is already an OPTION, or there is none, this option has no statements
  // and the result stays 0.
  if (after && opcode(after) != rc::OPTION) {
    r = run_screen_block(proc, after, 2);
    if (r > 0 && opcode(static_cast<uint32_t>(r)) == rc::OPTION) r = 0;
  }
  option_trigger(option, tp_option);
  return r;
}

int32_t run_option_at(int key, bool as_entry, bool *moved) {
  if (moved) *moved = false;
  ScreenFrame *f = output_frame();
  if (!f || !f->proc) return 0;
  uint32_t proc = f->proc;
  // The field's modes are set aside while the option runs and put back below. The clear() is
  // needed because a moved-from container isn't guaranteed to be empty.
  auto modes = std::move(f->modes);
  f->modes.clear();
  uint32_t current_mode = f->current_mode;
  f->current_mode = as_entry ? entry_mode_record() : 0;
  uint32_t option = 0;
  if (key) {
    option = option_by_key(proc, 0, key, nullptr, true);
  } else {
    option = field_at_click(proc, detail_of(proc), 0, rc::OPTION);
  }
  int32_t r = 0;
  if (option) {
    // Stays set while the body runs; clear_option_highlight takes it off again.
    f->flags |= kOptionFromField;
    r = run_screen_block(proc, option_rec(option).get(O::body), 0);
    clear_option_highlight();
    // Tells the caller that an option ran, which a result of 0 alone can't show.
    if (moved) *moved = true;
  }
  f->modes = std::move(modes);
  f->current_mode = current_mode;
  return r;
}

void clear_option_highlight() {
  ScreenFrame *f = output_frame();
  if (!f) return;
  f->flags &= ~(kOptionFromField | kFinishedByButton);
  model_window *w = output_window();
  // Takes the pressed and current marks off buttons that are checked; disabled and hidden buttons
  // are left as they are.
  for (display_object *o = w->oldest; o; o = o->newer)
    if (o->type == OBJ_BUTTON && (o->flags & DF_CHECKED) && !(o->flags & (DF_DISABLED | DF_HIDDEN)))
      change_display_object(o, 2, DF_CHECKED | DF_CURRENT, -1, -1, nullptr);
}

int run_menu_screen(uint32_t proc) {
  ScreenState& s = screen_state();
  if (s.batch_mode && !s.forced_escape) misc_error("Menu OPTION in batched program");
  ScreenFrame *f = output_frame();
  if (!f || !proc) return -1;
  set_menu_window_flags(proc);
  uint32_t chain = detail_of(proc);
  uint32_t after = proc_rec(proc).get(ot::proc::after);
  for (;;) {
    // Cleared before the pass and again after it, so flags left by earlier input don't reach the
    // menu, nor the menu's own the AFTER section.
    input().pending_flags = 0;
    f->flags |= SF_OWN_LIST;
    int32_t r = menu_pass(proc, chain);
    f->flags &= ~SF_OWN_LIST;
    input().pending_flags = 0;
    bool exited = r > 0 && opcode(static_cast<uint32_t>(r)) == rc::EXIT;
    // EXIT leaves at once, without the AFTER section. BREAK, escape and a menu without options go
    // on to it.
    if (exited) return rc::EXIT;
    s.escape_indicator = 0;
    int32_t a = run_screen_block(proc, after, 2);
    if (a > 0 && opcode(static_cast<uint32_t>(a)) == rc::BACK_TO_DETAIL) {
      // The forced escape has to end before the menu starts again on BACK-TO-DETAIL.
      if (s.forced_escape < 0) screen().end_forced_escape();
      continue;
    }
    // The result is that of the pass, not of the AFTER section: the opcode for BREAK, a negative
    // value for an escape, 0 when there was no option.
    return r > 0 ? opcode(static_cast<uint32_t>(r)) : r;
  }
}

}  // namespace kor
