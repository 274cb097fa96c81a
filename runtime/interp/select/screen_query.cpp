// INSERT, UPDATE and DELETE with the upkeep of the current screen's
// query, and the query's position status, reset and restart on the
// program's current record.
#include "runtime/interp/select/screen_query.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/scroll_log.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/interp/select/sort_files.h"

namespace kor {

namespace ot = optab;

namespace {

SelQuery *screen_query() {
  ScreenFrame *top = screen_top();
  return top ? static_cast<SelQuery *>(top->query) : nullptr;
}

scroll_log *log_of(const SelQuery& q) { return static_cast<scroll_log *>(q.scroll_log); }

// The query's sorted FOR_UPDATE rows are the object's, and its record
// buffer held the row the query delivered (owner: the object's row owner
// before the write, which counts as an operation of its own and clears it).
bool sorted_rows_of(const SelQuery& q, uint32_t object, int32_t owner) {
  return (q.flags & qf_sort_built) && (q.flags & qf_for_update) && q.from &&
         q.from->object == object && owner == int32_t(q.select);
}

// Moves the sort file to the row of the scroll log's current entry: false
// when the entry or one of its positions is missing.
bool sort_file_at_logged_row(SelQuery& q) {
  scroll_log *log = log_of(q);
  if (log->cur < 0 || log->cur >= log->count) return false;
  std::vector<unsigned char> entry(size_t(log->entry_size));
  int32_t cur = log->cur;
  if (read_scroll_log(log, entry.data(), 0) != 0 || log->entry_size < 2 * position_size) {
    log->cur = cur;
    return false;
  }
  if (is_empty_position(entry.data()) || is_empty_position(entry.data() + position_size))
    return false;
  if (q.sort_handle < 0) sort_file_reopen(q);
  std::memcpy(position_buffer, entry.data() + position_size, position_size);
  return sort_file_call(q, op_get_direct_alt, uint32_t(q.sort_mode), q.current_row,
                        q.row_length, 1) >= 0;
}

// The record's key fields moved away from what the file server read.
void note_key_move(uint32_t object) {
  ObjectInfo& info = object_info(object);
  uint32_t held = of_screen_held | of_server_held;
  if ((info.obj_flags & held) != held || (info.obj_flags & of_reposition)) return;
  if (restore_record(object, key_buffer(), 0) != 0) return;
  if (is_same(object, 0)) return;
  info.obj_flags |= of_reposition;
  info.query_stamp = info.use_stamp;
}

// The program's current value of a field node (its first element): in
// its object's record buffer, or the field's own storage.
const unsigned char *program_value(const FieldNode *f) {
  if (f->owner && !(f->flags & ff_calculated))
    return record_area(f->owner->object) + record_offset(f->owner->object, f->field);
  return field_element(field_info(f->field), 0, 0, 1);
}

int element_size(const FieldNode *f) { return field_info(f->field).elem_size; }

// Where the field's value lies in the row: inside its object's record for
// a whole record, else at its own place.
int row_place(const FieldNode *f) {
  if (f->owner && (f->owner->flags & nf_whole_record) && !(f->flags & ff_calculated))
    return f->owner->row_offset + record_offset(f->owner->object, f->field);
  return f->row_offset;
}

// 0 when every order item of the row equals the program's value, else -1.
int row_matches_current(const SelQuery& q) {
  for (const OrderItem *o = q.order; o; o = o->next) {
    const FieldNode *f = o->field;
    if (std::memcmp(q.current_row + row_place(f), program_value(f), size_t(element_size(f))) != 0)
      return -1;
  }
  return 0;
}

// The same for the order fields of the record in the key buffer.
bool record_matches_current(const SelQuery& q) {
  for (const OrderItem *o = q.order; o; o = o->next) {
    const FieldNode *f = o->field;
    if (!f->owner || f->owner != q.from) return false;
    if (std::memcmp(key_buffer() + f->record_offset, program_value(f), size_t(element_size(f))) != 0)
      return false;
  }
  return true;
}

// The object's record position, taken into target: false when none.
bool take_position(uint32_t object, unsigned char *target) {
  if (get_position(object) != 0) return false;
  std::memcpy(target, position_buffer, position_size);
  return !is_empty_position(target);
}

// The position of the FOR_UPDATE object's record in the current row.
const unsigned char *row_position(const SelQuery& q) {
  return object_info(q.from->object).saved_position.data();
}

}  // namespace

int insert_in_select(uint32_t object) {
  if (insert_object(object, 0, nullptr) != 0) return -1;
  ScreenFrame *top = screen_top();
  SelQuery *q = screen_query();
  if (!q) return 0;
  q->flags &= ~(qf_before_first | qf_after_last);
  if ((q->flags & qf_sort_built) && (q->flags & qf_for_update) && q->from &&
      q->from->object == object)
    top->flags |= SF_INSERTED_RECORD;
  return 0;
}

int update_in_select(uint32_t object, uint32_t fields, uint32_t mode) {
  note_key_move(object);
  int32_t owner = object_info(object).row_owner;
  if (update_object(object, mode, nullptr, fields) != 0) return -1;
  SelQuery *q = screen_query();
  if (!q || !sorted_rows_of(*q, object, owner)) return 0;
  if (q->scroll_log && !sort_file_at_logged_row(*q)) return 0;
  ObjectInfo& info = object_info(object);
  std::memcpy(key_buffer(), record_area(object), size_t(record_length(object)));
  int status = iserrno;
  if (sel_take_row(q, false)) {
    if (sort_file_write(*q, op_update, info.saved_position.data(), true) < 0)
      screen().message_line_fmt("WARNING: Error %d updating record in sort file", int(iserrno));
  } else {
    sort_file_write(*q, op_delete, nullptr, true);
  }
  iserrno = status;
  info.obj_flags &= ~of_reposition;
  return 0;
}

int delete_in_select(uint32_t object) {
  int32_t owner = object_info(object).row_owner;
  if (delete_object(object) != 0) return -1;
  ScreenFrame *top = screen_top();
  SelQuery *q = screen_query();
  if (!q) return 0;
  q->flags |= qf_no_row;
  if (scroll_log *log = log_of(*q)) {
    std::vector<unsigned char> blank(size_t(log->entry_size), 0);
    append_scroll_log(log, blank.data(), true);
  } else if (sorted_rows_of(*q, object, owner)) {
    if (sort_file_write(*q, op_delete, nullptr, true) < 0 &&
        !(iserrno == st_no_current && (top->flags & SF_INSERTED_RECORD)))
      screen().message_line_fmt("WARNING: Error %d deleting record from sort file", int(iserrno));
  }
  iserrno = 0;
  return 0;
}

int sel_status(SelQuery *q) {
  if (scroll_log *log = log_of(*q)) {
    if (log->cur < 0) return -1;
    if (log->cur < log->count) {
      if (!(q->flags & qf_for_update)) return 0;
      std::vector<unsigned char> entry(size_t(log->entry_size));
      if (read_scroll_log(log, entry.data(), 0) != 0 || is_empty_position(entry.data())) return -2;
      return 0;
    }
  }
  if (q->flags & qf_before_first) return -1;
  if (q->flags & qf_after_last) return 1;
  if (q->flags & (qf_at_start | qf_no_row)) return -2;
  return 0;
}

void sel_reset(SelQuery *q) {
  q->flags &= ~(qf_before_first | qf_after_last);
  q->flags |= qf_no_row;
  if (scroll_log *log = log_of(*q)) {
    reset_scroll_log(log, 0, true);
    q->flags |= qf_log_restarted;
  }
  if (!(q->flags & qf_sort_built)) {
    q->flags |= qf_from_current;
    return;
  }
  bool highest = q->flags & qf_reverse;
  for (FieldNode *f = q->fields; f; f = f->next) {
    unsigned char *dest = q->current_row + row_place(f);
    if (f->flags & ff_ordered)
      std::memcpy(dest, program_value(f), size_t(element_size(f)));
    else if ((q->flags & qf_distinct) && (f->flags & ff_output) && row_place(f) < q->row_length)
      key_limit_value(dest, f->field, highest);
  }
  if (q->sort_handle < 0) sort_file_reopen(*q);
  // Read backwards, the start is past the rows equal to the key, so the
  // first row read is the last of them.
  uint32_t mode = uint32_t(q->sort_mode) | (highest ? mode_prev : 0);
  sort_file_call(*q, op_start, mode, q->current_row, q->row_length, 1);
}

int sel_restart_at_current(SelQuery *q, bool toggle, int at_current, bool filter) {
  unsigned char target[position_size] = {};
  uint32_t object = q->from ? q->from->object : 0;
  if (!toggle) {
    q->flags &= ~(qf_reverse | qf_skip_current);
    char letter = object ? object_letter(object) : 0;
    bool applies = at_current && (q->flags & qf_for_update) && q->objects == 1 &&
                   (q->order || (letter != 'I' && letter != 'M'));
    if (!applies) at_current = 0;
    else if (object_info(object).obj_flags & of_no_current) at_current = -1;
    else at_current = take_position(object, target) ? 1 : 0;
  } else {
    q->flags ^= qf_reverse;
    q->flags &= ~qf_skip_current;
    if (scroll_log *log = log_of(*q); log && log->count > 0) q->flags |= qf_skip_current;
    at_current = 0;
  }
  sel_reset(q);
  bool reverse = q->flags & qf_reverse;
  int direction = reverse ? sel_previous : sel_next;
  if (at_current == -1) {
    if (get_next_prev(object, reverse ? 0x0002 : 0x0001, key_buffer(), fetch_list(q->from)) != 0)
      return sel_restart_at_current(q, true, 0, filter);
    if (record_matches_current(*q) && take_position(object, target)) {
      at_current = 1;
    } else {
      at_current = -1;
      q->flags |= qf_skip_current;
    }
  }
  int r = sel_get(q, direction);
  q->flags &= ~(qf_skip_current | qf_from_current);
  if (at_current == 1) {
    bool found = false;
    while (r == 0) {
      if (std::memcmp(row_position(*q), target, position_size) == 0) {
        found = true;
        break;
      }
      if (row_matches_current(*q) != 0) break;
      r = sel_get(q, direction);
    }
    if (!found) {
      at_current = 0;
      sel_reset(q);
      r = sel_get(q, direction);
      q->flags &= ~qf_from_current;
    }
  }
  if (r != 0) return -1;
  if (!toggle && at_current == 0 && row_matches_current(*q) != 0) {
    sel_reset(q);
    q->flags |= qf_skip_current;
    return -1;
  }
  sel_unload_row(q);
  while (filter && screen_statements().row_passes_filters() != 0) {
    if (sel_get(q, direction) != 0) return -1;
    if (row_matches_current(*q) != 0) return -1;
    sel_unload_row(q);
  }
  return 0;
}

int screen_redisplay_rows() {
  ScreenFrame *top = screen_top();
  if (!top) return 1;
  top->flags &= ~SF_INSERTED_RECORD;
  screen_statements().reselect_review(table().rec(top->proc, ot::proc::size).bytes(), 1);
  return 1;
}

}  // namespace kor
