// Reads and positionings: the frame every read shares (implicit open, the
// earlier lock given up, the wait for a locked record, the kept position,
// the field-list copy, statistics), next and previous, the current record,
// keyed reads, re-reads at a kept position, index changes and the
// driver's image of the last record read.
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/read_frame.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

// One static area shared by every caller, so its contents last only until the next user.
// get_by_position reads whole records into it, and select_index passes it as the key image of a
// start.
unsigned char *key_buffer() {
  static unsigned char image[record_image_size];
  return image;
}

// Kept apart from key_buffer so that a field-list read can go through here while the caller's own
// buffer, which may be key_buffer, keeps its unlisted fields.
unsigned char *list_buffer() {
  static unsigned char image[record_image_size];
  return image;
}

// The statistics when the procedure's record needs the table's checks.
ScreenStats *top_stats_checked() {
  // The unit number indexes the program's screen_stats; one past the end gives null instead of an
  // entry.
  ProgFrame *p = current_program();
  uint32_t proc = screen_top()->proc;
  uint32_t unit = ot::get_raw(p->table.rec(proc, ot::proc::size).bytes(), ot::proc::unit_number);
  return unit < p->screen_stats.size() ? &p->screen_stats[unit] : nullptr;
}

void count_record_operation(uint32_t object, RecordCount what) {
  count_record_operation(object_info(object), what, top_stats());
}

void count_record_operation(ObjectInfo& info, RecordCount what) {
  count_record_operation(info, what, top_stats());
}

// The waits for a locked record, the call made again after each.
int retry_locked(uint32_t object, ObjectInfo& info, const Read rd, uint32_t& flags, int length,
                 int r) {
  // Ends on success, on a failure that is not a lock, or when retry_lock answers 0: the program
  // does not wait, or the user chose to stop.
  while (r < 0 && locked_status(iserrno) && retry_lock(object)) {
    // The failed step has already reached the locked record in a plain file, so another next or
    // previous would pass over it. Only the direction bits are swapped; mode_lock stays in flags,
    // which the caller tests afterwards to record the lock.
    if (rd.retry_current && object_letter(object) != 'I')
      flags = (flags & ~(mode_next | mode_prev)) | mode_current;
    // Cleared so that the loop's test sees the status of this attempt and not the previous lock.
    iserrno = 0;
    r = driver_read(object, info, rd, flags, length);
  }
  return r;
}

namespace {

unsigned char *or_record(uint32_t object, unsigned char *buffer) {
  return buffer ? buffer : record_area(object);
}

// A read of the current index into the buffer, or of the listed fields
// through the list buffer.
Read& aimed(Read& rd, uint32_t object, const ObjectInfo& info, unsigned char *buffer, uint32_t fields) {
  rd.key_no = info.cur_index;
  rd.fields = fields;
  rd.target = or_record(object, buffer);
  // With a list, the driver fills the list buffer and read_record copies just the listed fields
  // on, and only after a successful read.
  if (fields) {
    rd.copy_to = rd.target;
    rd.target = list_buffer();
  }
  return rd;
}

int open_keyed(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (info.handle >= 0) return 0;
  // A reopened object would return to its kept position; a keyed read or a start picks its own
  // place, so the position is emptied first.
  info.saved_position.fill(0);
  return open_closed_object(object, true);
}

}  // namespace

int position_object(uint32_t object, uint32_t mode, unsigned char *key, uint32_t fields) {
  if (int r = open_keyed(object)) return r;
  ObjectInfo& info = object_info(object);
  set_field_list(info, fields);
  iserrno = 0;
  int r = object_call(object, op_start, file_call_flags(object) | get_mode_flags(mode), info.handle,
                      or_record(object, key), record_length(object), info.cur_index, fields);
  // Held back because the log and the counting below may change iserrno, and callers read it
  // together with r.
  int status = iserrno;
  // The marks are set whether or not the start succeeded. Either end mark means no current record,
  // so get_current answers st_no_current until a read succeeds. Mode 0x0010 from select_index
  // shares no bit with 0x0122 and takes the forward branch.
  if (mode & 0x0122) {
    info.obj_flags |= of_reverse | of_at_end;
    info.obj_flags &= ~(of_at_start | of_inserted | of_updated);
  } else {
    info.obj_flags |= of_at_start;
    info.obj_flags &= ~(of_reverse | of_at_end | of_inserted | of_updated);
  }
  restart_scroll_log(object);
  count_record_operation(object, RecordCount::position);
  info.obj_flags |= of_read_back | of_read_fwd;
  iserrno = status;
  return r;
}

int select_index(uint32_t object, int index) {
  if (int r = ensure_open(object, true)) return r;
  ObjectInfo& info = object_info(object);
  // Zero, a negative number or the index already in use leaves the object as it was, though a
  // closed one has been opened by now.
  if (index <= 0 || index == info.cur_index) return 0;
  info.obj_flags &= ~of_updated;
  info.cur_index = index;
  bool on_record = !(info.obj_flags & of_no_current);
  // An object on a record but without a kept position asks the driver for one, so that the record
  // can be found again under the new index.
  if (on_record && is_empty_position(info.saved_position.data()) &&
      object_call(object, op_get_position, file_call_flags(object), info.handle, nullptr, 0,
                  index, 0) >= 0)
    std::memcpy(info.saved_position.data(), position_buffer, position_size);
  if (on_record && !is_empty_position(info.saved_position.data())) {
    std::memcpy(position_buffer, info.saved_position.data(), position_size);
    // Reading the same record directly under the new index lets later next and previous reads go
    // on from it in the new order. The image goes to the list buffer, leaving the record area
    // untouched.
    if (object_call(object, op_get_direct, file_call_flags(object), info.handle, list_buffer(),
                    record_length(object), index, 0) >= 0) {
      count_record_operation(object, RecordCount::position);
      return 0;
    }
  }
  // With no record to hold, or when the direct read failed, the new index is started afresh. The
  // result is dropped: only a failed open is reported to the caller.
  position_object(object, 0x0010, key_buffer(), 0);
  return 0;
}

int get_position(uint32_t object) {
  // Emptied first, so that a failed open or an object at either end does not leave an older
  // position behind; get_by_position refuses an empty one.
  std::memset(position_buffer, 0, position_size);
  if (ensure_open(object, true)) return -1;
  ObjectInfo& info = object_info(object);
  if (info.obj_flags & (of_at_start | of_at_end)) {
    iserrno = st_no_current;
    return -1;
  }
  int r = object_call(object, op_get_position, file_call_flags(object), info.handle, nullptr, 0,
                      info.cur_index, 0);
  if (r >= 0) std::memcpy(info.saved_position.data(), position_buffer, position_size);
  return r < 0 ? -1 : 0;
}

int get_by_position(uint32_t object, uint32_t fields, bool direct) {
  if (is_empty_position(position_buffer)) return -1;
  ObjectInfo& info = object_info(object);
  if (info.handle < 0) {
    // The position asked for arrives in the shared position_buffer, which the open may overwrite,
    // so it is carried across.
    unsigned char kept[position_size];
    std::memcpy(kept, position_buffer, position_size);
    if (int r = ensure_open(object, true)) return r;
    std::memcpy(position_buffer, kept, position_size);
  }
  set_field_list(info, fields);
  info.obj_flags &= ~(of_updated | of_at_start | of_at_end);
  Read rd;
  rd.op = direct ? op_get_direct : op_get_direct_alt;
  rd.target = key_buffer();
  rd.key_no = info.cur_index;
  rd.fields = fields;
  // read_record stores whatever the driver left in position_buffer as the saved position; this
  // copy puts the requested position back after a successful read.
  unsigned char kept[position_size];
  std::memcpy(kept, position_buffer, position_size);
  int r = read_record(object, info, rd);
  if (r < 0) info.obj_flags |= of_at_end;
  else std::memcpy(info.saved_position.data(), kept, position_size);
  return r < 0 ? -1 : 0;
}

int get_by_key(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields) {
  if (int r = open_keyed(object)) return r;
  ObjectInfo& info = object_info(object);
  buffer = or_record(object, buffer);
  set_field_list(info, fields);
  Read rd;
  rd.flags = get_mode_flags(mode);
  rd.key_no = info.cur_index;
  rd.fields = fields;
  rd.target = buffer;
  if (fields) {
    // The key values travel in the read's target, so the caller's record is copied there before
    // the driver is called. Without a list the buffer serves as both key and target.
    std::memcpy(list_buffer(), buffer, size_t(record_length(object)));
    rd.target = list_buffer();
    rd.copy_to = buffer;
  }
  int r = read_record(object, info, rd);
  int status = iserrno;
  // When no record answers the key, the object is started at that same key so that a following
  // next or previous has a place to go from. A locked record is left alone.
  if (r < 0 && !locked_status(status)) position_object(object, 0, rd.target, fields);
  info.obj_flags &= ~(of_updated | of_inserted | of_reverse | of_lost | of_at_start | of_at_end);
  // Both end marks together say that there is no current record; this also replaces the marks
  // position_object has just set.
  if (r < 0) info.obj_flags |= of_at_start | of_at_end;
  else info.obj_flags |= of_read_back | of_read_fwd;
  // The caller gets the read's own status, not that of the start made after it.
  iserrno = status;
  return r;
}

int get_next_prev(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields) {
  if (int r = ensure_open(object, true)) return r;
  return next_prev(object, object_info(object), mode, buffer, fields, nullptr);
}

int next_prev(uint32_t object, ObjectInfo& info, uint32_t mode, unsigned char *buffer,
              uint32_t fields, const ReadStats *stats) {
  // The check also runs when no list is asked for but the object remembers one. A refusal gives
  // 10007 before the driver is called, so the position does not move.
  if ((fields || !info.field_ids.empty()) && check_field_list(object, info, fields, false) != 0) {
    iserrno = 10007;
    return -1;
  }
  Read rd = step_read(mode, stats);
  int r = read_record(object, info, aimed(rd, object, info, buffer, fields));
  after_step(info, mode, r);
  return r;
}

int get_current(uint32_t object, uint32_t mode, unsigned char *buffer, uint32_t fields) {
  if (int r = ensure_open(object, true)) return r;
  ObjectInfo& info = object_info(object);
  // Tested after the open, and covers both ends and a lost record; nothing is read and no lock is
  // given up.
  if (info.obj_flags & of_no_current) {
    iserrno = st_no_current;
    return -1;
  }
  set_field_list(info, fields);
  Read rd;
  rd.flags = mode_current | ((mode & 0x0040) ? mode_lock : 0);
  // With LOCK the record's earlier lock is held through the read; without it, read_record gives
  // that lock up first.
  rd.keeps_lock = mode & 0x0040;
  rd.clear_position = object_letter(object) != 'I';
  int r = read_record(object, info, aimed(rd, object, info, buffer, fields));
  info.obj_flags &= ~(of_updated | of_at_start | of_at_end);
  // A failed reread leaves no current record, so the next get_current fails at once until another
  // read or position succeeds.
  if (r < 0) info.obj_flags |= of_at_start;
  return r;
}

int restore_record(uint32_t object, unsigned char *buffer, uint32_t fields) {
  ObjectInfo& info = object_info(object);
  // No implicit open here: the image belongs to the driver's last read, which a newly opened file
  // has not made.
  if (info.handle < 0) {
    iserrno = st_not_open;
    return -1;
  }
  set_field_list(info, fields);
  buffer = or_record(object, buffer);
  unsigned char *target = fields ? list_buffer() : buffer;
  iserrno = 0;
  // Goes straight to the driver and not through read_record, so no lock is dropped or awaited, the
  // saved position stays and nothing is counted.
  int r = object_call(object, op_restore, file_call_flags(object), info.handle, target,
                      record_length(object), info.cur_index, 0);
  if (r >= 0 && fields) copy_field_list(object, fields, buffer, target);
  return r;
}

}  // namespace kor
