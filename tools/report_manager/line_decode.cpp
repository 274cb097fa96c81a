// Decoding stored report lines into display text and HTML.
#include "tools/report_manager/line_decode.h"

#include "runtime/base/report/report_records.h"

namespace kor::report_manager {

namespace {

constexpr unsigned char kLevel = 4, kVertical = 25, kHorizontal = 26, kHorizontal2 = 28;

// The text an element shows once.
char shown(unsigned char c) {
  if (c == kVertical) return '|';
  if (c == kHorizontal || c == kHorizontal2) return '-';
  if (c < 0x20) return '+';
  return static_cast<char>(c);
}

bool silent(unsigned char c) { return c == 0 || c == SPOOL_LF || c == SPOOL_FF || c == '\r'; }

bool is_code(unsigned char c) {
  return c == SPOOL_ATTR || c == SPOOL_FONT || c == SPOOL_LITERAL || c == kLevel;
}

const char *escaped(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

// Walks the line: text(c, count) for each shown element, code(c, arg) for
// each code with its argument.
template <class Text, class Code>
void walk(const std::string& coded, Text text, Code code) {
  size_t i = 0, n = coded.size();
  while (i < n) {
    int count = 1;
    unsigned char c = static_cast<unsigned char>(coded[i++]);
    if (c >= SPOOL_RUN) {
      count = c & 0x7F;
      if (i >= n) break;
      c = static_cast<unsigned char>(coded[i++]);
    }
    if (is_code(c)) {
      if (i >= n) break;
      unsigned char arg = static_cast<unsigned char>(coded[i++]);
      if (c == SPOOL_LITERAL) text(shown(arg < 0x20 ? 0x01 : arg), count);
      else code(c, arg);
      continue;
    }
    if (!silent(c)) text(shown(c), count);
  }
}

}  // namespace

std::string decode_line(const std::string& coded) {
  std::string out;
  walk(coded, [&](char c, int count) { out.append(static_cast<size_t>(count), c); },
       [](unsigned char, unsigned char) {});
  return out;
}

std::string html_decoder::decode_line_html(const std::string& coded) {
  std::string out;
  auto text = [&](char c, int count) {
    const char *e = escaped(c);
    for (int k = 0; k < count; ++k) out += e ? e : std::string(1, c);
  };
  auto code = [&](unsigned char c, unsigned char arg) {
    if (c != SPOOL_ATTR) return;
    if (arg == SA_BASE) {
      out += kept;
      kept.clear();
      return;
    }
    static const struct { unsigned char bit; const char *open, *close; } kTags[] = {
        {SA_UNDERLINE, "<U>", "</U>"}, {SA_BOLD, "<B>", "</B>"}, {SA_ITALIC, "<I>", "</I>"}};
    for (auto& t : kTags)
      if (arg & t.bit) {
        // One tag is kept open at a time: the one before is closed first.
        out += kept;
        out += t.open;
        kept = t.close;
        return;
      }
  };
  walk(coded, text, code);
  return out;
}

}  // namespace kor::report_manager
