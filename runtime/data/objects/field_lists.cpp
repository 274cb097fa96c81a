// Field lists: the list a positioning or keyed read was given stays in
// force for the object, and later statements may read only its fields and
// write only those it marks writable.
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

namespace {

// Tested as a bit: flags of 3 allow writing, flags of 1 do not.
inline constexpr uint32_t field_writable = 2;

// The fields a statement names: its list, or every field of the record.
std::vector<uint32_t> statement_fields(uint32_t object, uint32_t list) {
  const ot::Table& t = current_program()->table;
  std::vector<uint32_t> out;
  if (list) {
    t.walk(list, ot::field_list::size, ot::field_list::next, [&](const ot::Rec& e) {
      out.push_back(e.get(ot::field_list::field));
    });
  } else {
    uint32_t first = t.rec(object, ot::object::size).get(ot::object::record);
    t.walk(first, ot::record_field::size, ot::record_field::next_field,
           [&](const ot::Rec& e) { out.push_back(e.get(ot::record_field::field)); });
  }
  return out;
}

}  // namespace

void set_field_list(ObjectInfo& info, uint32_t list) {
  // A list of 0 leaves both vectors empty, which check_field_list takes as no restriction.
  info.field_ids.clear();
  info.field_flags.clear();
  if (!list) return;
  const ot::Table& t = current_program()->table;
  t.walk(list, ot::field_list::size, ot::field_list::next, [&](const ot::Rec& e) {
    info.field_ids.push_back(int32_t(e.get(ot::field_list::field)));
    info.field_flags.push_back(int16_t(e.get(ot::field_list::flags)));
  });
  // The closing 0 is added to both vectors to keep them parallel, so three fields give a size of
  // 4.
  info.field_ids.push_back(0);
  info.field_flags.push_back(0);
  if (info.field_ids.size() > size_t(INT16_MAX)) exec_error("Out of memory");
  // Holds the largest size so far and does not shrink with a shorter list; the test above keeps it
  // within int16_t.
  info.field_list_size = int16_t(std::max<size_t>(size_t(info.field_list_size), info.field_ids.size()));
}

// Gives 0 when the statement may go on, -1 for a field outside the list in force and -2 for a
// write to one not marked writable.
int check_field_list(uint32_t object, const ObjectInfo& info, uint32_t list, bool writing) {
  if (info.field_ids.empty() || info.field_ids[0] == 0) return 0;
  size_t n = info.field_ids.size() - 1;  // without the closing 0
  size_t from = 0;
  for (uint32_t field : statement_fields(object, list)) {
    size_t found = n;
    for (size_t i = 0; i < n && found == n; i++) {
      // The search starts after the previous match and wraps round. A statement in list order
      // finds each field at the first try, and a field listed twice is matched to its second
      // entry, with that entry's flags, the second time.
      size_t at = (from + i) % n;
      if (uint32_t(info.field_ids[at]) == field) found = at;
    }
    if (found == n) return -1;
    if (writing && !(uint32_t(info.field_flags[found]) & field_writable)) return -2;
    from = found + 1;
  }
  return 0;
}

void copy_field_list(uint32_t object, uint32_t list, unsigned char *dest, const unsigned char *src) {
  if (!list) {
    // memmove allows the two records to overlap.
    std::memmove(dest, src, size_t(record_length(object)));
    return;
  }
  for (uint32_t field : statement_fields(object, list)) {
    FieldInfo f = field_info(field);
    size_t size = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
    int at = object_rec_offs(object, field);
    // Checked before the copy, so a bad table cannot make it write past the end of the record.
    if (at < 0 || size_t(at) + size > size_t(record_length(object))) optab_error_abort();
    std::memmove(dest + at, src + at, size);
  }
}

}  // namespace kor
