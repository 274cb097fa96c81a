// Helpers shared by the style-sheet writers.
#pragma once
#include <string>

#include "runtime/base/report/report_records.h"

namespace kor {

// A setting read each time a style sheet is written; def when unset or empty.
std::string xsl_setting(const char *name, const char *def);
// Text escaped for XML.
std::string xsl_text(const std::string& s);
// Text escaped for an attribute of a literal result element, where
// braces stand for themselves only when doubled.
std::string xsl_attr(const std::string& s);
// "#rrggbb" of a 15-bit colour.
std::string css_hex(uint32_t rgb15);
// The font size when printed: KORXMLPRINTSIZE, else by the report width.
std::string print_size(const report_desc *r);

// ";\n<indent>color: #..." and "; background: #..." of the report's colours.
void report_colours(std::string& out, const report_desc *r);

// A custom CSS file for the form type, else the title, else fallback.
bool custom_css(std::string& out, report_desc *r, const char *fallback);

// The head up to and with <xsl:template match="/">, and the tail.
void xsl_head(std::string& out);
void xsl_tail(std::string& out);
void write_basic_css(std::string& out, report_desc *r);
void write_full_css(std::string& out, report_desc *r);
// The drill-down arguments after "korvel:" and the data directory,
// padded with empty ones to four.
void drill_arguments(std::string& out, const drill_template *d, const std::string& own_text,
                     bool full);

// Deletes the style sheet and writes it again (lines end CR LF); 0, or -1
// with the message "Could not create XSL file ...".
int xsl_write_file(const std::string& path, const std::string& text);

}  // namespace kor
