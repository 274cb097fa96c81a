// The walk over a section's statements: the print items and skips laid
// out on the report grid, the nesting that lays alternatives over the
// same lines, and the second walk that finds an object's statement again.
#include <algorithm>

#include "compiler/driver/hooks.h"
#include "runtime/base/verb_codes.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/scanner_input.h"
#include "tools/report_painter/section_editor/section_editor.h"
#include "tools/report_painter/section_editor/section_model.h"
#include "tools/report_painter/source/statement_parser.h"
#include "runtime/screen/io.h"
#include "runtime/screen/model.h"

namespace kor::rpaint {

namespace {

using paint::scan_paint_token;
using paint::scan_state;

// From walk_statement kWalkEnd means carry on, from walk it means the store is used up; walk hands
// the other two straight back to its caller.
enum : int { kWalkEnd = 0, kWalkFound = 1, kWalkStopped = -1 };

// What the current print item has said of itself.
struct ItemState {
  // Meaningful only while has_picture is set, that is after a picture clause that parsed without
  // failure.
  PictureClause picture;
  // not_placed marks an item whose position is not a plain column constant; it gets neither an
  // ordinal nor a place on the grid.
  bool has_picture = false, not_placed = false;
  int16_t attributes = 0;
};

// With save_row the depth must be below 10, the size of saved_rows, and the callers test that.
// Without it the level is only counted, so that its end word finds something to close.
void open_level(bool save_row) {
  SectionModel& m = section_model();
  if (save_row) m.saved_rows[m.depth] = m.cur_row;
  ++m.depth;
}

void close_level() {
  SectionModel& m = section_model();
  if (m.depth > 0) {
    --m.depth;
    return;
  }
  // A closing word with no open level is accepted quietly when nothing but the end of the store
  // follows its statement; otherwise the next token is put back and a message names the line.
  skip_to_statement_end();
  if (scan_paint_token() == paint::TOK_END) return;
  paint::push_back_token();
  show(msg(M_LEVEL_OUT) + " " + std::to_string(scan_state().line));
}

// ON followed by one of these opens a block with its own END ON; other forms of ON open no level.
bool is_handler_word(uint32_t code) {
  return code == VERB_ERROR || code == VERB_HELP_KEY || code == VERB_UP_ARROW ||
         code == VERB_DOWN_ARROW || code == VERB_RIGHT_ARROW || code == VERB_LEFT_ARROW;
}

// The words after a heading word, joined by single blanks below 60 characters.
std::string heading_words(std::string name) {
  for (;;) {
    uint32_t code = scan_paint_token();
    if (code != paint::TOK_WORD) {
      paint::push_back_token();
      return name;
    }
    // A word that would bring the name to 60 characters or more is dropped, but scanning goes on,
    // so the whole heading is consumed and a shorter word after it may still be added.
    if (name.size() + 1 + scan_state().text.size() < 60) name += " " + scan_state().text;
  }
}

// Keeps the heading of the section the walk is in.
void note_heading(uint32_t code) {
  SectionModel& m = section_model();
  if (painter().kind == SourceKind::enquiry) {
    if (code == VERB_DETAIL) m.within_section_name = "detail";
    if (code == VERB_HEADER) m.within_section_name = "header";
    if (code == VERB_FOOTER) m.within_section_name = "footer";
    if (code == VERB_BEFORE) m.within_section_name = heading_words("before");
    if (code == VERB_AFTER) m.within_section_name = heading_words("after");
    if (code == VERB_REPORT) {
      uint32_t next = scan_paint_token();
      // REPORT counts as a heading only together with HEADER or FOOTER; any other token goes back
      // to the walk.
      if (next == VERB_HEADER || next == VERB_FOOTER) {
        m.within_section_name = "report " + scan_state().text;
        paint::clear_token_flags();
      } else {
        paint::push_back_token();
      }
    }
    return;
  }
  if (code == VERB_MENU || code == VERB_PROC || code == VERB_SCREEN) {
    // Copied now, because the next scan replaces the scanner's text.
    std::string word = scan_state().text;
    if (scan_paint_token() == paint::TOK_WORD)
      m.within_section_name = word + " " + scan_state().text;
    else
      paint::push_back_token();
  }
}

// One statement of the walk; kWalkFound when the searched object's
// statement was reached, kWalkStopped at a table limit.
int walk_statement(uint32_t code, uint16_t find_kind) {
  SectionModel& m = section_model();
  // In layout 0 alternatives share their rows. Otherwise IF and SWITCH open no level and the
  // branches follow one below the other.
  bool layered = m.branch_layout == 0;
  switch (code) {
    case VERB_IF: case VERB_SWITCH:
      if (layered && m.depth < 10) open_level(true);
      return kWalkEnd;
    case VERB_ON: {
      uint32_t next = scan_paint_token();
      paint::push_back_token();
      // The word after ON was only looked at and is already back in the scanner, so the walk meets
      // it next.
      if (is_handler_word(next) && m.depth < 10) open_level(true);
      return kWalkEnd;
    }
    case VERB_CONFIRM: case VERB_RECORD: case VERB_VALIDATION: case VERB_EXTRACT:
    case VERB_FOR: case VERB_WHILE:
      open_level(false);
      return kWalkEnd;
    case VERB_ELSE: case VERB_ELSE_IF: case VERB_CASE:
      // open_level saved the row before raising the depth, so the innermost level's row is at
      // depth - 1. With IF at row 3 and one PRINT in the branch, cur_row is 4 at ELSE and returns
      // to 3, which puts the second branch over the first.
      if (layered && m.depth > 0 && m.depth <= 10) m.cur_row = m.saved_rows[m.depth - 1];
      return kWalkEnd;
    case VERB_END_IF: case VERB_END_SWITCH:
      // Closed only when layered, to match IF and SWITCH, which open a level only then.
      if (layered) close_level();
      return kWalkEnd;
    case VERB_END: case VERB_END_CONFIRM: case VERB_END_EXTRACT: case VERB_END_ON:
    case VERB_END_RECORD: case VERB_END_VALIDATION: case VERB_END_FOR: case VERB_END_WHILE:
      close_level();
      return kWalkEnd;
    case VERB_PRINT:
      // The limits matter only while objects are being added; the search walk adds none and must
      // not stop here.
      if (parse_state().build_mode) {
        if (m.texts.size() >= kMaxTexts) return show(msg(M_TOO_MANY_TEXTS)), kWalkStopped;
        if (m.exprs.size() >= kMaxExprs) return show(msg(M_TOO_MANY_EXPRS)), kWalkStopped;
      }
      return parse_print_statement(find_kind) ? kWalkFound : kWalkEnd;
    case VERB_SKIP:
      if (parse_state().build_mode && m.skips.size() >= kMaxSkips)
        return show(msg(M_TOO_MANY_SKIPS)), kWalkStopped;
      parse_skip_statement();
      return find_kind == kKindSkip && m.skip_ordinal == m.target_ordinal ? kWalkFound : kWalkEnd;
    default:
      // Headings are noted only on a search walk, whose caller may ask for the section's name.
      if (find_kind != 0) note_heading(code);
      skip_to_statement_end();
      return kWalkEnd;
  }
}

// Both walks start from the same counters, because an object is found again by its ordinal: the
// search must number the items just as the build did. Rows count from 1, as place_on_grid expects.
void start_walk() {
  SectionModel& m = section_model();
  m.expr_ordinal = m.text_ordinal = m.skip_ordinal = 0;
  m.cur_row = 1;
  m.cur_col = 0;
  m.depth = 0;
  m.keep_line = false;
  parse_state().error_count = 0;
  parse_state().in_section = true;
  scan_from_store();
}

// Each pass takes one token as the start of a statement. The statement parsers put back the token
// that ended them, so it becomes the next start.
int walk(uint16_t find_kind) {
  for (;;) {
    uint32_t code = scan_paint_token();
    if (code == paint::TOK_END) return kWalkEnd;
    paint::clear_token_flags();
    int r = walk_statement(code, find_kind);
    if (r != kWalkEnd) return r;
  }
}

// "no" reads as the constant N: the word is taken from the line itself.
bool is_no_word(uint32_t code) {
  const paint::ScanState& s = scan_state();
  if (code == VERB_NO) return true;
  if (code != paint::TOK_LITERAL || s.end_column - s.column != 2) return false;
  std::string w = s.buffer.substr(static_cast<std::size_t>(s.column), 2);
  return (w[0] == 'n' || w[0] == 'N') && (w[1] == 'o' || w[1] == 'O');
}

// These are consumed without being recorded, since an item keeps only bold and underline.
bool is_ignored_attribute(uint32_t code) {
  return code == VERB_BLINK || code == VERB_DIM || code == VERB_INVERSE || code == VERB_ITALIC ||
         code == VERB_SUB_SCRIPT || code == VERB_SUPER_SCRIPT || code == VERB_BELL;
}

// "col n" / "in col n": the column, or -1 when it is no plain constant.
int parse_in_col() {
  // The expression state is shared, and parse_print_item still needs the item's own expression
  // after the clauses, so it is kept and restored around this scan. "col 20" gives 20, "col x + 1"
  // gives -1.
  paint::ExprState kept = paint::expr_state();
  paint::ExprState& e = paint::expr_state();
  e.text.clear();
  paint::scan_expr(1);
  int column = e.terms == 1 && e.constants == 1 && e.names == 0 ? static_cast<int>(e.last_constant) : -1;
  e = kept;
  return column;
}

void parse_at_clause() {
  paint::ExprState kept = paint::expr_state();
  int row = 0, column = 0;
  // The coordinates are parsed only to get past them; the values are dropped and the item stays
  // off the grid.
  paint::parse_coords(row, column);
  paint::expr_state() = kept;
}

// The clauses after an item's expression, up to a token that is none.
void parse_item_clauses(ItemState& item) {
  SectionModel& m = section_model();
  paint::ScanState& s = scan_state();
  for (;;) {
    uint32_t code = scan_paint_token();
    if (is_no_word(code)) code = VERB_NO;
    switch (code) {
      case VERB_NO:
        // Taken before the next token is scanned, so it marks the start of the clause.
        m.item_end_line = s.line;
        m.item_end_col = s.column;
        if (scan_paint_token() == VERB_NEW_LINE) {
          m.keep_line = true;
        } else {
          report_error(kErrSyntax, s.text);
          paint::push_back_token();
        }
        break;
      case VERB_NO_NEW_LINE:
        m.item_end_line = s.line;
        m.item_end_col = s.column;
        if (m.branch_layout == 0) m.keep_line = true;
        break;
      case VERB_OP_AT:
        parse_at_clause();
        item.not_placed = true;
        break;
      case VERB_IN:
        // "in 20" and "in col 20" end up in the same case: a token other than COL goes back and is
        // read as the column.
        if (scan_paint_token() != VERB_COL) paint::push_back_token();
        [[fallthrough]];
      case VERB_COL: {
        int column = parse_in_col();
        if (column < 0) item.not_placed = true;
        // A constant replaces the running column, so the item is placed exactly there; a column
        // that is not constant restarts the line at 0.
        m.cur_col = std::max(column, 0);
        break;
      }
      case VERB_BOLD: item.attributes |= kAttrBold; break;
      case VERB_UNDERLINE: item.attributes |= kAttrUnderline; break;
      case VERB_PIC:
        item.has_picture = parse_picture_clause(item.picture) == 0;
        break;
      case VERB_FONT:
        // The token after FONT is its name and is passed over.
        scan_paint_token();
        paint::clear_token_flags();
        break;
      default:
        if (is_ignored_attribute(code)) break;
        // The first token that belongs to no clause goes back for parse_print_statement, which
        // decides whether another item follows.
        paint::push_back_token();
        return;
    }
  }
}

void add_text_item(const paint::ExprState& e, const ItemState& item) {
  SectionModel& m = section_model();
  PrintText *t = alloc_new<PrintText>();
  t->text = e.literal_text.substr(0, 181);
  t->attributes = item.attributes;
  t->ordinal = static_cast<int16_t>(m.text_ordinal);
  if (e.literal == 2) t->flags |= kTextRepeated;
  else if (e.literal_quote == '\'') t->flags |= kTextSingleQuoted;
  // The index the entry is about to get; it goes into the grid code and is how the cell leads back
  // to its text.
  int index = static_cast<int>(m.texts.size());
  m.texts.push_back(t);
  place_on_grid(m.cur_row, m.cur_col + report_model().report_margin, kKindText, index);
  // Leaves the column on the text's first free cell; the next item adds one more.
  m.cur_col += static_cast<int>(t->text.size());
}

void add_expr_item(const paint::ExprState& e, const ItemState& item, type_word size, char letter) {
  SectionModel& m = section_model();
  PrintExpr *x = alloc_new<PrintExpr>();
  x->text = e.text.substr(0, 60);
  // A picture with a width decides; without one the width comes from the expression's size and
  // letter.
  x->width = static_cast<int16_t>(item.has_picture && item.picture.width > 0
                                      ? item.picture.width
                                      : display_width(size, letter));
  // The ordinal, not the table index, ties the entry to its place in the source.
  x->ordinal = static_cast<int16_t>(m.expr_ordinal);
  int index = static_cast<int>(m.exprs.size());
  m.exprs.push_back(x);
  place_on_grid(m.cur_row, m.cur_col + report_model().report_margin, kKindExpr, index);
  m.cur_col += x->width;
}

}  // namespace

SectionModel& section_model() {
  static SectionModel m;
  return m;
}

int scan_line() { return scan_state().line; }

// Empties grid and tables, then rebuilds both in one walk with build_mode on. Both parser flags
// are dropped before any return, so later scans do not run as a build.
int load_report_section() {
  SectionModel& m = section_model();
  report_grid().clear();
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridColumns; ++c) top_code(r, c) = 0;
  m.texts.clear();
  m.exprs.clear();
  m.skips.clear();
  // The tables are numbered afresh, so a remembered key could now stand for a different object.
  m.located_key = 0;
  ParseState& p = parse_state();
  p.build_mode = true;
  start_walk();
  int r = walk(0);
  p.in_section = p.build_mode = false;
  if (r == kWalkStopped) return 0;
  // The picture exists despite the errors; the user decides whether to paint it, and any answer
  // but yes refuses. In report mode 2 there is no question.
  if (p.error_count > 0 && p.report_mode != 2) {
    print_at(nullptr, 0, 22, 0, msg(M_ERRORS_PAINT).c_str());
    return yes_no_field(nullptr, 22, 49, false) == 1 ? 1 : 0;
  }
  return 1;
}

int parse_print_statement(uint16_t find_kind) {
  SectionModel& m = section_model();
  paint::ScanState& s = scan_state();
  m.keep_line = false;
  // print_line and print_col stay at the PRINT word, while stmt_line and stmt_col move on to each
  // further item. After a search they tell the statement from the item found in it.
  m.print_line = m.stmt_line = s.line;
  m.print_col = m.stmt_col = s.column;
  uint32_t code = scan_paint_token();
  if (code == VERB_BOX) return 0;
  for (;;) {
    // The loop reads one token ahead to see whether another item follows, so that token goes back
    // before the item is parsed.
    paint::push_back_token();
    parse_print_item();
    // Tested after each item, so a search stops in the middle of a statement with stmt_line still
    // at the item it wanted.
    if ((find_kind == kKindText && m.text_ordinal == m.target_ordinal) ||
        (find_kind == kKindExpr && m.expr_ordinal == m.target_ordinal))
      return 1;
    code = scan_paint_token();
    while (code == VERB_OP_COMMA) code = scan_paint_token();
    m.stmt_line = s.line;
    m.stmt_col = s.column;
    // A keyword normally begins the next statement, but a function name is a keyword that can
    // begin another item.
    if (code == paint::TOK_END || (is_keyword(code) && !paint::has_class(code, parse_state().classes.function)))
      break;
  }
  paint::push_back_token();
  // With the line kept, row and column stay, and the next PRINT goes on behind this one.
  if (!m.keep_line) {
    ++m.cur_row;
    m.cur_col = 0;
  }
  m.keep_line = false;
  return 0;
}

void parse_print_item() {
  SectionModel& m = section_model();
  paint::ExprState& e = paint::expr_state();
  e.text.clear();
  e.statement_flags = 0;
  e.literal_text.clear();
  paint::scan_expr(1);  // "in" starts the column clause here
  // Moves to a column counted from 1 and leaves a blank between items. With "Total" first, the
  // text takes columns 1 to 5, cur_col becomes 6, and the next item starts at 7, each plus the
  // margin.
  ++m.cur_col;
  type_word size = expr_size_code(e);
  char letter = e.letter;
  ItemState item;
  // Runs even for items that are then dropped, since their clauses must be consumed and can still
  // change the line's column and keep_line.
  parse_item_clauses(item);
  if (item.not_placed || (e.terms == 0 && e.literal == 0)) return;
  bool expression = e.terms > 0;
  // Counted before the build_mode test, so both walks number alike. Texts and expressions have
  // separate counts: in print "A", x, "B" the second text has ordinal 2 and x has expression
  // ordinal 1.
  if (expression) ++m.expr_ordinal;
  else ++m.text_ordinal;
  if ((e.statement_flags & kFoundNowhere) && item.has_picture && (item.picture.type & 0x7800) == 0)
    letter = 'A';
  if (!parse_state().build_mode) return;
  if (expression)
    add_expr_item(e, item, size, letter);
  else
    add_text_item(e, item);
}

void parse_skip_statement() {
  SectionModel& m = section_model();
  paint::ScanState& s = scan_state();
  m.stmt_line = s.line;
  m.stmt_col = s.column;
  // A line left open by an earlier PRINT is finished first, so the skip starts on the row below
  // it.
  if (m.cur_col != 0) {
    m.keep_line = false;
    m.cur_col = 0;
    ++m.cur_row;
  }
  int start = m.cur_row, count = 1;
  bool absolute = false;
  uint32_t code = scan_paint_token();
  if (code == paint::TOK_END || is_statement_word(code)) {
    paint::push_back_token();
  } else if (painter().kind == SourceKind::program && is_keyword(code) && code != VERB_TO &&
             code != VERB_LINE) {
    skip_to_statement_end();  // SKIP ON ...: one line
  } else {
    if (code == VERB_TO) {
      absolute = true;
      code = scan_paint_token();
      if (code == VERB_LINE) code = scan_paint_token();
    }
    if (!whole_number_token(code, -1e9, 1e9)) {
      report_error(kErrNumericValue, s.text);
      // A token that starts the next statement goes back first; otherwise skipping to the
      // statement's end would begin behind it.
      if (code == paint::TOK_END || is_statement_word(code)) paint::push_back_token();
      skip_to_statement_end();
      return;
    }
    count = static_cast<int>(s.number);
    if (absolute) count -= m.cur_row;
    if (count <= 0 && parse_state().build_mode) {
      report_error(kErrNumericValue, s.text);
      skip_to_statement_end();
      return;
    }
    // The word LINE after the number is optional; another token goes back.
    if (!absolute && scan_paint_token() != VERB_LINE) paint::push_back_token();
  }
  m.cur_row += count;
  ++m.skip_ordinal;
  if (!parse_state().build_mode) return;
  SkipEntry *k = alloc_new<SkipEntry>();
  // The entry's field has 16 bits, so the stored count is limited to 32767; cur_row moves by the
  // full count.
  k->lines = static_cast<int16_t>(std::min(count, 32767));
  k->ordinal = static_cast<int16_t>(m.skip_ordinal);
  k->flags = absolute ? 4 : 0;
  int index = static_cast<int>(m.skips.size());
  m.skips.push_back(k);
  // Placed on the row where the skip begins, in column 1 without the margin.
  place_on_grid(start, 1, kKindSkip, index);
}

int locate_statement(int index, uint16_t kind) {
  SectionModel& m = section_model();
  // The kind bit keeps equal indexes of different tables apart and makes the key nonzero, so 0 can
  // mean that nothing is located.
  int key = index | kind;
  if (m.located_key == key) return 1;
  m.located_key = key;
  if (kind == kKindExpr) m.target_ordinal = m.exprs[static_cast<std::size_t>(index)]->ordinal;
  if (kind == kKindText) m.target_ordinal = m.texts[static_cast<std::size_t>(index)]->ordinal;
  if (kind == kKindSkip) m.target_ordinal = m.skips[static_cast<std::size_t>(index)]->ordinal;
  // The search only counts; with build_mode off it leaves the tables and the grid untouched.
  parse_state().build_mode = false;
  start_walk();
  ++locate_walks();
  int r = walk(kind);
  parse_state().in_section = false;
  if (r == kWalkFound) return 1;
  show(msg(M_CANT_FIND_STATEMENT));
  editor().message_shown = true;
  // The key was set before the walk, so a failure must forget it, or the next call would report
  // the object as found.
  m.located_key = 0;
  m.stmt_line = line_store().line_count();
  m.stmt_col = 0;
  return 0;
}

int& locate_walks() {
  static int walks = 0;
  return walks;
}

// Works from located_key and the positions of the last search, so it must follow a successful
// locate_statement.
void statement_extent() {
  SectionModel& m = section_model();
  bool skip = (m.located_key & kKindMask) == kKindSkip;
  // For a PRINT the extent starts at its own word, because stmt_line may point to a later item on
  // another line.
  int first = skip ? m.stmt_line : m.print_line;
  paint::rescan_from(first, skip ? m.stmt_col : m.print_col);
  // Without this step the loop would meet the statement's own word and end at once.
  scan_paint_token();  // the statement's own word
  paint::clear_token_flags();
  int end = line_store().line_count();
  for (;;) {
    uint32_t code = scan_paint_token();
    if (code == paint::TOK_END) break;
    paint::clear_token_flags();
    if (code == VERB_PRINT || (skip && code == VERB_SKIP)) {
      end = scan_state().line;
      break;
    }
  }
  m.stmt_line = first;
  // When the next statement begins on the same line, end equals first; the extent still covers
  // that one line.
  m.extent_end = std::max(end, first + 1);
}

}  // namespace kor::rpaint
