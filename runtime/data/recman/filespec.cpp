// Reading, checking and writing the file specification.
#include "runtime/data/recman/filespec.h"

#include "runtime/data/recman/recman.h"

namespace kor::recman {

namespace {

// Checks one segment against the record length and sets its kind.
int check_segment(Segment &s, uint16_t record_length) {
  if (s.length == 0) return recman_bad_key_length;
  // Both operands widen to int, so the sum can't wrap. A segment may end exactly at the record's
  // end: offset 8 with length 4 fits a 12-byte record.
  if (s.offset + s.length > record_length) return recman_bad_key_position;
  s.descending = (s.flags & recman_seg_descending) != 0;
  // Without the extended flag the type byte is ignored, and the numeric flag alone chooses between
  // string and unsigned.
  if (!(s.flags & recman_seg_extended)) {
    s.kind = (s.flags & recman_seg_numeric) ? kind_unsigned : kind_string;
    return recman_ok;
  }
  switch (s.type) {
    case recman_type_string: s.kind = kind_string; return recman_ok;
    case recman_type_unsigned: s.kind = kind_unsigned; return recman_ok;
    case recman_type_integer:
      s.kind = kind_signed;
      return s.length <= 8 ? recman_ok : recman_bad_key_length;
    case recman_type_float:
      s.kind = kind_float;
      // order_float in keys.cpp handles big-endian IEEE numbers of these two widths only.
      return (s.length == 4 || s.length == 8) ? recman_ok : recman_bad_key_length;
    default: return recman_key_type_error;
  }
}

// These describe the index as a whole, so every segment of a key must carry them alike; duplicates
// also lengthen the stored key column by 4 bytes.
const uint16_t index_flags = recman_seg_duplicates | recman_seg_modifiable;

}  // namespace

int parse_spec(const uint8_t *buf, size_t len, FileSpec &spec) {
  if (!buf || len < recman_spec_header) return recman_buffer_too_short;
  // Clears whatever the caller's object held. A later error leaves it partly filled, so use it
  // only after recman_ok.
  spec = FileSpec();
  spec.record_length = get_u16(buf);
  spec.page_size = get_u16(buf + 2);
  unsigned nkeys = get_u16(buf + 4);
  spec.file_flags = get_u16(buf + 10);
  spec.prealloc = get_u16(buf + 14);
  if (spec.record_length == 0 || spec.record_length > recman_record_max) return recman_bad_record_length;
  if (nkeys > recman_max_segments) return recman_number_of_keys;
  for (unsigned k = 0; k < nkeys; k++) {
    Index ix;
    ix.first = uint16_t(spec.segs.size());
    for (;;) {
      size_t n = spec.segs.size();
      // The limit covers the segments of all keys together, and it ends a chain whose segments all
      // carry recman_seg_next.
      if (n >= recman_max_segments) return recman_number_of_keys;
      size_t at = recman_spec_header + n * recman_spec_segment;
      if (at + recman_spec_segment > len) return recman_buffer_too_short;
      const uint8_t *p = buf + at;
      Segment s;
      uint16_t pos = get_u16(p);
      // Positions in the buffer count from 1; a 0 would wrap to offset 65535 below.
      if (pos == 0) return recman_bad_key_position;
      s.offset = uint16_t(pos - 1);
      s.length = get_u16(p + 2);
      s.flags = get_u16(p + 4);
      s.type = p[10];
      s.null_value = p[11];
      if (int st = check_segment(s, spec.record_length)) return st;
      if (ix.count == 0) {
        ix.dups = (s.flags & recman_seg_duplicates) != 0;
        ix.modifiable = (s.flags & recman_seg_modifiable) != 0;
      } else if ((s.flags & index_flags) != (spec.segs[ix.first].flags & index_flags)) {
        return recman_inconsistent_key_flags;
      }
      ix.count++;
      ix.length = uint16_t(ix.length + s.length);
      // Keeps the encoded key plus a 4-byte position within enc_max, the size of a cursor's key
      // buffer.
      if (ix.length > recman_key_max) return recman_bad_key_length;
      spec.segs.push_back(s);
      if (!(s.flags & recman_seg_next)) break;
    }
    spec.keys.push_back(ix);
  }
  return recman_ok;
}

size_t spec_size(const FileSpec &spec) {
  return recman_spec_header + spec.segs.size() * recman_spec_segment;
}

void write_spec(const FileSpec &spec, uint32_t records, const std::vector<uint32_t> &distinct, uint8_t *out) {
  uint8_t *p = out;
  // Header bytes 12 and 13 are not set below, so they go out as 0. The caller's buffer must hold
  // spec_size bytes.
  for (size_t i = 0; i < spec_size(spec); i++) p[i] = 0;
  put_u16(p, spec.record_length);
  put_u16(p + 2, spec.page_size);
  put_u16(p + 4, uint16_t(spec.keys.size()));
  put_u32(p + 6, records);
  put_u16(p + 10, spec.file_flags);
  put_u16(p + 14, spec.prealloc);
  for (size_t k = 0; k < spec.keys.size(); k++) {
    const Index &ix = spec.keys[k];
    for (unsigned i = 0; i < ix.count; i++) {
      const Segment &s = spec.segs[ix.first + i];
      // Segments lie flat across keys, as parse_spec reads them: with ix.first 2, i 1 lands in
      // slot 3.
      uint8_t *q = out + recman_spec_header + (ix.first + i) * recman_spec_segment;
      put_u16(q, uint16_t(s.offset + 1));
      put_u16(q + 2, s.length);
      put_u16(q + 4, s.flags);
      // A key beyond the end of distinct reports 0.
      put_u32(q + 6, k < distinct.size() ? distinct[k] : 0);
      q[10] = s.type;
      q[11] = s.null_value;
    }
  }
}

}  // namespace kor::recman
