// PRINT: one item of a PRINT statement.  The value is formatted by its
// picture or its type, then placed into the report's line buffer at the
// print column with its attributes, or, in a full XML report, written as
// a named field of the current section (or of a sub-section of it).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/report/report_internal.h"
#include "runtime/interp/report/report_statements.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace E = oprec::display_element;
using namespace rstmt;

namespace {

// Evaluates one print element and hands its text to one of two outputs. print_item settles the
// definition, has format_value fill an Item, fixes column and line, and then calls put_xml or
// put_text. The print column is process-wide state that lasts from one item to the next: it places
// the text, names unnamed XML fields, and is moved on or reset once the item is out. The value
// must be formatted before the column moves on, since the step depends on its length.
constexpr int kAlphaWidthMax = 255;
constexpr size_t kElementNameMax = 99;
constexpr size_t kSubSectionMax = 198;
constexpr int kPageNumberCode = 63;
constexpr int kCustomDef = 1;
constexpr uint32_t kCustomPicture = 0x800000;

int16_t g_print_column = 1;

// One formatted value.
struct Item {
  char text[kAlphaWidthMax + 80];
  int length = 0;
  bool numeric = false;
};

uint32_t get(const unsigned char *def, optab::Field f) { return optab::get_raw(def, f); }

// The picture text of the definition: none, the customisation's, an
// expression's value or the saved text.
bool picture_of(const unsigned char *def, bool customised, Picture& pic) {
  // False means that no usable picture exists, whether none is set, the custom one is empty or the
  // text does not scan; format_value then edits the number by its type alone.
  uint32_t p = get(def, E::picture);
  if (!p) return false;
  if (p & kCustomPicture) {
    if (!customised) return false;
    const std::string& text = screen().state().custom_picture;
    return !text.empty() && scan_picture(text, pic) >= 0;
  }
  return scan_picture(current_program()->table.text(p), pic) >= 0;
}

// Step 3: the value as text of the item's width.
void format_value(const unsigned char *def, bool customised, Item& it) {
  execute(get(def, E::value));
  if (stack_depth() < 1) optab_error_abort();
  const stack_item& v = stack_top_item();
  type_word t = static_cast<type_word>(get(def, E::type));
  char letter = static_cast<char>(get(def, E::letter));
  // A definition without a letter of its own takes the one that came with the value.
  if (!letter) letter = v.letter;
  // The element's type decides when it has one; with type 0 the value on the stack decides whether
  // this is a number.
  if (tw_numeric(t) || (!t && entry_is_number(v))) {
    double num = entry_number(v);
    if (!t) t = TW_COMPUTED;
    Picture pic;
    size_t n = picture_of(def, customised, pic)
                   ? edit_mask(it.text, sizeof it.text, &num, pic.type, pic.mask(), letter)
                   : edit_value(it.text, sizeof it.text, &num, t, letter, 0);
    it.length = static_cast<int>(n);
    it.numeric = true;
  } else {
    int own = tw_alpha_len(v.type);
    // The element's width wins over the value's own, up to 255. A value of 5 characters in a width
    // of 10 gets 5 blanks after it; one of 12 is cut to 10.
    int width = std::min(t ? tw_alpha_len(t) : own, kAlphaWidthMax);
    int n = std::min(own, width);
    if (n > 0 && v.text) std::memcpy(it.text, v.text, static_cast<size_t>(n));
    if (n < 0) n = 0;
    std::memset(it.text + n, ' ', static_cast<size_t>(width - n));
    it.length = width;
  }
  // Must come last, because v refers to an item on the stack.
  stack_clear();
}

int16_t attribute_word(uint32_t flags) {
  int16_t a = 0;
  if (flags & E::UNDERLINE) a |= RA_UNDERLINE;
  if (flags & E::BOLD) a |= RA_BOLD;
  if (flags & E::DIM) a |= RA_DIM;
  if (flags & E::ITALIC) a |= RA_ITALIC;
  if (flags & E::SUB_SCRIPT) a |= RA_SUBSCRIPT;
  if (flags & E::SUPER_SCRIPT) a |= RA_SUPERSCRIPT;
  return a;
}

// The operations of the value chain (a leading chain marker skipped): its
// first and last, and how many.
struct ChainShape {
  uint32_t first = 0, last = 0;
  int count = 0;
};

ChainShape chain_shape(uint32_t chain) {
  const optab::Table& t = current_program()->table;
  ChainShape c;
  if (chain && t.op(chain).get(optab::op::opcode) == static_cast<uint32_t>(optab::op::NOP_FIRST))
    chain = t.op(chain).get(optab::op::next);
  c.first = chain;
  // Counting stops at 3, enough to tell one, two and more operations apart, so last is the chain's
  // true end only when count is below 3.
  for (uint32_t op = chain; op && c.count < 3; op = t.op(op).get(optab::op::next)) {
    c.last = op;
    c.count++;
  }
  return c;
}

// Step 7: the element name of a full XML field.
std::string element_name(const unsigned char *def, int element) {
  // Names are tried in order: the tag expression, the field's name when the value is a single
  // field, the page number function, and last a name made from the print column.
  if (uint32_t e = get(def, E::tag_expr)) return xml_name(expr_text(e, kElementNameMax));
  const optab::Table& t = current_program()->table;
  ChainShape c = chain_shape(get(def, E::value));
  if (c.count == 1 && t.op(c.first).get(optab::op::opcode) == static_cast<uint32_t>(optab::op::FIELD)) {
    optab::Rec f = t.rec(t.op(c.first).get(optab::op_field::field), optab::field::size);
    std::string name = t.name(f.get(optab::field::name));
    // Element is counted from 0 and the name from 1, so the first occurrence of a repeated field
    // gets "_1".
    if (f.get(optab::field::occurs) > 1) name += "_" + std::to_string(element + 1);
    return name;
  }
  // PAGE-NO, with or without its report argument.
  if (c.count >= 1 && c.count <= 2) {
    optab::Rec r = t.op(c.last);
    if (r.get(optab::op::opcode) == static_cast<uint32_t>(optab::op::CALL_BUILTIN) &&
        static_cast<int>(r.get(optab::op_call::code)) == kPageNumberCode)
      return "pageno";
  }
  return "expr_" + std::to_string(g_print_column);
}

int xml_flags(uint32_t flags, int16_t attr, bool numeric) {
  int f = attr & XF_ATTRIBUTES;
  uint32_t align = flags & (E::RIGHT | E::CENTRE);
  // Numbers go to the right unless an alignment was given. With both alignment bits set the result
  // is not right, but still marked as given.
  if (align == E::RIGHT || (!align && numeric)) f |= XF_RIGHT;
  if (align) f |= XF_ALIGN_GIVEN;
  if (flags & E::STATIC) f |= XF_LITERAL;
  return f;
}

void put_xml(report_desc *r, const unsigned char *def, const Item& it, int16_t attr, int element) {
  uint32_t flags = get(def, E::flags);
  std::string name = element_name(def, element);
  std::string saved;
  bool sub = false;
  if (uint32_t s = get(def, E::section)) {
    std::string part = expr_text(s, kSubSectionMax);
    if (part.find_first_of("/\\.") != std::string::npos)
      misc_error("Only sub-sections allowed in PRINT (%s)", part.c_str());
    // The path is copied because defining the sub-section changes the report's current section;
    // the copy is declared again after the field is written.
    saved = r->section_path;
    sub = true;
    r->flags |= RF_SUB_SECTION;
    xml_define_section(r, saved + "/" + part, 0, 0, 0, 0, "");
  }
  uint32_t fg = static_cast<uint32_t>(operand_int(get(def, E::foreground), -1));
  uint32_t bg = static_cast<uint32_t>(operand_int(get(def, E::background), -1));
  int third = operand_int(get(def, E::scale), -1);
  xml_put_field(r, r->section_path, name, it.text, it.length, xml_flags(flags, attr, it.numeric),
                g_print_column, fg, bg, third, nullptr);
  if (sub) xml_define_section(r, saved, 0, 0, 0, 0, "");
}

// Step 8: the text into the line buffer.
void put_text(report_desc *r, const unsigned char *def, const Item& it, int16_t attr) {
  // The page line is selected first, since the buffer tested and filled below is the selected
  // line's.
  if (r->flags & RF_FULL_PAGE) report_select_page_line(r, r->line);
  if (!r->line_chars) return;
  if (r->flags & RF_FULL_PAGE)
    r->flags &= ~RF_NOTHING_YET;
  else
    r->flags |= RF_LINE_TEXT;
  size_t cols = static_cast<size_t>(r->width) + 2;
  if (r->attr_reset > 0) {
    std::fill_n(r->line_attrs, cols, r->default_font);
    std::fill_n(r->line_fields, cols, nullptr);
  }
  r->attr_reset = 0;
  int font = static_cast<int>(get(def, E::font));
  int16_t a = static_cast<int16_t>(attr | (font ? font & RA_FONT : r->default_font));
  int col = g_print_column - 1;
  // The column counts from 1 and the buffer from 0, and text past the width is cut: with width 80,
  // column 78 and 5 characters, indexes 77 to 79 are filled and 2 characters dropped.
  for (int i = 0; i < it.length && col + i < r->width; i++) {
    r->line_chars[col + i] = it.text[i];
    r->line_attrs[col + i] = a;
    r->line_fields[col + i] = nullptr;
  }
}

}  // namespace

int16_t& print_column() { return g_print_column; }

void ReportServices::print_item(uint32_t op) {
  optab::Rec o = current_program()->table.rec(op, 12);
  report_desc *r = activate(o.get(oprec::op_print::report));
  uint32_t record = current_program()->active_report;
  ZeroDivideAside aside;
  if (!(r->flags & (RF_FULL_PAGE | RF_HEAD_FOOT | RF_LINE_TEXT)) && r->body_depth > 0 &&
      r->line > r->body_depth)
    page_break(r, record, false, false, true);
  const unsigned char *elem =
      current_program()->table.rec(o.get(oprec::op_print::element), E::print_long).bytes();
  // Must live as long as def, which may point into it.
  unsigned char custom_buf[E::print_long];
  op_bytes custom = nullptr;
  const unsigned char *def =
      screen_statements().custom_display_def(elem, custom_buf, kCustomDef, &custom);
  if (!def) def = elem;
  Item it;
  format_value(def, custom != nullptr, it);
  // Taken right after the value was executed, before the column and row operands are evaluated.
  int element = exec_state().curr_sub;
  if (uint32_t c = get(def, E::column)) g_print_column = static_cast<int16_t>(std::max(1, operand_count(c)));
  if (uint32_t l = get(def, E::row)) r->line = static_cast<int16_t>(std::max(1, operand_count(l)));
  // put_text indexes the line at column - 1, so a smaller column left through print_column() is
  // raised to 1.
  if (g_print_column < 1) g_print_column = 1;
  uint32_t flags = get(def, E::flags);
  int16_t attr = attribute_word(flags);
  if (full_xml(r))
    put_xml(r, def, it, attr, element);
  else
    put_text(r, def, it, attr);
  // Without an end of line the next item starts after one blank: 5 characters at column 1 fill 1
  // to 5 and move the column to 7. The cap keeps it within 16 bits.
  if (flags & E::END_LINE)
    skip_lines(r, record, 1, false);
  else
    g_print_column = static_cast<int16_t>(std::min(32767, g_print_column + it.length + 1));
}

}  // namespace kor
