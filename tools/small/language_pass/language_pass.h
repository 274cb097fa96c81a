// The language pass (korcmpnls): for each operations table named, every
// translatable text looked up in the language files of KORLANGUAGE, and
// the translations written into the NLS file beside the table, which the
// runtime engine loads with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor::language_pass {

// How much of each table is listed on standard output.
enum class Listing { none, translated, all };

// A table read whole into memory.
struct TableImage {
  std::string path;
  std::vector<unsigned char> bytes;
};

// The NLS image in the making: one growing buffer, positions kept as
// offsets since the buffer moves when it grows.
class NlsImage {
 public:
  // The header (marks, stamp and count) and a zeroed offset table of
  // count + 1 slots.
  NlsImage(uint32_t stamp, uint32_t count);
  // Appends a NUL-terminated text and points slot i at it.
  void add_translation(uint32_t item, const std::string& text);
  const unsigned char *data() const { return buf_.data(); }
  uint32_t size() const { return used_; }

 private:
  uint32_t reserve(uint32_t n);
  std::vector<unsigned char> buf_;
  uint32_t used_ = 0;
};

// Reads and checks a table; false (after its message) when it is to be
// skipped.
bool read_table(const std::string& path, TableImage& out);

// Translates one table and writes its NLS file.  False when the file could
// not be written (the run ends with 1); a table that could not be read is
// skipped and gives true.
bool translate_table(const std::string& path, Listing listing);

// The table's path with ".op6" in place of any extension.
std::string table_path(const std::string& argument);

// The whole program: the exit code.
int run(int argc, char **argv);

}  // namespace kor::language_pass
