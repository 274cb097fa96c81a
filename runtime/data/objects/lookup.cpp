// LOOKUP: a keyed read through a second, read-only handle of the object's
// file, so that the record buffer, the position and the locks of the
// object stay as they are.  The record found is left in the key buffer.
#include <cstring>
#include <vector>

#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

namespace {

// The key_record of the object's index, or 0.
uint32_t find_key(uint32_t object, int index) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  t.walk(t.rec(object, ot::object::size).get(ot::object::keys), ot::key::size, ot::key::next,
         [&](const ot::Rec& k) {
           if (!found && int(k.get(ot::key::index)) == index) found = k.offset();
         });
  return found;
}

void open_lookup_handle(uint32_t object, uint32_t fields) {
  ObjectInfo& info = object_info(object);
  std::vector<char> path;
  uint32_t flags = file_call_flags(object) | open_readonly;
  if (current_program()->table.rec(object, ot::object::size).get(ot::object::flags) & ot::object::no_rowid)
    flags |= 0x10000;
  int h = -1;
  if (driver_path(object, path)) {
    select_driver(object);
    if (object_letter(object) == 'I' && info.key_descs.empty()) build_key_desc(object);
    for (;;) {
      iserrno = 0;
      h = object_call(object, op_open, flags, -1, path.data(), record_length(object),
                      open_index_count(object), fields);
      if (h >= 0 || !no_handle_status(iserrno)) break;
      int status = iserrno;
      if (!free_file_handle(0, 1)) {
        iserrno = status;
        break;
      }
    }
  }
  if (h < 0) io_error_report("OPEN (lookup)", object, -1, 0);
  info.lookup_handle = h;
  info.lookup_index = 0;
}

// The value the access gives for key field i: its expression again, the
// typed text of a field being entered, or the program's field.
void push_key_value(uint32_t object, uint32_t field, uint32_t& expr) {
  if (expr) {
    ot::Rec e = current_program()->table.rec(expr, ot::expr_list::size);
    execute(e.get(ot::expr_list::item));
    expr = e.get(ot::expr_list::next);
    return;
  }
  const ScreenState& s = screen().state();
  if (s.pending_field == current_program()->table.ops() + field) {
    push_tmp(s.pending_text.data(), static_cast<type_word>(s.pending_text.size() & TW_ALPHA_LEN));
    return;
  }
  FieldInfo f = field_info(field);
  push_fld(field_element(f, object_no_joins(object) ? object : 0, 0, 0), f.type, f.letter);
}

// The record found after a partial key: its first k key fields must equal
// the key values.
bool partial_key_matches(uint32_t object, const ot::Rec& access, uint32_t key) {
  const ot::Table& t = current_program()->table;
  size_t k = access.get(ot::access_desc::key_count), done = 0;
  uint32_t expr = access.get(ot::access_desc::key_values);
  bool equal = true;
  t.walk(t.rec(key, ot::key::size).get(ot::key::fields), ot::key_field::size, ot::key_field::next,
         [&](const ot::Rec& kf) {
           if (!equal || (k && done >= k)) return;
           done++;
           FieldInfo f = field_info(kf.get(ot::key_field::field));
           stack_clear();
           push_fld(key_buffer() + object_rec_offs(object, f.desc), f.type, f.letter);
           push_key_value(object, f.desc, expr);
           equal = op_cmp(CMP_EQUAL) == 1;
           stack_clear();
         });
  return equal;
}

}  // namespace

int lookup_object(uint32_t access) {
  ot::Rec a = current_program()->table.rec(access, ot::access_desc::size);
  uint32_t object = a.get(ot::access_desc::object);
  int index = int(a.get(ot::access_desc::index));
  if (index == 0) index = 1;
  uint32_t key = find_key(object, index);
  if (!key) exec_error("Internal error - lookup");
  ObjectInfo& info = object_info(object);
  uint32_t fields = a.get(ot::access_desc::fields);
  if (info.lookup_handle < 0) open_lookup_handle(object, fields);
  uint32_t flags = file_call_flags(object);
  int length = record_length(object);
  if (index != info.lookup_index) {
    object_call(object, op_start, flags, info.lookup_handle, key_buffer(), length, index, fields);
    info.lookup_index = index;
  }
  iserrno = 0;
  int r = object_call(object, op_read, flags, info.lookup_handle, key_buffer(), length, index, fields);
  if (r < 0 && iserrno == st_not_found && (a.get(ot::access_desc::mode) & ot::access_desc::PARTIAL)) {
    iserrno = 0;
    r = object_call(object, op_read, flags | mode_next, info.lookup_handle, key_buffer(), length,
                    index, fields);
    if (r >= 0 && !partial_key_matches(object, a, key)) {
      iserrno = st_not_found;
      r = -1;
    }
  }
  int status = iserrno;
  info.reads++;
  iserrno = status;
  return r < 0 ? -1 : 0;
}

}  // namespace kor
