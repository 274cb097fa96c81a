// Field addressing: where an element of a field lies (the program's data
// area, a procedure's local storage, or the own record of a NO-JOINS
// object), with the subscript check, and keeping the copies of a field in
// the records of the objects that hold it in step (join_field).  Every
// place is checked against the area it lies in.
#pragma once
#include <cstdint>

#include "runtime/base/values/type_word.h"
#include "runtime/optab/layout.h"

namespace kor {

struct ScreenFrame;

struct ProgFrame;

// How the executor loads and stores a field's values: by the field's
// storage kind (binary integers with dates, times and date-times; zoned,
// float and sortable decimals), each through its own codec; alpha fields
// and elements too short for their type through the general conversions
// of runtime/base/values/storage.h.
enum class FieldCodec : uint8_t { general, binary, zoned, floating, sortable };

// A field_desc as the executor reads it, decoded once per loaded program
// (the program's field cache keeps it).
struct FieldInfo {
  uint32_t desc = 0;
  uint32_t storage = 0;
  int occurs = 1;
  type_word type = 0;
  uint32_t elem_size = 0;
  char letter = 0;
  bool local = false;      // storage in a procedure's local storage
  uint32_t joins = 0;      // first record_field of the objects holding the field
  // Decoded from the above when the field was read.
  uint64_t extent = 0;     // elem_size x occurs (0 when occurs is below 1)
  const ProgFrame *in_data = nullptr;  // its whole storage lies in this program's data area
  FieldCodec codec = FieldCodec::general;
  uint8_t bytes = 0;       // binary: 2, 4, 6 or 8 bytes
  bool is_signed = false;
  uint8_t sign_shift = 0;  // binary: the shift that sign-extends a loaded value (0: none)
  bool local_plain = false;  // a local field with storage and occurrences
  uint8_t decimals = 0;
  double scale = 1;        // 10^decimals
  // A store of v surely fits (no overflow report, no rounding up to the
  // limit) when |v| x limit_scale is below store_limit.
  double limit_scale = 1;
  double store_limit = 0;
};

// Read the field_desc at offset in the current program's table: from the
// program's field cache, else checked and decoded (and cached).
FieldInfo field_info(uint32_t field);

// The element of the field for the object (0: the program's own field):
// with a subscript expression, its value; else with element > 0 that
// element (1-based); else the first, with curr_sub 0.  Local fields lie in
// locals (the top screen frame when none is given).  curr_sub becomes the
// element's index.  A subscript outside 1..occurs is a SUBSCRIPTING ERROR
// (the first element while the screen runtime has switched the check off).
unsigned char *field_element(const FieldInfo& f, uint32_t object, uint32_t subscript_expr,
                             int element, ScreenFrame *locals = nullptr);
unsigned char *field_address(uint32_t field, uint32_t subscript_expr, uint32_t object);

// After an element (curr_sub) of a field was stored: copy it into the
// other records that hold the field.  Nothing for a NO-JOINS object.
void join_field(uint32_t field, uint32_t object);

// The object_desc flag word, and whether the object keeps its own copies.
bool object_no_joins(uint32_t object);

}  // namespace kor
