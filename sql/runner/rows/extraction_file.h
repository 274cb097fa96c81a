// The extraction file that carries a SELECT's result from korsql to the
// report runners, laid out once for the writer and both readers: a
// 12-byte header, xh_count descriptors of 160 bytes, then one record of
// xh_reclen bytes per result row, with no separator and no trailer.
// Every word is little-endian, whatever the values inside the records.
// Sub-query work files and sort work files hold the same records without
// header and descriptors.
#pragma once
#include <cstdint>
#include <string>

namespace kor::sql {

inline constexpr uint16_t kExtractionMagic = 9029;  // 0x2345
inline constexpr int kExtractionHeaderSize = 12;
inline constexpr int kExtractFieldSize = 160;
inline constexpr int kExtractNameSize = 30;
inline constexpr int kExtractName2Size = 40;
inline constexpr int kExtractTitleSize = 80;
inline constexpr int kMaxOutputRow = 32767;  // 16-bit lengths

struct extraction_header {
  uint16_t xh_magic = kExtractionMagic;
  int16_t xh_count = 0;
  int32_t xh_records = 0;  // korsql writes 0; a positive value is the record count
  int16_t xh_reclen = 0;
};

struct extract_field {
  char xf_name[kExtractNameSize] = {};    // NUL-padded; 30 characters have no NUL
  int16_t xf_occurs = 1;
  uint16_t xf_type = 0;                   // type_word of one element
  int16_t xf_size = 0;                    // element size
  char xf_letter = 0;
  char xf_letter2 = 0;                    // 0 for a calculated column
  char xf_name2[kExtractName2Size] = {};  // the name again; the last byte always 0
  char xf_title[kExtractTitleSize] = {};  // at most 79 characters; the last byte 0
  int16_t xf_offset = 0;                  // in the record
};

// Byte offsets of the descriptor's members.
enum ExtractFieldOffset : int {
  XF_NAME = 0, XF_OCCURS = 30, XF_TYPE = 32, XF_SIZE = 34, XF_LETTER = 36, XF_LETTER2 = 37,
  XF_NAME2 = 38, XF_TITLE = 78, XF_OFFSET = 158,
};

void encode_extraction_header(const extraction_header& h, unsigned char out[kExtractionHeaderSize]);
extraction_header decode_extraction_header(const unsigned char in[kExtractionHeaderSize]);
void encode_extract_field(const extract_field& f, unsigned char out[kExtractFieldSize]);
extract_field decode_extract_field(const unsigned char in[kExtractFieldSize]);

// The descriptor of a column: names cut to 30 characters, the title to 79.
extract_field make_extract_field(const char *name, int occurs, uint16_t type, int size,
                                 char letter, char letter2, int offset, const char *title);

// Where record n (from 0) starts.
inline long extraction_record_offset(int count, int reclen, long n) {
  return kExtractionHeaderSize + long(kExtractFieldSize) * count + n * long(reclen);
}

// The name of a descriptor's name field (at most 30 characters).
std::string extract_field_name(const extract_field& f);

}  // namespace kor::sql
