// Key encoding.  Strings stay as they are; binary numbers (little-endian
// in records) become big-endian; signed integers get the sign bit flipped;
// IEEE floats get the sign bit flipped when positive and every bit
// inverted when negative, with -0 taken as 0; descending segments invert
// every byte.
#include "runtime/data/recman/keys.h"

#include <cstring>

namespace kor::recman {

namespace {

void reverse_into(const uint8_t *src, size_t n, uint8_t *dst) {
  for (size_t i = 0; i < n; i++) dst[i] = src[n - 1 - i];
}

// dst holds a big-endian IEEE number of n bytes (4 or 8).
void order_float(uint8_t *dst, size_t n) {
  bool negative = (dst[0] & 0x80) != 0;
  bool zero = (dst[0] & 0x7F) == 0;
  for (size_t i = 1; i < n; i++)
    if (dst[i] != 0) zero = false;
  if (zero) {  // +0 and -0 are one value
    dst[0] = 0x80;
    for (size_t i = 1; i < n; i++) dst[i] = 0;
    return;
  }
  if (negative) {
    for (size_t i = 0; i < n; i++) dst[i] = uint8_t(~dst[i]);
  } else {
    dst[0] ^= 0x80;
  }
}

void encode_segment(const Segment &s, const uint8_t *src, uint8_t *dst) {
  switch (s.kind) {
    case kind_string: std::memcpy(dst, src, s.length); break;
    case kind_unsigned: reverse_into(src, s.length, dst); break;
    case kind_signed:
      reverse_into(src, s.length, dst);
      dst[0] ^= 0x80;
      break;
    case kind_float:
      reverse_into(src, s.length, dst);
      order_float(dst, s.length);
      break;
  }
  if (s.descending)
    for (size_t i = 0; i < s.length; i++) dst[i] = uint8_t(~dst[i]);
}

}  // namespace

void encode_record_key(const FileSpec &spec, const Index &ix, const uint8_t *rec, uint8_t *out) {
  for (unsigned i = 0; i < ix.count; i++) {
    const Segment &s = spec.segs[ix.first + i];
    encode_segment(s, rec + s.offset, out);
    out += s.length;
  }
}

void encode_key_value(const FileSpec &spec, const Index &ix, const uint8_t *value, uint8_t *out) {
  for (unsigned i = 0; i < ix.count; i++) {
    const Segment &s = spec.segs[ix.first + i];
    encode_segment(s, value, out);
    value += s.length;
    out += s.length;
  }
}

void record_key_value(const FileSpec &spec, const Index &ix, const uint8_t *rec, uint8_t *out) {
  for (unsigned i = 0; i < ix.count; i++) {
    const Segment &s = spec.segs[ix.first + i];
    std::memcpy(out, rec + s.offset, s.length);
    out += s.length;
  }
}

}  // namespace kor::recman
