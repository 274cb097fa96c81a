// The accept loop: from one field-entry operation to the next, each field
// shown for entry, entered, and the key that ended it acted on (Enter
// runs VALIDATIONS and moves on, ON-key blocks, moves by position or
// back, End and PgDn finish, Escape leaves); and the statement blocks
// and procedure bodies that hold field entries.
#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/optab/writer_layout.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/io.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;

namespace {

// Finds the body of the ON-key block for a key, or 0 when the field has none. The first entry that
// matches wins, since later ones are skipped once a body is found. The stored code is read as a
// signed 16-bit number so that negative codes match: 0xFFF9 is read as -7.
uint32_t block_of(const accept_desc& d, int key) {
  uint32_t block = 0;
  current_program()->table.walk(desc_get(d, A::on_keys), rc::on_key_entry::size,
                                rc::on_key_entry::next, [&](const ot::Rec& e) {
    if (!block && static_cast<int16_t>(e.get(rc::on_key_entry::key)) == key)
      block = e.get(rc::on_key_entry::body);
  });
  return block;
}

// Only records the escape. Each caller returns -1 itself to leave the loop.
void set_escape() { screen_state().escape_indicator = 1; }

// Keys a mandatory re-entry lets through.
bool leaves_reentry(const accept_desc& d, int kind, int r) {
  // Help (-5) and the two escape codes get through in every kind, so the user can ask for help or
  // give up on the field.
  if (r == -5 || r == -1 || r == -2) return true;
  if (r == -26 && input().click_id == kCancelButtonId) return true;
  // Keys that step back get through only in the sequential kinds; in kind 0 they are refused like
  // other keys.
  if (kind && (r == -7 || r == -10 || r == -25)) return true;
  // A check box or radio button lets every key through, and so does a key with an ON-key block of
  // its own.
  return d.check_box || d.radio_item || block_of(d, r);
}

// Where a key that ended a field after a change (recorded as pending)
// takes the entry: by position in kind 0, back for up and back-tab in
// the sequential kinds, else on after the field.
uint32_t pending_move(uint32_t chain, uint32_t op, const accept_desc& d, int kind, bool *back) {
  input_state& in = input();
  int16_t pending = in.pending_flags;
  constexpr int16_t kMoves = PK_DOWN | PK_UP | PK_LEFT | PK_RIGHT | PK_BACK_TAB;
  // Without a move bit the entry simply goes on, and the other pending bits stay for whoever acts
  // on them.
  if (!(pending & kMoves)) return after_entry(op);
  // The move bits are taken out before the move is worked out, so the same key can't move the
  // entry a second time.
  in.pending_flags = static_cast<int16_t>(pending & ~kMoves);
  uint32_t previous = desc_get(d, A::previous);
  // Back-tab steps back in every kind, up and left only in the sequential ones. On the first field
  // there is nothing to go back to, so op itself is returned and the field is entered again.
  if ((pending & PK_BACK_TAB) || (kind && (pending & (PK_UP | PK_LEFT)))) {
    if (!previous) return op;
    *back = true;
    // The caller's going_back is set as well, so a field that takes no input is passed backwards
    // and not bounced forward again.
    return previous;
  }
  // In a sequential kind only down or right can be left here, and both mean the next entry. A
  // nested field isn't moved by position at all.
  if (kind || (d.flags & A::NESTED)) return after_entry(op);
  if (pending & PK_DOWN) return move_down(chain, op, rc::ACCEPT);
  if (pending & PK_UP) return move_up(chain, op, rc::ACCEPT);
  if (pending & PK_LEFT) return move_left(chain, op, rc::ACCEPT);
  return move_right(chain, op, rc::ACCEPT);
}

// A proc of 0 has no record to read, so it is tested first.
bool form_entry(uint32_t proc) {
  return proc && (proc_rec(proc).get(ot::proc::entry_flags) & ot::entry_flag::form_entry);
}

// A function key, or a click on a button other than OK and Cancel.
bool runs_option(int key) {
  if (key >= 0x8000 && key <= 0xBFFF) return true;
  uint32_t id = input().click_id;
  // OK and Cancel are kept out because accept_loop finishes or escapes on them itself.
  return key == -26 && id != kOkButtonId && id != kCancelButtonId;
}

}  // namespace

// The opcode is byte 3 of an operation. Only the part common to all operations is read, so this
// works before the kind of operation is known.
int entry_opcode(uint32_t op) { return table_rec(op, ot::op::min_size).bytes()[3]; }

uint32_t entry_next(uint32_t op) { return table_rec(op, ot::op::min_size).get(ot::op::next); }

// The entries are taken from the detail part when there is one, else from the after part.
uint32_t screen_body(uint32_t proc) {
  ot::Rec p = proc_rec(proc);
  return p.get(ot::proc::detail) ? p.get(ot::proc::detail) : p.get(ot::proc::after);
}

// Looks for the CONFIRM at op or after it; 0 means the chain has none.
uint32_t confirm_from(uint32_t op) {
  // No chain can be longer than the operations table, so this count ends the walk even if the
  // links form a ring.
  uint64_t limit = current_program()->table.ops_length();
  for (; op && limit--; op = entry_next(op))
    if (entry_opcode(op) == rc::CONFIRM) return op;
  return 0;
}

bool has_on_key(const accept_desc& d, int key) { return block_of(d, key) != 0; }
uint32_t on_key_block(const accept_desc& d, int key) { return block_of(d, key); }

// Turns a recorded key or click into the field to enter next, or 0 for no move. Back-tab is looked
// at first, then buttons and option keys, then arrows, then a click. Finding a target clears all
// pending flags; without one they stay, except for bits taken out on the way.
uint32_t pending_navigation(bool *moved) {
  ScreenFrame *f = output_frame();
  input_state& in = input();
  int16_t pending = in.pending_flags;
  if (!pending || !f || !f->current_field) return 0;
  // A set top bit makes the flags negative. The first call strips it and reports no move, so the
  // key is acted on by the next call: 0x8001 becomes 0x0001 and then counts.
  if (pending < 0) {  // held back once
    in.pending_flags = static_cast<int16_t>(pending & 0x7fff);
    return 0;
  }
  uint32_t op = f->current_field, chain = screen_body(f->proc);
  accept_desc d;
  get_acc(op, &d, false);
  bool nested = d.flags & A::NESTED;
  uint32_t to = 0;
  struct Move {
    int16_t bit;
    int key;
    uint32_t (*move)(uint32_t, uint32_t, int);
  };
  // Pairs each arrow's pending bit with its key code, needed to look up an ON-key block, and with
  // its move by position. When several bits are set, the order here decides which is tried first.
  static constexpr Move kMoves[] = {{PK_DOWN, -8, move_down}, {PK_UP, -7, move_up},
                                    {PK_LEFT, -10, move_left}, {PK_RIGHT, -9, move_right}};
  if (pending & PK_BACK_TAB) {
    to = desc_get(d, A::previous);
  } else if (pending & (PK_BUTTON | PK_OTHER)) {
    // Cleared before the option runs, so that the same button or key isn't started again from
    // within it.
    in.pending_flags = static_cast<int16_t>(pending & ~(PK_BUTTON | PK_OTHER));
    bool found = false;
    int32_t r = run_option_at((pending & PK_BUTTON) ? 0 : in.pending_key, false, &found);
    if (r > 0) to = static_cast<uint32_t>(r);
  } else if (pending & (PK_DOWN | PK_UP | PK_LEFT | PK_RIGHT)) {
    for (const Move& m : kMoves) {
      if (!(pending & m.bit)) continue;
      if (has_on_key(d, m.key)) return 0;  // the field's own block takes the key
      // A nested field isn't left by position, so the arrow is dropped here and would otherwise
      // stay pending.
      if (nested) {
        in.pending_flags = static_cast<int16_t>(pending & ~m.bit);
        return 0;
      }
      to = m.move(chain, op, rc::ACCEPT);
      break;
    }
  } else if ((pending & PK_CLICK) && !nested) {
    to = field_at_click(f->proc, chain, 0, rc::ACCEPT);
    if (to && moved) *moved = true;
  }
  if (to) in.pending_flags = 0;
  return to;
}

// Enters fields from op on until something ends the entry. Kind 0 moves by position, the other
// kinds in sequence. Returns -1 on escape or when a block fails, 0 when the chain runs out, else
// an operation for the caller to go on with. Each pass skips, finishes or enters one field and
// then picks the next op. changed, if given, is set once a value may have changed; clicked says a
// click led to the first field.
int32_t accept_loop(uint32_t proc, uint32_t op, int kind, bool *changed, bool going_back,
                    bool clicked) {
  ScreenState& s = screen_state();
  ScreenFrame *f = output_frame();
  uint32_t chain = screen_body(proc);
  // On a FORM-ENTRY screen the fields and options with a WHEN follow the
  // values: brought up to date before the first entry and after each change.
  bool states_due = form_entry(proc);
  for (;;) {
    if (!op) return 0;
    // Anything but a field entry, such as a CONFIRM or a plain statement, is the caller's to run.
    if (!is_field_entry(entry_opcode(op))) return static_cast<int32_t>(op);
    accept_desc d;
    get_acc(op, &d, true);
    bool when = condition_true(desc_get(d, A::when));
    // A re-entry request counts as going back, so that a field that takes no input leads to the
    // one before it.
    bool backwards = going_back || s.reentry_request;
    // Suppressed and read-only fields are passed over only on the way back. Going forward they
    // still run through the entry below.
    if (!when || (d.flags & A::DISPLAY_ONLY) || (backwards && (d.flags & (A::SUPPRESS | A::READ_ONLY)))) {
      if (backwards) {
        if (uint32_t previous = desc_get(d, A::previous)) {
          op = previous;
          continue;
        }
        // A re-entry was asked for, but no earlier field can take it, so the entry is left as by
        // Escape.
        if (s.reentry_request) {
          set_escape();
          return -1;
        }
        // Turns round at the first field. Say field 1 is display-only and field 2 read-only: going
        // back from 3 reaches 2, then 1, then turns. Without the reset, field 2 would send the
        // entry back to 1 forever.
        going_back = false;
      }
      display_accept_value(d, true, kNoExtraAttributes);
      op = after_entry(op);
      continue;
    }
    // A click or function key waiting to be acted on passes BEFORE-ACCEPT.
    bool key_waiting = input().pending_flags & (PK_BUTTON | PK_OTHER);
    if (uint32_t before = key_waiting ? 0 : desc_get(d, A::before_accept)) {
      // Below 0 ends the entry, above 0 names the operation to go to in place of this field, and 0
      // carries on with the field.
      int32_t r = run_screen_block(proc, before, 0);
      if (r < 0) return -1;
      if (r > 0) {
        if (f) f->flags &= ~0x101u;
        op = static_cast<uint32_t>(r);
        continue;
      }
    }
    // While finishing, a field that needs no input takes its default without being entered. A
    // required field falls through and is entered, which also ends the finishing.
    if (f && (f->flags & SF_FINISH) && (d.flags & (A::SUPPRESS | A::READ_ONLY | A::OPTIONAL))) {
      char text[1025];
      int n = default_value(d, text, sizeof text);
      // A fill value below a blank is no character to fill with and is ignored.
      if (desc_get(d, A::fill) >= ' ') n = fill_value(d, text, n, sizeof text);
      // Only a result of 1 means the default was stored; otherwise the user is given the field to
      // enter.
      if (store_entered_value(d, text, n, true) == 1) {
        display_accept_value(d, true, kNoExtraAttributes);
        if (uint32_t v = desc_get(d, A::validations)) {
          int32_t r = run_screen_block(proc, v, 0);
          if (r < 0) return -1;
          if (r > 0) {
            f->flags &= ~SF_FINISH;
            op = static_cast<uint32_t>(r);
            continue;
          }
        }
        if (run_after_accept(d) < 0) {
          f->flags &= ~SF_FINISH;
          // The refused value stops the finishing and forces a re-entry. An optional field is then
          // entered itself; a suppressed or read-only one is passed backwards, because the request
          // counts as going back.
          s.reentry_request = 1;
          continue;
        }
        op = after_entry(op);
        continue;
      }
    }
    // A form's fields and options follow their WHEN as values change.
    if (proc && (proc_rec(proc).get(ot::proc::entry_flags) & ot::entry_flag::form_entry))
      update_field_states(proc);
    // Reaching a field by hand ends any finishing, and current_field is where pending_navigation
    // starts its moves from.
    if (f) {
      f->flags &= ~SF_FINISH;
      f->current_field = op;
    }
    if (states_due) {
      update_field_states(proc);
      states_due = false;
    }
    // Entry by position, or a request of -1, starts from the one-shot text or the field's current
    // value. The other kinds start from the default and run the field's before-accept step.
    if ((kind == 0 || s.reentry_request == -1) && !(d.flags & A::BLANK))
      display_accept_field(d, true, 0x80 | (d.attributes & 0x200), AV_ONE_SHOT, false);
    else
      display_accept_field(d, true, kNoExtraAttributes, AV_BEFORE, false);
    // The opcode is tested first because only an ACCEPT is laid out with this member.
    bool on_error = entry_opcode(op) == rc::ACCEPT && table_rec(op, 12).get(rc::op_accept::on_error);
    int r = enter_field(d, kind, on_error, false, clicked);
    // A refused LOOK-UP left its object on the key typed: the help
    // screen opened now starts there.
    bool at_key = std::exchange(lookup_help_request(), false);
    // The click counts for one entry only; later fields are reached by key unless set again below.
    clicked = false;
    // With a mandatory re-entry, a key that stores nothing is refused: -3 shows the message and
    // repeats the field, while -5 passes. The request stays at 1 through the continue, so the
    // field holds until a value or a permitted key comes.
    if (s.reentry_request == 1 && r < 1 && !leaves_reentry(d, kind, r)) {
      screen().display_message_fmt("%s", get_msg(10058));
      continue;
    }
    // What was typed but not accepted is replaced on the screen: by the default in kind 2, else by
    // the stored value. Outside kind 2, -19 leaves the display alone.
    if (r < 0 && kind == 2) display_accept_default(d);
    else if (r != -19) display_accept_value(d, true, kNoExtraAttributes);
    // The request has been met. The branches below set it again where they need it.
    s.reentry_request = 0;
    // A double click on this field (by its id, or on its cells, as on its
    // review line) asks for its help.
    if (r == -23 && (input().click_id == d.op_offset || click_inside(d.row, d.column, d.width))) r = -5;
    bool left = false;
    if (r == -5 && run_field_help(d, &left)) {
      if (changed) *changed = true;
      states_due = form_entry(proc);
      // A request of -1 makes the next pass offer the stored value as text, in the sequential
      // kinds too.
      if (left) s.reentry_request = -1;
      continue;  // the field again, with the value the action left
    }
    // The field's own block for the help key comes before its help screen.
    if (uint32_t help = r == -5 && !block_of(d, r) ? desc_get(d, A::help_screen) : 0) {
      if (changed) *changed = true;
      states_due = form_entry(proc);
      char before[1025], after[1025];
      int was = format_accept_value(d, before, sizeof before);
      do_procedure(help, at_key ? DP_AT_POSITION : 0, 0, 0, 0, 0, nullptr);
      int now = format_accept_value(d, after, sizeof after);
      // A value picked there is offered as the field's text, in sequential
      // entry too, where the field would otherwise start from its default.
      if (now != was || std::memcmp(before, after, static_cast<std::size_t>(now)) != 0)
        s.reentry_request = -1;
      continue;  // the field again
    }
    if (uint32_t block = r < 0 ? block_of(d, r) : 0) {  // an ON-key block
      if (changed) *changed = true;
      states_due = form_entry(proc);
      int32_t b = run_screen_block(proc, block, 0);
      if (b < 0) return -1;
      // A block that ends normally moves the entry on past the field, without running its
      // VALIDATIONS.
      op = b > 0 ? static_cast<uint32_t>(b) : after_entry(op);
      continue;
    }
    if (runs_option(r)) {  // a screen's option, by its hot key or a click on it
      bool moved = false;
      int32_t o = run_option_at(r == -26 ? 0 : r, false, &moved);
      if (o < 0) return -1;
      // An option may lead to a plain statement, which goes back to the caller to run. With 0 the
      // same field is entered again.
      if (o > 0 && !is_field_entry(entry_opcode(static_cast<uint32_t>(o)))) return o;
      if (o > 0) op = static_cast<uint32_t>(o);
      continue;
    }
    switch (r) {
      case 1:
      case 0:
        if (changed && !(d.flags & (A::SUPPRESS | A::READ_ONLY))) *changed = true;
        states_due = form_entry(proc);
        if (uint32_t v = desc_get(d, A::validations)) {
          // The block may enter fields of its own and so use up the pending key or click. These
          // three members are put back whatever the block returns, because pending_move below
          // still needs the key that ended this field.
          input_state saved = input();
          int32_t b = run_screen_block(proc, v, 0);
          input().pending_flags = saved.pending_flags;
          input().pending_key = saved.pending_key;
          input().click_id = saved.click_id;
          if (b < 0) return -1;
          if (b > 0) {
            op = static_cast<uint32_t>(b);
            continue;
          }
        }
        if (run_after_accept(d) < 0) {
          // A refused value brings the mandatory re-entry: only a new value or a key that
          // leaves_reentry allows gets past.
          s.reentry_request = 1;
          continue;
        }
        op = pending_move(chain, op, d, kind, &going_back);
        continue;
      case 2:
        // Goes to the operation directly linked to this one, not to the place after_entry would
        // give.
        return static_cast<int32_t>(entry_next(op));
      case -26:
        if (input().click_id == kCancelButtonId) {
          set_escape();
          return -1;
        }
        if (input().click_id != kOkButtonId) continue;
        [[fallthrough]];
      case -3:
      case -4:
        // By position, the values are already in the fields, so finishing goes straight to the
        // CONFIRM. In sequence the flag is set instead, and the fields that follow take their
        // defaults one by one.
        if (kind == 0) return static_cast<int32_t>(confirm_from(op));
        if (f) f->flags |= SF_FINISH;
        op = after_entry(op);
        continue;
      case -25:
        if (uint32_t previous = desc_get(d, A::previous)) {
          op = previous;
          going_back = true;
        }
        continue;
      case -20:
      case -19:
        if (kind == 0) {
          uint32_t to = field_at_click(proc, chain, op, rc::ACCEPT);
          // A click within the same field isn't a move, so clicked and the 0x200 flag are set only
          // when another field was hit.
          clicked = to != op;
          if (f && clicked) f->flags |= 0x200;
          op = to;
        }
        continue;
      case -10:
      case -7:
        // Left and up move by position in kind 0. In sequence, and for nested fields, they step
        // back along the entry order; with no previous field this one is entered again.
        if (kind == 0 && !(d.flags & A::NESTED)) {
          op = r == -10 ? move_left(chain, op, rc::ACCEPT) : move_up(chain, op, rc::ACCEPT);
        } else if (uint32_t previous = desc_get(d, A::previous)) {
          op = previous;
          going_back = true;
        }
        continue;
      case -9:
      case -8:
        // In sequence right and down don't leave the field, since that would pass it without a
        // value.
        if (kind == 0 && !(d.flags & A::NESTED))
          op = r == -9 ? move_right(chain, op, rc::ACCEPT) : move_down(chain, op, rc::ACCEPT);
        continue;
      case -1:
      case -2:
        set_escape();
        return -1;
      default:
        continue;  // the field repeats
    }
  }
}

// Runs statements from block and deals with each field entry they stop at. Returns 0 at the end, a
// negative result when left, or an operation outside this block's care for the caller.
int32_t run_screen_block(uint32_t proc, uint32_t block, uint32_t mode_flags) {
  if (!block) return 0;
  ScreenFrame *f = output_frame();
  if (proc && block == proc_rec(proc).get(ot::proc::before)) display_prompt_list(proc, block);
  // Without flags from the caller, the frame's current mode decides how fields are treated.
  if (!mode_flags && f && f->current_mode)
    mode_flags = table_rec(f->current_mode, ot::mode::size).get(ot::mode::flags);
  for (uint32_t at = block;;) {
    int32_t r = execute(at);
    tmp_str_reset();
    if (r <= 0) return r;
    uint32_t op = static_cast<uint32_t>(r);
    // A field entry at an offset before the block means control has left it: with block 400, an
    // entry at 380 is returned and one at 420 handled here.
    if (!is_field_entry(entry_opcode(op)) || op < block) return r;
    // Either bit of 6 has fields entered; bit 2 also selects the kind. Flags 4 give kind 0, flags
    // 2 or 6 give kind 2. With neither bit the field is only displayed.
    if (mode_flags & 6) {
      int32_t next = accept_loop(proc, op, static_cast<int>(mode_flags & 2), nullptr, false, false);
      if (next <= 0) return next;
      at = static_cast<uint32_t>(next);
      continue;
    }
    accept_desc d;
    get_acc(op, &d, true);
    display_accept_value(d, true, kNoExtraAttributes);
    at = after_entry(op);
    if (!at) return 0;
  }
}

// Runs a screen body, passing control between execute, accept_loop and run_confirm: each hands
// back the operation to go on from. Returns 0 when done, -1 when left, or the opcode of an
// operation none of them handles here.
int run_record_screen(uint32_t proc) {
  ScreenFrame *f = output_frame();
  if (!f || !proc) return 0;
  ScreenState& s = screen_state();
  f->flags = (f->flags | SF_OWN_LIST) & ~0x101u;
  uint32_t body = screen_body(proc);
  bool prompted = false, clicked = false, confirmed_nothing = false;
  int result = 0;
  int32_t r = execute(body);
  for (;;) {
    tmp_str_reset();
    if (r == 0) break;
    if (r < 0) {
      result = -1;
      break;
    }
    uint32_t op = static_cast<uint32_t>(r);
    int code = entry_opcode(op);
    if (is_field_entry(code)) {
      // Prompts are shown once, at the first field reached, so a body without fields shows none.
      if (!prompted) display_prompt_list(proc, body);
      prompted = true;
      // The request is -1 when CONFIRM went back to the last field, and the search for a field
      // must then run backwards.
      r = accept_loop(proc, op, 2, nullptr, s.reentry_request == -1, clicked);
      clicked = false;
      if (r > 0) r = execute(static_cast<uint32_t>(r));
      continue;
    }
    if (code == rc::CONFIRM) {
      r = run_confirm(op, proc, 2, 0, 0, &clicked);
      // This ends the screen with result 0 but keeps the escape indicator, which a normal end
      // clears below.
      if (r == -2) {
        confirmed_nothing = true;
        break;
      }
      if (r > 0) r = execute(static_cast<uint32_t>(r));
      continue;
    }
    result = code;
    break;
  }
  if (result == 0 && !confirmed_nothing) s.escape_indicator = 0;
  // Copied after the indicator is settled, so the saved flag holds the screen's final state.
  saved_escape_flag() = s.escape_indicator;
  f->flags &= ~SF_OWN_LIST;
  return result;
}

}  // namespace kor

// --- The OK and Cancel buttons --------------------------------------------------

namespace kor {

namespace {

// OK starts 10 columns left of the middle and Cancel at the middle, leaving 2 free between them:
// in a window 80 wide, OK covers columns 30 to 37 and Cancel starts at 40.
constexpr int kButtonWidth = 8;
constexpr uint32_t kFinishFlags = 0x101;

display_object *button(uint32_t id) {
  return find_display_object_at(output_window(), OBJ_BUTTON, id, -1, -1, 0, 0, 0);
}

// The buttons' row: the unit's PROMPTS row, else the window's last row.
int button_row(uint32_t proc) {
  model_window *w = output_window();
  uint32_t prompts = proc ? proc_rec(proc).get(ot::proc::prompts_row) : 0;
  if (!prompts) return std::max(w->height - 1, 0);
  // Turns the unit's row into one counted from the window's top: row 20 with an origin of 1, in a
  // window at row 2, gives 20 + 1 - 2 - 1 = 18.
  return static_cast<int>(operand_coord(prompts)) + row_origin() - w->row - 1;
}

}  // namespace

// With how 0 makes whichever button is missing, above 0 disables them, below 0 enables them. The
// result is 1 only if a button was enabled and has now been disabled.
int show_ok_cancel(int how) {
  display_object *ok = button(kOkButtonId), *cancel = button(kCancelButtonId);
  if (how == 0) {
    ScreenFrame *f = output_frame();
    uint32_t proc = f ? f->proc : 0;
    model_window *w = output_window();
    int row = button_row(proc), middle = w->width / 2;
    if (!ok) {
      ok = new_display_object(OBJ_BUTTON, w, kOkButtonId, 0, 1, kButtonWidth, row, middle - 10);
      set_display_text(ok, get_msg(3), 0);
    }
    if (!cancel) {
      cancel = new_display_object(OBJ_BUTTON, w, kCancelButtonId, 0, 1, kButtonWidth, row, middle);
      set_display_text(cancel, get_msg(7), 0);
    }
    return 0;
  }
  int changed = 0;
  for (display_object *b : {ok, cancel}) {
    if (!b) continue;
    bool disabled = b->flags & DF_DISABLED;
    if (how > 0 && !disabled) {
      change_display_object(b, 0, DF_DISABLED, -1, -1, nullptr);
      changed = 1;
    } else if (how < 0 && disabled) {
      change_display_object(b, 2, DF_DISABLED, -1, -1, nullptr);
    }
  }
  return changed;
}

// Waits on the two buttons and returns 0 for OK, -1 for Cancel or Escape, or the field entry to go
// back to. moved is set only when a click chose that field.
int32_t wait_ok_cancel(uint32_t proc, bool start_on_ok, bool *moved) {
  ScreenFrame *f = output_frame();
  // When the entry is already finishing, this counts as OK without showing the buttons.
  if (f && (f->flags & kFinishFlags)) {
    f->flags &= ~SF_FINISH;
    return 0;
  }
  show_ok_cancel(0);
  // A separate call, because the one that makes buttons doesn't enable ones left disabled earlier.
  show_ok_cancel(-1);
  ScreenState& s = screen_state();
  uint32_t focus = start_on_ok ? kOkButtonId : kCancelButtonId;
  for (;;) {
    if (s.batch_mode && !s.forced_escape) misc_error("ACCEPT in batched program");
    int k = input_button(output_window(), focus);
    uint32_t id = input().click_id;
    switch (k) {
      case 0: case '\r': case '\n':
        return focus == kOkButtonId ? 0 : -1;
      case -26:
        if (id == kOkButtonId) return 0;
        if (id == kCancelButtonId) return -1;
        // A click that hit neither button may have hit a field. The 0 passed as the current field
        // gives 0 when none was hit, and the wait goes on.
        if (uint32_t to = field_at_click(proc, screen_body(proc), 0, rc::ACCEPT)) {
          if (f) f->flags |= 0x200;
          if (moved) *moved = true;
          return static_cast<int32_t>(to);
        }
        continue;
      case -25: case -10: case -9: case 8: case 9: case ' ':
        focus = focus == kOkButtonId ? kCancelButtonId : kOkButtonId;
        continue;
      case -19:
        // Only moves the focus; the button isn't answered yet.
        if (id == kOkButtonId || id == kCancelButtonId) focus = id;
        continue;
      // Down leaves the buttons for the first field entry of the screen.
      case -8: {
        uint64_t limit = current_program()->table.ops_length();
        for (uint32_t op = screen_body(proc); op && limit--; op = entry_next(op))
          if (is_field_entry(entry_opcode(op))) return static_cast<int32_t>(op);
        continue;
      }
      // Up goes back to the last entry noted in the CONFIRM's record. The request of -1 makes that
      // field start from its stored value and lets the search run backwards if it takes no input.
      case -7: {
        uint32_t confirm = proc ? proc_rec(proc).get(ot::proc::confirm) : 0;
        if (confirm) {
          uint32_t record = table_rec(confirm, 12).get(rc::op_confirm::record);
          uint32_t last = table_rec(record, rc::confirm_record::size).get(rc::confirm_record::last_entry);
          if (last) {
            s.reentry_request = -1;
            return static_cast<int32_t>(last);
          }
        }
        continue;
      }
      case -3:
        return 0;
      case -1: case -2:
        return -1;
      default:
        continue;
    }
  }
}

}  // namespace kor
