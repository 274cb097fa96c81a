// The listing runner's model of a layout: one report field per element
// of every extracted field followed by the work fields, the field sets,
// subtotal levels, calculation blocks and title items the layout clauses
// make, and the layout's settings.  Everything lives until the exit.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/base/edit/picture.h"
#include "runtime/base/values/type_word.h"
#include "sql/reports/calc/calc_chain.h"

namespace kor::reports {

inline constexpr int kTitleLines = 9;   // of a field, and heading lines of a page
inline constexpr int kTitleChars = 39;  // of one title line
inline constexpr int kNameChars = 30;   // names compare on these
inline constexpr int kMaxFieldSets = 50;
inline constexpr int kLineMax = 2048;        // a heading, label or print line
inline constexpr int kScreenWidthMax = 255;  // REPORT WIDTH on the screen

// rf_flags.
enum : std::uint16_t {
  RF_TOTAL = 0x0001,
  RF_SUBTOTAL = 0x0002,
  RF_SUPPRESS = 0x0004,
  RF_SORT = 0x0020,
  RF_TITLED = 0x0040,
  RF_SHOWS_SUBTOTAL = 0x0080,
  RF_WORK = 0x0100,
  RF_TOTAL_TIME = 0x0200,
  RF_SUBTOTAL_TIME = 0x0400,
  RF_READS_TOTALS = 0x0800,
  RF_EXTRACTED = 0x2000,
  RF_DESC = 0x4000,
  RF_BLANK = 0x8000,
};

// Layout flags.
enum : std::uint16_t {
  LF_TOTAL = 0x0001,
  LF_SUBTOTAL = 0x0002,
  LF_WITHIN = 0x0004,
  LF_TITLE_LINE = 0x0008,
  LF_FIELD_TITLE = 0x0010,
  LF_SORT = 0x0020,
  LF_UNIQUE_RECORD = 0x0040,
  LF_LABELS = 0x0080,
  LF_NO_HEADINGS = 0x1000,
  LF_SCREEN = 0x4000,
};

struct subtotal_level;

struct report_field {
  std::string rf_name;
  int rf_offset = 0;
  int rf_occurs = 1;
  type_word rf_type = 0;
  type_word rf_disp_type = 0;
  char rf_letter = 0;
  char rf_disp_letter = 0;
  int rf_size = 0;
  int rf_width = 0;
  int rf_title_width = 0;
  int rf_column = 0;
  bool rf_has_picture = false;
  Picture rf_picture;
  std::uint16_t rf_flags = 0;
  query_op *rf_calc = nullptr;
  subtotal_level *rf_subtotal = nullptr;
  std::array<std::string, kTitleLines> rf_titles;
  double rf_total = 0;
  std::string rf_link_text;
  int rf_index = 0;        // place in the list
  int rf_title_count = 1;  // title lines given
};

using field_set = std::vector<report_field *>;

struct subtotal_level {
  report_field *sl_field = nullptr;
  std::vector<double> sl_within;            // a numeric break field's values
  std::vector<std::string> sl_within_text;  // an alpha one's, padded to its length
  int sl_range = 0;
  field_set *sl_breaks = nullptr;
  double sl_value = 0;
  int sl_within_count() const { return static_cast<int>(sl_within.size() + sl_within_text.size()); }
};

enum BlockKind { BLOCK_RECORD = 0, BLOCK_TITLES = 1, BLOCK_TOTAL = 2, BLOCK_SUBTOTAL = 3 };

struct layout_block {
  BlockKind lb_kind = BLOCK_RECORD;
  CalcChain lb_chain;
};

struct title_item {
  int ti_line = 0;      // heading line, from 0
  int ti_position = 0;  // column in it
  type_word ti_type = 0;
  char ti_letter = 0;
  bool ti_has_picture = false;
  Picture ti_picture;
  query_op *ti_chain = nullptr;
};

struct LstLayout {
  // the report fields in list order (extracted elements, then work fields)
  std::deque<report_field> fields;
  int record_length = 0;  // the extracted record; work fields are placed after it
  int full_length = 0;    // with the work fields
  std::uint16_t flags = 0;
  int report_width = 132;
  int page_length = 60;
  int title_lines = 1;
  int heading_lines = 2;
  int label_width = 80;
  int labels_across = 1;
  std::array<std::string, kTitleLines> headings;
  std::vector<report_field *> field_order;
  std::vector<report_field *> sort_fields;
  std::deque<field_set> field_sets;
  std::vector<field_set *> new_page_sets;
  std::vector<field_set *> unique_sets;
  field_set *unique_record = nullptr;
  std::deque<subtotal_level> subtotals;
  std::deque<layout_block> blocks;
  std::deque<title_item> title_items;
  LstLayout() { headings.fill(std::string(kLineMax, ' ')); }
};

LstLayout &lst_layout();

}  // namespace kor::reports
