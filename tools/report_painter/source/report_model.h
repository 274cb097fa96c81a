// What the painter knows of its source after a parse: the sections
// (command groups, or a program's screens, menus and procedures), the
// fields the code defines (and an enquiry's SELECT list), the enquiry's
// group, order and sort fields, and the report's header values.  The
// records are the allocation list's; a parse releases the previous one's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/paintkit/field_def.h"

namespace kor::rpaint {

// Section kinds (8 is or-ed in while the main screen marks a section).
inline constexpr int16_t kSectionReport = 0;
inline constexpr int16_t kSectionScreen = 1;
inline constexpr int16_t kSectionMenu = 2;
inline constexpr int16_t kSectionProcedure = 4;

// A section name holds at most this many characters.
inline constexpr std::size_t kSectionNameMax = 503;

struct ReportSection {
  std::string name;
  int start_line = 0;      // the line of its heading word, from 1
  int16_t kind = kSectionReport;
};

struct ReportModel {
  std::vector<ReportSection *> sections;
  std::vector<paint::FieldDef *> code_fields;
  std::vector<paint::FieldDef *> group_by_list, order_by_list, sort_on_list;
  int16_t report_width = 0, report_depth = 0, page_length = 0, report_margin = 0;
  int16_t default_font = -1;  // 0-15, -1 none
  int header_end_line = 1;    // the header statements are rewritten from here on
  long parse_mark = -1;       // the allocation mark the parse's records hang on
};
ReportModel& report_model();

// The highest margin kept: 179 and more count as none.
inline constexpr int kMarginLimit = 179;
inline constexpr int kFontMax = 15;

}  // namespace kor::rpaint
