// The file specification of a record-manager file: record length, indexes
// and their key segments, as Create takes it and Stat returns it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kor::recman {

// How a segment's bytes compare.
enum SegKind : uint8_t { kind_string, kind_signed, kind_float, kind_unsigned };

struct Segment {
  uint16_t offset = 0;      // 0-based offset in the record
  uint16_t length = 0;
  uint16_t flags = 0;       // recman_seg_*
  uint8_t type = 0;         // extended type as given
  uint8_t null_value = 0;
  SegKind kind = kind_string;
  bool descending = false;
};

struct Index {
  uint16_t first = 0;       // its first segment in FileSpec::segs
  uint16_t count = 0;       // number of segments
  uint16_t length = 0;      // key length: the sum of the segment lengths
  bool dups = false;
  bool modifiable = false;
  // Length of the stored key column: the encoded key, followed by the
  // position (4 bytes, big-endian) when duplicates are allowed.
  uint16_t column_length() const { return uint16_t(length + (dups ? 4 : 0)); }
};

struct FileSpec {
  uint16_t record_length = 0;
  uint16_t page_size = 0;
  uint16_t file_flags = 0;
  uint16_t prealloc = 0;
  std::vector<Segment> segs;
  std::vector<Index> keys;
};

// Reads and checks a file specification of len bytes; returns the status
// (0, or 22, 26, 27, 28, 29, 45, 49).
int parse_spec(const uint8_t *buf, size_t len, FileSpec &spec);

// Bytes that write_spec fills.
size_t spec_size(const FileSpec &spec);

// Writes the specification with the record count and, per index, its
// number of distinct values (every segment of the index carries it).
void write_spec(const FileSpec &spec, uint32_t records, const std::vector<uint32_t> &distinct, uint8_t *out);

// Little-endian fields of the specification and of positions.
inline uint16_t get_u16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_u16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put_u32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline uint64_t get_u64(const uint8_t *p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }
inline void put_u64(uint8_t *p, uint64_t v) {
  put_u32(p, uint32_t(v));
  put_u32(p + 4, uint32_t(v >> 32));
}

}  // namespace kor::recman
