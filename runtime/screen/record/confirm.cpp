// CONFIRM at run time: the question in its box or prompt form, the
// record written on yes, the CONFIRMED, NOT-CONFIRMED and AFTER blocks,
// and "Really cancel entry?".
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/model.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/record/record_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace C = oprec::confirm_record;

namespace {

// Decides whether an entry, a removal or a menu option goes ahead, then acts on the answer. The
// answer is 1 for yes, 0 for no and -1 for going back to the last entry, whether it comes from a
// box, a typed prompt or the OK and Cancel buttons. A yes writes the record or runs the option
// body, and a failed write turns it into a no. The matching block and trigger follow, then the
// AFTER block. A nonzero result from a block ends the statement and goes to the caller.
constexpr uint32_t kPassFlags = 0x301;
constexpr uint32_t kButtonMode = 0x080;
constexpr uint32_t kFinishedByButton = 0x100;
constexpr uint32_t kCustomSuppressed = 0x100000;

// The customisation's confirm node for the running mode, or none.
custom_node *custom_confirm() {
  custom_list *list = output_custom_list();
  if (!list) return nullptr;
  std::string mode = current_mode_name();
  return find_custom_confirm(list, mode.c_str());
}

// The default answer: 'Y', 'N' or 0, a customised default first.
int default_answer(const ot::Rec& c, const custom_node *node) {
  int answer = static_cast<int>(c.get(C::default_answer) & 0xff);
  if (node && !node->default_value.empty()) {
    char first = node->default_value[0];
    // Any other customised letter gives 0, even where the record itself has a default.
    answer = (first == 'y' || first == 'Y') ? 'Y' : (first == 'n' || first == 'N') ? 'N' : 0;
  }
  return answer;
}

// The question's text: customised, else the PROMPT text item, else empty.
std::string custom_or_prompt(const ot::Rec& c, const custom_node *node) {
  if (node && !node->text.empty()) return node->text;
  if (node && !node->title.empty()) return node->title;
  if (int item = static_cast<int>(c.get(C::prompt))) {
    int length = 0;
    const char *text = get_text_item(item, &length);
    if (text) return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
  }
  return "";
}

int ask_in_box(const ot::Rec& c, const custom_node *node, uint32_t flags, int answer, bool back) {
  std::string text = custom_or_prompt(c, node);
  if (text.empty()) {
    // Both bits must be set for a removal. The entry wording also needs the correct bit to be
    // clear, so a correction gets the plain question.
    if ((flags & (MF::process | MF::remove)) == (MF::process | MF::remove)) text = "Confirm Remove?";
    else if ((flags & (MF::process | MF::entry | MF::correct)) == (MF::process | MF::entry))
      text = "Confirm Entry?";
    else text = "Confirm?";
  }
  int button = answer == 'Y' ? 0 : answer == 'N' ? 1 : 2;
  // Without a default the third button is preselected, so it has to be shown even when there is
  // nothing to go back to; choosing it then only asks again.
  bool with_cancel = back || !answer;
  for (;;) {
    int r = screen().confirm_box("Confirmation", button, text.c_str(), with_cancel, false);
    if (r == 1 || r == 0) return r;
    if (back) return -1;
  }
}

// The prompt's place (1-based screen row and column).
void prompt_place(const ot::Rec& c, const custom_node *node, int length, int *row, int *column) {
  // A customised place needs both coordinates, and the record's row comes next. Otherwise the
  // prompt sits at the bottom right: a 10-character question on 80 columns starts at 80 - 10 - 6 =
  // 64.
  const ScreenState& s = screen_state();
  if (node && node->row && node->column) {
    *row = node->row + row_origin();
    *column = node->column + column_origin();
  } else if (c.get(C::row)) {
    *row = static_cast<int>(operand_coord(c.get(C::row))) + row_origin();
    *column = static_cast<int>(operand_coord(c.get(C::column))) + column_origin();
  } else {
    *row = s.screen_rows;
    *column = s.screen_columns - length - 6;
  }
}

int ask_in_prompt(const ot::Rec& c, const custom_node *node, int answer, bool back) {
  ScreenState& s = screen_state();
  model_window *out = output_window();
  bool no_prompt = c.get(C::flags) & C::NO_PROMPT;
  if (out && out->width >= 60) s.input_help_line = get_msg(back ? 10033 : 10034);
  std::string text = custom_or_prompt(c, node);
  if (text.empty()) text = get_msg(10035);
  int length = static_cast<int>(text.size());
  int row = 0, column = 0;
  prompt_place(c, node, length, &row, &column);
  int width = no_prompt ? 3 : length + 7;
  // A question of 10 characters starting at position 1 ends at 10, so the answer goes at 12 after
  // one blank.
  int at = no_prompt ? 1 : length + 2;
  model_window *w = new_window(out, 0, 1, width, std::max(row - 1, 0), std::max(column - 2, 0));
  if (!w) misc_error("Can't allocate window for CONFIRM - aborting");
  if (show_window(w, "") < 0) {
    free_window(w);
    return -1;
  }
  int result = 0;
  for (;;) {
    if (!no_prompt) print_at(w, 0, 0, 1, text.c_str());
    char shown[2] = {static_cast<char>(answer ? answer : ' '), 0};
    print_at(w, 0, 0, at, shown);
    // A batch run may reach the input only when an escape is being forced; otherwise it is
    // reported as an error.
    if (s.batch_mode && !s.forced_escape) misc_error("CONFIRM in batched program");
    char typed[2] = "";
    int r = input_at(w, 0, 0, at, typed, 1);
    if (r == KEY_ESCAPE || r == KEY_PAGE_UP) break;
    if (back && (r == KEY_UP || r == KEY_LEFT || r == KEY_BACK_TAB)) {
      result = -1;
      break;
    }
    if (r == KEY_END) {
      result = 1;
      break;
    }
    if (r < 0) {
      beep();
      continue;
    }
    // Enter or a blank takes the default. With no default this is a zero character, which matches
    // neither letter, so the message appears and the question is asked again.
    char ch = (r == 0 || typed[0] == ' ' || typed[0] == 0) ? static_cast<char>(answer) : typed[0];
    if (ch == 'N' || ch == 'n') break;
    if (ch == 'Y' || ch == 'y') {
      result = 1;
      break;
    }
    screen().display_message_fmt("%s", get_msg(10032));
  }
  free_window(w);
  return result;
}

// A block run with the buttons disabled around it in button mode.
int32_t run_guarded(uint32_t proc, uint32_t block, uint32_t flags, bool buttons) {
  if (!block) return 0;
  int disabled = buttons ? show_ok_cancel(1) : 0;
  int32_t r = run_screen_block(proc, block, flags);
  // Undone only if the first call reported a change, so the two stay paired.
  if (disabled) show_ok_cancel(-1);
  return r;
}

}  // namespace

int confirm_prompt(uint32_t confirm, int32_t mode_flags) {
  ot::Rec c = confirm_record_of(confirm);
  // The menu value is a mode of its own, not a set of flags, so none of its bits may be tested.
  uint32_t flags = mode_flags == kMenuConfirm ? 0 : static_cast<uint32_t>(mode_flags);
  custom_node *node = custom_confirm();
  int answer = default_answer(c, node);
  bool suppressed = node && (node->flags & kCustomSuppressed);
  if ((c.get(C::flags) & C::AUTOMATIC) || suppressed) {
    // Automatic confirmation does not cover removal: the question is still asked, with yes as the
    // default.
    if (!(flags & MF::remove)) return 1;
    answer = 'Y';
  }
  // A condition that doesn't hold means yes without asking.
  if (!condition_true_saved(c.get(C::when))) return 1;
  bool back = c.get(C::last_entry) && (flags & (MF::entry | MF::correct));
  uint32_t how = c.get(C::flags);
  // NO_WINDOW wins over WINDOW. With neither, a record that gives a row uses the prompt and one
  // without uses the box.
  if (!(how & C::NO_WINDOW) && ((how & C::WINDOW) || !c.get(C::row)))
    return ask_in_box(c, node, flags, answer, back);
  return ask_in_prompt(c, node, answer, back);
}

int confirm_cancel_entry() {
  ScreenState& s = screen_state();
  model_window *w = output_window();
  // With nobody to ask, or too narrow a window, the cancel goes ahead. Otherwise only an explicit
  // no, 0 from the box, keeps the entry.
  if (s.batch_mode || (w && w->width <= 30)) return 1;
  end_forced_escape();
  return screen().confirm_box("Confirmation", 0, get_msg(10088), false, false) == 0 ? 0 : 1;
}

int32_t run_confirm(uint32_t confirm, uint32_t proc, int32_t mode_flags, uint32_t option,
                    uint32_t after_option, bool *moved) {
  ScreenFrame *f = output_frame();
  ScreenState& s = screen_state();
  bool menu = mode_flags == kMenuConfirm;
  uint32_t flags = menu ? 0 : static_cast<uint32_t>(mode_flags);
  ot::Rec c = confirm_record_of(confirm);
  bool enters = !menu && (flags & (MF::entry | MF::correct));
  uint32_t last = c.get(C::last_entry);
  if (enters) {
    bool to_field = false;
    // A move already requested during entry goes first, before any block, trigger or question;
    // moved tells the caller whether the target is a field.
    if (uint32_t to = pending_navigation(&to_field)) {
      if (moved) *moved = to_field;
      return static_cast<int32_t>(to);
    }
    if (form_entry_screen(proc)) {
      if (uint32_t bad = restart_form_entry(proc)) {
        // A request that is already set is kept.
        if (!s.reentry_request) s.reentry_request = 1;
        return static_cast<int32_t>(bad);
      }
    }
  }
  // Read before the flags are cleared below, because kPassFlags includes the kFinishedByButton
  // bit. The kButtonMode bit is outside that mask and survives.
  bool by_ok = f && (f->flags & kFinishedByButton);
  bool buttons = f && (f->flags & kButtonMode);
  int16_t pending = input().pending_flags;
  if (f) {
    f->flags &= ~kPassFlags;
    f->current_field = 0;
  }
  if (int32_t r = run_screen_block(proc, c.get(C::before), flags)) return r;
  // A refusal by the trigger returns to the last entry, but only during entry and when there is
  // one; otherwise the confirmation carries on.
  if (!menu && raise_mode_trigger(kTriggerBeforeConfirm) < 0 && last && enters) {
    s.reentry_request = -1;
    return static_cast<int32_t>(last);
  }
  int answer;
  if (by_ok) {
    answer = 1;
  } else if (menu || !buttons || !enters) {
    answer = confirm_prompt(confirm, mode_flags);
  } else {
    custom_node *node = custom_confirm();
    bool suppressed = node && (node->flags & kCustomSuppressed);
    // A pending END or OK key already counts as yes, so the buttons aren't waited for.
    if ((c.get(C::flags) & C::AUTOMATIC) || suppressed || !condition_true_saved(c.get(C::when)) ||
        (pending & (PK_END | PK_OK))) {
      answer = 1;
    } else {
      bool to_field = false;
      int32_t w = wait_ok_cancel(proc, default_answer(c, node) != 'N', &to_field);
      // A positive result is a place to go to, passed on before anything is written; zero means OK
      // and a negative value means no.
      if (w > 0) {
        if (moved) *moved = to_field;
        return w;
      }
      answer = w == 0 ? 1 : 0;
    }
  }
  if (answer == 1 && menu) {
    int32_t b = run_option_body(proc, option, after_option);
    if (b < 0) return b;
    if (b > 0) {
      int code = entry_opcode(static_cast<uint32_t>(b));
      // Reaching another OPTION or CONFIRM counts as the end of the option body, so the confirmed
      // block still runs. Any other target is returned at once.
      if (code != rc::OPTION && code != rc::CONFIRM) return b;
    }
  } else if (answer == 1 && !write_primary(proc, flags)) {
    answer = 0;  // a failed write counts as not confirmed
  }
  // Going back runs neither block and raises no further trigger.
  if (answer == -1) {
    s.reentry_request = -1;
    return static_cast<int32_t>(last);
  }
  uint32_t block;
  if (answer == 1) {
    block = c.get(C::confirmed);
  } else {
    s.escape_indicator = 1;
    if (!menu) unlock_primary(proc, flags, true);
    block = c.get(C::not_confirmed);
  }
  int32_t r = run_guarded(proc, block, flags, buttons);
  // Raised even when the block returned a nonzero result, which skips only the AFTER block.
  if (!menu) raise_mode_trigger(answer == 1 ? kTriggerConfirmed : kTriggerNotConfirmed);
  if (r) return r;
  r = run_guarded(proc, c.get(C::after), flags, buttons);
  // A no without navigation is told apart by mode: -1 for a correction, -2 for the rest. A menu
  // gets the plain 0.
  if (r == 0 && answer == 0 && !menu) return (flags & MF::correct) ? -1 : -2;
  return r;
}

}  // namespace kor
