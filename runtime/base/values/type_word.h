// Type words and type letters: the 16-bit description of every field,
// literal and expression (numeric kind, sign, integer digits, decimals, or
// an alpha length), the letters that travel beside them, and the storage
// size of each kind.
#pragma once
#include <cstdint>

namespace kor {

using type_word = uint16_t;

// Bits of a type word.
inline constexpr type_word TW_KIND = 0x7800;      // all clear: alpha
inline constexpr type_word TW_SORTABLE = 0x0800;  // sortable base-100 decimal
inline constexpr type_word TW_ZONED = 0x1000;     // zoned decimal
inline constexpr type_word TW_BINARY = 0x2000;    // big-endian binary integer
inline constexpr type_word TW_FLOAT = 0x4000;     // IEEE float / double
inline constexpr type_word TW_SIGNED = 0x0400;
inline constexpr type_word TW_INT_DIGITS = 0x03E0;
inline constexpr type_word TW_DECIMALS = 0x001F;
inline constexpr type_word TW_ALPHA_LEN = 0x7FFF;

// Type words with a fixed meaning.
inline constexpr type_word TW_COMPUTED = 0x4000;  // a number on the stack
inline constexpr type_word TW_DATE = 0x2080;      // day number, 2 bytes
inline constexpr type_word TW_SECONDS = 0x2100;   // time / date-time, 4 bytes
inline constexpr type_word TW_ONE_DIGIT = 0x1020; // letter 'B'
inline constexpr type_word TW_ONE_CHAR = 1;       // letter 'X'

// Type letters.
inline constexpr char TL_ALPHA = 'A';      // text padded with blanks
inline constexpr char TL_STRING = 'S';     // text padded with NULs
inline constexpr char TL_DIGIT = 'B';      // one-digit zoned value
inline constexpr char TL_DATE = 'D';       // day number
inline constexpr char TL_FLOAT = 'F';
inline constexpr char TL_DATETIME = 'J';   // seconds since 1970, UTC
inline constexpr char TL_LOCALTIME = 'L';  // local seconds since 1970
inline constexpr char TL_TIME = 'T';       // seconds after midnight
inline constexpr char TL_NUMBER = 'N';     // binary; every computed number
inline constexpr char TL_SORTABLE = 'P';
inline constexpr char TL_CHAR = 'X';       // one character
inline constexpr char TL_ZONED = 'Z';

inline constexpr bool tw_numeric(type_word t) { return (t & TW_KIND) != 0; }
inline constexpr type_word tw_kind(type_word t) { return t & TW_KIND; }
inline constexpr bool tw_signed(type_word t) { return (t & TW_SIGNED) != 0; }
inline constexpr int tw_int_digits(type_word t) { return (t & TW_INT_DIGITS) >> 5; }
inline constexpr int tw_decimals(type_word t) { return t & TW_DECIMALS; }
inline constexpr int tw_digits(type_word t) { return tw_int_digits(t) + tw_decimals(t); }
inline constexpr int tw_alpha_len(type_word t) { return t & TW_ALPHA_LEN; }

// A numeric type word from its parts (digits are cut to 0..31).
inline constexpr type_word make_type_word(type_word kind, bool is_signed, int int_digits,
                                          int decimals) {
  return static_cast<type_word>((kind & TW_KIND) | (is_signed ? TW_SIGNED : 0) |
                                ((int_digits & 31) << 5) | (decimals & 31));
}

// The storage format of a numeric type word: its one kind bit.  A type
// word of a broken table with several kind bits is read by the highest.
inline constexpr type_word tw_format(type_word t) {
  if (t & TW_FLOAT) return TW_FLOAT;
  if (t & TW_BINARY) return TW_BINARY;
  if (t & TW_ZONED) return TW_ZONED;
  return t & TW_SORTABLE;
}

// Bytes of storage of a value of this type.
inline constexpr int value_size(type_word t) {
  int n = tw_digits(t);
  switch (tw_format(t)) {
    case TW_BINARY: return n <= 4 ? 2 : n <= 8 ? 4 : n <= 13 ? 6 : 8;
    case TW_ZONED: return n;
    case TW_FLOAT: return n <= 6 ? 4 : 8;
    case TW_SORTABLE: return (tw_int_digits(t) + 1) / 2 + (tw_decimals(t) + 1) / 2 + 1;
    default: return tw_alpha_len(t);
  }
}

}  // namespace kor
