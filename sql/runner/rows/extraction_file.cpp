// The extraction file's header and descriptors in their little-endian
// byte form.
#include "sql/runner/rows/extraction_file.h"

#include <algorithm>
#include <cstring>

namespace kor::sql {

namespace {

// The bytes are placed by shifting, so the file is the same whatever the machine's byte order:
// 0x1234 is stored as 34 12.
void put16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xff);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}
uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char *p) {
  // Each byte is widened before the shift; a top byte of 0x80 or more shifted by 24 as a signed
  // int would not fit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// text into a NUL-padded field of size bytes, at most limit characters.
void put_text(char *to, std::size_t size, const char *text, std::size_t limit) {
  // Clearing the whole field first pads short text with NULs and leaves an all-NUL field for a
  // null text. Text that fills the field gets no terminator.
  std::memset(to, 0, size);
  if (!text) return;
  std::size_t n = std::min({std::strlen(text), limit, size});
  std::memcpy(to, text, n);
}

}  // namespace

void encode_extraction_header(const extraction_header& h, unsigned char out[kExtractionHeaderSize]) {
  // Bytes that no field covers are written as zeros, so equal headers give equal bytes.
  std::memset(out, 0, kExtractionHeaderSize);
  put16(out, h.xh_magic);
  put16(out + 2, uint16_t(h.xh_count));
  put32(out + 4, uint32_t(h.xh_records));
  put16(out + 8, uint16_t(h.xh_reclen));
}

extraction_header decode_extraction_header(const unsigned char in[kExtractionHeaderSize]) {
  extraction_header h;
  h.xh_magic = get16(in);
  // Signed values pass through the unsigned form of the same width and back: -1 is stored as ff ff
  // and read again as -1.
  h.xh_count = int16_t(get16(in + 2));
  h.xh_records = int32_t(get32(in + 4));
  h.xh_reclen = int16_t(get16(in + 8));
  return h;
}

void encode_extract_field(const extract_field& f, unsigned char out[kExtractFieldSize]) {
  std::memset(out, 0, kExtractFieldSize);
  std::memcpy(out + XF_NAME, f.xf_name, kExtractNameSize);
  put16(out + XF_OCCURS, uint16_t(f.xf_occurs));
  put16(out + XF_TYPE, f.xf_type);
  put16(out + XF_SIZE, uint16_t(f.xf_size));
  out[XF_LETTER] = static_cast<unsigned char>(f.xf_letter);
  out[XF_LETTER2] = static_cast<unsigned char>(f.xf_letter2);
  // One byte less than the field is copied, so the last byte keeps the NUL from the memset; the
  // name above is copied in full and may have no terminator.
  std::memcpy(out + XF_NAME2, f.xf_name2, kExtractName2Size - 1);
  std::memcpy(out + XF_TITLE, f.xf_title, kExtractTitleSize - 1);
  put16(out + XF_OFFSET, uint16_t(f.xf_offset));
}

extract_field decode_extract_field(const unsigned char in[kExtractFieldSize]) {
  extract_field f;
  std::memcpy(f.xf_name, in + XF_NAME, kExtractNameSize);
  f.xf_occurs = int16_t(get16(in + XF_OCCURS));
  f.xf_type = get16(in + XF_TYPE);
  f.xf_size = int16_t(get16(in + XF_SIZE));
  f.xf_letter = char(in[XF_LETTER]);
  f.xf_letter2 = char(in[XF_LETTER2]);
  std::memcpy(f.xf_name2, in + XF_NAME2, kExtractName2Size - 1);
  std::memcpy(f.xf_title, in + XF_TITLE, kExtractTitleSize - 1);
  f.xf_offset = int16_t(get16(in + XF_OFFSET));
  return f;
}

// Builds the descriptor in memory, with the same name in both name fields. Occurs, size and offset
// are narrowed to 16 signed bits without a check, so the caller must keep them at 32767 or below.
extract_field make_extract_field(const char *name, int occurs, uint16_t type, int size,
                                 char letter, char letter2, int offset, const char *title) {
  extract_field f;
  put_text(f.xf_name, kExtractNameSize, name, kExtractNameSize);
  put_text(f.xf_name2, kExtractName2Size, name, kExtractNameSize);
  put_text(f.xf_title, kExtractTitleSize, title, kExtractTitleSize - 1);
  f.xf_occurs = int16_t(occurs);
  f.xf_type = type;
  f.xf_size = int16_t(size);
  f.xf_letter = letter;
  f.xf_letter2 = letter2;
  f.xf_offset = int16_t(offset);
  return f;
}

std::string extract_field_name(const extract_field& f) {
  // The name may fill its field with no NUL, so the length is bounded by the field's size.
  return std::string(f.xf_name, strnlen(f.xf_name, kExtractNameSize));
}

}  // namespace kor::sql
