// Extraction files the report runners' tests write: the descriptors and
// records laid out through the extraction file's own header, values in
// their storage formats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"
#include "sql/runner/rows/extraction_file.h"
#include "tests/support/install.h"

namespace kor_test {

struct XtrColumn {
  std::string name;
  kor::type_word type;
  int size;
  char letter;
  int occurs = 1;
  std::string title = "";
};

// An alpha value padded with blanks to its size.
inline std::string xtr_alpha(const std::string &text, int size) {
  std::string s = text.substr(0, static_cast<std::size_t>(size));
  s.resize(static_cast<std::size_t>(size), ' ');
  return s;
}

// A binary number of size bytes, big-endian (the record storage format).
inline std::string xtr_binary(long long value, int size) {
  std::string s(static_cast<std::size_t>(size), '\0');
  auto u = static_cast<unsigned long long>(value);
  for (int i = size - 1; i >= 0; --i, u >>= 8)
    s[static_cast<std::size_t>(i)] = static_cast<char>(u & 0xff);
  return s;
}

// A signed binary type word of the digits and decimals.
inline kor::type_word xtr_number(int digits, int decimals = 0, bool is_signed = true) {
  return kor::make_type_word(kor::TW_BINARY, is_signed, digits - decimals, decimals);
}

// The file's bytes: header, descriptors (offsets one after another) and
// the records as given (each the concatenation of its values).
inline std::string xtr_bytes(const std::vector<XtrColumn> &columns,
                             const std::vector<std::string> &records) {
  using namespace kor::sql;
  int reclen = 0;
  for (const XtrColumn &c : columns) reclen += c.size * c.occurs;
  extraction_header h;
  h.xh_count = static_cast<int16_t>(columns.size());
  h.xh_reclen = static_cast<int16_t>(reclen);
  std::string out(kExtractionHeaderSize + kExtractFieldSize * columns.size(), '\0');
  auto *p = reinterpret_cast<unsigned char *>(out.data());
  encode_extraction_header(h, p);
  int offset = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const XtrColumn &c = columns[i];
    encode_extract_field(make_extract_field(c.name.c_str(), c.occurs, c.type, c.size, c.letter,
                                            c.letter, offset, c.title.c_str()),
                         p + kExtractionHeaderSize + kExtractFieldSize * i);
    offset += c.size * c.occurs;
  }
  for (const std::string &r : records) out += r;
  return out;
}

inline void write_xtr(const std::string &path, const std::vector<XtrColumn> &columns,
                      const std::vector<std::string> &records) {
  write_file(path, xtr_bytes(columns, records));
}

}  // namespace kor_test
