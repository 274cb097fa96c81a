// GET and POSITION: the statement's modes turned into record operations,
// the reads of a key group (SAME, DIFFERENT, a full key with LAST), the
// scroll log kept in step, joined fields, and the failure report.
#include <cstring>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/file_statements.h"
#include "runtime/data/objects/read_frame.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/base/values/collate.h"

namespace kor {

namespace ot = optab;
namespace ad = ot::access_desc;

namespace {

inline constexpr uint32_t read_into_key = 0x4000;

void copy_found(const Access& a, unsigned char *buffer) {
  if (buffer != key_buffer()) copy_field_list(a.object, a.fields, buffer, key_buffer());
}

}  // namespace

std::string get_operation_text(uint32_t mode) {
  std::string text = "GET";
  static constexpr struct {
    uint32_t bit;
    const char *word;
  } words[] = {{ad::NEXT, " NEXT"}, {ad::PREVIOUS, " PREVIOUS"}, {ad::FIRST, " FIRST"},
               {ad::LAST, " LAST"}, {ad::CURRENT, " CURRENT"}};
  for (const auto& w : words)
    if (mode & w.bit) {
      text += w.word;
      break;
    }
  if (mode & ad::SAME) text += " SAME";
  else if (mode & ad::DIFFERENT) text += " DIFFERENT";
  return text;
}

int position_statement(const Access& a) {
  ObjectInfo& info = object_info(a.object);
  if (a.index) info.cur_index = a.index;
  if (!a.key_values) {
    unsigned char *key = (a.mode & (ad::FIRST | ad::LAST)) ? key_buffer() : nullptr;
    return position_object(a.object, a.mode, key, a.fields);
  }
  movekeys(a);
  copy_key_to_record(a);
  return position_object(a.object, a.mode, key_buffer(), a.fields);
}

int get_same(const Access& a, unsigned char *buffer) {
  ObjectInfo& info = object_info(a.object);
  bool next = a.mode & ad::NEXT;
  uint32_t f = info.obj_flags;
  iserrno = 10004;
  if (next && (f & of_at_end) && !(f & of_at_start)) return -1;
  if (!next && (f & of_at_start) && !(f & of_at_end) && !(f & of_did_delete)) return -1;
  int r = get_next_prev(a.object, a.mode, key_buffer(), a.fields);
  if (r == 0 && !is_same(a.object, a.key_count)) {
    info.obj_flags |= next ? of_at_end : of_at_start;
    unlock_object(a.object);
    iserrno = st_end_of_file;
    r = -1;
  }
  if (r == 0) copy_found(a, buffer);
  return r;
}

int get_different(const Access& a, unsigned char *buffer) {
  ObjectInfo& info = object_info(a.object);
  bool next = a.mode & ad::NEXT;
  bool had_record = !(info.obj_flags & of_no_current);
  int r = get_next_prev(a.object, a.mode, key_buffer(), a.fields);
  if (had_record && r == 0 && is_same(a.object, a.key_count)) {
    void *log = info.scroll_log;
    info.scroll_log = nullptr;
    fill_key(a.object, a.key_count, !next);
    position_object(a.object, next ? 0x0200 : 0x0100, key_buffer(), a.fields);
    info.scroll_log = log;
    do r = get_next_prev(a.object, a.mode, key_buffer(), a.fields);
    while (r == 0 && is_same(a.object, a.key_count));
  }
  if (r == 0) copy_found(a, buffer);
  else unlock_object(a.object);
  return r;
}

int get_full_last(Access a, unsigned char *buffer) {
  ObjectInfo& info = object_info(a.object);
  int index = a.index ? a.index : info.cur_index;
  KeyFields held = cached_index_fields(a.object, index);
  if (!held) misc_error("Internal error in get_full_last - 1");
  const std::vector<KeyField>& key = *held;
  size_t k = a.key_count ? size_t(a.key_count) : key.size();
  if (k == 0 || k > key.size()) misc_error("Internal error in get_full_last - 2");
  movekeys(a);
  copy_key_to_record(a);
  a.key_values = 0;
  const KeyField& last = key[k - 1];
  unsigned char *value = key_buffer() + last.offset;
  size_t significant = last.field.elem_size;
  while (significant > 0 && value[significant - 1] <= ' ') {
    value[significant - 1] = last.descending ? 0x00 : 0xFF;
    significant--;
  }
  a.mode = ad::PREVIOUS | read_into_key | (a.mode & ad::LOCK);
  info.cur_index = index;
  position_object(a.object, a.mode, key_buffer(), a.fields);
  std::vector<unsigned char> wanted(value, value + significant);
  int r = get_next_prev(a.object, ad::PREVIOUS, key_buffer(), a.fields);
  if (r == 0) {
    const unsigned char *record = record_area(a.object);
    bool match = std::memcmp(key_buffer() + last.offset, wanted.data(), significant) == 0;
    for (size_t i = 0; match && i + 1 < k; i++)
      match = key_cmp(key_buffer() + key[i].offset, record + key[i].offset, key[i].field.elem_size,
                      key[i].field.type) == 0;
    if (!match) {
      unlock_object(a.object);
      iserrno = st_not_found;
      r = -1;
    }
  }
  if (r == 0) copy_found(a, buffer);
  return r;
}

// The next read in the object's direction returns the record in the
// buffer again when the log has shown nothing from here, else the record
// after it: at the key (forward) or after it (reversed) for an empty log,
// after it (forward) or before it (reversed) once the log holds entries.
// The log is put aside meanwhile and the object keeps its direction,
// since the read goes on in the same set.
int reposition_at_record(const Access& a, bool probe) {
  if (probe) return 0;
  ObjectInfo& info = object_info(a.object);
  if (a.index) info.cur_index = a.index;
  bool on_record = !(info.obj_flags & of_no_current);
  bool reversed = info.obj_flags & of_reverse;
  scroll_log *log = object_log(a.object);
  bool shown = log && log->count > 0;
  uint32_t mode;
  if (!on_record) mode = reversed ? 0 : ad::PREVIOUS;
  else if (reversed) mode = shown ? 0x0100 : 0x0200;
  else mode = shown ? 0x0200 : 0;
  void *kept = info.scroll_log;
  uint32_t same = info.obj_flags & (of_log_restarted | of_reverse);
  info.scroll_log = nullptr;
  int r = position_object(a.object, mode, nullptr, a.fields);
  info.scroll_log = kept;
  info.obj_flags = (info.obj_flags & ~(of_log_restarted | of_reverse)) | same;
  return r;
}

namespace {

// One GET after its first steps: the read by the rewritten mode.  Sets
// from_log when the record came through the scroll log.
// found: the statistics the statement's get went to.
int read_by_mode(Access& s, ObjectInfo& info, unsigned char *target, bool& from_log, bool& keyed,
                 const ReadStats& found) {
  ObjectState& st = object_state();
  if (s.mode & (ad::NEXT | ad::PREVIOUS)) {
    if (info.obj_flags & of_inserted) {
      iserrno = st_no_current;
      return -1;
    }
    bool server_held = info.obj_flags & of_server_held;
    if (server_held && object_log(s.object)) {
      // Past the log's end the read goes on from the record in the
      // buffer; an object without a current record was just positioned
      // and reads on from there.
      int r = get_via_scroll_log(s.object, target, s.mode);
      if (r == 0) {
        from_log = true;
        return 0;
      }
      if (r < 0 || reposition_at_record(s, info.obj_flags & of_no_current) != 0) return -1;
    } else if (server_held && !(info.obj_flags & of_reverse) && (s.mode & ad::PREVIOUS) && st.internal_get) {
      iserrno = 10004;
      return -1;
    }
    if (s.mode & ad::SAME) return get_same(s, target);
    if (s.mode & ad::DIFFERENT) return get_different(s, target);
    return next_prev(s.object, info, s.mode, target, s.fields, &found);
  }
  if (s.mode & ad::CURRENT) return get_current(s.object, s.mode, target, 0);
  keyed = true;
  if (s.key_values || (s.mode & ad::PARTIAL)) {
    movekeys(s);
    int r = get_by_key(s.object, s.mode, key_buffer(), s.fields);
    if (r == 0) {
      copy_found(s, target);
      return 0;
    }
    copy_key_to_record(s);
    if (!(s.mode & ad::PARTIAL)) return r;
    Access group = s;
    group.mode |= ad::NEXT;
    return get_same(group, target);
  }
  return get_by_key(s.object, s.mode, target, s.fields);
}

// The scroll log after a read: restarted, cut at a record found again, or
// given the new position.
void keep_log(uint32_t object, ObjectInfo& info, bool restart, bool keyed, bool from_log, bool current,
              int r, const std::array<unsigned char, position_size>& before) {
  scroll_log *log = static_cast<scroll_log *>(info.scroll_log);
  if (!log) return;
  bool held = current && log->count > 0;
  bool append = r == 0 && !from_log && !held;
  if (keyed) {
    if (r != 0 || before != info.saved_position) restart = true;
    else if (find_in_scroll_log(log, info.saved_position.data()) == 0) append = false;
    else info.obj_flags |= of_log_restarted;
  }
  if (restart) restart_scroll_log(object);
  if (append) append_scroll_log(log, info.saved_position.data(), false);
}

// The end of every GET: the joined fields after a record read into the
// object's buffer, the failure report unless ON ERROR takes the status.
[[gnu::always_inline]] inline int finish_get(uint32_t object, ObjectInfo& info, uint32_t mode,
                                             uint32_t fields, int r, uint32_t on_error,
                                             uint32_t status_list) {
  ObjectState& st = object_state();
  if (r == 0 && !(mode & read_into_key)) {
    if (fields) propagate_field_list(object, fields);
    else propagate_joined_fields(object, info);
  }
  if (r != 0 && !(on_error && on_error_match(status_list))) {
    st.internal_get = false;
    io_error_report(get_operation_text(mode).c_str(), object, -1,
                    (mode & (ad::NEXT | ad::PREVIOUS)) ? 0 : 1);
  }
  st.internal_get = false;
  return r == 0 ? 0 : -1;
}

}  // namespace

namespace {

// The GETs run by their descriptor's offset, each decoded once: its
// Access, the object's entry, whether the descriptor lets it be a plain
// step and the object's record place, for the program and table it was
// read from.  An entry holds while the plan it was made with is still its
// object's own; a plan that goes forgets the entries made with it.
struct DecodedGet {
  const ProgFrame *program = nullptr;
  const unsigned char *ops = nullptr;
  uint32_t access = 0;
  const ObjectPlan *plan = nullptr;
  uint32_t number = 0;   // the object's entry in the program
  Access a;
  bool plain = false;    // plain_access, and the record place is sound
  uint32_t buffer = 0;   // the record's place in the data area
  int length = 0;
};
constexpr size_t decoded_get_count = 16;
DecodedGet decoded_gets[decoded_get_count];

DecodedGet& decoded_slot(uint32_t access) {
  return decoded_gets[(access * 2654435761u) >> 28];
}

// The descriptor read with every check into its slot; false (the slot
// left empty) when its object's entry is not one of the program's own.
bool decode_get(DecodedGet& g, uint32_t access) {
  g = DecodedGet{};
  Access a = read_access(access);
  ProgFrame *p = current_program();
  ObjectInfo& info = object_info(a.object);
  if (&info < p->objects.data() || &info >= p->objects.data() + p->objects.size()) return false;
  const unsigned char *o = object_desc(a.object);
  uint32_t at = optab::get_raw(o, optab::object::buffer);
  uint32_t size = optab::get_raw(o, optab::object::record_size);
  g.program = p;
  g.ops = p->table.ops();
  g.access = access;
  g.plan = &object_plan(a.object);
  g.number = uint32_t(&info - p->objects.data());
  g.a = a;
  g.plain = plain_access(a) && size <= record_image_size;
  g.buffer = at;
  g.length = int(size);
  return true;
}

}  // namespace

ObjectPlan::~ObjectPlan() {
  for (DecodedGet& g : decoded_gets)
    if (g.plan == this) g = DecodedGet{};
}

int get_statement(uint32_t access, uint32_t on_error, uint32_t status_list) {
  ProgFrame *p = current_program();
  DecodedGet& g = decoded_slot(access);
  if (g.access != access || g.program != p || g.ops != p->table.ops() ||
      !holds_index(p->objects, g.number) || p->objects[g.number].plan.get() != g.plan) {
    if (!decode_get(g, access)) return get_statement(read_access(access), on_error, status_list);
  }
  ObjectInfo& info = p->objects[g.number];
  std::vector<unsigned char>& data = p->data;
  if (!g.plain || !plain_object(g.a.index, info) || uint64_t(g.buffer) + uint32_t(g.length) > data.size())
    return get_statement(g.a, on_error, status_list);
  // The step may run other code (a lock wait): what follows it is taken
  // from the entry now.
  uint32_t object = g.a.object, mode = g.a.mode;
  unsigned char *record = data.data() + g.buffer;
  int length = g.length;
  if (on_error == 1) object_state().internal_get = true;
  int r = step_record(object, info, mode, record, length);
  return finish_get(object, info, mode, 0, r, on_error, status_list);
}

int get_statement(Access s, uint32_t on_error, uint32_t status_list) {
  ObjectState& st = object_state();
  if (on_error == 1) st.internal_get = true;
  uint32_t object = s.object;
  unsigned char *target = (s.mode & read_into_key) ? key_buffer() : record_area(object);
  bool restart = false, from_log = false, keyed = false;
  ObjectInfo& info = object_info(object);
  int r = info.handle >= 0 ? 0 : open_closed_object(object, true);
  std::array<unsigned char, position_size> before = info.saved_position;
  if (r == 0) {
    if (s.index && s.index != info.cur_index) {
      select_index(object, s.index);
      restart = true;
    }
    ReadStats found{top_stats()};
    count_record_operation(info, RecordCount::get, found.stats);
    bool done = false;
    if (s.mode & (ad::FIRST | ad::LAST)) {
      restart = true;
      Access positioning = s;
      if ((s.mode & ad::LAST) && s.key_values) {
        if (s.mode & ad::FULL_KEY) {
          r = get_full_last(s, target);
          done = true;
        } else {
          positioning.mode = ad::PREVIOUS | ad::PARTIAL;
          s.mode |= ad::SAME;
        }
      }
      if (!done) {
        // A positioning that found no record reads on (and ends there);
        // any other failure is the statement's.
        r = position_statement(positioning);
        if (r != 0 && iserrno != 0 && !no_record_status(iserrno)) {
          done = true;
        } else {
          uint32_t direction = (s.mode & ad::FIRST) ? ad::NEXT : ad::PREVIOUS;
          s.mode = (s.mode & ~uint32_t(ad::FIRST | ad::LAST)) | direction;
        }
      }
    }
    if (!done) {
      before = info.saved_position;
      r = read_by_mode(s, info, target, from_log, keyed, found);
      keep_log(object, info, restart, keyed, from_log, s.mode & ad::CURRENT, r, before);
    }
  }
  return finish_get(object, info, s.mode, s.fields, r, on_error, status_list);
}

}  // namespace kor
