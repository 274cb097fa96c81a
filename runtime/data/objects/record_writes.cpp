// Writes: INSERT, UPDATE with the merge of what other users changed
// since the record was read, and DELETE, each waiting for a record another
// user holds, joining the active transaction, and leaving the object's
// state bits as a data-entry screen reads them.
#include <cerrno>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/interp/exec/field_address.h"

namespace kor {

namespace ot = optab;

namespace {

// The file server's read-only mode refuses every write.
bool refused_read_only() {
  if (!object_state().server_read_only) return false;
  iserrno = errno = st_not_open;
  return true;
}

// Opens an object closed for want of file handles (it still has its
// record); then it must be open and on a current record.
bool on_current_record(uint32_t object) {
  ObjectInfo& info = object_info(object);
  // Only an object with a saved position and without of_no_current is reopened. The result of
  // ensure_open is not looked at here: a handle still negative is caught by the next test and
  // reported as st_no_current.
  if (info.handle < 0 && !is_empty_position(info.saved_position.data()) &&
      !(info.obj_flags & of_no_current))
    ensure_open(object, true);
  if (info.handle < 0 || (info.obj_flags & of_no_current)) {
    iserrno = st_no_current;
    return false;
  }
  return true;
}

// The pre-write hook and the transaction mark every write takes.
bool prepare_write(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (!(info.obj_flags & of_no_pre_write) && pre_write_check(object) != 0) return false;
  // Only state 1, where every object written takes part, marks the object here; with a list of
  // objects (-1) the bit stays as it was. may_drop_lock reads this bit later.
  if (transaction_state().active == 1) info.obj_flags |= of_in_transaction;
  if (info.cur_index <= 0) info.cur_index = 1;
  return true;
}

uint32_t write_flags(const ObjectInfo& info, uint32_t mode) {
  return file_call_flags(info) | get_mode_flags(mode);
}

// The driver's letter, the one in use when the object has chosen it.
char letter_of(uint32_t object, const ObjectInfo& info) {
  return info.driver_letter ? info.driver_letter : object_letter(object);
}

}  // namespace

// Answers 0 for every object, so prepare_write refuses nothing on its account.
int pre_write_check(uint32_t) { return 0; }

int insert_object(uint32_t object, uint32_t mode, unsigned char *buffer) {
  if (int r = ensure_open(object, true)) return r;
  if (refused_read_only() || !prepare_write(object)) return -1;
  ObjectInfo& info = object_info(object);
  // A lock left from an earlier read belongs to another record than the one about to be added, so
  // it is given up first, unless a transaction keeps it.
  if (info.lock_state & lock_record) drop_earlier_lock(object);
  if (!buffer) buffer = record_area(object);
  int r = call_waiting(object, op_insert, write_flags(info, mode), info.handle, buffer,
                       record_length(object), info.cur_index, 0);
  // The driver's status is kept aside and put back at the end, so that the audit and the counting
  // cannot replace what the caller reads in iserrno.
  int status = iserrno;
  // Set whether or not the insert worked, so a failed insert also leaves the object without its
  // place among the records.
  info.obj_flags |= of_inserted | of_at_start | of_at_end;
  if (r >= 0) {
    mark_direction(info, of_did_insert);
    if (info.audit_count) audit_log(object, 'I', buffer);
    char letter = letter_of(object, info);
    if (letter != 'I' && letter != 'D') {
      info.obj_flags &= ~(of_inserted | of_at_start | of_at_end);
      std::memcpy(info.saved_position.data(), position_buffer, position_size);
    }
  }
  count_record_operation(object, RecordCount::insert);
  iserrno = status;
  return r;
}

// A three-way merge by element, written into stored. With read 3 and now 5: stored 3 becomes 5;
// stored 4 is a conflict, 10011; stored 5 passes, but is a conflict too when strict. Where now
// equals read, stored keeps whatever another user wrote. After a conflict the elements already
// merged stay changed in stored, so the caller must discard the image.
int merge_field(uint32_t field, int offset, const unsigned char *now, const unsigned char *read,
                unsigned char *stored, bool strict) {
  FieldInfo f = field_info(field);
  size_t size = f.elem_size;
  for (int e = 0; e < std::max(f.occurs, 1); e++) {
    size_t at = size_t(offset) + size * size_t(e);
    if (std::memcmp(now + at, read + at, size) == 0) continue;  // the program left it
    bool same_as_stored = std::memcmp(now + at, stored + at, size) == 0;
    if (same_as_stored ? strict : std::memcmp(read + at, stored + at, size) != 0) {
      iserrno = 10011;
      return -1;
    }
    std::memcpy(stored + at, now + at, size);
  }
  return 0;
}

unsigned char *merge_changed_fields(uint32_t object, uint32_t fields, unsigned char *buffer,
                                    bool strict) {
  // The current record is read into the key buffer below, which would overwrite the program's
  // values if they lay there as well.
  if (buffer == key_buffer()) {
    iserrno = 10003;
    return nullptr;
  }
  // A local image, because the key buffer is needed for the stored record and the merge compares
  // all three at once.
  unsigned char as_read[record_image_size];
  if (restore_record(object, as_read, 0) < 0) return nullptr;
  // Read with LOCK (0x0040), so that the record cannot change between the comparison and the write
  // that follows.
  if (get_current(object, 0x0040, key_buffer(), 0) < 0) return nullptr;
  const ot::Table& t = current_program()->table;
  int length = record_length(object);
  bool conflict = false;
  auto merge = [&](uint32_t field) {
    // The walk goes on after a conflict; the remaining fields are passed over, and 10011 stays in
    // iserrno.
    if (conflict) return;
    int at = object_rec_offs(object, field);
    FieldInfo f = field_info(field);
    if (at < 0 || size_t(at) + size_t(f.elem_size) * size_t(std::max(f.occurs, 1)) > size_t(length))
      optab_error_abort();
    conflict = merge_field(field, at, buffer, as_read, key_buffer(), strict) != 0;
  };
  if (fields) {
    t.walk(fields, ot::field_list::size, ot::field_list::next,
           [&](const ot::Rec& e) { merge(e.get(ot::field_list::field)); });
  } else {
    t.walk(t.rec(object, ot::object::size).get(ot::object::record), ot::record_field::size,
           ot::record_field::next_field, [&](const ot::Rec& e) { merge(e.get(ot::record_field::field)); });
  }
  return conflict ? nullptr : key_buffer();
}

int update_object(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields) {
  if (refused_read_only() || !on_current_record(object)) return -1;
  ObjectInfo& info = object_info(object);
  // The list is checked before the hook, the lock and the merge, so a field that may not be
  // written costs no file access.
  if ((fields || !info.field_ids.empty()) && check_field_list(object, info, fields, true) != 0) {
    iserrno = 10007;
    return -1;
  }
  if (!prepare_write(object)) return -1;
  if (!buffer) buffer = record_area(object);
  // Taken before the merge, whose own read asks for a lock; afterwards the bit could no longer
  // tell an earlier lock from that one.
  bool held_before = info.lock_state & lock_record;
  unsigned char *image = buffer;
  // A record lock, an exclusive lock or a temporary file means nobody else can have changed the
  // record, so the buffer is written as it is. Otherwise the merged key buffer is written in its
  // place.
  if (object_letter(object) == 'I' && !(info.lock_state & (lock_record | lock_exclusive)) &&
      !(info.obj_flags & (of_exclusive | of_temporary))) {
    image = merge_changed_fields(object, fields, buffer, mode & 0x10000);
    // The lock asked for by the merge is given up here too, and the attempt is still counted as an
    // update.
    if (!image) {
      int status = iserrno;
      drop_earlier_lock(object);
      iserrno = status;
      count_record_operation(object, RecordCount::update);
      return -1;
    }
  }
  int r = call_waiting(object, op_update, write_flags(info, mode) | mode_current, info.handle,
                       image, record_length(object), info.cur_index, fields);
  int status = iserrno;
  // The lock outlives the update only when the mode has LOCK and it was held before; LOCK alone,
  // on a record not locked earlier, does not keep it. A transaction may still hold it back in
  // drop_earlier_lock.
  if (!((mode & 0x0040) && held_before)) drop_earlier_lock(object);
  if (r >= 0) {
    info.obj_flags &= ~(of_at_start | of_at_end);
    info.obj_flags |= of_updated | of_did_update;
    // Logs the image written, so after a merge the entry includes other users' changes and not
    // just the program's buffer.
    audit_log(object, 'U', image);
  }
  count_record_operation(object, RecordCount::update);
  iserrno = status;
  return r;
}

int delete_object(uint32_t object) {
  // The order matters: a read-only server refuses before anything is reopened, and the transaction
  // mark is set only for an object that has a current record.
  if (refused_read_only() || !on_current_record(object) || !prepare_write(object)) return -1;
  ObjectInfo& info = object_info(object);
  int r = call_waiting(object, op_delete, file_call_flags(object), info.handle, key_buffer(),
                       record_length(object), info.cur_index, 0);
  int status = iserrno;
  // These bits change even when the delete fails; only the direction bits and the audit entry
  // depend on success.
  info.obj_flags &= ~of_updated;
  info.obj_flags |= of_at_start;
  // Only the object's own lock bit is cleared, with no unlock call; inside a transaction that
  // keeps its locks it stays set.
  if (may_drop_lock(info)) info.lock_state &= ~lock_record;
  if (r >= 0) {
    mark_direction(info, of_did_delete);
    audit_log(object, 'D', record_area(object));
  }
  count_record_operation(object, RecordCount::remove);
  iserrno = status;
  return r;
}

}  // namespace kor
