// The body of a full XML report: section elements opened and closed along
// their paths, named field elements, line ends, skips and page breaks, and
// the warnings about page breaks at close.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/install/user.h"

namespace kor {

// Room for the element name and its value together.
static constexpr size_t kElementBytes = 1060;
// Limit on a literal's markup after escaping. Each blank takes six bytes there, so 183 blanks fit.
static constexpr size_t kLiteralBytes = 1099;

static std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    // Empty parts are skipped, so the leading separator adds nothing, and an empty path has no
    // components.
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The path shown to a user: '/' separators.
static std::string shown_path(const std::string& key) {
  std::string p = key;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

static int put_direct(report_desc *r, const std::string& s) {
  return report_write_direct(r, s.data(), s.size());
}

// Moves the document from the open sections to path, keeping the common leading part open. From
// \body\a to \body\b only a is closed and b opened; an empty path closes everything.
int xml_enter_section(report_desc *r, const std::string& path, bool page_break) {
  std::vector<std::string> open = components(r->open_path), want = components(path);
  size_t common = 0;
  while (common < open.size() && common < want.size() && open[common] == want[common]) common++;
  std::string out;
  // Sections close innermost first, as XML nesting demands.
  for (size_t k = open.size(); k > common; k--) {
    out += "</" + xml_name(open[k - 1]) + ">\r\n";
    std::string closed;
    // Rebuilds the full path with its leading separator, the form in which it is compared with the
    // section records.
    for (size_t c = 0; c < k; c++) closed += "\\" + open[c];
    for (xml_section *s = r->sections; s; s = s->next)
      if (s->path == closed) {
        // A closed section starts again at its first line, and state 0 makes the next field enter
        // it anew. The broken mark is kept for the warnings at close.
        s->current_line = 1;
        s->state = 0;
        if (page_break) s->broken = 1;
      }
  }
  r->open_path = path.substr(0, REPORT_PATH_MAX);
  for (size_t k = common; k < want.size(); k++) {
    char tag[32];
    // The counter runs on through the report, so a section opened again gets a new tag number.
    std::snprintf(tag, sizeof tag, " tag=\"%lu\">\r\n",
                  static_cast<unsigned long>(static_cast<uint32_t>(r->tag_counter++)));
    out += "<" + xml_name(want[k]) + tag;
  }
  return out.empty() ? 0 : put_direct(r, out);
}

// Escaped value text that fits the budget, cut on a character boundary.
static void escape_within(std::string& out, const std::string& value, size_t budget) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(value.data());
  const unsigned char *end = p + value.size();
  while (p < end) {
    int extra = 0;
    const char *e = xml_escape(p, end, &extra);
    // Checked before appending, so an escape sequence is never cut in half. The budget covers all
    // of out, including the start tag already in it.
    if (out.size() + std::strlen(e) > budget) break;
    out += e;
    p += 1 + extra;
  }
}

static std::string literal_markup(const char *text, int length) {
  std::string out;
  std::string value(text, static_cast<size_t>(length));
  for (size_t i = 0; i < value.size(); i++) {
    std::string piece;
    // Blanks become no-break spaces so that the literal keeps its spacing.
    if (value[i] == ' ')
      piece = "&#160;";
    else
      xml_escape_append(piece, value.data() + i, 1);
    if (out.size() + piece.size() > kLiteralBytes) break;
    out += piece;
  }
  return out;
}

static std::string trimmed(const char *text, int length, bool right_aligned) {
  std::string v(text, static_cast<size_t>(length < 0 ? 0 : length));
  // Padding lies on the left of a right-aligned value and on the right of others: "   42" gives
  // "42", "Ann   " gives "Ann". An all-blank value becomes empty.
  if (right_aligned) {
    size_t i = v.find_first_not_of(' ');
    v.erase(0, i == std::string::npos ? v.size() : i);
  } else {
    size_t i = v.find_last_not_of(' ');
    v.erase(i == std::string::npos ? 0 : i + 1);
  }
  return v;
}

// The drill-down value of a field: the first field argument among the first four.
static int put_drill_value(report_desc *r, xml_section *s, drill_template *d) {
  for (int k = 0; k < 4; k++) {
    if (d->kinds[k] == DRILL_END) break;
    if (d->kinds[k] != DRILL_FIELD) continue;
    // The number is given once and kept in the template, so later values use the same element
    // name. The third drilled field of a section gets xtra_drill_03.
    if (d->drill_number == 0) d->drill_number = ++s->drill_counter;
    char name[32];
    std::snprintf(name, sizeof name, "xtra_drill_%02d", d->drill_number % 100);
    std::string out = std::string("<") + name + ">";
    xml_escape_append(out, d->value_text.data(), d->value_text.size());
    out += std::string("</") + name + ">";
    return put_direct(r, out);
  }
  return 0;
}

// Records the field for the style sheet and writes its value to the document. The first call for a
// name on a line creates the record with its flags and colours; later calls reuse it and can only
// widen it.
int xml_put_field(report_desc *r, const std::string& path, const std::string& name,
                  const char *text, int length, int flags, int column, uint32_t fg, uint32_t bg,
                  int third, drill_template *drill) {
  if (!spool_is_open(r)) return -1;
  xml_section *s = xml_find_section(r, path, true);
  if (!s) return -1;
  if (s->state == 0) {
    // State 0 means not entered since the last line end or close, so the section's tags are opened
    // here unless they already stand open.
    if (r->open_path != s->path && xml_enter_section(r, s->path, false) < 0) return -1;
    s->state = 1;
  }
  xml_line *l = xml_line_record(r, s, s->current_line, 0);
  if (!l) return -1;
  xml_field *f = xml_field_record(r, s, l, name, column, false, nullptr);
  if (f) {
    // One name can have only one column on a line. A field recorded at column 10 and printed again
    // at 30 is refused each time, but the message appears once.
    if (f->placed_column != column) {
      if (!f->warned) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "Field '%s' occurs multiple times in XML print line",
                      f->name.c_str());
        report_message(msg);
        f->warned = 1;
      }
      return -1;
    }
    if (length > f->width) f->width = static_cast<int16_t>(length);
  } else {
    bool literal = flags & XF_LITERAL;
    std::string markup = literal ? literal_markup(text, length) : std::string();
    f = xml_field_record(r, s, l, name, column, true, literal ? markup.c_str() : nullptr);
    if (!f) return -1;
    f->width = static_cast<int16_t>(length);
    f->flags = static_cast<int16_t>(flags);
    f->foreground = fg;
    f->background = bg;
    f->third = static_cast<int16_t>(third);
    f->drill = drill;
    // A new literal ends here: its markup sits in the record, and no element goes into the
    // document.
    if (literal) return 0;
  }
  std::string value = trimmed(text, length, f->flags & XF_RIGHT);
  // A blank value leaves out the element, and the state stays below 2, so this field alone causes
  // no line end in the document.
  if (value.empty()) return 0;
  std::string out = "<" + f->element + ">";
  // Name and escaped value share 1060 bytes. With a name of 10 characters, out already holds 12
  // bytes and the budget is 1062, which leaves 1050 for the value.
  size_t budget = f->element.size() >= kElementBytes ? out.size()
                                                     : out.size() + kElementBytes - f->element.size();
  escape_within(out, value, budget);
  out += "</" + f->element + ">";
  if (put_direct(r, out) < 0) return -1;
  s->state = 2;
  if (f->drill) return put_drill_value(r, s, f->drill);
  return 0;
}

// Works on the record at the head of r->sections. With skip_to, n is the line to reach; otherwise
// it is the number of lines to advance.
int xml_newlines(report_desc *r, int n, bool skip_to) {
  xml_section *s = r->sections;
  if (!s) return 0;
  // Only a line on which a field was written gets a line end.
  if (s->state == 2 && put_direct(r, "\r\n") < 0) return -1;
  s->state = 0;
  bool hidden = s->flags & (XS_HIDDEN | XS_IN_HIDDEN);
  if (skip_to) {
    s->current_line = static_cast<int16_t>(n);
    xml_line_record(r, s, n, XL_SKIP_TO);
    if (xml_enter_section(r, "", false) < 0) return -1;
    std::string out;
    for (; r->line < n; r->line++) out += "<br/>";
    out += "\r\n";
    if (put_direct(r, out) < 0) return -1;
  } else {
    if (!hidden && r->body_depth > 0 && !(r->flags & RF_HEAD_FOOT) &&
        s->current_line > r->body_depth) {
      char msg[300];
      std::snprintf(msg, sizeof msg, "FATAL: Section '%s' has too many lines for report!",
                    shown_path(s->path).c_str());
      fatal_error(msg);
    }
    s->current_line = static_cast<int16_t>(s->current_line + n);
    if (!hidden) r->line = static_cast<int16_t>(r->line + n);
    for (int l = s->highest_line; l < s->current_line; l++) xml_line_record(r, s, l, 0);
  }
  r->flags &= ~RF_SUB_SECTION;
  // r->line is the line to be printed next, so the last one finished is one less.
  if (r->line - 1 > r->highest_line) r->highest_line = static_cast<int16_t>(r->line - 1);
  return 0;
}

int xml_page_break(report_desc *r, bool soft) {
  // All sections close before the page element, and passing true marks those with a record as
  // broken.
  if (xml_enter_section(r, "", true) < 0) return -1;
  return put_direct(r, soft ? "<soft_page/>\r\n" : "<page/>\r\n");
}

int xml_close_sections(report_desc *r) {
  if (xml_enter_section(r, "", false) < 0) return -1;
  // Written after the last section is closed, when the records hold their final widths and lines.
  int rc = write_full_xsl(r);
  // Only users of level 9 or above see the warnings; the result of the style sheet is returned
  // either way.
  if (user_profile().security_level < 9) return rc;
  for (xml_section *s = r->sections; s; s = s->next) {
    // A section without lines may be split by a page freely, and the page footer is exempt.
    if (!s->lines || !s->broken || s->path == "\\page_footer") continue;
    char msg[300];
    std::snprintf(msg, sizeof msg,
                  (s->flags & (XS_HIDDEN | XS_IN_HIDDEN)) ? "%s: Page break in hidden section"
                                                          : "%s: Page break in non-empty (parent) section",
                  shown_path(s->path).c_str());
    screen().message_box("XML Report Warning", msg);
  }
  return rc;
}

}  // namespace kor
