// Column filters: the value list of an entry cut in place, and the
// operator of a customisation filter's text.
#include "runtime/interp/select/column_filter.h"

#include <cctype>
#include <cstring>

namespace kor {

// Turns filter text into an operator code and a list of values. set_filter_values copies each
// value into the entry's text with a closing NUL and notes its offset in values; value_count later
// finds the end at the first 0 after slot 0. Slot 0 isn't tested, since the first value starts at
// offset 0, so the count is at least 1 even for empty text. parse_filter_operator splits off the
// operator and hands back the rest uncut, ready for set_filter_values.
int ColumnFilter::value_count() const {
  int n = 1;
  while (n < int(values.size()) && values[size_t(n)] != 0) n++;
  return n;
}

void set_filter_values(ColumnFilter& f, const std::string& text, FilterCase c) {
  std::string in = text.substr(0, ColumnFilter::text_size - 1);
  f.text.fill(0);
  f.values.fill(0);
  size_t out = 0, at = 0, n = 0;
  for (;;) {
    f.values[n++] = uint8_t(out);
    size_t start = at;
    while (at < in.size() && in[at] == ' ') at++;
    if (at < in.size() && (in[at] == '"' || in[at] == '\'')) {
      char quote = in[at++];
      while (at < in.size() && in[at] != quote) f.text[out++] = in[at++];
      while (at < in.size() && in[at] != ',') at++;  // the closing quote and what follows it
    } else {
      for (at = start; at < in.size() && in[at] != ','; at++) f.text[out++] = in[at];
    }
    for (size_t i = f.values[n - 1]; i < out; i++) {
      unsigned char ch = static_cast<unsigned char>(f.text[i]);
      if (c == FilterCase::upper) f.text[i] = char(std::toupper(ch));
      if (c == FilterCase::lower) f.text[i] = char(std::tolower(ch));
    }
    // The NUL takes the place of the comma, so the 79 characters kept need at most 80 bytes; for
    // "ab,c" the offsets are 0 and 3.
    f.text[out++] = 0;
    if (at >= in.size()) break;
    at++;  // the comma
  }
}

namespace {

struct OperatorName {
  const char *text;
  int16_t op;
};

// Longer texts first, so that "<=" is not taken for "<".
const OperatorName operator_names[] = {
    {"<=", filter_negated | filter_greater}, {">=", filter_negated | filter_less},
    {"=", filter_equal},        {"<", filter_less},           {">", filter_greater},
    {"like", filter_like},      {"contains", filter_contains}, {"in", filter_in},
    {"between", filter_between},
};

}  // namespace

bool parse_filter_operator(const std::string& text, int16_t& op, std::string& values) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') at++;
  bool negated = at < text.size() && text[at] == '!';
  if (negated) {
    at++;
    while (at < text.size() && text[at] == ' ') at++;
  }
  size_t comma = text.find(',', at);
  std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
  for (const OperatorName& o : operator_names) {
    if (name.compare(0, std::strlen(o.text), o.text) != 0) continue;
    // The flip undoes a built-in negation: "!<=" gives 0x13 ^ 0x10 = 3, plain greater.
    op = negated ? int16_t(o.op ^ filter_negated) : o.op;
    values = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return true;
  }
  return false;
}

}  // namespace kor
