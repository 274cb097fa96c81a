// An object's scroll log as the record operations keep it: emptied by
// every positioning, and read back through the file at the positions it
// holds, blanking the entries of records that have vanished.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"

namespace kor {

namespace ot = optab;

// Ties an object to its scroll log and moves through the file by the positions kept there.
// get_via_scroll_log steps through the log, fetches the record at each position, and goes on past
// records that can no longer be read. Positions pass through the object's saved_position and the
// shared position_buffer.
scroll_log *object_log(uint32_t object) { return static_cast<scroll_log *>(object_info(object).scroll_log); }

scroll_log *new_program_log(int entry_size) {
  return new_scroll_log(current_program()->scroll_logs, entry_size);
}

void close_program_log_files() { close_scroll_log_files(current_program()->scroll_logs); }

void restart_scroll_log(uint32_t object) {
  ObjectInfo& info = object_info(object);
  reset_scroll_log(object_log(object), (info.obj_flags & of_reverse) ? 1 : 0, false);
  info.obj_flags |= of_log_restarted;
}

// A field listed twice counts once: a chain a, b, a gives 2.
int count_key_fields(uint32_t key_field_list) {
  const ot::Table& t = current_program()->table;
  std::vector<uint32_t> seen;
  t.walk(key_field_list, ot::key_field::size, ot::key_field::next, [&](const ot::Rec& e) {
    uint32_t f = e.get(ot::key_field::field);
    if (std::find(seen.begin(), seen.end(), f) == seen.end()) seen.push_back(f);
  });
  return int(seen.size());
}

int get_via_scroll_log(uint32_t object, unsigned char *buffer, uint32_t mode) {
  ObjectInfo& info = object_info(object);
  scroll_log *log = object_log(object);
  bool server_held = info.obj_flags & of_server_held;
  int step = (mode & 0x0001) ? 1 : -1;
  // Kept because read_scroll_log writes each position over saved_position; the old one is needed
  // if the search fails.
  std::array<unsigned char, position_size> remembered = info.saved_position;
  static const unsigned char blank[position_size] = {};
  bool vanished = false, turned = false;
  int r;
  for (;;) {
    r = read_scroll_log(log, info.saved_position.data(), step);
    if (r != 0) {
      // The log ran out after at least one record was gone, so the search turns round once and
      // looks the other way. The turned flag keeps it from swinging back and forth.
      if (vanished && !turned && !server_held) {
        step = -step;
        turned = true;
        continue;
      }
      break;
    }
    // Blank entries stand for records found missing earlier and are passed over.
    if (is_empty_position(info.saved_position.data())) continue;
    std::memcpy(position_buffer, info.saved_position.data(), position_size);
    if (get_by_position(object, 0, false) == 0 && get_current(object, mode & 0x0040, buffer, 0) == 0) {
      return 0;
    }
    append_scroll_log(log, blank, true);
    vanished = true;
  }
  // Nothing was found in either direction: the object returns to the position it had on entry.
  // iserrno is put back because that read may change it.
  if (r < 0 && turned && !server_held) {
    int status = iserrno;
    std::memcpy(position_buffer, remembered.data(), position_size);
    if (!is_empty_position(position_buffer)) get_by_position(object, 0, true);
    iserrno = status;
  }
  return r;
}

}  // namespace kor
