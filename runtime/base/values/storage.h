// Storage formats: the bytes of numeric fields in records (binary
// big-endian integers, zoned decimal with an overpunched sign, IEEE floats
// least significant byte first, sortable base-100 decimals), conversions
// between them and doubles, the highest and lowest values of a type, and
// filling fields by type.  These are file formats.
#pragma once
#include "runtime/base/values/type_word.h"

namespace kor {

// Storage to double (binary integers big-endian).  An alpha type word
// leaves the double as it is.
void fld_to_dbl(const void *data, type_word t, double *out);
// The same conversion, for key values and program variables.
void key_to_dbl(const void *data, type_word t, double *out);
// The same, binary integers in host byte order (values the runtime keeps
// in its own memory).
void cval_to_dbl(const void *data, type_word t, double *out);

// Double to storage (binary big-endian), with the rounding rule; values
// that do not fit are stored truncated (binary: low bytes; zoned: low
// digits) or as zero (sortable).  An alpha type word stores nothing.
void dbl_to_fld(const double *value, type_word t, void *data);
// The same conversion; the result means nothing to callers.
int dbl_to_fld_rc(const double *value, type_word t, void *data);
// The same, binary integers in host byte order.
void dbl_to_cval(const double *value, type_word t, void *data);

// Can the storage of the type hold the value exactly as stored (binary
// within its 2, 4, 6 or 8 bytes, zoned within its digit positions,
// sortable within its pairs, finite)?  Alpha types hold anything.
bool storage_holds(double value, type_word t);

// Called before a value the storage cannot hold is stored; when it
// returns, the value is stored as above (its low digits or bytes).
using store_overflow_hook = void (*)(double value);
store_overflow_hook set_store_overflow_hook(store_overflow_hook hook);

// The highest value of the field's type: alpha 0xFF bytes; letter 'D'
// 65535; 'J', 'L', 'T' 4294967295; otherwise 10^n - 1 over 10^decimals,
// n the total digits (at most 18; a binary field counts at least 4).
void high_value(void *data, type_word t, char letter);
// The lowest: alpha NUL bytes; signed -(10^n - 1) over 10^decimals;
// unsigned 0.
void low_value(void *data, type_word t);

// Fills occurrences (at least 1) values of the type: letter 'A' blanks,
// 'Z' the digit '0', 'F' floating zeros, others NUL bytes.  Returns 0 when
// it filled with NUL bytes, else 1.
int fill_by_type(void *data, type_word t, char letter, int occurrences);

}  // namespace kor
