// The statements that make paintable objects: ACCEPT (a field and its
// prompt), DISPLAY (texts, expressions and boxes), BOX and OPTION; each
// reads its clauses into the statement state and, while a screen is
// loaded, makes its table record and puts it on the grid.  And the skip
// over a nested block.
#include <algorithm>

#include "compiler/driver/hooks.h"
#include "runtime/base/verb_codes.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

using paint::expr_state;
using paint::scan_state;

namespace {

// Takes one statement at a time from the paint scanner, reading one token ahead and handing back
// the token that ends it. Clauses gather in the shared statement state, which is reset at the
// start of an ACCEPT, a display item or an OPTION. Success is judged by comparing the pass's error
// count with a copy taken earlier. An object that gets through raises the counter of its kind
// whether or not the pass is loading, so its order number agrees between a loading and a counting
// pass. Table records and grid codes follow only while loading, joined by the index add_record
// returns.
constexpr int kErrSyntax = 0, kErrAlphaLiteral = 8, kErrNumericLiteral = 9, kErrObjectName = 11,
              kErrEndMissing = 25, kErrNameInvalid = 39, kErrCoordsMandatory = 65;

void unknown_clause() { paint::paint_error_text(msg(19088), scan_state().text); }

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

// Peeks at the next token and hands it back, so an empty result leaves the scanner where it was.
// Callers use that empty string as the sign that no expression follows. NOT is a clause word that
// can begin an expression, so it is let through, while the two case words are stopped by name.
std::string expression_text(int flag) {
  uint32_t c = next_token();
  paint::push_back_token();
  bool case_word = c == VERB_UPPER_CASE || c == VERB_LOWER_CASE;
  if (c == paint::TOK_END || is_statement_word(c) || (is_clause_word(c) && c != VERB_NOT) ||
      case_word)
    return "";
  // The scanner's text buffer is shared, so it is emptied first to keep an earlier expression out
  // of this result.
  expr_state().text.clear();
  paint::scan_expr(flag);
  return trimmed(expr_state().text);
}

namespace {

// Expressions until a keyword: the values of ALLOW, KEY.
std::string value_list(bool ranges) {
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    // An empty value means a keyword or the end came up, and that ends the list. With ranges, 1 TO
    // 5 and then 9 gives "1 to 5 9 ", with a blank after the last value too.
    std::string v = expression_text(1);
    if (v.empty()) break;
    out += v + " ";
    if (ranges && next_token() == VERB_TO) {
      out += "to " + expression_text(1) + " ";
    } else if (ranges) {
      // The token read to look for TO belongs to the next value or clause and has to go back.
      paint::push_back_token();
    }
  }
  return out.substr(0, 511);
}

// Adds one bit per word and leaves the flags alone when the word is no attribute, so the caller
// can go on testing. Bit 0x40 is missing here because parse_display_item sets it for BELL.
bool attribute(uint32_t c, uint16_t& flags) {
  switch (c) {
    case VERB_BOLD: flags |= 0x800; return true;
    case VERB_DIM: flags |= 0x400; return true;
    case VERB_BLINK: flags |= 0x200; return true;  // and flash
    case VERB_UNDERLINE: flags |= 0x100; return true;
    case VERB_INVERSE: flags |= 0x80; return true;
    case VERB_BACKGROUND: flags |= 0x20; return true;
    case VERB_FOREGROUND: flags |= 0x10; return true;
    default: return false;
  }
}

// Works like attribute() but on a separate word. The two sets reuse the same values: 0x10 is blank
// when zero here and foreground there, so they must not share one variable.
bool input_flag(uint32_t c, uint16_t& flags) {
  switch (c) {
    case VERB_OPTIONAL: flags |= 0x01; return true;
    case VERB_LOWER_CASE: flags |= 0x02; return true;
    case VERB_UPPER_CASE: flags |= 0x04; return true;
    case VERB_AUTO_RETURN: flags |= 0x08; return true;
    case VERB_BLANK_WHEN_ZERO: flags |= 0x10; return true;
    case VERB_BLANK_DECIMALS_WHEN_ZERO: flags |= 0x20; return true;
    default: return false;
  }
}

// The first detail row of the entry, kept from the first "@" met.
void note_detail_row(int row) {
  // Zero stands for "not noted yet", so later rows don't replace the first one. The row is kept as
  // written, before to_absolute adds the entry's offset.
  ScreenEntry *e = current_entry();
  if (e && e->first_detail_row == 0) e->first_detail_row = row;
}

// Adds the current entry's offsets in place: row 3 with a row offset of 5 becomes 8. Without an
// entry the numbers stay as they are. Calling it twice on the same pair would shift it twice.
void to_absolute(int& row, int& column) {
  if (const ScreenEntry *e = current_entry()) {
    row += e->row_offset;
    column += e->column_offset;
  }
}

// Reads past the clauses that may follow HELP_SCREEN and keeps nothing of them; coordinates go
// into locals that are dropped. The first token that fits none of them goes back to
// accept_clauses.
void skip_help_screen() {
  for (;;) {
    uint32_t c = next_token();
    int r = 0, col = 0;
    if (c == VERB_OP_AT) {
      paint::parse_coords(r, col);
    } else if (c == VERB_PRIMARY) {
      next_token();
    } else if (c == VERB_SHOWING || c == VERB_USING) {
      while (is_name_token(next_token())) paint::parse_field_subscript();
      // The token that ended the run of names is the start of the next clause.
      paint::push_back_token();
    } else if (c == VERB_OCCURS) {
      if (next_token() != paint::TOK_NUMBER) paint::paint_error(kErrNumericLiteral, scan_state().text);
      if (next_token() == VERB_BY) {
        if (next_token() != paint::TOK_NUMBER)
          paint::paint_error(kErrNumericLiteral, scan_state().text);
      } else {
        paint::push_back_token();
      }
    } else {
      paint::push_back_token();
      return;
    }
  }
}

// PROMPT(S) [IS] literal [@ row, column].
void prompt_clause(StatementState& st) {
  optional_word(VERB_IS);
  // Without a literal the prompt stays unset and the token goes back, so accept_clauses can still
  // read it as a clause.
  if (next_token() != paint::TOK_LITERAL) {
    paint::paint_error(kErrAlphaLiteral, scan_state().text);
    paint::push_back_token();
    return;
  }
  st.prompt = scan_state().text.substr(0, kPromptMax);
  if (next_token() == VERB_OP_AT) {
    int r = 0, c = 0;
    paint::parse_coords(r, c);
    st.prompt_row = r, st.prompt_column = c;
  } else {
    paint::push_back_token();
  }
}

// LOOK_UP [NOT] [IN] object, KEY [IS] expressions, ON INDEX name.
void look_up_clause(StatementState& st) {
  // Reads just NOT, IN and the object name. KEY and ON INDEX reach accept_clauses as clauses of
  // their own and add to the same text, so LOOK_UP NOT IN part KEY IS x ends as "not in part key
  // is x ".
  uint32_t c = next_token();
  if (c == VERB_NOT) {
    st.look_up += "not ";
    c = next_token();
  }
  if (c == VERB_IN) c = next_token();
  if (!is_name_token(c)) {
    paint::paint_error(kErrObjectName, scan_state().text);
    paint::push_back_token();
    return;
  }
  st.look_up += "in " + scan_state().text;
}

// Reads the ACCEPT clauses; false when the statement ended in an error
// that leaves it without an object.
void accept_clauses(StatementState& st) {
  // Nothing is returned about errors; parse_clauses learns of them from the pass's error count.
  for (;;) {
    uint32_t c = next_token();
    if (c == paint::TOK_END || is_statement_word(c)) break;
    // The case words are tested by name so that they don't end the statement when they lack the
    // clause class.
    bool upper_lower = c == VERB_UPPER_CASE || c == VERB_LOWER_CASE;
    if (!is_clause_word(c) && !upper_lower) break;
    int r = 0, col = 0;
    if (c == VERB_OP_AT) {
      if (paint::parse_coords(r, col)) st.row = r, st.column = col;
      else st.row = r, st.column = col;
      note_detail_row(st.row);
    } else if (c == VERB_PROMPT || c == VERB_PROMPTS) {
      prompt_clause(st);
    } else if (c == VERB_HELP || c == VERB_TOOL_TIP) {
      optional_word(VERB_IS);
      next_token();
      const paint::ScanState& h = scan_state();
      // A literal gets its own quote character back around it, so the stored help still tells a
      // text from a name.
      std::string quote = h.code == paint::TOK_LITERAL ? std::string(1, h.quote) : "";
      // Several HELP and TOOL_TIP clauses are joined in source order, and the whole is cut at 119
      // characters.
      st.help = (st.help + quote + trimmed(h.text) + quote).substr(0, 119);
    } else if (c == VERB_HELP_SCREEN) {
      skip_help_screen();
    } else if (c == VERB_DEFAULT) {
      optional_word(VERB_IS);
      st.default_text = expression_text(0).substr(0, 511);
    } else if (c == VERB_ALLOW || c == VERB_ALLOWED) {
      st.allow = value_list(true);
    } else if (c == VERB_DISALLOW || c == VERB_DISALLOWED) {
      st.disallow = value_list(true);
    } else if (c == VERB_LOOK_UP) {
      look_up_clause(st);
    } else if (c == VERB_KEY) {
      optional_word(VERB_IS);
      st.look_up += " key is " + value_list(false);
    } else if (c == VERB_ON) {
      uint32_t k = next_token();
      if (k == VERB_INDEX) {
        if (is_name_token(next_token())) st.look_up += " on index " + scan_state().text;
        else paint::push_back_token();
      } else if (is_key_word(k)) {
        // ON and the key word are already read, which is the state skip_block expects: it starts
        // inside the block.
        skip_block();
      } else {
        // The word after ON may open a clause of its own, so it goes back before the message is
        // given.
        paint::push_back_token();
        unknown_clause();
      }
    } else if (c == VERB_VALIDATION) {
      skip_block();
    } else if (c == VERB_BEFORE_ACCEPT) {
      // This block has an end word of its own, passed on so that skip_block stops there.
      skip_block(VERB_END_BEFORE_ACCEPT);
    } else if (c == VERB_WHEN) {
      st.when = expression_text(0).substr(0, 79);
    } else if (c == VERB_TIME_OUT) {
      optional_word(VERB_IS);
      st.time_out = expression_text(1).substr(0, 79);
    } else if (c == VERB_PIC) {
      parse_picture_clause();
      optional_word(VERB_ROUNDED);
    } else if (input_flag(c, st.input_flags) || attribute(c, st.attributes)) {
    } else if (c == VERB_FILL) {
      optional_word(VERB_WITH);
      // The fill value is read and dropped. A statement or clause word found in its place goes
      // back so that it isn't lost.
      uint32_t k = next_token();
      if (k == VERB_LEADING || k == VERB_TRAILING) k = next_token();
      if (is_statement_word(k) || is_clause_word(k)) paint::push_back_token();
    } else if (c == VERB_BLANK || c == VERB_NO_CLEAR || c == VERB_SHOW_VALUE) {
    } else {
      unknown_clause();
    }
  }
  paint::push_back_token();
}

// The placement of a new object of one kind's table.
template <typename T>
int add_record(std::vector<T>& table, T record) {
  // The index is asked for before the push, from the old size. A negative answer leaves the table
  // unchanged, and callers must then skip the grid step.
  int index = new_object_index(table.size());
  if (index < 0) return -1;
  table.push_back(std::move(record));
  return index;
}

}  // namespace

// Expects the word that opened the block to be read already, hence depth 1. Openers add one and
// closers take one away, so a nested block moves the depth from 1 to 2 and back, and the outer
// closer brings it to 0 and is consumed.
void skip_block(uint32_t end_word) {
  int depth = 1;
  for (int guard = 0; guard < 10000000 && depth > 0; ++guard) {
    uint32_t c = next_token();
    if (c == paint::TOK_END) {
      paint::paint_error(kErrEndMissing, scan_state().text);
      // The end token goes back so that the caller's own loop meets it too.
      paint::push_back_token();
      return;
    }
    // ON opens a block only before a key word. Any other word goes back and is judged by itself in
    // the next round, as it may be an opener or a closer.
    if (c == VERB_ON) {
      if (is_key_word(next_token())) ++depth;
      else paint::push_back_token();
      continue;
    }
    // The special end word counts at the outermost level alone; deeper down the general opener and
    // closer tests decide.
    if (depth == 1 && end_word && c == end_word) return;
    if (opens_block(c) || c == VERB_CONFIRM) ++depth;
    else if (closes_block(c)) --depth;
  }
}

void parse_clauses() {
  StatementState& st = statement();
  const paint::ScanState& s = scan_state();
  // Clears what the previous statement left. The position is then taken while the scanner still
  // stands on the statement's own word, since s is a live reference that moves with next_token.
  st = StatementState{};
  st.start_line = s.line, st.start_column = s.column;
  uint32_t c = next_token();
  if (!is_name_token(c)) {
    paint::paint_error(kErrNameInvalid, s.text);
    paint::push_back_token();
    return;
  }
  st.flags = pass().section;
  st.name = s.text.substr(0, paint::kFieldNameMax);
  lookup_field(st.name);
  // The looked-up type is set aside and put back after the clauses, so nothing the subscript or a
  // clause writes to these members changes the field's type.
  char letter = st.letter, base = st.base_letter;
  type_word type = st.type;
  int16_t flags = st.flags;
  PassState& p = pass();
  // Counted from after the name lookup, so an error raised before this point doesn't keep the
  // object from being made.
  int errors = p.errors;
  st.subscript = static_cast<int16_t>(paint::parse_field_subscript());
  accept_clauses(st);
  // Here the error needs both numbers to be zero, unlike OPTION, where one zero is enough.
  if (st.row == 0 && st.column == 0) {
    statement_error(kErrCoordsMandatory);
    return;
  }
  if (p.errors != errors) return;
  int order = ++p.counter(C_ACCEPT);
  st.letter = letter, st.base_letter = base, st.type = type, st.flags = flags;
  // A picture type with none of the 0x7800 bits is a plain length: 12 gives letter 'A', while
  // 0x40A2 leaves the letter alone. OF_UNKNOWN must be set for this to apply.
  if ((st.flags & OF_UNKNOWN) && st.picture_type && !(st.picture_type & 0x7800)) st.letter = 'A';
  // Done before the loading test, so the statement state holds grid coordinates after a counting
  // pass as well.
  to_absolute(st.row, st.column);
  if (!p.loading) return;
  PaintField f;
  f.name = st.name;
  f.width = st.picture_invalid ? 1 : display_width(st.type, st.letter, st.base_letter);
  f.subscript = st.subscript;
  f.order = order;
  f.flags = st.flags;
  f.prompt = st.prompt;
  f.prompt_row = st.prompt_row, f.prompt_column = st.prompt_column;
  f.letter = st.letter, f.base_letter = st.base_letter, f.type = st.type;
  f.picture_type = st.picture_type;
  f.picture = st.picture;
  f.attributes = st.attributes;
  // The prompt's place and length must be worked out before f is moved into the table, as its
  // strings can't be relied on afterwards.
  bool prompt_here = !f.prompt.empty() && f.prompt_row <= 0 && f.prompt_column <= 0;
  int prompt_row = f.prompt_row, prompt_column = f.prompt_column;
  to_absolute(prompt_row, prompt_column);
  int length = static_cast<int>(f.prompt.size());
  bool has_prompt = !f.prompt.empty();
  int index = add_record(tables().fields, std::move(f));
  if (index < 0) return;
  if (prompt_here) {
    place_object(st.row, st.column, KIND_PROMPT, index);
    // A prompt without a position takes the field's place and pushes the field right by its
    // length: a prompt of 6 characters at column 10 puts the field at column 16.
    place_object(st.row, st.column + length, KIND_FIELD, index);
    return;
  }
  place_object(st.row, st.column, KIND_FIELD, index);
  // Prompt and field share one table index, and the kind tells them apart on the grid.
  if (has_prompt) place_object(prompt_row, prompt_column, KIND_PROMPT, index);
}

// Packs the size of an expression into a type word. A text is its length, capped at 0x7fff. A
// number has its integer digits from bit 5 and its decimals in the low five bits, hence the cap of
// 31. With 5 digits and 2 decimals, a single unsigned term gives 0x40A2 and a sum gives 0x44C2.
type_word expression_type(const paint::ExprState& e) {
  if (e.alpha_length > 0) return static_cast<type_word>(std::min(e.alpha_length, 0x7fff));
  if (e.terms == 1)
    return static_cast<type_word>(0x4000 | e.sign | (std::min(e.int_digits, 31) << 5) |
                                  std::min(e.decimals, 31));
  // Two operands or more: one integer digit more, and signed.
  return static_cast<type_word>(0x4400 | (std::min(e.int_digits + 1, 31) << 5) |
                                std::min(e.decimals, 31));
}

void parse_display_item() {
  StatementState& st = statement();
  st = StatementState{};
  st.flags = pass().section;
  int errors = pass().errors;
  paint::ExprState& e = expr_state();
  // Text and flags are cleared by hand, so those of the previous item don't carry over into this
  // one.
  e.text.clear();
  e.statement_flags = 0;
  paint::scan_expr(1);
  std::string text = trimmed(e.text);
  // These are copies because e refers to the shared expression state, which a COL or IN clause
  // overwrites when it reads its own expression.
  bool stop = e.stop;
  type_word type = expression_type(e);
  char letter = e.letter;
  int terms = e.terms, literal = e.literal;
  std::string literal_text = e.literal_text;
  char quote = e.literal_quote;
  int16_t name_flags = e.statement_flags;
  for (;;) {
    uint32_t c = next_token();
    if (c == paint::TOK_END || is_statement_word(c) || !is_clause_word(c)) break;
    int r = 0, col = 0;
    if (c == VERB_OP_AT) {
      paint::parse_coords(r, col);
      st.row = r, st.column = col;
      if (pass().section == SECTION_DETAIL) note_detail_row(r);
    } else if (c == VERB_PIC) {
      parse_picture_clause();
    } else if (c == VERB_COL || c == VERB_IN) {
      // An item with COL or IN is not painted, but its expression must still be read to keep the
      // scanner in step.
      stop = true;
      expression_text(1);
    } else if (c == VERB_BELL) {
      st.attributes |= 0x40;
    } else if (!input_flag(c, st.input_flags) && !attribute(c, st.attributes)) {
    }
  }
  paint::push_back_token();
  // An item without a full position or a value is ordinary here: it raises no error, and it uses
  // up no order number.
  if (stop || st.row == 0 || st.column == 0 || (terms == 0 && literal == 0)) return;
  if (pass().errors != errors) return;
  if ((name_flags & OF_UNKNOWN) && st.picture_type && !(st.picture_type & 0x7800)) letter = 'A';
  to_absolute(st.row, st.column);
  PassState& p = pass();
  // A literal alone becomes a text; anything with a term becomes an expression. The two have
  // separate counters and tables.
  bool is_text = terms == 0 && literal != 0;
  int order = ++p.counter(is_text ? C_TEXT : C_EXPR);
  if (!p.loading) return;
  if (is_text) {
    PaintText t;
    t.text = literal_text.substr(0, kTextMax);
    t.attributes = st.attributes;
    t.order = order;
    // Keeps how the literal was written, its repeat form and single quotes, beside the section
    // number.
    t.flags = static_cast<int16_t>(p.section | (literal == 2 ? OF_REPEAT_LITERAL : 0) |
                                   (quote == '\'' ? OF_SINGLE_QUOTES : 0));
    int index = add_record(tables().texts, std::move(t));
    if (index >= 0) place_object(st.row, st.column, KIND_TEXT, index);
    return;
  }
  PaintExpr x;
  x.text = text.substr(0, kExprMax);
  x.width = display_width(type, letter, 0);
  x.order = order;
  x.flags = static_cast<int16_t>(p.section | (name_flags & (OF_DEFINED | OF_UNKNOWN)));
  x.attributes = st.attributes;
  x.letter = letter;
  x.type = type;
  x.picture = st.picture;
  int index = add_record(tables().exprs, std::move(x));
  if (index >= 0) place_object(st.row, st.column, KIND_EXPR, index);
}

void parse_box_statement() {
  PassState& p = pass();
  ScreenEntry *e = current_entry();
  int errors = p.errors;
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (next_token() == VERB_OP_AT) {
    paint::parse_coords(r1, c1);
    // The tests run left to right, so TO is consumed before "@" is looked for.
    if (next_token() != VERB_TO || next_token() != VERB_OP_AT) {
      paint::paint_error(kErrSyntax, scan_state().text);
      skip_to_statement();
      return;
    }
    paint::parse_coords(r2, c2);
    if (p.errors != errors) return;
  } else {
    paint::push_back_token();
    // BOX without coordinates takes the entry's own frame. With no entry or no frame it is skipped
    // uncounted and without an error.
    if (!e || e->top_row <= 0) {
      skip_to_statement();
      return;
    }
    r1 = e->top_row, c1 = e->left_column, r2 = e->bottom_row, c2 = e->right_column;
  }
  // Counted before the range check, so a box that falls outside the grid still uses up an order
  // number.
  int order = ++p.counter(C_BOX);
  // The shifted copies serve the range check; the record keeps the corners without the offsets.
  // With last_row 22, rows 1 to 24 pass.
  int ar1 = r1, ac1 = c1, ar2 = r2, ac2 = c2;
  to_absolute(ar1, ac1);
  to_absolute(ar2, ac2);
  int last = paint_state().last_row + 2;
  auto row_ok = [&](int r) { return r >= 1 && r <= last; };
  auto column_ok = [](int c) { return c >= 1 && c <= kGridColumns; };
  if (!row_ok(ar1) || !row_ok(ar2) || !column_ok(ac1) || !column_ok(ac2) || !p.loading) return;
  PaintBox b;
  b.row1 = r1, b.column1 = c1, b.row2 = r2, b.column2 = c2;
  b.order = order;
  b.flags = p.section;
  if (p.mode == LoadMode::quiet && session().display_only) b.flags |= OF_FREE | OF_DISPLAY_ONLY;
  int index = add_record(tables().boxes, b);
  if (index >= 0) set_box_codes(index, 0, static_cast<uint16_t>(KIND_BOX | index));
}

// Reads a lone BOX or a run of items. It returns 1 as soon as a counting pass reaches the object
// of the wanted kind and order, leaving the statement state describing it, and 0 otherwise.
int parse_display_statement(uint16_t wanted_kind) {
  PassState& p = pass();
  StatementState& st = statement();
  const paint::ScanState& s = scan_state();
  uint32_t first = s.code;
  int line = s.line, column = s.column;
  // In counting mode: the item or box just read was the wanted one.
  auto reached = [&](int kind, int before) {
    // An unchanged counter means the item made no object, so an earlier match must not be reported
    // again.
    if (p.loading || wanted_kind == 0 || p.counter(kind) == before) return false;
    int wanted = wanted_kind == KIND_TEXT ? C_TEXT : wanted_kind == KIND_EXPR ? C_EXPR : C_BOX;
    return kind == wanted && p.counter(kind) == p.wanted_order;
  };
  auto mark = [&](int item_line, int item_column) {
    // Set after the item is read, because parse_display_item resets the whole statement state.
    st.start_line = line, st.start_column = column;
    st.item_line = item_line, st.item_column = item_column;
  };
  if (first == VERB_BOX) {
    int before = p.counter(C_BOX);
    parse_box_statement();
    mark(line, column);
    return reached(C_BOX, before) ? 1 : 0;
  }
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t c = next_token();
    int item_line = s.line, item_column = s.column;
    if (c == VERB_BOX) {
      int before = p.counter(C_BOX);
      parse_box_statement();
      mark(item_line, item_column);
      if (reached(C_BOX, before)) return 1;
      continue;
    }
    if (c == paint::TOK_END || is_statement_word(c) || (is_clause_word(c) && c != VERB_NOT)) {
      paint::push_back_token();
      break;
    }
    // This token is the first of the item's expression, so it goes back for scan_expr.
    paint::push_back_token();
    int texts = p.counter(C_TEXT), exprs = p.counter(C_EXPR);
    parse_display_item();
    mark(item_line, item_column);
    if (reached(C_TEXT, texts) || reached(C_EXPR, exprs)) return 1;
  }
  return 0;
}

void parse_option_statement() {
  StatementState& st = statement();
  paint::ScanState& s = scan_state();
  st = StatementState{};
  st.start_line = s.line, st.start_column = s.column;
  st.flags = pass().section;
  int errors = pass().errors;
  // The keyword is let go and the text read with its quotes.
  s.keep_quotes = true;
  expr_state().text.clear();
  uint32_t c = next_token();
  paint::push_back_token();
  if (!(c == paint::TOK_END || is_statement_word(c))) paint::scan_expr(0);
  // Switched off before the clauses, so that quotes are kept for the option text alone.
  s.keep_quotes = false;
  st.name = trimmed(expr_state().text).substr(0, kOptionMax);
  for (;;) {
    c = next_token();
    if (c == paint::TOK_END || is_statement_word(c) || !is_clause_word(c)) break;
    int r = 0, col = 0;
    if (c == VERB_OP_AT) {
      paint::parse_coords(r, col);
      st.row = r, st.column = col;
    } else if (c == VERB_HELP) {
      st.option_help = expression_text(0);
    } else if (c == VERB_LOG) {
      if (next_token() == paint::TOK_LITERAL) st.option_log = s.text.substr(0, 79);
      else paint::push_back_token();
    } else if (c == VERB_SECURITY) {
      optional_word(VERB_LEVEL);
      optional_word(VERB_IS);
      st.option_security = expression_text(1).substr(0, 2);
    } else if (c == VERB_WHEN) {
      st.option_when = expression_text(0);
    } else {
      unknown_clause();
    }
  }
  paint::push_back_token();
  // One zero coordinate is enough for an error here.
  if (st.row == 0 || st.column == 0) {
    statement_error(kErrCoordsMandatory);
    return;
  }
  PassState& p = pass();
  if (p.errors != errors) return;
  int order = ++p.counter(C_OPTION);
  to_absolute(st.row, st.column);
  if (!p.loading) return;
  PaintOption o;
  o.text = st.name;
  o.order = order;
  o.flags = p.section;
  int index = add_record(tables().options, std::move(o));
  if (index >= 0) place_object(st.row, st.column, KIND_OPTION, index);
}

}  // namespace kor::korpaint
