// Byte and text helpers.
#include "runtime/base/text/text_helpers.h"

#include <cstring>

namespace kor {

// Compares and trims byte runs, appends within a buffer, writes numbers as text and edits file
// extensions. The functions share no state. num_text is num_text_width with width 0, and set_ext
// runs strip_ext before it appends.
int byte_cmp(const void *a, const void *b, std::size_t n) {
  const unsigned char *x = static_cast<const unsigned char *>(a), *y = static_cast<const unsigned char *>(b);
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] - y[i];
  return 0;
}

int str_ncmp_diff(const char *a, const char *b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Signed order puts bytes of 128 and up below ASCII: 0xE9 counts as -23, so it sorts before
    // 'A', the reverse of byte_cmp.
    signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x - y;
    if (x == 0) break;
  }
  return 0;
}

std::size_t append_str(char *dest, const char *src, std::size_t size) {
  const void *nul = std::memchr(dest, '\0', size);
  if (nul == nullptr) return size;
  std::size_t len = static_cast<std::size_t>(static_cast<const char *>(nul) - dest);
  while (*src != '\0' && len + 1 < size) dest[len++] = *src++;
  // The NUL was found within size, so len is below size here and this write stays inside the
  // buffer.
  dest[len] = '\0';
  return len;
}

void trim_right_nul(char *s) {
  std::size_t n = std::strlen(s);
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) s[--n] = '\0';
}

void trim_right_nul(std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  s.resize(n);
}

NumText num_text_width(std::uint64_t n, int width) {
  // The largest 64-bit number has 20 digits, so 24 are enough.
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (width > NumText::kMaxWidth) width = NumText::kMaxWidth;
  NumText t;
  t.len = 0;
  for (int i = k; i < width; ++i) t.text[t.len++] = ' ';
  while (k > 0) t.text[t.len++] = digits[--k];
  t.text[t.len] = '\0';
  return t;
}

NumText num_text(std::uint64_t n) { return num_text_width(n, 0); }

void shift_right(char *buf, std::size_t len, std::size_t end) {
  // Without this test end - len would wrap around to a huge unsigned offset.
  if (end < len) return;
  std::memmove(buf + (end - len), buf, len);
}

void strip_ext(std::string& path) {
  std::size_t base = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  // The dot must lie after the last separator: "a.b/c" has its dot at 1 and its slash at 3, so it
  // stays whole.
  if (dot != std::string::npos && (base == std::string::npos || dot > base)) path.resize(dot);
}

void set_ext(std::string& path, std::string_view extension) {
  strip_ext(path);
  path.append(extension);
}

}  // namespace kor
