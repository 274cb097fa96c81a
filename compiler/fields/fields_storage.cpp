// Storage at the end of a unit and of the program: parameters that were
// never referenced still get their place in the unit's local data; every
// program field gets its storage and the empty value of its type, which
// the data area carries into the table as the field's initial value.
#include <cstring>

#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "runtime/base/values/storage.h"

namespace kor {

namespace {

namespace L = optab;
namespace F = optab::field;
namespace O = optab::object;
namespace R = optab::record_field;

// The bytes of the data area at an offset, refused when they do not lie
// inside what has been allocated.
unsigned char *data_bytes(std::uint32_t at, long n) {
  if (n < 0 || at + static_cast<std::size_t>(n) > data_break())
    fatal_str("Internal error, field storage outside the data area", "");
  return data_start() + at;
}

// The data-area position of a field in the record of the object that an
// entry names.
std::uint32_t record_position(std::uint32_t entry) {
  return rec_get(rec_get(entry, R::object), O::buffer) + rec_get(entry, R::offset);
}

// A field without storage of its own takes the record position of the
// oldest object that holds it; every holder must be NO-JOINS.
std::uint32_t joined_source(std::uint32_t field) {
  std::uint32_t last = 0;
  for (std::uint32_t e = rec_get(field, F::objects); e; e = rec_get(e, R::next_owner)) {
    if (!(rec_get(rec_get(e, R::object), O::flags) & O::no_joins))
      fatal_str("Internal error, no data for joined field", field_name(field));
    last = e;
  }
  return record_position(last);
}

void settle_one(std::uint32_t field) {
  bool dictionary = (rec_get(field, F::origin) & 0x8000) == 0;
  std::uint32_t entries = rec_get(field, F::objects);
  if (dictionary && !entries) {
    diag.lookup_name = field_name(field);
    warning_num(87);
  }
  long bytes = static_cast<long>(rec_get(field, F::elem_size)) * field_occurs(field);
  std::uint32_t source = rec_get(field, F::storage);
  if (!source) {
    if (entries) {
      source = joined_source(field);
    } else if (!dictionary) {
      diag.lookup_name = field_name(field);
      info_num(109);
      return;
    } else {
      give_field_storage(field);
      source = rec_get(field, F::storage);
    }
  }
  unsigned char *src = data_bytes(source, bytes);
  int occurs = field_occurs(field);
  if (!fill_by_type(src, field_type(field), field_letter(field), occurs < 1 ? 1 : occurs)) return;
  for (std::uint32_t e = entries; e; e = rec_get(e, R::next_owner)) {
    std::uint32_t at = record_position(e);
    if (at != source) std::memcpy(data_bytes(at, bytes), src, static_cast<std::size_t>(bytes));
  }
}

// Whether a parameter list names the field (entries still holding a
// DO's type mark name none).
bool in_list(std::uint32_t entry, std::uint32_t field) {
  for (; entry; entry = rec_get(entry, optab::param_entry::next))
    if (rec_get(entry, optab::param_entry::field) == field) return true;
  return false;
}

}  // namespace

void give_parameter_storage(std::uint32_t proc) {
  std::uint32_t params = rec_get(proc, optab::proc::params);
  std::uint32_t returning = rec_get(proc, optab::proc::returning);
  for (std::uint32_t f = rec_get(proc, optab::proc::locals); f; f = rec_get(f, F::next))
    if (!rec_get(f, F::storage) && (in_list(params, f) || in_list(returning, f)))
      give_field_storage(f);
}

void settle_field_storage() {
  for (std::uint32_t f = L::get_raw(op_start(), L::header::first_field); f; f = rec_get(f, F::next))
    settle_one(f);
}

}  // namespace kor
