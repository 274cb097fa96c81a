// optdump: the operand records of the screen and report statements, field
// by field: display elements, coordinate pairs, box records, message
// items, report and section records.
#include <string>

#include "runtime/optab/op_layout.h"
#include "tools/optdump/dump.h"
#include "tools/optdump/record_fields.h"

namespace optdump {

namespace ot = kor::optab;
namespace rc = kor::oprec;

namespace {

namespace E = rc::display_element;
// The row order carries meaning: element() prints a leading part of this table, so rows for longer
// records must follow those for shorter ones.
const Named kElement[] = {
    {"row", E::row, Show::operand}, {"column", E::column, Show::operand},
    {"value", E::value, Show::offset}, {"picture", E::picture, Show::offset},
    {"flags", E::flags, Show::flags}, {"type", E::type, Show::flags},
    {"letter", E::letter, Show::letter}, {"width", E::width, Show::number},
    {"scale", E::scale, Show::operand}, {"foreground", E::foreground, Show::operand},
    {"background", E::background, Show::operand}, {"tag", E::tag, Show::number},
    {"title", E::title, Show::offset}, {"title-row", E::title_row, Show::operand},
    {"title-column", E::title_column, Show::operand}, {"font", E::font, Show::number},
    {"section", E::section, Show::offset}, {"tag-expr", E::tag_expr, Show::offset},
};
// The first 8 rows run from row to width, the first 15 on to title-column, and a PRINT element
// uses all 18. A row added or moved in kElement means changing these counts to match.
constexpr std::size_t kShortFields = 8, kDisplayFields = 15;

const Named kPair[] = {{"row", rc::coord_pair::row, Show::operand},
                       {"column", rc::coord_pair::column, Show::operand}};

namespace B = rc::box_record;
// The background row must stay last, because a box without a background is printed with the first
// 6 of these 7 rows.
const Named kBox[] = {
    {"top-row", B::top_row, Show::operand}, {"top-column", B::top_column, Show::operand},
    {"bottom-row", B::bottom_row, Show::operand}, {"bottom-column", B::bottom_column, Show::operand},
    {"foreground", B::foreground, Show::operand}, {"title", B::title, Show::offset},
    {"background", B::background, Show::operand},
};

namespace MI = rc::message_item;
const Named kItem[] = {{"value", MI::value, Show::offset}, {"picture", MI::picture, Show::offset},
                       {"type", MI::type, Show::flags}, {"letter", MI::letter, Show::letter}};

namespace S = ot::section;
const Named kSection[] = {
    {"name", S::name, Show::offset}, {"flags", S::flags, Show::flags},
    {"foreground", S::foreground, Show::operand}, {"background", S::background, Show::operand},
    {"scale", S::scale, Show::operand}, {"style-class", S::style_class, Show::offset},
};

namespace RP = ot::report;
// Used by dump_report_fields, which puts all the values on one line.
const Named kReport[] = {
    {"title", RP::title, Show::offset}, {"form", RP::form_type, Show::offset},
    {"header", RP::header_proc, Show::offset}, {"footer", RP::footer_proc, Show::offset},
    {"length", RP::length, Show::operand}, {"depth", RP::depth, Show::operand},
    {"width", RP::width, Show::operand}, {"margin", RP::margin, Show::operand},
    {"font", RP::font, Show::operand}, {"destination", RP::destination, Show::offset},
    {"pitch", RP::pitch, Show::operand}, {"point", RP::point, Show::operand},
    {"foreground", RP::foreground, Show::operand}, {"background", RP::background, Show::operand},
};

// An element has three shapes: short, long for DISPLAY, and long for PRINT. The record size and
// the number of rows are chosen by the same conditions and must agree, or rows would be read
// beyond the part of the record that was opened.
void element(std::FILE *out, const ot::Table& t, uint32_t off, bool print) {
  if (!off) return;
  // The short part is opened first because the flags in it tell whether a DISPLAY element is long.
  ot::Rec head = t.rec(off, E::size);
  // PRINT elements are taken as long whatever their flags say. A DISPLAY element with LONG set is
  // opened at display_long with 15 rows, and without it at E::size with 8.
  bool long_rec = print || (head.get(E::flags) & E::LONG);
  std::size_t size = !long_rec ? E::size : print ? E::print_long : E::display_long;
  std::size_t n = !long_rec ? kShortFields : print ? std::size(kElement) : kDisplayFields;
  fields(out, "element", t.rec(off, static_cast<uint32_t>(size)), kElement, n);
}

// Both ends of an area carry the same label, so only their order tells them apart: start before
// end for CLEAR, top left before bottom right for DISPLAY_PICTURE. A missing pair leaves no line
// to mark its place.
void pair(std::FILE *out, const ot::Table& t, uint32_t off) {
  if (off) fields(out, "coordinates", t.rec(off, rc::coord_pair::size), kPair);
}

void items(std::FILE *out, const ot::Table& t, uint32_t first) {
  t.walk(first, MI::size, MI::next, [&](const ot::Rec& i) { fields(out, "item", i, kItem); });
}

}  // namespace

// The entry point for the records below an operation. It handles the screen and report statements
// itself and passes field entry and everything else on to the other two dispatchers.
void dump_op_records(std::FILE *out, const ot::Table& t, const ot::Rec& op) {
  switch (static_cast<int>(op.get(ot::op::opcode))) {
    case rc::DISPLAY: element(out, t, op.get(rc::op_display::element), false); break;
    case rc::PRINT: element(out, t, op.get(rc::op_print::element), true); break;
    case rc::CLEAR:
      pair(out, t, op.get(rc::op_clear::start));
      pair(out, t, op.get(rc::op_clear::end));
      break;
    case rc::DISPLAY_PICTURE:
      pair(out, t, op.get(rc::op_bitmap::top_left));
      pair(out, t, op.get(rc::op_bitmap::bottom_right));
      break;
    case rc::BOX:
      if (uint32_t b = op.get(rc::op_box::record)) {
        // Whether the record has a background is told by the operation's flags, not by the box
        // record, so the flag must be read before the record is opened at its short or full size.
        bool bg = op.get(rc::op_box::flags) & rc::op_box::HAS_BACKGROUND;
        fields(out, "box", t.rec(b, bg ? B::size : B::short_size), kBox, bg ? 7 : 6);
      }
      break;
    case rc::MESSAGE: case rc::ABORT: items(out, t, op.get(rc::op_message::items)); break;
    case rc::ACKNOWLEDGE: items(out, t, op.get(rc::op_acknowledge::items)); break;
    case rc::SECTION:
      if (uint32_t s = op.get(rc::op_section::record)) fields(out, "section", t.rec(s, S::size), kSection);
      break;
    case ot::op::SELECT:
      // The query comes first, then its BEFORE and AFTER sections, which hang from the operation
      // and not from the query record. That is why dump_queries, which starts from query records,
      // does not show them.
      dump_query(out, t, op.get(ot::op_select::select));
      dump_select_sections(out, t, "before", op.get(ot::op_select::before));
      dump_select_sections(out, t, "after", op.get(ot::op_select::after));
      break;
    case rc::ACCEPT: case rc::CHECK_BOX: case rc::RADIO_BUTTON: case rc::CONFIRM: case rc::OPTION:
      dump_entry_records(out, t, op);
      break;
    default: dump_db_records(out, t, op); break;
  }
}

// Takes an open record and no table, so it cannot follow offsets: title, form and the procedures
// appear as stored values. The record must have been opened large enough for all the rows of
// kReport, as no length is checked here.
void dump_report_fields(std::FILE *out, const ot::Rec& r) {
  std::fprintf(out, "    ");
  for (const Named& n : kReport) std::fprintf(out, " %s %s", n.name, shown(r.get(n.field), n.show).c_str());
  std::fprintf(out, "\n");
}

}  // namespace optdump
