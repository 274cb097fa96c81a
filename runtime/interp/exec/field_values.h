// Loads and stores of field values for the executor's hot paths, by the
// field's codec: the big-endian binary integers inline, the decimal kinds
// through their own readers and stores (runtime/base/values/
// storage_codecs.h), with exactly the rules of storage.cpp (sign
// extension, decimals by division, the rounding rule, low bytes kept); a
// magnitude near the field's limit goes through the general conversion,
// which also reports values the storage cannot hold.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/field_address.h"

namespace kor {

// The codec fields of f from its type word.
void set_field_codec(FieldInfo& f);

// The binary value at p of bytes bytes (2, 4, 6 or 8), sign-extended by
// sign_shift, with decimals (scale 10^decimals).
[[gnu::always_inline]] inline double load_binary(const unsigned char *p, int bytes,
                                                 int sign_shift, int decimals, double scale) {
  uint64_t u;
  switch (bytes) {
    case 2: {
      uint16_t h;
      std::memcpy(&h, p, 2);
      u = __builtin_bswap16(h);
      break;
    }
    case 4: {
      uint32_t w;
      std::memcpy(&w, p, 4);
      u = __builtin_bswap32(w);
      break;
    }
    case 6: {
      // As store_binary writes it: a 2-byte and a 4-byte word, so that a
      // load just after a store is served from the store.
      uint16_t h;
      uint32_t w;
      std::memcpy(&h, p, 2);
      std::memcpy(&w, p + 2, 4);
      u = (uint64_t(__builtin_bswap16(h)) << 32) | __builtin_bswap32(w);
      break;
    }
    default: {
      uint64_t w;
      std::memcpy(&w, p, 8);
      u = __builtin_bswap64(w);
      break;
    }
  }
  // Signed fields sign-extend from their top bit (sign_shift 0: unsigned
  // below 8 bytes, taken as it is).
  int64_t v = static_cast<int64_t>(u << sign_shift) >> sign_shift;
  double d = static_cast<double>(v);
  return decimals ? d / scale : d;
}
// The binary value at p (f.codec is binary).
inline double load_binary(const unsigned char *p, const FieldInfo& f) {
  return load_binary(p, f.bytes, f.sign_shift, f.decimals, f.scale);
}

// The bytes of v for the binary field f when its scaled magnitude lies
// clearly inside the field (no rounding can reach the limit), in u (its
// low 8 x f.bytes bits); false leaves the store to dbl_to_fld.
[[gnu::always_inline]] inline bool binary_bits(double v, const FieldInfo& f, uint64_t& u) {
  double scaled = std::fabs(v) * f.scale;
  if (!(scaled < f.store_limit)) return false;  // also NaN and infinities
  // The whole part by truncation (the scaled magnitude is below 2^64),
  // rounded up from the rounding fraction.  Below 2^63 in a signed
  // integer; there a magnitude from 2^53 on has no fraction.
  if (scaled < 9.2e18) {
    int64_t whole = static_cast<int64_t>(scaled);
    if (scaled - static_cast<double>(whole) >= kRoundUpFraction) ++whole;
    u = static_cast<uint64_t>(whole);
  } else {
    double whole = std::floor(scaled);
    if (scaled - whole >= kRoundUpFraction) whole += 1.0;
    u = static_cast<uint64_t>(whole);
  }
  if (v < 0 && f.is_signed) u = ~u + 1;
  return true;
}

// Store v into the binary field at p as binary_bits finds its bytes;
// false leaves the store to dbl_to_fld.
inline bool store_binary(unsigned char *p, double v, const FieldInfo& f) {
  uint64_t u;
  if (!binary_bits(v, f, u)) return false;
  switch (f.bytes) {
    case 2: {
      uint16_t h = __builtin_bswap16(static_cast<uint16_t>(u));
      std::memcpy(p, &h, 2);
      break;
    }
    case 4: {
      uint32_t w = __builtin_bswap32(static_cast<uint32_t>(u));
      std::memcpy(p, &w, 4);
      break;
    }
    case 6: {
      uint16_t h = __builtin_bswap16(static_cast<uint16_t>(u >> 32));
      uint32_t w = __builtin_bswap32(static_cast<uint32_t>(u));
      std::memcpy(p, &h, 2);
      std::memcpy(p + 2, &w, 4);
      break;
    }
    default: {
      uint64_t w = __builtin_bswap64(u);
      std::memcpy(p, &w, 8);
      break;
    }
  }
  return true;
}

// The mask of the bits of a binary field of bytes bytes.
constexpr uint64_t binary_mask(int bytes) {
  return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << 8 * bytes) - 1;
}

// The binary field that ends 8 bytes after at, read in one 8-byte load
// from at (which must lie inside the area holding the field): its bytes
// are the load's low ones, under high bits of the bytes before it (64 -
// 8 x its bytes).  As load_binary gives it with no decimals:
// sign-extended, then cut to mask (binary_mask for an unsigned field
// below 8 bytes, else all bits); load_wide_whole gives it as an integer.
[[gnu::always_inline]] inline int64_t load_wide_whole(const unsigned char *at, int high,
                                                      uint64_t mask) {
  uint64_t w;
  std::memcpy(&w, at, 8);
  int64_t v = static_cast<int64_t>(__builtin_bswap64(w) << high) >> high;
  return v & static_cast<int64_t>(mask);
}
[[gnu::always_inline]] inline double load_wide_integer(const unsigned char *at, int high,
                                                       uint64_t mask) {
  return static_cast<double>(load_wide_whole(at, high, mask));
}

// Store v into the binary field of f that ends at end as store_binary
// does, in one 8-byte load and store of the bytes before end (which must
// lie inside the area holding the field): the bytes before the field are
// written back as they were (store_wide_bits, for the field's bits u).
[[gnu::always_inline]] inline void store_wide_bits(unsigned char *end, uint64_t u,
                                                   uint64_t mask) {
  uint64_t w;
  std::memcpy(&w, end - 8, 8);
  w = __builtin_bswap64((__builtin_bswap64(w) & ~mask) | (u & mask));
  std::memcpy(end - 8, &w, 8);
}
[[gnu::always_inline]] inline bool store_wide_binary(unsigned char *end, double v,
                                                     const FieldInfo& f, uint64_t mask) {
  uint64_t u;
  if (!binary_bits(v, f, u)) return false;
  store_wide_bits(end, u, mask);
  return true;
}

// The decimal kinds (zoned, float, sortable) out of line: their
// conversions are long beside a call.
double load_decimal(const unsigned char *p, FieldCodec codec, type_word type);
inline double load_decimal(const unsigned char *p, const FieldInfo& f) {
  return load_decimal(p, f.codec, f.type);
}
void store_decimal(unsigned char *p, double v, const FieldInfo& f);

// The number in the numeric element at p of f (f.codec not general).
inline double load_number(const unsigned char *p, const FieldInfo& f) {
  return f.codec == FieldCodec::binary ? load_binary(p, f) : load_decimal(p, f);
}

// Store v into the numeric element at p of f (f.codec not general) as
// dbl_to_fld does.
inline void store_number(unsigned char *p, double v, const FieldInfo& f) {
  if (f.codec == FieldCodec::binary) {
    if (!store_binary(p, v, f)) dbl_to_fld(&v, f.type, p);
    return;
  }
  store_decimal(p, v, f);
}

// Push the element at p of field f, as push_fld does.
inline void push_field_value(const unsigned char *p, const FieldInfo& f) {
  if (f.codec == FieldCodec::general) {
    push_fld(p, f.type, f.letter);
    return;
  }
  EvalStack& s = eval_stack();
  if (s.top + 1 >= kStackEntries) stack_overflow_abort();
  set_entry_number(s.items[++s.top], load_number(p, f), f.letter);
}

// Pop the only entry into the element at p of field f, as pop_fld does.
inline void pop_field_value(unsigned char *p, const FieldInfo& f) {
  EvalStack& s = eval_stack();
  if (f.codec == FieldCodec::general || s.top != 0) {
    pop_fld(p, f.type, f.letter);
    return;
  }
  double v = entry_number(s.items[0]);
  s.top = -1;
  store_number(p, v, f);
}

}  // namespace kor
