// Small byte and text helpers the whole runtime uses: comparing, appending
// within a size, cutting trailing blanks, the decimal text of a number,
// moving a text right, and file-name extensions.  (Copying, zeroing and
// filling bytes are std::memmove and std::memset; duplicating is
// std::string or std::vector.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

// n bytes compared as unsigned: the difference of the first unequal pair,
// else 0.
int byte_cmp(const void *a, const void *b, std::size_t n);
// At most n characters, stopping after a NUL: the difference of the first
// unequal pair (as signed characters), else 0.
int str_ncmp_diff(const char *a, const char *b, std::size_t n);
// Appends src to the string in dest, whose buffer holds size bytes in all;
// what does not fit is dropped and the result always ends in a NUL (when
// dest holds no NUL within size, nothing is appended).  The new length.
std::size_t append_str(char *dest, const char *src, std::size_t size);
// Replaces the trailing characters of value 32 or less by NUL.
void trim_right_nul(char *s);
void trim_right_nul(std::string& s);

// The decimal text of an unsigned number, by value; num_text_width puts
// blanks on the left up to the width (at most kMaxWidth).
struct NumText {
  static constexpr int kMaxWidth = 63;
  char text[kMaxWidth + 1];
  int len;
  const char *c_str() const { return text; }
  std::string_view view() const { return std::string_view(text, static_cast<std::size_t>(len)); }
};
NumText num_text(std::uint64_t n);
NumText num_text_width(std::uint64_t n, int width);

// Moves the len characters at buf right so that they end at buf[end - 1]
// (buf holds at least end bytes); the positions left keep their old
// characters.  Nothing moves when end < len.
void shift_right(char *buf, std::size_t len, std::size_t end);

// Cuts the last '.' and what follows it in the last component of a path
// (after its last '/' or '\'); set_ext then appends the extension as given.
void strip_ext(std::string& path);
void set_ext(std::string& path, std::string_view extension);

}  // namespace kor
