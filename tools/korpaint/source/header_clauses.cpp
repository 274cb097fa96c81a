// The header clauses of a screen that the painter needs: WINDOW, REVIEW,
// PRIMARY, SELECT and the option width of a menu.
#include "compiler/driver/diagnostics.h"
#include "compiler/objects/dict_reader.h"
#include "runtime/base/verb_codes.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

using paint::scan_state;

namespace {

// Reads the header clauses into a ScreenEntry, each function starting after its keyword has been
// consumed by parse_screen_header. Loops that end normally push back the token they cannot use, so
// the header loop can go on with the next clause. The lists flag decides whether object names and
// select fields are collected or merely read past. SELECT sends its messages directly to the
// compiler core, while the other clauses report through paint_error.
constexpr int kErrObjectName = 11, kErrCoordsExpected = 34, kErrClause = 41,
              kErrForUpdate = 128;

// A message of the SELECT clause, straight to the compiler core.
void select_error(int number) { error_str(msg(number), scan_state().text); }

// "@" r, c: false (after error 34) when malformed.
bool window_corner(int& row, int& column) {
  if (next_token() != VERB_OP_AT || !paint::parse_coords(row, column)) return false;
  return true;
}

int dict_flag_of(const std::string& object) {
  DictObject o;
  // Gives 1 only for an object that was found with dict 0; one that is not found gives 0, like one
  // from another dictionary.
  return read_object_by_name(object, o) && o.dict == 0 ? 1 : 0;
}

void add_used_object(ScreenEntry& e, bool lists) {
  // The name is taken from the scanner, so this must run before another token is read.
  if (lists) e.used_objects.push_back({scan_state().text, dict_flag_of(scan_state().text)});
}

// Names, each with an optional subscript; the first other token pushed back.
void skip_names() {
  while (is_name_token(next_token())) paint::parse_field_subscript();
  paint::push_back_token();
}

// Names of a GROUP or ORDER list: "*" and an empty list are reported.
void by_list(int star_message, int empty_message) {
  optional_word(VERB_BY);
  uint32_t c = next_token();
  if (c == VERB_OP_MUL) {
    select_error(star_message);
    return;
  }
  if (!is_name_token(c)) {
    select_error(empty_message);
    paint::push_back_token();
    return;
  }
  // The first name goes back so that skip_names reads it together with its subscript.
  paint::push_back_token();
  skip_names();
}

}  // namespace

void parse_window_clause(ScreenEntry& e) {
  bool any = false;
  for (;;) {
    uint32_t c = next_token();
    if (c == VERB_OP_AT) {
      // window_corner expects to read the "@" itself, so it is put back first.
      paint::push_back_token();
      int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
      if (!window_corner(r1, c1) || next_token() != VERB_TO || !window_corner(r2, c2)) {
        paint::paint_error(kErrCoordsExpected, scan_state().text);
        paint::skip_to_keyword(paint::CLASS_STATEMENT | paint::CLASS_CLAUSE);
        return;
      }
      // Stored only after both corners were read, so a malformed clause leaves the entry's corners
      // as they were.
      e.top_row = r1, e.left_column = c1, e.bottom_row = r2, e.right_column = c2;
      any = true;
    } else if (c == VERB_RELATIVE) {
      optional_word(VERB_TO);
      int r = 0, col = 0;
      if (!window_corner(r, col)) {
        paint::paint_error(kErrCoordsExpected, scan_state().text);
        paint::skip_to_keyword(paint::CLASS_STATEMENT | paint::CLASS_CLAUSE);
        return;
      }
      e.row_offset = r, e.column_offset = col;
      any = true;
    } else {
      paint::push_back_token();
      break;
    }
  }
  // WINDOW with neither form takes rows 1 to 24 and columns 1 to 80. RELATIVE alone counts as
  // given and leaves the corners untouched.
  if (!any) e.top_row = 1, e.left_column = 1, e.bottom_row = 24, e.right_column = 80;
}

void parse_review_clause(ScreenEntry& e) {
  // Set before the number is checked, so the entry remains a review screen even when its count is
  // refused.
  e.review = true;
  optional_word(VERB_OCCURS);
  int n = 0;
  if (!whole_number(next_token(), 1, 24, n)) {
    paint::paint_error(kErrClause, scan_state().text);
    return;
  }
  e.review_occurs = n;
  if (next_token() != VERB_BY) {
    paint::push_back_token();
    return;
  }
  int m = 0;
  if (!whole_number(next_token(), 1, 12, m)) {
    paint::paint_error(kErrClause, scan_state().text);
    return;
  }
  // REVIEW OCCURS 8 BY 2 stores 8 and 2; without BY the step keeps its earlier value.
  e.review_step = m;
}

void parse_primary_clause(ScreenEntry& e, bool lists) {
  optional_word(VERB_SAME);
  if (!is_name_token(next_token())) {
    paint::paint_error(kErrObjectName, scan_state().text);
    paint::push_back_token();
    return;
  }
  add_used_object(e, lists);
  // Kept even when no lists are collected, as the field pickers use it.
  pass().current_object = scan_state().text;
  for (;;) {
    uint32_t c = next_token();
    if (c == VERB_ON) {
      optional_word(VERB_INDEX);
      // The index name is read and dropped; any other token goes back to the loop.
      if (!is_name_token(next_token())) paint::push_back_token();
    } else if (c == VERB_SAME || c == VERB_DIFFERENT) {
      skip_names();
    } else {
      paint::push_back_token();
      return;
    }
  }
}

void parse_select_clause(ScreenEntry& e, bool lists) {
  uint32_t c = next_token();
  if (c == VERB_OP_MUL) {
    // A name straight after "*" is an error, since the list is either "*" or names.
    if (is_name_token(next_token())) select_error(19089);
    else paint::push_back_token();
  } else if (!is_name_token(c)) {
    select_error(19090);
    paint::push_back_token();
  } else {
    for (; is_name_token(c); c = next_token()) {
      if (lists) e.select_fields.push_back(scan_state().text.substr(0, paint::kFieldNameMax));
      // The token after a name decides: "=" brings an expression, which is scanned but not stored,
      // and anything else goes back for the loop to test as the next name.
      if (next_token() == VERB_OP_EQ) {
        paint::expr_state().text.clear();
        paint::scan_expr(0);
      } else {
        paint::push_back_token();
      }
    }
    paint::push_back_token();
  }
  bool from = false;
  for (;;) {
    c = next_token();
    if (c == VERB_FROM) {
      // The keyword alone satisfies the check at the end, even when no object name follows.
      from = true;
      while (is_name_token(next_token())) add_used_object(e, lists);
      paint::push_back_token();
    } else if (c == VERB_GROUP) {
      by_list(19094, 19095);
    } else if (c == VERB_ORDER) {
      by_list(19092, 19093);
    } else if (c == VERB_HAVING || c == VERB_WHERE) {
      paint::expr_state().text.clear();
      paint::scan_expr(0);
    } else if (c == VERB_FOR) {
      if (next_token() != VERB_UPDATE) {
        error_num(kErrForUpdate);
        paint::push_back_token();
      }
    } else {
      paint::push_back_token();
      break;
    }
  }
  // A SELECT without FROM is reported and the scan moves to the next statement, so any header
  // clauses left are passed over too.
  if (!from) {
    select_error(19091);
    skip_to_statement();
  }
}

void parse_button_size(ScreenEntry& e, bool screen_pass) {
  optional_word(VERB_IS);
  uint32_t c = next_token();
  int n = 0;
  if (whole_number(c, 1, 80, n)) {
    e.button_width = n;
    return;
  }
  // In the screen pass a number outside 1 to 80, such as 120, becomes -1 without a message; in the
  // file pass the same number is an error.
  if (screen_pass && c == paint::TOK_NUMBER) {
    e.button_width = -1;
    return;
  }
  paint::paint_error(kErrClause, scan_state().text);
  // A wrong number is used up, but another token goes back because it may open the next clause.
  if (!(c == paint::TOK_NUMBER)) paint::push_back_token();
}

}  // namespace kor::korpaint
