// Scrolling back through a query's scroll log of delivered rows: the
// log's entries (the row, or for FOR_UPDATE queries the record's position
// and the row's last-read position), reading them in both directions with
// the records re-read, the restart of a log on an object's current record
// and the object put back on the last logged record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/scroll_log.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/interp/select/screen_query.h"

namespace kor {

namespace {

scroll_log *log_of(const SelQuery& q) { return static_cast<scroll_log *>(q.scroll_log); }

// The entry's record re-read and checked: 1 taken, 0 gone or no longer
// qualifying, -1 another failure (the status kept).
int retake_entry(SelQuery& q, const unsigned char *entry) {
  std::memcpy(q.current_row, entry, position_size);
  std::memcpy(position_buffer, entry, position_size);
  std::memcpy(last_read_position().data(), entry + position_size, position_size);
  uint32_t object = q.from->object;
  if (get_by_position(object, 0, true) != 0 ||
      get_current(object, 0, key_buffer(), fetch_list(q.from)) != 0)
    return record_gone_status(iserrno) ? 0 : -1;
  if (!sel_take_row(&q, false)) return 0;
  object_info(object).row_owner = int32_t(q.select);  // the record is the row's again
  return 1;
}

}  // namespace

void log_delivered_row(SelQuery& q) {
  scroll_log *log = log_of(q);
  if (!log) return;
  if (!(q.flags & qf_for_update) || !q.from) {
    append_scroll_log(log, q.current_row, false);
    return;
  }
  unsigned char entry[2 * position_size];
  const unsigned char *saved = object_info(q.from->object).saved_position.data();
  std::memcpy(entry, saved, position_size);
  std::memcpy(entry + position_size, last_read_position().data(), position_size);
  std::memcpy(q.current_row, saved, position_size);
  append_scroll_log(log, entry, false);
}

int read_row_log(SelQuery& q, int direction) {
  scroll_log *log = log_of(q);
  int step = (direction & 0x01) ? 1 : -1;
  if (q.flags & qf_reverse) step = -step;
  if (!(q.flags & qf_for_update)) return read_scroll_log(log, q.current_row, step);
  std::vector<unsigned char> entry(size_t(log->entry_size));
  for (;;) {
    if (int r = read_scroll_log(log, entry.data(), step)) return r;
    if (is_empty_position(entry.data())) continue;
    int taken = retake_entry(q, entry.data());
    if (taken > 0) {
      q.flags &= ~(qf_at_start | qf_before_first | qf_after_last);
      return 0;
    }
    if (taken < 0) return -1;
    std::fill(entry.begin(), entry.end(), 0);
    append_scroll_log(log, entry.data(), true);
  }
}

void sel_reposition(uint32_t object, SelQuery *q) {
  ObjectInfo& info = object_info(object);
  info.obj_flags &= ~of_reposition;
  scroll_log *log = log_of(*q);
  if ((q->flags & (qf_before_first | qf_after_last)) || !log || log->entry_size < position_size)
    return;
  int32_t cursor = log->cur;
  std::vector<unsigned char> entry(size_t(log->entry_size));
  unsigned char last[position_size] = {};
  bool found = false;
  if (log->cur < 0) log->cur = -1;
  while (read_scroll_log(log, entry.data(), 1) == 0) {
    if (is_empty_position(entry.data())) continue;
    std::memcpy(last, entry.data(), position_size);
    found = true;
  }
  log->cur = cursor;
  if (!found) return;
  std::memcpy(position_buffer, last, position_size);
  get_by_position(object, 0, false);
  log->cur = cursor;
}

void sel_reset_log(uint32_t object, SelQuery *q) {
  ObjectInfo& info = object_info(object);
  info.obj_flags &= ~of_reposition;
  scroll_log *log = nullptr;
  if (!q) {
    log = static_cast<scroll_log *>(info.scroll_log);
    info.obj_flags |= of_log_restarted;
  } else {
    if (!(q->flags & qf_sort_built)) log = log_of(*q);
    q->flags |= qf_log_restarted;
  }
  if (!log) return;
  reset_scroll_log(log, log->reversed, true);
  if (!(info.obj_flags & (of_at_start | of_at_end))) {
    std::memcpy(position_buffer, info.saved_position.data(), position_size);
    if (get_by_position(object, 0, false) == 0) {
      std::vector<unsigned char> entry(size_t(log->entry_size), 0);
      std::memcpy(entry.data(), info.saved_position.data(),
                  size_t(std::min<int>(position_size, log->entry_size)));
      append_scroll_log(log, entry.data(), false);
    }
  }
  if (q) {
    if (q->from) {
      q->from->mode = 0;
      q->from->restart = 0;
    }
    q->flags &= ~(qf_before_first | qf_after_last);
  }
}

}  // namespace kor
