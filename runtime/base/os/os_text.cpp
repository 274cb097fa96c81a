// Text helpers of the mail and DDE layers.
#include "runtime/base/os/os_text.h"

#include <cstring>

namespace kor {

namespace {

// Converts text for mail: base64 both ways, quoted-printable decoding and header values, plus
// small checks and trims on strings. header_value asks charset_of for a charset, then wraps the
// output of base64_lines in an encoded word. The decoders don't report errors: they pass over what
// they can't read. No function keeps state between calls.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  // strchr also matches the terminating NUL, so without the test a zero byte would count as digit
  // 64.
  const char *p = c ? std::strchr(kBase64, c) : nullptr;
  return p ? static_cast<int>(p - kBase64) : -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of the UTF-8 sequence at s[i], or 0 when there is none.
size_t utf8_sequence(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string arg_text(const char *p, int length) {
  if (!p) return "";
  // With no length given, p must end in a NUL.
  if (length <= 0) return p;
  // The length is an upper bound: "ab" in a NUL-padded field of 10 gives 2 characters.
  return std::string(p, strnlen(p, static_cast<size_t>(length)));
}

std::string trim_trailing(std::string s, char c, bool or_below) {
  // The comparison is unsigned, so with c a space the bytes from 0x80 up are kept rather than
  // taken for negative values.
  while (!s.empty() && (s.back() == c || (or_below && static_cast<unsigned char>(s.back()) <=
                                                          static_cast<unsigned char>(c))))
    s.pop_back();
  return s;
}

bool has_control(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string base64_lines(const std::string& data) {
  std::string out, line;
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    line += kBase64[(v >> 18) & 63];
    line += kBase64[(v >> 12) & 63];
    // '=' stands for the missing input bytes: the single byte "M" (0x4D) gives "TQ==".
    line += i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=';
    line += i + 2 < data.size() ? kBase64[v & 63] : '=';
    if (line.size() == 76) {
      out += line + "\r\n";
      line.clear();
    }
  }
  if (!line.empty()) out += line + "\r\n";
  return out;
}

std::string base64_decode(const std::string& text) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    int d = base64_value(c);
    // Line ends and '=' padding are skipped here. For "TQ==", T (19) and Q (16) make 12 bits: the
    // upper 8 are 77, "M", and the 4 left over are dropped.
    if (d < 0) continue;
    v = (v << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

std::string quoted_printable_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "=41" becomes "A". An '=' without two hex digits is dropped together with a CR, LF or CR LF
    // right after it, and other text after it stays.
    if (text[i] != '=') {
      out += text[i];
    } else if (i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      // A soft line break.
      if (i + 1 < text.size() && text[i + 1] == '\r') ++i;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

const char *charset_of(const std::string& s) {
  bool ascii = true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) continue;
    ascii = false;
    size_t n = utf8_sequence(s, i);
    if (n == 0) return "iso-8859-1";
    // The loop's own ++i takes the last byte of the sequence.
    i += n - 1;
  }
  return ascii ? "us-ascii" : "utf-8";
}

std::string header_value(const std::string& s) {
  const char *cs = charset_of(s);
  if (std::strcmp(cs, "us-ascii") == 0) return s;
  std::string b = base64_lines(s);
  // An encoded word has to stay on one line, so the line ends of base64_lines are taken out.
  std::string joined;
  for (char c : b)
    if (c != '\r' && c != '\n') joined += c;
  return std::string("=?") + cs + "?B?" + joined + "?=";
}

}  // namespace kor
