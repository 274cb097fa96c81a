// A data-entry mode: the PRIMARY record checked and locked, the body run
// with its fields entered, the CONFIRM asked or the record written, and
// the mode ended or abandoned.
#include <algorithm>

#include "runtime/base/install/regional.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/record/record_internal.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace EF = optab::entry_flag;
namespace PF = optab::proc_flag;

// --- What the engine's files share ---------------------------------------------

uint32_t primary_of(uint32_t proc) { return proc ? proc_rec(proc).get(ot::proc::primary) : 0; }

// Null without an output frame or before a query is open; callers then fall back on the object's
// own current record.
SelQuery *screen_query() {
  ScreenFrame *f = output_frame();
  return f ? static_cast<SelQuery *>(f->query) : nullptr;
}

uint32_t confirm_of(uint32_t proc) { return proc ? proc_rec(proc).get(ot::proc::confirm) : 0; }

// Two lookups: the 12-byte operation gives the offset of its record. There is no check for 0, so
// callers test the CONFIRM operation first.
ot::Rec confirm_record_of(uint32_t confirm) {
  return table_rec(table_rec(confirm, 12).get(rc::op_confirm::record), rc::confirm_record::size);
}

bool form_entry_screen(uint32_t proc) {
  return proc && (proc_rec(proc).get(ot::proc::entry_flags) & EF::form_entry);
}

bool review_screen(uint32_t proc) {
  return proc && (proc_rec(proc).get(ot::proc::review_flags) & ot::proc::review);
}

// ENTRY with CORRECT must be told apart from ENTRY alone, so both bits are masked and compared
// together. CORRECT alone gives 0, the same as a mode with neither bit.
int entry_kind(uint32_t mode_flags) {
  switch (mode_flags & (MF::entry | MF::correct)) {
    case MF::entry: return 2;
    case MF::entry | MF::correct: return 4;
    default: return 0;
  }
}

std::string current_mode_name() {
  ScreenFrame *f = output_frame();
  if (!f || !f->current_mode) return "";
  return current_program()->table.name(table_rec(f->current_mode, ot::mode::size).get(ot::mode::name));
}

int raise_mode_trigger(uint32_t point) {
  custom_list *list = output_custom_list();
  if (!list) return 0;
  std::string name = current_mode_name();
  return run_custom_action(list, point, name.c_str(), "", 0);
}

// An open query decides alone, whatever the object's flags say. Without one, object 0 counts as
// having no current record.
bool has_current_record(uint32_t object, SelQuery *q) {
  if (q) return sel_status(q) == 0;
  return object && !(object_info(object).obj_flags & of_no_current);
}

void redisplay_fields(uint32_t proc) { display_op_list(proc, screen_body(proc)); }

// --- The mode ----------------------------------------------------------------------

namespace {

// Covers kMovedFlag (0x301 includes 0x200), so clearing these before the body runs also drops a
// move left by an earlier pass.
constexpr uint32_t kPassFlags = 0x301;   // finish, finished by a button, moved by position
constexpr uint32_t kButtonMode = 0x080;
constexpr uint32_t kMovedFlag = 0x200;
constexpr int kContinueEntry = 72;      // CONTINUE-ENTRY, handed back like BREAK

// Step 4: a CORRECT on an ISAM file re-reads without a lock when the
// installation says so.
bool reread_locks(uint32_t object, uint32_t mode_flags) {
  // The lock is skipped only when all of these hold: CORRECT, the installation's setting, file
  // type 'I' and bit 0x01 of dict_flag clear.
  if (!(mode_flags & MF::correct) || !regional().reread_without_lock) return true;
  ot::Rec o = table_rec(object, ot::object::size);
  return !(o.get(ot::object::file_type) == 'I' && !(o.get(ot::object::dict_flag) & 0x01));
}

// The field-entry operation from op on whose record is start (0 none).
uint32_t entry_with_record(uint32_t op, uint32_t start) {
  // The operation count bounds the walk, so a chain that loops back on itself still ends, with 0.
  uint64_t limit = current_program()->table.ops_length();
  for (; op && limit--; op = entry_next(op))
    if (is_field_entry(entry_opcode(op)) && table_rec(op, 12).get(rc::op_accept::record) == start)
      return op;
  return 0;
}

// The first field before the CONFIRM that can be entered (0 none).
uint32_t first_enterable(uint32_t proc) {
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = screen_body(proc); op && limit--; op = entry_next(op)) {
    int code = entry_opcode(op);
    if (code == rc::CONFIRM) return 0;
    if (!is_field_entry(code)) continue;
    accept_desc d;
    get_acc(op, &d, false);
    // A field whose WHEN is false now is passed over like a read-only one, so the answer can
    // differ from one run of the mode to the next.
    if (!(d.flags & (oprec::accept_record::READ_ONLY | oprec::accept_record::DISPLAY_ONLY)) &&
        condition_true(desc_get(d, oprec::accept_record::when)))
      return op;
  }
  return 0;
}

// kind starts from the flags but can be set to 0 while the ENTRY bit stays in flags, so the two
// are tested separately. reached decides the mode's return value.
struct ModeRun {
  uint32_t proc, flags, primary, confirm;
  int kind;
  bool changed = false, reached = false;
};

// Step 9: in CORRECT with POSITION-ON-OK the buttons come first.  -1
// Cancel; else the operation to start at (0: as the body stopped).
int32_t buttons_first(const ModeRun& m, uint32_t start, bool *clicked) {
  ScreenFrame *f = output_frame();
  if (!f || !(f->flags & kButtonMode)) return 0;
  show_ok_cancel(0);
  // An explicit start record wins over the buttons. Without a CONFIRM or an enterable field there
  // is nothing to choose between, and 0 leaves the start where the body stopped.
  if (!(m.flags & MF::correct) || !m.confirm || start ||
      !(proc_rec(m.proc).get(ot::proc::entry_flags) & EF::position_on_ok) || !first_enterable(m.proc))
    return 0;
  bool moved = false;
  int32_t r = wait_ok_cancel(m.proc, true, &moved);
  if (r < 0) return -1;
  // The answer 0 goes straight to the CONFIRM without passing through a field.
  if (r == 0) return static_cast<int32_t>(m.confirm);
  *clicked = moved;
  return r;
}

}  // namespace

// Prepares the record, executes the body up to its first stop, then loops on op: each kind of
// operation yields the next one to handle, and 0 means the chain has ended. Leaving by break goes
// on to the write and refresh below; the returns inside the loop skip both.
int run_entry_mode(uint32_t proc, uint32_t mode_flags, uint32_t start_record) {
  ScreenFrame *f = output_frame();
  if (!f || !proc) return -1;
  ScreenState& s = screen_state();
  ModeRun m{proc, mode_flags, primary_of(proc), confirm_of(proc), entry_kind(mode_flags)};
  SelQuery *q = screen_query();
  // Refused before anything is locked or changed, so no cleanup is needed here.
  if ((mode_flags & (MF::currency | MF::lock)) && !has_current_record(m.primary, q)) {
    screen().display_message_fmt("%s", get_msg(10055));
    return -1;
  }
  // CORRECT is in the mask but not in the value, so ENTRY with CORRECT keeps the present record
  // instead of starting from a blank one.
  bool entering = (mode_flags & (MF::process | MF::entry | MF::correct)) == (MF::process | MF::entry);
  if (entering && m.primary) {
    init_primary_record(m.primary);
    if (form_entry_screen(proc)) {
      apply_form_defaults(proc);
      m.kind = 0;
    }
  }
  bool changes_record = (mode_flags & MF::process) && (mode_flags & (MF::correct | MF::remove));
  if (m.primary && (changes_record || (mode_flags & MF::lock))) {
    // The record is read again before the body runs, so corrections start from the file's present
    // contents. On failure the mode ends before any field is touched.
    if (sel_reread(m.primary, q, reread_locks(m.primary, mode_flags), true) != 0) {
      screen().display_message_fmt("%s (errno=%d)", get_msg(10056), static_cast<int>(iserrno));
      return -1;
    }
    redisplay_fields(proc);
  }
  // Clears the change bits so that refresh_after_mode sees what this mode did; the 0x1800 bits it
  // tests lie in this mask. It must come after the re-read and before the body.
  if (m.primary) object_info(m.primary).obj_flags &= ~0x1F00u;
  if (mode_flags & MF::entry) {
    if (review_screen(proc)) open_entry_row(*f);
    // With FORM-ENTRY the fields may already hold defaults, so they are shown; otherwise the
    // screen is blanked.
    if (form_entry_screen(proc)) redisplay_fields(proc);
    else clear_screen_data(proc, 1);
  }
  f->flags &= ~kPassFlags;
  f->current_field = 0;
  // Execution stops at an operation the loop below has to handle. A negative answer is a failure,
  // 0 the end of the chain.
  int32_t stop = execute(screen_body(proc));
  tmp_str_reset();
  if (stop < 0) {
    finish_entry_mode(proc, -1, mode_flags, true, false, false);
    return -1;
  }
  uint32_t op = static_cast<uint32_t>(stop);
  bool clicked = false;
  // The search starts at the operation where the body stopped, so a field before that point is not
  // found and entry begins at the stop.
  if (start_record && m.kind == 0) {
    if (uint32_t at = entry_with_record(op, start_record)) {
      op = at;
      f->flags |= kMovedFlag;
      clicked = true;
    }
  }
  int32_t first = buttons_first(m, start_record, &clicked);
  if (first < 0) {
    finish_entry_mode(proc, -1, mode_flags, true, false, false);
    return -1;
  }
  if (first > 0) op = static_cast<uint32_t>(first);

  bool nothing_to_write = false, going_back = false;
  for (;;) {
    // With a CONFIRM the loop just ends here. Without one, pending navigation comes first, then
    // the FORM-ENTRY check, and either can send entry back to a field.
    if (!op) {  // the end of the chain
      if (m.confirm) break;
      if (m.kind == 0) break;
      if (input().pending_flags) {
        bool moved = false;
        if (uint32_t to = pending_navigation(&moved)) {
          op = to;
          clicked = moved;
          continue;
        }
      }
      if (form_entry_screen(proc)) {
        if (uint32_t bad = restart_form_entry(proc)) {
          if (!s.reentry_request) s.reentry_request = 1;
          op = bad;
          continue;
        }
      }
      break;
    }
    int code = entry_opcode(op);
    // Handed back to the caller without a write; for CORRECT with PROCESS, unlock_primary re-reads
    // the record, so unconfirmed changes are dropped.
    if (code == rc::BREAK || code == rc::EXIT || code == kContinueEntry) {
      unlock_primary(proc, mode_flags, false);
      return code;
    }
    if (code == rc::CONTINUE) {
      if (review_screen(proc) && f->has_modes()) refresh_after_mode(proc, mode_flags);
      unlock_primary(proc, mode_flags, false);
      return code;
    }
    if (is_field_entry(code)) {
      m.reached = true;
      // Modes such as a plain removal enter no fields, yet reaching one still counts, so the mode
      // returns 0 and not -1.
      if (m.kind == 0 && !(mode_flags & (MF::entry | MF::correct))) {
        op = confirm_from(op);  // nothing is entered: straight to the CONFIRM
        continue;
      }
      int32_t next = accept_loop(proc, op, m.kind, &m.changed, going_back, clicked);
      clicked = going_back = false;
      if (next < 0) {
        // The question is asked only when a new entry would lose changed fields. On "no", entry
        // resumes at the current field, or at op when none is set.
        if ((mode_flags & (MF::process | MF::entry)) == (MF::process | MF::entry) && m.primary &&
            m.changed && !confirm_cancel_entry()) {
          s.escape_indicator = 0;
          op = f->current_field ? f->current_field : op;
          continue;
        }
        finish_entry_mode(proc, -1, mode_flags, true, m.changed, false);
        return -1;
      }
      op = static_cast<uint32_t>(next);
      continue;
    }
    if (code == rc::OPTION) {
      op = entry_next(op);
      continue;
    }
    if (code == rc::CONFIRM) {
      m.reached = true;
      bool moved = false;
      int32_t r = run_confirm(op, proc, static_cast<int32_t>(mode_flags), 0, 0, &moved);
      if (r == -1) {
        // confirm_done is true because the CONFIRM has already run the NOT-CONFIRMED block, which
        // would otherwise run twice.
        finish_entry_mode(proc, -1, mode_flags, true, m.changed, true);
        return -1;
      }
      if (r == -2) {
        nothing_to_write = true;
        break;
      }
      op = static_cast<uint32_t>(r);
      clicked = moved;
      // Going back needs both an operation to go to and a re-entry request of -1; the next
      // accept_loop call uses it once, then it is cleared.
      going_back = r > 0 && s.reentry_request == -1;
      continue;
    }
    int32_t r = execute(op);
    tmp_str_reset();
    if (r < 0) {
      finish_entry_mode(proc, -1, mode_flags, true, m.changed, false);
      return -1;
    }
    op = static_cast<uint32_t>(r);
  }
  // The write happens here only on a screen without a CONFIRM. write_primary also answers 1 when
  // there was nothing to write, so the trigger is raised then too.
  if (!m.confirm && !nothing_to_write && write_primary(proc, mode_flags))
    raise_mode_trigger(kTriggerConfirmed);
  // Must follow the write, whose change bits decide how the review area is refreshed.
  if (review_screen(proc)) refresh_after_mode(proc, mode_flags);
  if (!nothing_to_write) s.escape_indicator = 0;
  saved_escape_flag() = s.escape_indicator;
  return m.reached ? 0 : -1;
}

// confirm_done is passed as false, so abandoning through here runs the NOT-CONFIRMED block when
// the screen has a CONFIRM.
int32_t end_entry_mode(uint32_t proc, int result, uint32_t mode_flags, bool abandon,
                       bool changed) {
  return finish_entry_mode(proc, result, mode_flags, abandon, changed, false);
}

// Abandoning gives up the lock first, then runs the NOT-CONFIRMED block. Afterwards a mode other
// than CORRECT puts the query's row back in the record and on the screen.
int32_t finish_entry_mode(uint32_t proc, int result, uint32_t mode_flags, bool abandon,
                          bool changed, bool confirm_done) {
  uint32_t primary = primary_of(proc);
  uint32_t confirm = confirm_of(proc);
  if (abandon) {
    unlock_primary(proc, mode_flags, true);
    if (confirm && !confirm_done) {
      run_screen_block(proc, confirm_record_of(confirm).get(rc::confirm_record::not_confirmed), mode_flags);
      raise_mode_trigger(kTriggerNotConfirmed);
    }
  }
  bool correcting = (mode_flags & (MF::process | MF::correct)) == (MF::process | MF::correct);
  SelQuery *q = screen_query();
  // Only the message is needed here: unlock_primary has already re-read the record and shown the
  // fields again.
  if (abandon && correcting && primary && changed &&
      !(proc_rec(proc).get(ot::proc::proc_flags) & PF::stay_in_correct)) {
    screen().display_message_fmt("%s", get_msg(10057));
  } else if ((result == 0 || result == -1) && !(mode_flags & MF::correct) && primary && q) {
    // The re-read and restore may set iserrno, so the mode's own status is kept and put back for
    // whoever reads it next.
    int status = iserrno;
    bool lost = sel_reread(primary, q, false, false) != 0;
    if (!lost) {
      restore_current(proc, primary);
      object_info(primary).obj_flags &= ~0x1F00u;
    }
    sel_reset(q);
    iserrno = status;
    if (!review_screen(proc)) {
      // When the row can no longer be read there is nothing valid to show, so the fields are
      // blanked.
      if (lost) clear_screen_data(proc, 1);
      else redisplay_fields(proc);
    } else if (ScreenFrame *f = output_frame()) {
      refill_after_entry(*f);
    }
  }
  // An abandoned mode has no operation to continue at, so -1 becomes 0; other results pass
  // through.
  return result == -1 ? 0 : result;
}

}  // namespace kor
