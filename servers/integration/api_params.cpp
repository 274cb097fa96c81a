// The reader of a call's parameter list.
#include "servers/integration/api_params.h"

#include <algorithm>
#include <limits>

#include "runtime/base/values/letter_case.h"

namespace kor {

namespace {

struct Reader {
  const std::string& text;
  size_t at = 0;

  bool at_end() const { return at >= text.size(); }
  char here() const { return at_end() ? 0 : text[at]; }
  void skip_blanks() {
    while (!at_end() && text[at] == ' ') ++at;
  }
  // Up to (not including) the first of stops, or the end.
  std::string until(const char *stops) {
    size_t end = text.find_first_of(stops, at);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(at, end - at);
    at = end;
    return part;
  }
};

// "[digits]" with blanks anywhere inside; false when it is not closed or
// holds anything else.
bool read_subscript(Reader& r, int32_t& subscript) {
  int64_t n = 0;
  for (++r.at;; ++r.at) {
    char c = r.here();
    if (c == ']') break;
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    n = std::min<int64_t>(n * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  }
  ++r.at;
  subscript = static_cast<int32_t>(n);
  return true;
}

// A quoted value, the reader on its opening quote; false when the quote
// is not closed.
bool read_quoted(Reader& r, std::string& value) {
  char quote = r.text[r.at++];
  for (;;) {
    if (r.at_end()) return false;
    char c = r.text[r.at++];
    if (c != quote) {
      value.push_back(c);
    } else if (r.here() == quote) {
      value.push_back(c);
      ++r.at;
    } else {
      return true;
    }
  }
}

}  // namespace

std::string requested_name(const std::string& text) {
  std::string name = text.substr(0, kApiNameMax);
  lower_str(name);
  return name;
}

ParamList read_param_list(const std::string& text,
                          const std::function<bool(const ParamItem&)>& take) {
  Reader r{text};
  r.skip_blanks();
  if (r.at_end()) return ParamList::accepted;
  if (r.here() != '(') return ParamList::malformed;
  ++r.at;
  for (;;) {
    r.skip_blanks();
    if (r.at_end()) return ParamList::accepted;
    if (r.here() == ')') break;
    ParamItem item;
    item.name = requested_name(r.until(" =["));
    r.skip_blanks();
    if (r.here() == '[') {
      if (!read_subscript(r, item.subscript)) return ParamList::malformed;
      r.skip_blanks();
    }
    if (r.here() != '=') return ParamList::malformed;
    ++r.at;
    r.skip_blanks();
    if (r.here() == '"' || r.here() == '\'') {
      if (!read_quoted(r, item.value)) return ParamList::malformed;
      r.skip_blanks();
      if (r.here() != ',' && r.here() != ')') return ParamList::malformed;
    } else {
      item.value = r.until(",)");
    }
    if (!take(item)) return ParamList::refused;
    if (r.at_end()) return ParamList::accepted;
    if (r.here() == ')') break;
    ++r.at;  // the comma
  }
  ++r.at;  // the closing parenthesis
  r.skip_blanks();
  return r.at_end() ? ParamList::accepted : ParamList::malformed;
}

}  // namespace kor
