// What a compiled report specification holds: the fields (extracted,
// then work fields), the page declarations, the sort keys, the command
// groups with their chains and aggregate lists, and the PRINT items.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/base/edit/picture.h"
#include "runtime/base/values/type_word.h"
#include "sql/reports/calc/calc_chain.h"

namespace kor::reports {

inline constexpr int kRptColumns = 300;  // margin plus width, at most

// korrpt's own operations beside the calculations' (calc.h).
enum RptOpcode : std::uint8_t {
  ROP_LOOP = 16,        // operand 0: first the condition; 1: first a for_loop
                        // second: past the loop; third: the body
  ROP_LOOP_START = 19,  // where a loop jumps back to
  ROP_SWITCH = 22,      // first: expression; second: CASE chain; third: ELSE or end
  ROP_CASE = 23,        // first: the literal; second: where its statements start
  ROP_AGGREGATE = 24,   // first: rpt_aggregate
  ROP_NEED = 25,        // operand: lines
  ROP_SKIP = 26,        // operand: lines
  ROP_SKIP_TO = 27,     // operand: line
  ROP_PAGE = 28,        // operand: 1 NO FOOTER, 2 NO HEADER
  ROP_PRINT = 29,       // first: print_item
};

struct spec_field;

// FOR f = start [DOWN] TO end: the test of a pass.
struct for_loop {
  spec_field *field = nullptr;
  query_op *end = nullptr;
  bool down = false;
};

enum SpecFieldFlag : int { SF_EXTRACTED = 1, SF_DESC = 2 };

struct spec_field {
  std::string name;
  int occurs = 1;
  type_word type = 0;
  int size = 0;
  char letter = 0, letter2 = 0;
  int offset = 0;
  int flags = 0;
  std::string link;          // the descriptor's title
  bool has_picture = false;  // a work field's picture: how it prints
  Picture picture;
};

// One aggregate call of the specification.
struct rpt_aggregate {
  rpt_aggregate *next = nullptr;
  std::uint32_t function = 0;  // COUNT, SUM, AVG, MAX, MIN (their codes)
  bool distinct = false;
  type_word declared = 0;  // the type the compile gave the call
  type_word type = 0;
  bool alpha = false;
  double number = 0;
  std::string text;
  int count = 0;
  query_op *chain = nullptr;  // none for COUNT
};

enum GroupKind {
  G_REPORT_HEADER,
  G_REPORT_FOOTER,
  G_HEADER,
  G_FOOTER,
  G_BEFORE,
  G_AFTER,
  G_DETAIL
};

struct command_group {
  GroupKind kind = G_DETAIL;
  std::vector<const spec_field *> fields;  // BEFORE and AFTER
  CalcChain chain;
  rpt_aggregate *aggregates = nullptr;
};

// Flags of a PRINT item.
enum PrintFlag : std::uint16_t {
  PF_FONT = 0x000F,
  PF_COLUMN_EXPR = 0x0100,
  PF_SUB = 0x0200,
  PF_SUPER = 0x0400,
  PF_ITALIC = 0x0800,
  PF_DIM = 0x1000,
  PF_BOLD = 0x2000,
  PF_UNDERLINE = 0x4000,
  PF_END_LINE = 0x8000,
};

struct print_item {
  int column = 0;  // 0: after the item before
  query_op *column_chain = nullptr;
  std::uint16_t flags = 0;
  type_word type = 0;
  char letter = 0;
  bool has_picture = false;
  Picture picture;
  query_op *chain = nullptr;
  const spec_field *field = nullptr;  // the value is this field alone
};

struct RptSpec {
  int margin = 0, width = 132, depth = 60, length = 0;
  std::string form_type;
  int default_font = 0;
  bool margin_seen = false, width_seen = false, depth_seen = false, length_seen = false,
       sort_seen = false, form_seen = false, font_seen = false;
  std::deque<spec_field> fields;
  int record_length = 0;  // of the extracted record
  int full_length = 0;    // with the work fields
  std::vector<spec_field *> sort;
  std::deque<command_group> groups;  // in the order compiled
  rpt_aggregate **owner = nullptr;   // the list aggregates attach to
  std::deque<print_item> items;
  std::vector<int> cells;      // registered -H columns, ascending
  bool header_prints = false;  // a PRINT in REPORT HEADER before any PAGE
  std::deque<for_loop> loops;

  command_group *group(GroupKind kind) {
    for (command_group &g : groups)
      if (g.kind == kind) return &g;
    return nullptr;
  }
};

RptSpec &rpt_spec();

}  // namespace kor::reports
