// New record-manager files: the file specification made from the
// object's key list, and the choice of its page size.
#include <algorithm>
#include <cstring>

#include "runtime/base/values/type_word.h"
#include "runtime/data/btrieve_internal.h"
#include "runtime/data/table_base.h"

namespace kor::btrieve {

namespace ot = optab;

namespace {

constexpr uint16_t file_flags = 0x0020;
constexpr uint16_t segment_base = recman_seg_extended | recman_seg_modifiable;  // 0x0102
constexpr int max_indexes = 119;  // a byte of index numbers; more could not be read back

void put16(unsigned char *p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The extended type of a key field.  Every 8-byte binary is signed, as
// storage reads it, so that -1 sorts before 1.
uint8_t extended_type(uint16_t type, int size) {
  if (tw_format(type) == TW_BINARY)
    return (tw_signed(type) || size == 8) ? recman_type_integer : recman_type_unsigned;
  if (tw_format(type) == TW_FLOAT) return recman_type_float;
  return recman_type_string;
}

}  // namespace

// Tries each multiple of 512 from the smallest usable page up to 4096 and keeps the one the
// records fill best. For 100-byte records and one unique 10-byte key, r is 102: 1024 holds 9
// records and scores 8, 1536 holds 15 and scores 9, and no larger page can beat 9, so 1536 is
// returned.
int page_size(int record_length, const index_shape *indexes, int count) {
  int largest = 0, segments = 0, r = record_length + 2;
  for (int i = 0; i < count; i++) {
    largest = std::max(largest, indexes[i].segment_total + (indexes[i].duplicates ? 12 : 8));
    segments += indexes[i].segments;
    if (indexes[i].duplicates) r += 8;
  }
  // Room for eight entries of the largest index: a 200-byte key with duplicates takes 212 bytes an
  // entry, so 1708, which rounds up to a 2048-byte page.
  int start = largest * 8 + 12;
  int least = segments <= 23 ? 1024 : segments == 24 ? 1536 : segments <= 54 ? 2048 : 4096;
  start = std::max({start, least, r});
  start = (start + 511) / 512 * 512;
  if (start > 4096) return 0;
  int best = 0, best_value = -1;
  for (int p = start; p <= 4096; p += 512) {
    // The score is the tenths of the page that whole records fill. The first division must stay an
    // integer one, since it drops the part of a record that does not fit.
    int value = (p - 6) / r * 10 * r / p;
    // A strict comparison, so of pages with equal scores the smallest wins.
    if (value > best_value) {
      best = p;
      best_value = value;
    }
  }
  return best;
}

int make_spec(const unsigned char *object, int record_length, unsigned char *spec, int *status) {
  if (!object) object_missing();
  uint32_t obj = base_offset(object);
  index_shape shapes[max_indexes];
  int n_indexes = 0, n_segments = 0;
  // Header and segment bytes that are not set below stay zero.
  std::memset(spec, 0, recman_spec_max);
  unsigned char *seg = spec + recman_spec_header;
  // Keys and their fields are lists linked by offsets in the table base; offset 0 ends each.
  for (uint32_t k = base_rec(obj, ot::object::size).get(ot::object::keys); k != 0;) {
    ot::Rec kr = base_rec(k, ot::key::size);
    if (n_indexes == max_indexes) {
      *status = recman_number_of_keys;
      return -1;
    }
    bool dups = !(kr.get(ot::key::flags) & 0x1);
    index_shape& shape = shapes[n_indexes++];
    shape = {0, 0, dups};
    for (uint32_t e = kr.get(ot::key::fields); e != 0;) {
      ot::Rec kf = base_rec(e, ot::key_field::size);
      if (n_segments == recman_max_segments) {
        *status = recman_number_of_keys;
        return -1;
      }
      uint32_t field = kf.get(ot::key_field::field);
      ot::Rec f = base_rec(field, ot::field::size);
      uint16_t type = uint16_t(f.get(ot::field::type));
      int size = int(f.get(ot::field::elem_size));
      uint16_t flags = segment_base;
      if (dups) flags |= recman_seg_duplicates;
      if (tw_numeric(type)) flags |= recman_seg_numeric;
      // Marks that another segment of the same key follows. Only the last segment lacks it, and
      // stat finds the end of a key by that.
      if (kf.get(ot::key_field::next)) flags |= recman_seg_next;
      if (kf.get(ot::key_field::descending)) flags |= recman_seg_descending;
      // Positions in the specification count from 1, so a field at offset 0 is stored as 1; stat
      // subtracts the 1 again.
      put16(seg, rec_offs(obj, field) + 1);
      put16(seg + 2, size);
      put16(seg + 4, flags);
      seg[10] = extended_type(type, size);
      seg += recman_spec_segment;
      n_segments++;
      shape.segments++;
      shape.segment_total += size;
      e = kf.get(ot::key_field::next);
    }
    k = kr.get(ot::key::next);
  }
  put16(spec, record_length);
  put16(spec + 2, page_size(record_length, shapes, n_indexes));
  put16(spec + 4, n_indexes);
  put16(spec + 10, file_flags);
  return recman_spec_header + n_segments * recman_spec_segment;
}

}  // namespace kor::btrieve
