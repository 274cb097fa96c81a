// The screen's PRIMARY record: written by the mode, unlocked, blanked for
// entry, restored from the last read, and the review area brought up to
// date after a mode.
#include <cstring>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/record_statements.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/record/record_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

// Status 10011: the record was changed by another process meanwhile.
constexpr int kChangedMeanwhile = 10011;

// A failed write: "<text> (<status text>)" shown and flushed.
void write_failed(int message, int status) {
  screen().display_message_fmt("%s (%s)", get_msg(message), io_error_text(status));
  screen().flush_message_line();
}

// The status of a failed write (the write's answer, else the error word).
int status_of(int r) { return r > 0 ? r : iserrno; }

}  // namespace

// Picks the write from the mode's flags, then runs the mode's PERFORM procedure if the write did
// not fail. Without PROCESS or a PRIMARY nothing is written, the procedure is not run, and the
// answer is still 1.
int write_primary(uint32_t proc, uint32_t mode_flags) {
  uint32_t primary = primary_of(proc);
  if (!(mode_flags & MF::process) || !primary) return 1;
  ExecServices& db = exec_services();
  in_screen_write() = true;
  int ok = 1;
  // Only the bits in this mask choose the write, so PROCESS or LOCK do not disturb the match. A
  // combination without a case writes nothing and counts as success.
  switch (mode_flags & 0x800E) {
    case MF::entry:
    // A duplicate is edited like a correction but stored as a new record, hence the insert.
    case MF::duplicate | MF::correct:
      if (int r = db.insert_in_select(primary)) {
        write_failed(10059, status_of(r));
        ok = 0;
      }
      break;
    case MF::correct:
    case MF::correct | MF::entry:
      if (int r = db.update_in_select(primary, 0, 0)) {
        int status = status_of(r);
        // A change by another process gets its own message, without a status text.
        if (status == kChangedMeanwhile) {
          screen().display_message_fmt("%s", get_msg(10091));
          screen().flush_message_line();
        } else {
          write_failed(10060, status);
        }
        ok = 0;
      }
      break;
    case MF::remove:
      if (int r = db.delete_in_select(primary)) {
        write_failed(10061, status_of(r));
        ok = 0;
      } else if (!review_screen(proc)) {
        clear_screen_data(proc, 1);
      }
      break;
    default:
      break;
  }
  // Cleared before the failure return and before the PERFORM procedure, so neither leaves or sees
  // it set.
  in_screen_write() = false;
  if (!ok) {
    // The record stays as it is on disk; a lock the mode took is given up.
    db.unlock_object(primary);
    return 0;
  }
  ScreenFrame *f = output_frame();
  if (f && f->current_mode) {
    if (uint32_t perform = table_rec(f->current_mode, ot::mode::size).get(ot::mode::perform))
      do_procedure(perform, 0, 0, 0, 0, 0, nullptr);
  }
  return 1;
}

void unlock_primary(uint32_t proc, uint32_t mode_flags, bool redisplay) {
  uint32_t primary = primary_of(proc);
  if (!primary) return;
  if ((mode_flags & MF::correct) && (mode_flags & MF::process)) {
    // The unconfirmed changes are thrown away with the lock.
    int status = iserrno;
    // The re-read comes first in the test because it must happen even when no redisplay is wanted;
    // it also replaces the edited values with the stored ones.
    if (sel_reread(primary, screen_query(), false, true) == 0 && redisplay) redisplay_fields(proc);
    iserrno = status;
  }
  // The lock state is tested as well as the mode, so a record lock still held after the re-read is
  // released too.
  if ((mode_flags & MF::lock) || (mode_flags & (MF::remove | MF::process)) == (MF::remove | MF::process) ||
      (object_info(primary).lock_state & lock_record))
    exec_services().unlock_object(primary);
}

void init_primary_record(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (info.cur_index < 1) info.cur_index = 1;
  unsigned char *record = record_area(object);
  int length = record_length(object);
  // Copy of the whole record, taken before it is blanked, from which the key fields are put back.
  std::vector<unsigned char> was(record, record + length);
  std::memset(record, 0, static_cast<std::size_t>(length));
  initialise_record(object, 0);
  if (KeyFields keys = cached_index_fields(object, info.cur_index)) {
    for (const KeyField& k : *keys) {
      // An occurs of 0 counts as one element; 4-byte elements with occurs 3 give 12 bytes.
      std::size_t size = k.field.elem_size * static_cast<std::size_t>(std::max(k.field.occurs, 1));
      // A field that does not fit in the record is skipped: offset 90 with size 12 ends at 102,
      // past a 100-byte record.
      if (k.offset < 0 || static_cast<std::size_t>(k.offset) + size > was.size()) continue;
      std::memcpy(record + k.offset, was.data() + k.offset, size);
    }
  }
  propagate_joined_fields(object);
}

// Fetches the last record read into the key buffer and copies it to the record area only if the
// row still belongs to the screen. iserrno is unchanged on every path.
int restore_current(uint32_t proc, uint32_t object) {
  if (!object) return 0;
  int status = iserrno;
  unsigned char *image = key_buffer();
  if (restore_record(object, image, 0) < 0) {
    iserrno = status;
    return 0;
  }
  SelQuery *q = screen_query();
  bool same = true;
  // With a query, its own check decides. Otherwise is_same is asked only when the screen has the
  // primary_same flag; with neither, the record is accepted.
  if (q) same = sel_take_row(q, false) == 1;
  else if (proc_rec(proc).get(ot::proc::proc_flags) & ot::proc::primary_same) same = is_same(object, 0) == 1;
  iserrno = status;
  if (!same) return 0;
  std::memcpy(record_area(object), image, static_cast<std::size_t>(record_length(object)));
  propagate_joined_fields(object);
  return 1;
}

void refresh_after_mode(uint32_t proc, uint32_t mode_flags) {
  ScreenFrame *f = output_frame();
  if (!f || !review_screen(proc)) return;
  uint32_t primary = primary_of(proc);
  ScreenStatements& ss = screen_statements();
  op_bytes p = proc_rec(proc).bytes();
  if (!primary) {
    if (f->flags & 0x004) ss.reselect_review(p, 0);
    return;
  }
  ObjectInfo& info = object_info(primary);
  uint32_t changes = info.obj_flags;
  // The order matters, as several bits may be set: a lost record or a 0x1800 bit needs a full
  // reselect, which makes the lighter updates below unnecessary. A CORRECT mode redisplays even if
  // no update was recorded.
  if ((changes & of_lost) || (changes & 0x1800)) {
    ss.reselect_review(p, 1);
  } else if (changes & of_did_delete) {
    review_delete_entry(proc);
  } else if ((changes & (of_did_update | of_did_insert)) || (mode_flags & MF::correct)) {
    // An inserted record stays on the line opened for it at the end.
    redisplay_fields(proc);
  }
}

}  // namespace kor
