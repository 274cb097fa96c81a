// The object the data benchmarks use: 100-byte records of id (4-byte
// signed), name (10 characters), amount (4-byte signed) and filler, with
// index 1 on the id (unique) and index 2 on the name (duplicates).
#pragma once
#include <cstdint>

#include "runtime/base/values/type_word.h"
#include "tests/support/optab_builder.h"

namespace kor_bench {

inline constexpr int item_length = 100;

// Adds the object of the given file type to b; its offset.
inline uint32_t add_item_object(kor_test::OptabBuilder& b, char file_type) {
  uint32_t object = b.add_object("bench", file_type, item_length);
  uint16_t int32 = kor::make_type_word(kor::TW_BINARY, true, 8, 0);
  uint32_t id = b.add_field("id", int32, 'N'), name = b.add_field("name", 10, 'A');
  uint32_t amount = b.add_field("amount", int32, 'N'), filler = b.add_field("filler", 82, 'A');
  b.add_record_field(object, id, 0);
  b.add_record_field(object, name, 4);
  b.add_record_field(object, amount, 14);
  b.add_record_field(object, filler, 18);
  b.add_key_field(b.add_key(object, 1, 1), id);
  b.add_key_field(b.add_key(object, 2, 0), name);
  return object;
}

}  // namespace kor_bench
