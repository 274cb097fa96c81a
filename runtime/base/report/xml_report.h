// XML reports: the mode, the document's head and its patch at close, text
// escaping, the basic body (line elements in page sections), the full body
// (named fields in nested sections) and the live view.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/report/report_records.h"

namespace kor {

// 0 off, 1 spool only, 2 view only, 3 spool and view; stored process-wide.
int xml_report_mode();

// The replacement of the character at p (end: one past the value) and the
// number of extra bytes it takes; the text is in a static buffer.
const char *xml_escape(const unsigned char *p, const unsigned char *end, int *extra);

// Escaped text appended to out (the mapping of xml_escape over the bytes).
void xml_escape_append(std::string& out, const char *text, size_t length);

// A name made fit for an XML element and an XPath step: every character not
// allowed in a name becomes '_', and '_' is put in front of a first
// character that may not start one.
std::string xml_name(const std::string& name);

// The prolog, the style-sheet instruction and the report_info element.
int report_xml_head(report_desc *r, const char *title);
int report_patch_xml_header(report_desc *r);

// Basic body.
int report_xml_line(report_desc *r);
int report_xml_line_end(report_desc *r);
int report_xml_close_body(report_desc *r);

// Full body.
int xml_define_section(report_desc *r, const std::string& path, int flags, uint32_t fg,
                       uint32_t bg, uint32_t third, const std::string& label);
xml_section *xml_find_section(report_desc *r, const std::string& path, bool to_front);
xml_line *xml_line_record(report_desc *r, xml_section *s, int number, int kind);
xml_field *xml_field_record(report_desc *r, xml_section *s, xml_line *l, const std::string& name,
                            int column, bool create, const char *literal);
int xml_put_field(report_desc *r, const std::string& path, const std::string& name,
                  const char *text, int length, int flags, int column, uint32_t fg, uint32_t bg,
                  int third, drill_template *drill);
int xml_enter_section(report_desc *r, const std::string& path, bool page_break);
int xml_newlines(report_desc *r, int n, bool skip_to);
int xml_page_break(report_desc *r, bool soft);
int xml_close_sections(report_desc *r);
void xml_free_sections(report_desc *r);
void free_drill_templates(report_desc *r);

// Writes bytes straight to the spool file (the full body); 0 or -1.
int report_write_direct(report_desc *r, const char *bytes, size_t length);

// Live view.
int report_view_start(report_desc *r);
int report_view_refresh(report_desc *r, bool force);
int report_view_end(report_desc *r);

// The path of an XML report's style sheet: the spool path with ".xsl".
std::string style_sheet_path(const std::string& spool_path);

}  // namespace kor
