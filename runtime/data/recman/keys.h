// Key encoding: each key becomes bytes that compare with memcmp in the
// key's order, so that one SQLite index over them keeps the records in key
// order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/data/recman/filespec.h"
#include "runtime/data/recman/recman.h"

namespace kor::recman {

// The longest stored key column: a key and a position.
constexpr size_t enc_max = recman_key_max + 4;

// Encodes the key of index ix out of the record rec (ix.length bytes).
void encode_record_key(const FileSpec &spec, const Index &ix, const uint8_t *rec, uint8_t *out);

// Encodes a key value given as the segments' bytes one after another.
void encode_key_value(const FileSpec &spec, const Index &ix, const uint8_t *value, uint8_t *out);

// Copies the key value of index ix out of the record (segments one after
// another, as the caller sees keys).
void record_key_value(const FileSpec &spec, const Index &ix, const uint8_t *rec, uint8_t *out);

inline void put_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

}  // namespace kor::recman
