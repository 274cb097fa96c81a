// The field_desc and key_record bytes a dictionary definition decides.
#include "compiler/objects/dict_desc.h"

#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace F = optab::field;
namespace O = optab::object;

// Translates dictionary values into the forms that table records store: field values go straight
// into a caller's record, while column naming and key flags come back as results for the caller to
// apply.
constexpr int kColumnCompared = 16;  // characters of column names compared
constexpr std::uint16_t kFieldFlags = 0x0007;  // upper, lower, right justify

}  // namespace

void put_dict_field(unsigned char *desc, const DictField& f) {
  optab::put(desc, F::dict_id, f.id);
  optab::put(desc, F::occurs, static_cast<std::uint32_t>(f.occurs));
  optab::put(desc, F::type, f.type);
  optab::put(desc, F::elem_size, static_cast<std::uint32_t>(value_size(f.type)));
  optab::put(desc, F::letter, static_cast<unsigned char>(f.letter));
  // Bits outside the mask are dropped, so flags 0x0019 are stored as 0x0001.
  optab::put(desc, F::flags, f.flags & kFieldFlags);
  optab::put(desc, F::origin, static_cast<std::uint32_t>(f.dict));
  optab::put(desc, F::def_dict, static_cast<std::uint32_t>(f.dict));
}

DictColumn dict_column(const DictField& f) {
  if (f.column.empty() || static_cast<unsigned char>(f.column[0]) <= ' ') return DictColumn::none;
  // Both sides are cut to 16 characters, so a 20-character field name matches a column holding
  // just its first 16.
  if (f.column.compare(0, kColumnCompared, f.name, 0, kColumnCompared) == 0)
    return DictColumn::field_name;
  return DictColumn::own;
}

std::uint16_t dict_key_record_flags(std::uint32_t key_flags) {
  // The duplicates bit is inverted: key_flags 0 gives key_unique, while 5 gives key_compress
  // alone.
  std::uint16_t flags = (key_flags & 1) ? 0 : O::key_unique;
  if (key_flags & 4) flags |= O::key_compress;
  if (key_flags & 2) flags |= O::key_db_only;
  return flags;
}

}  // namespace kor
