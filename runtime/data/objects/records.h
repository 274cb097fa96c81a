// The record level of the object layer: positioning an object on an
// index, reading the next, previous, current or keyed record, re-reading
// a kept position, inserting, updating (merged with what other users
// changed meanwhile) and deleting, LOOKUP through a second read-only
// handle, record locks with the wait-and-ask retry, field lists that limit
// what a statement may read and write, and transactions.
//
// Objects are named by the offset of their object_desc in the current
// program's table.  A routine that fails answers non-zero and leaves the
// status in iserrno.  Mode arguments are a statement's mode word (NEXT
// 0x0001, PREVIOUS 0x0002, FIRST 0x0010, LAST 0x0020, LOCK 0x0040,
// CURRENT 0x0080, before 0x0100, after 0x0200); a buffer of nullptr is the
// object's record buffer.  These are plain functions so that the SELECT
// engine can read and position records through them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

// The two process-wide record images: the key buffer (keys assembled for
// keyed reads; the target of LOOKUP, re-reads by position and the update
// merge) and the list buffer (reads that copy only a field list).
inline constexpr size_t record_image_size = 4096;
unsigned char *key_buffer();
unsigned char *list_buffer();

// The object's record buffer in the program's data area, and its length.
inline unsigned char *record_area(uint32_t object) {
  const unsigned char *o = object_desc(object);
  std::vector<unsigned char>& data = current_program()->data;
  uint32_t at = optab::get_raw(o, optab::object::buffer);
  uint32_t size = optab::get_raw(o, optab::object::record_size);
  if (size > record_image_size || uint64_t(at) + size > data.size()) optab_error_abort();
  return data.data() + at;
}
inline int record_length(uint32_t object) {
  return int(optab::get_raw(object_desc(object), optab::object::record_size));
}

// Whether a read's failure says only that there is no record there: the
// end of the file, a key not found, or the end of a key group (10004).
// Any other status is a fault, passed on as it is, never taken for the end.
inline bool no_record_status(int status) {
  return status == st_end_of_file || status == st_not_found || status == 10004;
}

// Whether a failed read's status is a fault to reach the user: neither
// the end of the records nor a read with no current record to go on
// from (112, as directly after an insert).
inline bool read_fault(int status) {
  return status != 0 && !no_record_status(status) && status != st_no_current;
}

// Whether a failed re-read means the record is gone (not merely out of
// reach): not found, no current record, or a position that no longer
// holds a record (the record manager's 43, which the ISAM driver passes
// on negated).
inline bool record_gone_status(int status) {
  return status == st_not_found || status == st_no_current || status == 43 || status == -43;
}

// Positioning and reads.
int select_index(uint32_t object, int index);
int position_object(uint32_t object, uint32_t mode, unsigned char *key, uint32_t fields);
int get_position(uint32_t object);
int get_by_position(uint32_t object, uint32_t fields, bool direct);
int get_by_key(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields);
int get_next_prev(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields);
int get_current(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields);
int restore_record(uint32_t object, unsigned char *buffer, uint32_t fields);

// Writes.  UPDATE's mode 0x10000 asks for the strict merge.
int insert_object(uint32_t object, uint32_t mode, unsigned char *buffer);
int update_object(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields);
// The merged record (the key buffer), or nullptr with the status set.
unsigned char *merge_changed_fields(uint32_t object, uint32_t fields, unsigned char *buffer,
                                    bool strict);
// One field, every element: 0, or -1 with 10011.  The images are whole
// records; offset is the field's place in them.
int merge_field(uint32_t field, int offset, const unsigned char *now, const unsigned char *read,
                unsigned char *stored, bool strict);
int delete_object(uint32_t object);
int pre_write_check(uint32_t object);

// LOOKUP: the keyed read of the key buffer through the lookup handle; the
// record found stays in the key buffer.
int lookup_object(uint32_t access);

// Record locks.
int unlock_object(uint32_t object);
void unlock_all_objects();
void unlock_all_programs();
// After a read failed with 107 or 144: 1 to try again, 0 to give up.
int retry_lock(uint32_t object);
// Clears the "WAITING FOR" message when one is still shown.
void clear_wait_message();
// One pause of the lock wait.  The default pumps the front end for a
// second (gui_sleep) and then sleeps whatever part of the second that took
// less, so a wait never spins; tests install their own.
using lock_pause_fn = void (*)();
lock_pause_fn set_lock_pause(lock_pause_fn pause);  // nullptr: the default
void default_lock_pause();

// Transactions.  begin_transaction's list is a name list of objects;
// flags 1 FREE_LOCKS, 2 LEAVING.
struct TransactionState {
  int16_t active = 0;      // 0 none, 1 every object written, -1 a list of objects
  int16_t free_locks = 0;
};
extern TransactionState the_transaction_state;
inline TransactionState& transaction_state() { return the_transaction_state; }
int begin_transaction(uint32_t list, int flags);
int commit_transaction();
int rollback_transaction();
bool in_transaction();

// Field lists.  The list in force is kept in the object's entry.
void set_field_list(ObjectInfo& info, uint32_t list);
// 0, -1 (a field outside the list in force) or -2 (one that may not be
// written).
int check_field_list(uint32_t object, const ObjectInfo& info, uint32_t list, bool writing);
// The listed fields (the whole record without a list) from source to
// destination.
void copy_field_list(uint32_t object, uint32_t list, unsigned char *dest, const unsigned char *src);

// Scroll logs.  An object's log (none unless its screen or query gave it
// one) is emptied, reversed when the object reads backwards, and marked
// restarted by every positioning and open.
scroll_log *object_log(uint32_t object);
void restart_scroll_log(uint32_t object);
// A new log of the current program; its spill files closed.
scroll_log *new_program_log(int entry_size);
void close_program_log_files();
// The next (mode NEXT) or previous record through the object's log into
// the buffer, LOCK taken from the mode: 0, 1 (the log ran out forward) or
// -1.  Entries of records that vanished are blanked; after one, running
// out turns round once (not for a server-held file).
int get_via_scroll_log(uint32_t object, unsigned char *buffer, uint32_t mode);
// The number of distinct fields of a key-field list.
int count_key_fields(uint32_t key_field_list);

// Bookkeeping every record operation does: a new use stamp, no query row,
// and the count in the object's entry and the current screen's entry of
// the screen statistics.
enum class RecordCount { read = 1, insert = 2, update = 3, remove = 4, position = 5, get = 6 };
void count_record_operation(uint32_t object, RecordCount what);
// The same for the object's entry, already at hand.
void count_record_operation(ObjectInfo& info, RecordCount what);
// The screen statistics the counts go to: those of the screen, menu or
// procedure on top when it belongs to the current program, else none.
ScreenStats *top_stats_checked();
inline ScreenStats *top_stats() {
  ProgFrame *p = current_program();
  ScreenFrame *top = screen_top();
  if (!top || top->program != p || !top->proc) return nullptr;
  const optab::Table& t = p->table;
  uint32_t proc = top->proc;
  if (!t.ops() || proc < optab::header::size || proc > t.ops_length() ||
      optab::proc::size > t.ops_length() - proc)
    return top_stats_checked();
  uint32_t unit = optab::get_raw(t.ops() + proc, optab::proc::unit_number);
  return holds_index(p->screen_stats, unit) ? &p->screen_stats[unit] : nullptr;
}
// The count with the statistics already found.
inline void count_record_operation(ObjectInfo& info, RecordCount what, ScreenStats *s) {
  info.use_stamp = ++object_state().use_counter;
  info.row_owner = 0;
  switch (what) {
    case RecordCount::read: {
      info.reads++;
      if (s) s->reads++;
      ObjectState& st = object_state();
      if (st.get_with_read == &info) {
        st.get_with_read = nullptr;
        info.gets++;
        if (s) s->gets++;
      }
      break;
    }
    case RecordCount::insert: info.inserts++; if (s) s->inserts++; break;
    case RecordCount::update: info.updates++; if (s) s->updates++; break;
    case RecordCount::remove: info.deletes++; if (s) s->deletes++; break;
    case RecordCount::position: info.positions++; if (s) s->positions++; break;
    case RecordCount::get: info.gets++; if (s) s->gets++; break;
  }
}

}  // namespace kor
