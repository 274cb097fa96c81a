// One element of a DISPLAY or PRINT: the value, then its clauses from one
// table (which statement takes each, which clauses it excludes), then the
// generated BLANK-WHEN-ZERO picture, the running column and the title a
// DATA-GRID column takes from the dictionary.
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display_internal.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/report/report.h"
#include "compiler/screen/screen.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace E = oprec::display_element;
namespace P = optab::proc;

// Clause groups: a group given twice, or one a clause excludes, is 41.
enum Group : std::uint64_t {
  // Each bit is recorded in the element's given mask once a clause is accepted. The @, COLUMN and
  // IN rows share G_AT, so an element takes one position at most.
  G_AT = 1ull << 0, G_PICTURE = 1ull << 1, G_BWZ = 1ull << 2, G_BDWZ = 1ull << 3,
  G_COLOUR = 1ull << 4, G_TAG = 1ull << 5, G_TITLE = 1ull << 6, G_NO_TITLE = 1ull << 7,
  G_SCALE = 1ull << 8, G_FONT = 1ull << 9, G_SECTION = 1ull << 10, G_ON = 1ull << 11,
  G_NEWLINE = 1ull << 12, G_SUB = 1ull << 13, G_SUPER = 1ull << 14, G_STATIC = 1ull << 15,
  G_DATA = 1ull << 16, G_PROMPT = 1ull << 17, G_SUNKEN = 1ull << 18, G_GROUND = 1ull << 19,
  G_BLINK = 1ull << 20, G_JUSTIFY = 1ull << 21, G_BOLD = 1ull << 22, G_ITALIC = 1ull << 23,
  G_UNDERLINE = 1ull << 24, G_INVERSE = 1ull << 25, G_DIM = 1ull << 26, G_FIXED = 1ull << 27,
  // Zero never matches the given mask, so a clause in this group can be repeated.
  G_BELL = 1ull << 28, G_NONE = 0,
};

// Declared ahead because ClauseFn takes a ClauseRow and ClauseRow in turn holds a ClauseFn.
struct ClauseRow;
using ClauseFn = int (*)(DisplayStatement&, DisplayElement&, const ClauseRow&);

struct ClauseRow {
  // Rows that share a compile function are told apart in it by this word.
  std::uint32_t word;
  char statement;          // 'D' DISPLAY, 'P' PRINT, 'B' both
  std::uint64_t group;
  // Tested only against the clauses already read, so two clauses that shut each other out must
  // each name the other, or one order of writing them would pass.
  std::uint64_t excludes;
  std::uint16_t flag;      // flag bits set, or the justification
  ClauseFn compile;
};

std::uint32_t get(const DisplayElement& e, L::Field f) { return L::get_raw(e.rec, f); }
void put(DisplayElement& e, L::Field f, std::uint32_t v) { L::put(e.rec, f, v); }
void set_flag(DisplayElement& e, std::uint16_t bits) { put(e, E::flags, get(e, E::flags) | bits); }

bool in_body_section() { return compile_state.section != 0; }
// Gives 0 when there is no current unit, so flag tests on the result fail and the review area
// counts as absent.
std::uint32_t unit_get(L::Field f) {
  return compile_state.current_unit ? L::get_raw(op_at(compile_state.current_unit), f) : 0;
}
bool data_grid_screen() { return unit_get(P::review_flags) & P::data_grid; }

bool is_literal(std::uint32_t operand) { return (operand & L::operand_expr_bit) == 0; }

// The literal row and column of the element's pair, for the bounds.
void note_position(DisplayElement& e) {
  // Set even when the coordinates were in error, so that a DISPLAY with a bad position does not
  // also get error 65.
  e.positioned = true;
  std::uint32_t row = get(e, E::row), column = get(e, E::column);
  // A row of 0 means none was given. An expression is flagged apart, because its value is unknown
  // here and e.row then stays 0, just as for a missing row.
  e.row_expression = row && !is_literal(row);
  e.row = is_literal(row) ? row : 0;
  e.column = is_literal(column) ? column : 0;
}

int flag_clause(DisplayStatement&, DisplayElement& e, const ClauseRow& r) {
  set_flag(e, r.flag);
  return 0;
}

int justify_clause(DisplayStatement&, DisplayElement& e, const ClauseRow& r) {
  // The old justification is cleared first, since these values replace one another rather than add
  // up as the bits of flag_clause do.
  put(e, E::flags, (get(e, E::flags) & ~E::JUSTIFY) | r.flag);
  return 0;
}

int at_clause(DisplayStatement& s, DisplayElement& e, const ClauseRow&) {
  if (!s.print) {
    int rc = put_coordinate(e.rec + E::row.at, true);
    note_position(e);
    // Returns 0 although the coordinates failed: -1 would tell the callers that the statement has
    // been skipped, and the remaining clauses are still to be read.
    if (rc) return 0;
    check_review_area(e.rec + E::row.at, false);
    if (in_body_section()) set_flag(e, E::IN_BODY);
  } else {
    bool literal = false;
    double v = 0;
    if (put_num_operand(e.rec + E::row.at, 999, &literal, &v)) return 0;
    if (literal && v == 0) error_num(3);
    // The literal test relies on the operand having been read without error. A literal column
    // outside 1 to 255 is reported, but the position is still noted below.
    if (put_num_operand(e.rec + E::column.at, 0, &literal, &v) == 0 && literal && (v < 1 || v > 255))
      error_num(3);
  }
  note_position(e);
  return 0;
}

int column_clause(DisplayStatement&, DisplayElement& e, const ClauseRow& r) {
  // COLUMN stands alone, while IN must be followed by COLUMN; the next token is read only in the
  // second case.
  if (r.word == VERB_IN && get_token() != VERB_COLUMN) {
    error_num(0);
    return skip_statement();
  }
  bool literal = false;
  double v = 0;
  // Only the column operand is filled. The row stays 0, so this clause neither raises the highest
  // row nor marks rows as used.
  if (put_num_operand(e.rec + E::column.at, 300, &literal, &v)) return 0;
  if (literal && v == 0) error_num(3);
  note_position(e);
  return 0;
}

int picture_clause(DisplayStatement&, DisplayElement& e, const ClauseRow&) {
  type_word t = 0;
  int width = -1;
  if (item_picture(e.value, e.rec + E::picture.at, &t, &width)) return 0;
  // The width starts at -1 and the type is taken over only if item_picture set a width; otherwise
  // the value's own type and width stay.
  if (width >= 0) {
    put(e, E::type, t);
    e.width = width;
    // The record holds 0 for a width of 256 or more, while e.width keeps the full figure for the
    // running column: 300 is stored as 0 but still advances the column by 300.
    put(e, E::width, width < 256 ? static_cast<std::uint32_t>(width) : 0);
  }
  return 0;
}

int blank_clause(DisplayStatement&, DisplayElement& e, const ClauseRow& r) {
  if (e.value.alpha) {
    error_num(86);
    return 0;
  }
  // Only the choice is noted here, 1 to blank the whole value and 2 for the decimals;
  // generated_picture builds the picture once the clauses are done.
  e.blank = r.word == VERB_BLANK_WHEN_ZERO ? 1 : 2;
  return 0;
}

int colour_clause(DisplayStatement&, DisplayElement& e, const ClauseRow&) {
  // emit_element stores just E::size bytes of a DISPLAY record without LONG, so the flag has to
  // accompany these operands. The tag, title and scale clauses set it for the same reason.
  set_flag(e, E::LONG);
  // "Background color not allowed" skips the statement; other colour
  // errors only the clause.
  bool failed = parse_colors(e.rec + E::foreground.at, e.rec + E::background.at, false, false) < 0;
  return failed && at_statement_word() ? -1 : 0;
}

int tag_clause(DisplayStatement& s, DisplayElement& e, const ClauseRow&) {
  if (get_token() != VERB_IS) hold_token();
  set_flag(e, E::LONG);
  // PRINT takes an alpha expression as its tag, DISPLAY only a whole number from 1 to 65535.
  if (s.print) {
    if (std::uint32_t chain = compile_alpha_chain()) put(e, E::tag_expr, chain);
    return 0;
  }
  std::uint32_t c = get_token();
  // The text is searched as well as the value, because 5.0 or +5 would pass the numeric tests;
  // both give error 10. A token that is no number is held, so it can still be read as the next
  // clause.
  if (c != TOK_NUMBER || token.value < 1 || token.value > 65535 ||
      token.value != static_cast<double>(static_cast<long>(token.value)) ||
      token.text.find_first_of("+-.") != std::string::npos) {
    if (c != TOK_NUMBER) hold_token();
    error_num(10);
    return 0;
  }
  put(e, E::tag, static_cast<std::uint32_t>(token.value));
  return 0;
}

int title_clause(DisplayStatement&, DisplayElement& e, const ClauseRow& r) {
  set_flag(e, E::LONG);
  if (get_token() != VERB_IS) hold_token();
  std::uint32_t c = get_token();
  hold_token();
  // After NO-TITLE the text is still compiled, to move past it, but it is not stored.
  bool dropped = e.given & G_NO_TITLE;
  bool ignored = r.word == VERB_COLUMN_TITLE && !(data_grid_screen() && in_body_section());
  // The text may be left out: an @ directly after the title word gives only the title's position.
  if (c != VERB_OP_AT) {
    std::uint32_t chain = compile_text_chain('D', 51);
    if (ignored) warning_str("Clause ignored", "");
    else if (chain && !dropped) put(e, E::title, chain);
  }
  if (get_token() != VERB_OP_AT) {
    hold_token();
    return 0;
  }
  // Fills the row operand and the column operand 3 bytes after it. The result is not needed, as an
  // error has been reported and the clauses go on either way.
  put_coordinate(e.rec + E::title_row.at, true);
  return 0;
}

int scale_clause(DisplayStatement&, DisplayElement& e, const ClauseRow&) {
  if (get_token() != VERB_IS) hold_token();
  set_flag(e, E::LONG);
  num_operand(e.rec + E::scale.at, -2);
  return 0;
}

int font_clause(DisplayStatement&, DisplayElement& e, const ClauseRow&) {
  if (get_token() != VERB_IS) hold_token();
  set_flag(e, E::LONG);
  std::uint32_t c = get_token();
  if (c != TOK_NUMBER) {
    hold_token();
    error_num(9);
    return 0;
  }
  // The cast drops any fraction, so 2.5 becomes 2, differs from the value and gives error 10.
  if (token.value < 1 || token.value > 15 ||
      token.value != static_cast<double>(static_cast<long>(token.value))) {
    error_num(10);
    return 0;
  }
  put(e, E::font, static_cast<std::uint32_t>(token.value));
  return 0;
}

int section_clause(DisplayStatement& s, DisplayElement&, const ClauseRow&) {
  if (get_token() != VERB_IS) hold_token();
  // Kept on the statement rather than the element: finish_print_ops copies it into every element
  // of the PRINT, and no further element is accepted once it is set.
  s.section = compile_alpha_chain();
  return 0;
}

int on_clause(DisplayStatement& s, DisplayElement&, const ClauseRow&) {
  if (get_token() != TOK_NAME) {
    hold_token();
    error_num(117);
    return 0;
  }
  s.report = find_report(token.text);
  // Also ends the list of elements, and makes the end of the PRINT store the report in each
  // operation and check its bounds.
  s.report_given = true;
  return 0;
}

int no_newline_clause(DisplayStatement& s, DisplayElement&, const ClauseRow&) {
  // PRINT starts with this true; if it is still true at the end, the last element gets END_LINE.
  s.new_line = false;
  return 0;
}

int not_implemented(DisplayStatement&, DisplayElement&, const ClauseRow&) {
  error_str_token("Clause not implemented");
  // Moves on to the next clause, so that the clauses after this one are still compiled.
  skip_to_clause();
  return 0;
}

int ground_clause(DisplayStatement&, DisplayElement& e, const ClauseRow& r) {
  e.background = r.word == VERB_BACKGROUND;
  // With BACKGROUND this dims even a DATA element. With FOREGROUND it has no effect, since
  // e.background is then false.
  e.background_forced = true;
  return 0;
}

const ClauseRow kClauses[] = {
    {VERB_OP_AT, 'B', G_AT, G_NONE, 0, at_clause},
    {VERB_COLUMN, 'P', G_AT, G_NONE, 0, column_clause},
    {VERB_IN, 'P', G_AT, G_NONE, 0, column_clause},
    {VERB_PICTURE, 'B', G_PICTURE, G_BWZ | G_BDWZ, 0, picture_clause},
    {VERB_BLANK_WHEN_ZERO, 'B', G_BWZ, G_PICTURE | G_BDWZ, 0, blank_clause},
    {VERB_BLANK_DECIMALS_WHEN_ZERO, 'B', G_BDWZ, G_PICTURE | G_BWZ, 0, blank_clause},
    {VERB_COLOUR, 'B', G_COLOUR, G_NONE, 0, colour_clause},
    {VERB_TAG, 'B', G_TAG, G_NONE, 0, tag_clause},
    {VERB_TITLE, 'D', G_TITLE, G_NONE, 0, title_clause},
    {VERB_COLUMN_TITLE, 'D', G_TITLE, G_NONE, 0, title_clause},
    {VERB_NO_TITLE, 'D', G_NO_TITLE, G_NONE, 0, flag_clause},
    {VERB_SCALE, 'B', G_SCALE, G_NONE, 0, scale_clause},
    {VERB_FONT, 'P', G_FONT, G_NONE, 0, font_clause},
    {VERB_SECTION, 'P', G_SECTION, G_NONE, 0, section_clause},
    {VERB_ON, 'P', G_ON, G_NONE, 0, on_clause},
    {VERB_NO_NEW_LINE, 'P', G_NEWLINE, G_NONE, 0, no_newline_clause},
    {VERB_PITCH, 'P', G_NONE, G_NONE, 0, not_implemented},
    {VERB_POINT, 'P', G_NONE, G_NONE, 0, not_implemented},
    {VERB_SUB_SCRIPT, 'P', G_SUB, G_NONE, E::SUB_SCRIPT, flag_clause},
    {VERB_SUPER_SCRIPT, 'P', G_SUPER, G_NONE, E::SUPER_SCRIPT, flag_clause},
    {VERB_STATIC, 'P', G_STATIC, G_NONE, E::STATIC, flag_clause},
    {VERB_DATA, 'D', G_DATA, G_PROMPT, E::DATA, flag_clause},
    {VERB_PROMPT, 'D', G_PROMPT, G_DATA | G_SUNKEN, E::PROMPT, flag_clause},
    {VERB_SUNKEN, 'D', G_SUNKEN, G_PROMPT, E::DATA | E::SUNKEN, flag_clause},
    {VERB_BACKGROUND, 'D', G_GROUND, G_NONE, 0, ground_clause},
    {VERB_FOREGROUND, 'D', G_GROUND, G_NONE, 0, ground_clause},
    {VERB_BLINK, 'D', G_BLINK, G_NONE, E::BLINK, flag_clause},
    {VERB_RIGHT_COORDINATE, 'D', G_JUSTIFY, G_NONE, E::RIGHT_COORD, justify_clause},
    {VERB_CENTRE_COORDINATE, 'D', G_JUSTIFY, G_NONE, E::CENTRE_COORD, justify_clause},
    {VERB_LEFT, 'B', G_JUSTIFY, G_NONE, E::LEFT, justify_clause},
    {VERB_RIGHT, 'B', G_JUSTIFY, G_NONE, E::RIGHT, justify_clause},
    {VERB_CENTRE, 'B', G_JUSTIFY, G_NONE, E::CENTRE, justify_clause},
    {VERB_BOLD, 'B', G_BOLD, G_NONE, E::BOLD, flag_clause},
    {VERB_ITALIC, 'B', G_ITALIC, G_NONE, E::ITALIC, flag_clause},
    {VERB_UNDERLINE, 'B', G_UNDERLINE, G_NONE, E::UNDERLINE, flag_clause},
    {VERB_INVERSE, 'B', G_INVERSE, G_NONE, E::INVERSE, flag_clause},
    {VERB_DIM, 'B', G_DIM, G_NONE, E::DIM, flag_clause},
    {VERB_FIXED_WIDTH_FONT, 'B', G_FIXED, G_NONE, E::FIXED_WIDTH, flag_clause},
    {VERB_BELL, 'B', G_BELL, G_NONE, E::BELL, flag_clause},
};

const ClauseRow *find_clause(std::uint32_t code) {
  // The first match wins, so each word needs a single row, with B for a clause both statements
  // take.
  for (const ClauseRow& r : kClauses)
    if (r.word == code) return &r;
  return nullptr;
}

// Whether a token ends the clauses: no clause word, or also a statement
// word or a built-in function name.
bool ends_clauses(std::uint32_t c) {
  return c == TOK_EOF || !(c & lex_masks.clause) || is_statement(c) || (c & lex_masks.function);
}

// One clause word (read): 0, or -1 after an error that skipped the
// statement.  Each clause compiler returns -1 only when it skipped the
// statement.
int compile_clause(DisplayStatement& s, DisplayElement& e, std::uint32_t c) {
  const ClauseRow *r = find_clause(c);
  if (!r) {
    // The lexer marks the word as a clause word, but neither DISPLAY nor PRINT has a row for it.
    error_num(0);
    return skip_statement();
  }
  char mine = s.print ? 'P' : 'D';
  bool refused = false;
  if (r->statement != 'B' && r->statement != mine) {
    error_num(!s.print && (c == VERB_COLUMN || c == VERB_IN) ? 5 : 41);
    refused = true;
  } else if (r->group & e.given || r->excludes & e.given) {
    error_num(41);
    refused = true;
  }
  if (refused) {
    // Its operands are read all the same, into copies that are dropped.
    DisplayStatement scratch_statement = s;
    DisplayElement scratch = e;
    // The result is passed on although the copies are dropped, because a skip of the statement has
    // really moved the token position.
    return r->compile(scratch_statement, scratch, *r);
  }
  // Marked before the operands are compiled, so a clause with bad operands still counts as given;
  // a refused clause is not marked.
  e.given |= r->group;
  return r->compile(s, e, *r);
}

// The dictionary title of a DATA-GRID column.
void dictionary_title(DisplayElement& e) {
  std::uint32_t field = e.value.field;
  // A title clause or NO-TITLE in the source takes precedence over the dictionary.
  if (!field || !field_documentation || (e.given & (G_TITLE | G_NO_TITLE))) return;
  if (!data_grid_screen() || !in_body_section() || e.row == 0) return;
  std::uint32_t origin = L::get_raw(op_at(field), L::field::origin);
  if (origin == L::field::origin_program || origin == L::field::origin_local) return;
  std::uint32_t first = unit_get(P::review_start_row);
  std::uint32_t span = unit_get(P::review_lines) * unit_get(P::review_rows);
  // The row must lie in the review area: a start row of 5 with 2 lines and 10 rows spans 20, so
  // rows 5 to 24 qualify.
  if (first == 0 || e.row < first || e.row >= first + span) return;
  std::string text = field_documentation(field, 4);
  if (text.find_first_not_of(' ') == std::string::npos) return;
  put(e, E::title, text_literal_chain(text, 'D'));
  set_flag(e, E::LONG);
}

void generated_picture(DisplayElement& e) {
  if (!e.blank || e.value.alpha) return;
  // PICTURE and the blank clauses exclude each other, so the type in the record is still the
  // value's own.
  std::string pic = blank_zero_picture(static_cast<type_word>(get(e, E::type)), e.blank == 1);
  put(e, E::picture, op_offset(op_savetext(pic)));
}

}  // namespace

int compile_display_element(DisplayStatement& s, DisplayElement& e) {
  if (compile_item_value(e.value, s.print ? 'P' : 'D')) return -1;
  put(e, E::value, e.value.chain);
  put(e, E::type, e.value.type);
  put(e, E::letter, static_cast<unsigned char>(e.value.letter));
  if (e.value.type) {
    e.width = display_width(e.value.type, e.value.letter);
    put(e, E::width, e.width < 256 ? static_cast<std::uint32_t>(e.width) : 0);
  }
  // finish_print_ops stores a SECTION only in a record marked LONG, and emit_element stores every
  // PRINT element at its long size.
  if (s.print) set_flag(e, E::LONG);
  int kind = current_unit_kind();
  // True only in a SCREEN or MENU unit outside section 1; the BACKGROUND and FOREGROUND clauses
  // can override it.
  e.background = !(compile_state.section == 1 || (kind != P::SCREEN && kind != P::MENU));
  for (;;) {
    std::uint32_t c = get_token();
    if (ends_clauses(c)) {
      hold_token();
      break;
    }
    if (compile_clause(s, e, c)) return -1;
  }
  // The two-word form is taken only here, after the clause loop, so it must come last in the
  // element.
  if (get_token() == VERB_NO) {
    if (get_token() != VERB_NEW_LINE) {
      error_num(0);
      return skip_statement();
    }
    if (!s.print || (e.given & G_NEWLINE)) error_num(41);
    e.given |= G_NEWLINE;
    s.new_line = false;
  } else {
    hold_token();
  }
  generated_picture(e);
  // Only the first DISPLAY element must have a position; later ones may follow on from it.
  if (!s.print && !e.positioned && !s.position_given) error_num(65);
  if (e.positioned) s.position_given = true;
  if (!s.print && e.background && (e.background_forced || !(get(e, E::flags) & E::DATA)))
    set_flag(e, E::DIM);
  // A literal column restarts the running column; otherwise the element follows the previous one.
  // Column 10 with width 5 moves it to 15 and makes 14 the last column used.
  if (e.column) s.column = e.column;
  s.column += static_cast<std::uint32_t>(e.width);
  if (s.column - 1 > s.high_column) s.high_column = s.column - 1;
  if (e.row > s.high_row) s.high_row = e.row;
  // The row's value is unknown until run time, so it counts as at least one row.
  if (e.row_expression && s.high_row == 0) s.high_row = 1;
  if (e.row || e.row_expression) s.row_used = true;
  // Comes last because it needs the final row and the given mask, and before emit_element because
  // it may set LONG, which decides the stored size.
  if (!s.print) dictionary_title(e);
  return 0;
}

}  // namespace kor
