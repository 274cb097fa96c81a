// What the files of the field compiler share: reading and writing the
// fields of records in the operations area, the program's field list and
// the name cache.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/output/ops_area.h"
#include "runtime/optab/layout.h"

namespace kor {

// A field of the record at an operations-area offset.
inline std::uint32_t rec_get(std::uint32_t rec, optab::Field f) {
  return optab::get_raw(op_at(rec), f);
}
inline void rec_set(std::uint32_t rec, optab::Field f, std::uint32_t v) {
  optab::put(op_at(rec), f, v);
}
// The NUL-terminated text at an operations-area offset.
inline std::string text_at(std::uint32_t off) {
  return off ? reinterpret_cast<const char *>(op_at(off)) : "";
}

// A new field_desc with the name, the next field number and the origin;
// no dictionary id or definition dictionary.  Linked by the caller.
std::uint32_t new_field_record(const std::string& name, std::uint16_t origin);

// Append a new program field to the program's list (header bytes 18-20).
void append_program_field(std::uint32_t field);

// Enter a program field into the name cache (dropping the least used
// entry of a full cache).
void cache_field(std::uint32_t field);

// Forget the cache and the list's end (the start of a program).
void reset_field_cache();

// Whether a token starts a field clause (PICTURE, TYPE, LIKE, OCCURS ...).
bool is_field_clause(std::uint32_t code);

}  // namespace kor
