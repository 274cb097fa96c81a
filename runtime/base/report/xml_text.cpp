// The XML report mode, the escaping of text written into XML reports and
// style sheets, and names made fit for elements and XPath steps.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/install/regional.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/text/code_page.h"

namespace kor {

// Chooses the XML report mode and turns raw report bytes into text that may stand in XML.
// xml_report_mode reads the environment again at each call and stores its answer in the report
// globals. xml_escape handles one character and tells through extra how many further bytes it
// used; xml_escape_append drives it over a buffer. Names take another route, xml_name, which
// replaces unfit characters instead of escaping them, as an element name cannot hold references.
int xml_report_mode() {
  const char *env = std::getenv("KORXMLREPORTS");
  int mode = 3;
  if (env && *env) {
    std::string v(env, std::min<size_t>(std::strlen(env), 29));
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "no" || v == "false")
      mode = 0;
    else if (v == "spool" || v == "spool-only")
      mode = 1;
    else if (v == "view" || v == "view-only")
      mode = 2;
  }
  // Batch runs get no view: modes 2 and 3 both have bit 2 set and become spool only.
  if (report_batch_mode() && (mode & 2)) mode = 1;
  report_globals().xml_mode = mode;
  return mode;
}

static bool xml_char_allowed(unsigned n) {
  // The gap from 0xD800 to 0xDFFF is the surrogate range, which XML does not allow as characters.
  return (n >= 0x20 && n <= 0xD7FF) || (n >= 0xE000 && n <= 0xFFFD);
}

static bool continuation(const unsigned char *p, const unsigned char *end) {
  return p < end && (*p & 0xC0) == 0x80;
}

// A complete, valid two- or three-byte UTF-8 sequence of a character XML
// allows: its value and length, else 0.
static int utf8_sequence(const unsigned char *p, const unsigned char *end, unsigned *out) {
  unsigned b0 = p[0];
  if (b0 >= 0xC0 && b0 <= 0xDF && continuation(p + 1, end)) {
    // The masks drop the marker bits of the lead byte: 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9, or 233.
    unsigned n = ((b0 << 6) & 0x7FF) | (p[1] & 0x3F);
    // A value below 0x80 is an overlong form of a one-byte character and is refused; the
    // three-byte case does the same below 0x800.
    if (n < 0x80) return 0;
    *out = n;
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && continuation(p + 1, end) && continuation(p + 2, end)) {
    unsigned n = ((b0 << 12) & 0xFFFF) | ((p[1] << 6) & 0xFFF) | (p[2] & 0x3F);
    if (n < 0x800 || !xml_char_allowed(n)) return 0;
    *out = n;
    return 3;
  }
  return 0;
}

const char *xml_escape(const unsigned char *p, const unsigned char *end, int *extra) {
  // The next call overwrites this buffer, so a caller must copy the text first, as
  // xml_escape_append does.
  static char buf[16];
  *extra = 0;
  unsigned c = *p;
  switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: break;
  }
  if (c >= 0x20 && c < 0x7F) {
    buf[0] = static_cast<char>(c);
    buf[1] = 0;
    return buf;
  }
  if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
    // As report_putc maps them; a form feed may not stand in XML either.
    buf[0] = c == '\f' ? '+' : static_cast<char>(map_control_byte(static_cast<unsigned char>(c)));
    buf[1] = 0;
    return buf;
  }
  unsigned n = c;
  // Four-byte sequences are not decoded; like a broken sequence, their bytes go one by one through
  // kCodePage.
  if (c >= 0xC0 && regional().char_mode == 'M') {
    int len = utf8_sequence(p, end, &n);
    if (len > 0) *extra = len - 1;
    else n = c;
  }
  if (*extra == 0) n = kCodePage[c];
  // Tab, line feed and carriage return also arrive here and leave as numeric references, which
  // keeps them from being normalised in attribute values.
  std::snprintf(buf, sizeof buf, "&#%u;", n);
  return buf;
}

void xml_escape_append(std::string& out, const char *text, size_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + length;
  while (p < end) {
    int extra = 0;
    out += xml_escape(p, end, &extra);
    p += 1 + extra;
  }
}

static bool name_start(unsigned char c) { return std::isalpha(c) || c == '_'; }
static bool name_char(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '-' || c == '.';
}

std::string xml_name(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 1);
  // "2nd" becomes "_2nd" and an empty name becomes "_", so the result is not empty.
  if (name.empty() || !name_start(static_cast<unsigned char>(name[0]))) out += '_';
  for (unsigned char c : name) out += name_char(c) ? static_cast<char>(c) : '_';
  return out;
}

std::string style_sheet_path(const std::string& spool_path) {
  auto slash = spool_path.rfind('/');
  auto dot = spool_path.rfind('.');
  // A dot before the last slash belongs to a directory: "/spool.d/r1" gets the extension appended,
  // while in "/spool/r1.xml" it replaces ".xml".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return spool_path + SPOOL_XSL_EXT;
  return spool_path.substr(0, dot) + SPOOL_XSL_EXT;
}

}  // namespace kor
