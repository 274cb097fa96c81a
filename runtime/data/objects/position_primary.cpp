// Where a data-entry screen's PRIMARY object starts: on a key, at the
// first or last record, or staying on the record it holds, by the
// screen's flags, the direction the screen was entered in and whether a
// file server keeps the file.
#include "runtime/data/objects/file_statements.h"
#include "runtime/data/objects/records_internal.h"

namespace kor {

namespace ot = optab;
namespace ad = ot::access_desc;

namespace {

inline constexpr uint16_t position_on_key = 0x0200;       // proc flags
inline constexpr uint16_t start_last = 0x0004, start_first = 0x0010;  // review flags

// Staying: the next forward read returns the record the object holds.
// False when there is none to stay on.
bool stay(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (get_current(object, 0, key_buffer(), 0) != 0 && get_next_prev(object, ad::NEXT, key_buffer(), 0) != 0)
    return false;
  if (!object_log(object)) {
    get_next_prev(object, ad::PREVIOUS, key_buffer(), 0);
    info.obj_flags |= of_at_start;
  }
  return true;
}

}  // namespace

void position_primary(uint32_t proc, int direction) {
  const ot::Table& t = current_program()->table;
  ot::Rec p = t.rec(proc, ot::proc::size);
  if (!p || p.get(ot::proc::select)) return;
  uint32_t object = p.get(ot::proc::primary);
  if (!object) return;
  ObjectInfo& info = object_info(object);
  reset_scroll_log(object_log(object), (info.obj_flags & of_reverse) ? 1 : 0, false);
  if (int index = int(p.get(ot::proc::primary_index))) info.cur_index = index;
  bool server_held = info.obj_flags & of_server_held;
  uint32_t review = p.get(ot::proc::review_flags);
  if (p.get(ot::proc::proc_flags) & position_on_key) {
    bool back = (!server_held && direction == 0) || (direction < 0 && (review & start_last));
    uint32_t mode = back ? ad::PREVIOUS : ad::NEXT;
    uint32_t keys = p.get(ot::proc::key_fields);
    int length = keys ? count_key_fields(keys) : int(p.get(ot::proc::primary_keys));
    if (length) {
      fill_key(object, length, !back);
      position_object(object, mode, key_buffer(), 0);
    } else {
      position_object(object, mode, nullptr, 0);
    }
    info.obj_flags &= ~of_log_restarted;
    return;
  }
  uint32_t mode = 0;  // 0: stay
  if (direction < 0) {
    if (!server_held && (review & start_last)) mode = ad::LAST;
    else if (review & start_first) mode = ad::FIRST;
  } else {
    mode = (direction == 0 && !server_held) ? ad::PREVIOUS : ad::NEXT;
  }
  if (mode == 0 && !stay(object)) mode = ad::NEXT;
  if (mode) position_object(object, mode, (mode & (ad::FIRST | ad::LAST)) ? key_buffer() : nullptr, 0);
  if (mode == ad::FIRST || mode == ad::LAST) info.obj_flags &= ~of_log_restarted;
  else info.obj_flags |= of_log_restarted;
}

}  // namespace kor
