// Text helpers of the mail and DDE layers: arguments, trimming, checks,
// and the pieces of an Internet message (base64, header values).
#pragma once
#include <string>

namespace kor {

// A text argument: length bytes, or up to the NUL when length is 0.
std::string arg_text(const char *p, int length);

// The text without trailing characters equal to c (or, with or_below, of
// value c or less).
std::string trim_trailing(std::string s, char c, bool or_below = false);

// Whether the text holds a control character (below 0x20, or 0x7F).
bool has_control(const std::string& s);

bool ends_with(const std::string& s, const std::string& tail);

// Base64 in lines of 76 characters, each ended by CR LF.
std::string base64_lines(const std::string& data);
std::string base64_decode(const std::string& text);
std::string quoted_printable_decode(const std::string& text);

// The charset a text is in: "us-ascii", "utf-8" when it is valid UTF-8,
// else "iso-8859-1".
const char *charset_of(const std::string& s);

// A header value: as it is when it is ASCII, else an encoded word.
std::string header_value(const std::string& s);

}  // namespace kor
