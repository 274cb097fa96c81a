// The body of a basic XML report: each line out becomes a line element of
// text runs inside page_header, detail or page_detail sections, with page
// elements between pages.
#include <cstdio>

#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/xml_report.h"

namespace kor {

// Writes the body of a basic XML report line by line. report_xml_line trims the line buffer, has
// begin_line settle pending breaks and sections, and writes one text run for each stretch of equal
// attribute and field. The line element stays open until the next line, report_xml_line_end or
// report_xml_close_body ends it. Bits in r->flags record the open line, the open section and a
// waiting page break, so a tag and its bit must change together.
static const char *section_element(int32_t section) {
  switch (section) {
    case RF_SECT_PAGE_DETAIL: return "page_detail";
    case RF_SECT_DETAIL: return "detail";
    case RF_SECT_HEADER: return "page_header";
    default: return nullptr;
  }
}

static int put_tag(report_desc *r, bool closing, const char *name) {
  char tag[96];
  std::snprintf(tag, sizeof tag, closing ? "</%s>" : "<%s>", name);
  return report_put_str(r, tag);
}

static int close_section(report_desc *r) {
  // The name has to be read before the bits are cleared; with no section open nothing is written.
  const char *name = section_element(r->flags & RF_SECT_MASK);
  r->flags &= ~RF_SECT_MASK;
  if (!name) return 0;
  return put_tag(r, true, name) < 0 ? -1 : report_put_str(r, "\r\n");
}

static int32_t next_section(const report_desc *r) {
  int32_t cur = r->flags & RF_SECT_MASK;
  // A page_detail section lasts until it is closed at a page break or the end. Otherwise header
  // lines go to page_header and the lines after them to detail; a page that starts without a
  // header gets page_detail.
  if (cur == RF_SECT_PAGE_DETAIL) return RF_SECT_PAGE_DETAIL;
  if (r->flags & RF_PAGE_HEADER) return RF_SECT_HEADER;
  if (cur != 0) return RF_SECT_DETAIL;
  return RF_SECT_PAGE_DETAIL;
}

// The section element, the pending page break and an open line element
// before a new line.
static int begin_line(report_desc *r) {
  if (r->flags & RF_LINE_OPEN) {
    r->flags &= ~RF_LINE_OPEN;
    if (report_put_str(r, "</line>\r\n") < 0) return -1;
  }
  // A page break is written only when another line follows. Closing the section first puts the
  // page element between sections and clears the bits, so next_section starts afresh.
  if (r->flags & RF_PAGE_PENDING) {
    r->flags &= ~RF_PAGE_PENDING;
    if (close_section(r) < 0) return -1;
    report_view_refresh(r, false);
    if (report_put_str(r, "<page/>\r\n") < 0) return -1;
  }
  int32_t next = next_section(r);
  if (next != (r->flags & RF_SECT_MASK)) {
    if (close_section(r) < 0) return -1;
    r->flags |= next;
    if (put_tag(r, false, section_element(next)) < 0 || report_put_str(r, "\r\n") < 0)
      return -1;
  }
  return 0;
}

static int open_run(report_desc *r, int16_t attr, const drill_template *d) {
  // Attributes open first, then font, then field; close_run must undo them in exactly the reverse
  // order to keep the elements nested.
  for (const auto& t : kAttributeTags)
    if ((attr & t.bit) && put_tag(r, false, t.name) < 0) return -1;
  char font[16];
  std::snprintf(font, sizeof font, "font%d", attr & RA_FONT);
  if ((attr & RA_FONT) && put_tag(r, false, font) < 0) return -1;
  if (d && put_tag(r, false, xml_name(d->field_name).c_str()) < 0) return -1;
  return report_put_str(r, "<text>");
}

static int close_run(report_desc *r, int16_t attr, const drill_template *d) {
  if (report_put_str(r, "</text>") < 0) return -1;
  if (d) {
    for (int k = 0; k < DRILL_ARGS; k++) {
      // Arguments that name a field become elements after the text but still inside the field's
      // own element.
      if (d->kinds[k] != DRILL_FIELD) continue;
      std::string arg = xml_name(d->args[k]);
      if (put_tag(r, false, arg.c_str()) < 0 || report_put_text(r, d->value_text.c_str()) < 0 ||
          put_tag(r, true, arg.c_str()) < 0)
        return -1;
    }
    if (put_tag(r, true, xml_name(d->field_name).c_str()) < 0) return -1;
  }
  char font[16];
  std::snprintf(font, sizeof font, "font%d", attr & RA_FONT);
  if ((attr & RA_FONT) && put_tag(r, true, font) < 0) return -1;
  for (int i = 4; i >= 0; i--)
    if ((attr & kAttributeTags[i].bit) && put_tag(r, true, kAttributeTags[i].name) < 0) return -1;
  return 0;
}

static int put_run_text(report_desc *r, int from, int to, bool blank_start) {
  const unsigned char *line = reinterpret_cast<const unsigned char *>(r->line_chars);
  const unsigned char *end = line + to;
  int i = from;
  // A no-break space replaces the first blank of an all-blank run, since text of white space alone
  // may be dropped when the XML is processed.
  if (blank_start) {
    if (report_put_str(r, "&#160;") < 0) return -1;
    i++;
  }
  while (i < to) {
    int extra = 0;
    if (report_put_str(r, xml_escape(line + i, end, &extra)) < 0) return -1;
    i += 1 + extra;
  }
  return 0;
}

static bool all_blank(const report_desc *r, int from, int to) {
  for (int i = from; i < to; i++)
    if (r->line_chars[i] != ' ') return false;
  return true;
}

int report_xml_line(report_desc *r) {
  int used = r->width;
  // Only trailing blanks in the default font and attributes go; an underlined blank, for instance,
  // is kept because it shows.
  while (used > 0 && r->line_chars[used - 1] == ' ' && r->line_attrs[used - 1] == r->default_font)
    used--;
  if (used > r->widest_line) r->widest_line = static_cast<int16_t>(used);
  if (begin_line(r) < 0) return -1;
  // An empty line still gets a no-break space, so its element has content.
  if (used == 0) {
    if (report_put_str(r, "<line>&#160;") < 0) return -1;
  } else {
    if (report_put_str(r, "<line>") < 0) return -1;
    // The margin opens a text element and leaves it open for the first run. A margin of 3 is a
    // no-break space and two blanks.
    bool margin_open = r->left_margin > 0;
    if (margin_open) {
      if (report_put_str(r, "<text>&#160;") < 0) return -1;
      for (int i = 1; i < r->left_margin; i++)
        if (report_putc(r, ' ', false) < 0) return -1;
    }
    for (int i = 0; i < used;) {
      int16_t a = r->line_attrs[i];
      drill_template *d = r->line_fields[i];
      int j = i + 1;
      while (j < used && r->line_attrs[j] == a && r->line_fields[j] == d) j++;
      // Only the first run can join the margin's text, and only when it has no attributes, font or
      // field. Then close_run writes just the end of that text, which matches the one tag open.
      bool continues = margin_open && a == 0 && !d;
      if (margin_open && !continues && report_put_str(r, "</text>") < 0) return -1;
      margin_open = false;
      if (!continues && open_run(r, a, d) < 0) return -1;
      if (put_run_text(r, i, j, !continues && all_blank(r, i, j)) < 0) return -1;
      if (close_run(r, a, d) < 0) return -1;
      i = j;
    }
  }
  r->flags |= RF_LINE_OPEN;
  report_clear_line(r);
  return 0;
}

int report_xml_line_end(report_desc *r) {
  // Without an open line the buffer is printed first, so a bare line end still yields a line
  // element.
  if (!(r->flags & RF_LINE_OPEN) && report_xml_line(r) < 0) return -1;
  r->flags &= ~RF_LINE_OPEN;
  return report_put_str(r, "</line>\r\n");
}

int report_xml_close_body(report_desc *r) {
  if (r->flags & RF_LINE_OPEN) {
    r->flags &= ~RF_LINE_OPEN;
    if (report_put_str(r, "</line>\r\n") < 0) return -1;
  }
  if (close_section(r) < 0) return -1;
  // A break still waiting has no page after it, so it is dropped and taken off both page counts.
  if (r->flags & RF_PAGE_PENDING) {
    r->flags &= ~RF_PAGE_PENDING;
    r->page_number--;
    r->pages--;
  }
  return 0;
}

}  // namespace kor
