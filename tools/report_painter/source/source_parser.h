// The report source parser: one read of the whole source file for its
// shape (an enquiry's head with its SELECT list and its group, order and
// sort fields; the sections or screens, menus and procedures; the fields
// the code defines; the report's width, depth, length, margin and default
// font).  Its results live in report_model() until the next parse.
#pragma once
#include <cstdint>
#include <string>

namespace kor::rpaint {

// 1 without errors; 0 with errors, after the box "Warning: Errors found in
// code".  An enquiry whose format is not RPT ends the run (-1) after the
// box "Format is not RPT".
int parse_report_source();
// Releases the previous parse's records, parses again with errors shown.
int reparse_source();

// The pieces, used by the parser only.
int parse_enquiry_head();
void parse_select_list();
void parse_sort_fields(uint32_t keyword);
void parse_define();
void parse_field_definition(const std::string& name);
void parse_object();
void parse_object_record();
void parse_report_statement();
void parse_header_value(uint32_t keyword);
void parse_default_font();
void add_section(const std::string& name, int16_t kind);

// Shows a text in a message box that waits for its acknowledgement.
void painter_box(const std::string& text);

}  // namespace kor::rpaint
