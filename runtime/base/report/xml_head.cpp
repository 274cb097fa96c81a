// The head of an XML report: the prolog, the style-sheet instruction and
// the report_info element, and the placeholders patched at close.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/xml_report.h"

namespace kor {

// Writes the head of an XML report with zero placeholders and overwrites them in place once the
// totals are known. report_xml_head builds the text in one string for report_put_str;
// report_patch_xml_header later reads the start of the spool file back, fills in the page count,
// the printed mark and the real sizes, and writes the same number of bytes at offset 0. The two
// must agree on tag names and placeholder widths, since the patch finds its places by text and
// cannot lengthen the file.
static std::string base_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

static void element(std::string& out, const char *name, const std::string& text) {
  out += '<';
  out += name;
  out += '>';
  xml_escape_append(out, text.data(), text.size());
  out += "</";
  out += name;
  out += ">\r\n";
}

int report_xml_head(report_desc *r, const char *title) {
  std::string h = "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"";
  std::string xsl = base_name(style_sheet_path(r->spool_name));
  xml_escape_append(h, xsl.data(), xsl.size());
  h += "\" ?>\r\n<report>\r\n<report_info>\r\n";
  h += "<page_count>00000000</page_count>\r\n<printed>S</printed>\r\n";
  // The argument just decides whether a title element appears; its text comes from r->title.
  if (title && *title) element(h, "title", r->title);
  if (has_form_type(r))
    element(h, "form_type", r->form_type);
  element(h, "length", std::to_string(r->page_length));
  element(h, "width", std::to_string(r->width));
  h += "<real_length>0000</real_length>\r\n<real_width>0000</real_width>\r\n";
  if (r->default_font != 0) element(h, "def_font_num", std::to_string(r->default_font));
  element(h, "data_dir", report_data_directory());
  element(h, "style_sheet_type", (r->flags & RF_FULL_XML) ? "full" : "basic");
  h += "</report_info>\r\n";
  return report_put_str(r, h);
}

// Writes value into the run of '0' that starts at p, right-aligned, each
// digit OR-ed into its '0'; the run ends at the first other byte.
static void patch_digits(char *p, const char *end, unsigned long value) {
  char *q = p;
  while (q < end && *q == '0') q++;
  // Works from the last digit back: 12 in "0000" gives "0012". A value too long for the run loses
  // its leading digits, so 123456 in "0000" gives "3456".
  for (char *d = q - 1; d >= p && value > 0; d--, value /= 10)
    *d = static_cast<char>(*d | ('0' + value % 10));
}

static bool starts(const char *p, const char *end, const char *tag) {
  size_t n = std::strlen(tag);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, tag, n) == 0;
}

int report_patch_xml_header(report_desc *r) {
  if (!spool_is_open(r)) return -1;
  char head[SPOOL_HEAD_BYTES];
  ssize_t n = pread(r->fd, head, sizeof head, 0);
  if (n <= 0) return -1;
  const char *end = head + n;
  // Without a recorded line or width the declared page size stands in for the real one.
  unsigned long length = static_cast<unsigned long>(r->highest_line ? r->highest_line
                                                                    : r->page_length);
  unsigned long width = static_cast<unsigned long>(r->widest_line ? r->widest_line : r->width);
  // 20 bytes hold the longest tag with its placeholder, "<page_count>" and eight digits, so p[9]
  // below stays inside the bytes read.
  for (char *p = head; end - p >= 20; p++) {
    if (*p != '<') continue;
    // Stops before the body, where a report's own elements could carry the same names.
    if (starts(p, end, "</report_info>")) break;
    if (starts(p, end, "<page_count>"))
      patch_digits(p + 12, end, static_cast<unsigned long>(r->pages < 0 ? 0 : r->pages));
    else if (starts(p, end, "<printed>"))
      p[9] = report_batch_mode() ? XML_PRINTED_BATCH : XML_PRINTED_NOT;
    else if (starts(p, end, "<real_length>"))
      patch_digits(p + 13, end, length);
    else if (starts(p, end, "<real_width>"))
      patch_digits(p + 12, end, width);
  }
  return pwrite(r->fd, head, static_cast<size_t>(n), 0) == n ? 0 : -1;
}

}  // namespace kor
