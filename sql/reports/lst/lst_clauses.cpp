// The parse of the layout clauses: everything up to "format" skipped,
// then one clause after another until the end of the text.
#include "sql/reports/lst/lst_clauses.h"

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"
#include "sql/reports/lst/lst_calc.h"
#include "sql/reports/lst/lst_fields.h"
#include "sql/reports/lst/lst_messages.h"

namespace kor::reports {

namespace {

using sql::op_word;

// Compiles the layout text into the shared LstLayout in one pass. parse_lst_layout takes a word at
// a time and hands it to statement, whose clause functions set flags on fields, store field sets
// or append operations to a block's chain. After an error a clause reads on to the next clause
// word, so the parse continues and can report more than one mistake. The parse state holds the
// block that SET and IF write into and the IFs still open. finish_layout settles what depends on
// several clauses, whatever their order in the text.
constexpr int kErrSyntax = 0, kErrUnknown = 1, kErrAlpha = 8, kErrNumeric = 9, kErrRange = 10,
              kErrFieldName = 13, kErrNotConditional = 20, kErrOperator = 22, kErrNesting = 24,
              kErrEndMissing = 25, kErrReserved = 39, kErrDuplicate = 41, kErrPicture = 42,
              kErrType = 43, kErrTypeMismatch = 44, kErrPictureField = 46, kErrLiteralSize = 48,
              kErrNotNumeric = 86, kErrLabelTitle = 94, kErrOverflow = 95, kErrTitleSize = 96,
              kErrAscending = 97, kErrBreaks = 99;
// The most digits a computed number gets, integer digits and decimals together.
constexpr int kMaxDigits = 18;

// An IF and its body must land in one chain. This holds because statement allows only SET inside
// an IF and set_clause refuses TOTAL and SUB_TOTAL there, so block cannot change while conditions
// is not empty.
struct ParseState {
  layout_block *block = nullptr;  // the open kind-0 block
  CalcConditions conditions;
};
ParseState ps;

LstLayout &layout() { return lst_layout(); }

// These words end whatever clause is being read and are the points where the parse goes on after
// an error. A new clause must be added both here and in statement, otherwise a title line or
// skip_clause runs past it.
bool clause_word(std::uint32_t code) {
  switch (code) {
    case VERB_FIELD:
    case VERB_SUPPRESS:
    case VERB_SORT:
    case VERB_NEW:
    case VERB_UNIQUE:
    case VERB_TOTAL:
    case VERB_SUB_TOTAL:
    case VERB_DISPLAY:
    case VERB_TITLE:
    case VERB_LABEL:
    case VERB_NO:
    case VERB_REPORT:
    case VERB_IF:
    case VERB_ELSE_IF:
    case VERB_ELSE:
    case VERB_END:
    case VERB_END_IF:
    case VERB_SET: return true;
    default: return false;
  }
}

// Reads on to the next clause word (held) or the end of the text.
void skip_clause() {
  for (;;) {
    std::uint32_t code = get_token();
    if (code == TOK_EOF || clause_word(code)) {
      // The word is held so that the main loop takes it as the start of the next clause.
      hold_token();
      return;
    }
    consume_token();
  }
}

// Reports first and skips afterwards, while token still describes the place of the error. It
// returns -1, so a clause can end with "return fail(...)".
int fail(int error) {
  error_num(error);
  skip_clause();
  return -1;
}

int fail_message(int message, const std::string &arg) {
  error_str(get_msg(message), arg);
  skip_clause();
  return -1;
}

// The next token, taken.
std::uint32_t next() {
  std::uint32_t code = get_token();
  consume_token();
  return code;
}

// Takes a filler word such as IS, ON or OF when it is there; any other token is held for the next
// read.
void optional(std::uint32_t word) {
  if (get_token() == word)
    consume_token();
  else
    hold_token();
}

// A whole number in lo..hi, or -1 after error 10.
long number_in(long lo, long hi) {
  // Comparing the value with its whole part refuses fractions: 2.5 becomes 2 and differs. The
  // callers here ask for a range from 1, so -1 cannot be mistaken for a result.
  if (next() != TOK_NUMBER || token.value != static_cast<long>(token.value) || token.value < lo ||
      token.value > hi) {
    fail(kErrRange);
    return -1;
  }
  return static_cast<long>(token.value);
}

layout_block &open_block(BlockKind kind) {
  // Pointers to blocks are kept while more are added, so the container must not move its elements
  // when it grows. The same goes for field_sets, subtotals and title_items.
  layout_block &b = layout().blocks.emplace_back();
  b.lb_kind = kind;
  // Blocks of other kinds leave ps.block alone, so their callers open a new record block after
  // them.
  if (kind == BLOCK_RECORD) ps.block = &b;
  return b;
}

// Fields up to the next token that is no name, at least one.
bool field_list(field_set &out) {
  // The callers pass an empty set. The token that ends the list is held, as it usually starts the
  // next clause.
  for (;;) {
    if (get_token() != TOK_NAME) {
      hold_token();
      if (out.empty()) {
        fail(kErrFieldName);
        return false;
      }
      return true;
    }
    consume_token();
    report_field *f = find_report_field(token.text, false);
    if (f) f = check_report_subscript(f);
    if (!f) {
      skip_clause();
      return false;
    }
    out.push_back(f);
  }
}

// A list of fields kept as a field set: null after an error.
field_set *field_set_clause() {
  field_set list;
  if (!field_list(list)) return nullptr;
  LstLayout &l = layout();
  // The limit counts the sets of NEW PAGE, UNIQUE and WITH BREAKS together.
  if (static_cast<int>(l.field_sets.size()) >= kMaxFieldSets) {
    fail_message(LM_FIELD_SETS, "");
    return nullptr;
  }
  return &l.field_sets.emplace_back(std::move(list));
}

// A field named by the next token; null after an error (skipped).
report_field *named_field() {
  report_field *f = read_report_field();
  if (!f) skip_clause();
  return f;
}

int field_title(report_field *f) {
  optional(VERB_IS);
  int n = 0;
  while (get_token() == TOK_ALPHA) {
    consume_token();
    if (n == kTitleLines) return fail_message(LM_FIELD_TITLES, "");
    if (token.text.size() > static_cast<std::size_t>(kTitleChars)) return fail(kErrTitleSize);
    // The first literal clears titles from an earlier clause, so the later clause replaces them
    // instead of mixing with them.
    if (n == 0) f->rf_titles.fill(std::string());
    f->rf_titles[static_cast<std::size_t>(n++)] = token.text;
  }
  hold_token();
  // A clause without a literal is an error and leaves the existing titles untouched.
  if (n == 0) return fail(kErrAlpha);
  f->rf_flags |= RF_TITLED;
  f->rf_title_count = n;
  layout().flags |= LF_FIELD_TITLE;
  return 0;
}

int field_clause() {
  std::uint32_t code = next();
  if (code == VERB_ORDER) {
    optional(VERB_IS);
    field_set list;
    if (!field_list(list)) return -1;
    auto &order = layout().field_order;
    // Clauses add up: "order is a b" and later "order is c" give a, b, c. The list is read
    // completely first, so a bad name adds nothing.
    order.insert(order.end(), list.begin(), list.end());
    return 0;
  }
  if (code != VERB_TITLE) return fail(kErrSyntax);
  optional(VERB_OF);
  report_field *f = named_field();
  return f ? field_title(f) : -1;
}

int suppress_clause() {
  field_set list;
  if (!field_list(list)) return -1;
  // The fields are marked only once the whole list has been read without error.
  for (report_field *f : list) f->rf_flags |= RF_SUPPRESS;
  return 0;
}

int sort_clause() {
  LstLayout &l = layout();
  if (l.flags & LF_SORT) return fail(kErrDuplicate);
  // Set before the fields are read, so a second SORT is a duplicate even when the first one
  // failed.
  l.flags |= LF_SORT;
  optional(VERB_ON);
  for (;;) {
    // DESC goes before the name it applies to and holds for that name only: "sort on a desc b"
    // sorts a ascending and b descending.
    bool desc = get_token() == VERB_DESC;
    if (desc)
      consume_token();
    else
      hold_token();
    if (get_token() != TOK_NAME) {
      hold_token();
      // An error when DESC has no name after it or when no field was given at all.
      if (desc || l.sort_fields.empty()) return fail(kErrFieldName);
      return 0;
    }
    // named_field reads the name for itself, so the token is given back first.
    hold_token();
    report_field *f = named_field();
    if (!f) return -1;
    f->rf_flags |= RF_SORT | (desc ? RF_DESC : 0);
    l.sort_fields.push_back(f);
  }
}

int new_page_clause() {
  if (next() != VERB_PAGE) return fail(kErrSyntax);
  optional(VERB_ON);
  field_set *s = field_set_clause();
  if (!s) return -1;
  layout().new_page_sets.push_back(s);
  return 0;
}

// UNIQUE RECORD ON takes a single set for the whole report, while plain UNIQUE may be repeated and
// collects sets.
int unique_clause() {
  LstLayout &l = layout();
  if (get_token() != VERB_RECORD) {
    hold_token();
    field_set *s = field_set_clause();
    if (!s) return -1;
    l.unique_sets.push_back(s);
    return 0;
  }
  consume_token();
  // The set itself is tested, so after a failed clause another one is still accepted.
  if (l.unique_record) return fail(kErrDuplicate);
  optional(VERB_ON);
  field_set *s = field_set_clause();
  if (!s) return -1;
  l.unique_record = s;
  l.flags |= LF_UNIQUE_RECORD;
  return 0;
}

int total_clause() {
  optional(VERB_ON);
  report_field *f = named_field();
  if (!f) return -1;
  if (!numeric_field(f)) return fail(kErrNotNumeric);
  // A second TOTAL for the same field is refused, not ignored.
  if (f->rf_flags & RF_TOTAL) return fail(kErrDuplicate);
  f->rf_flags |= RF_TOTAL;
  layout().flags |= LF_TOTAL;
  return 0;
}

// A WITHIN value of the break field, padded for an alpha one; false
// (after the error) when it is none.
int within_values(subtotal_level &lv) {
  // Values can only be compared with a single break field, so a longer break list is refused.
  if (lv.sl_breaks->size() != 1) return fail_message(LM_WITHIN_ONE, "");
  const report_field *b = lv.sl_breaks->front();
  layout().flags |= LF_WITHIN;
  bool numeric = numeric_field(b);
  for (;;) {
    std::uint32_t code = get_token();
    bool is_number = code == TOK_NUMBER || code == TOK_DATE || code == TOK_TIME;
    // A numeric break field also takes date and time literals; an alpha one takes quoted text
    // only.
    bool fits = numeric ? is_number : code == TOK_ALPHA;
    if (!fits) {
      hold_token();
      // A token that does not fit ends the list, which is an error only when no value came before
      // it.
      if (lv.sl_within_count() == 0) return fail(numeric ? kErrNumeric : kErrAlpha);
      return 0;
    }
    consume_token();
    if (numeric) {
      // Values must rise strictly: 10 20 30 is accepted, 10 20 20 is not.
      if (!lv.sl_within.empty() && token.value <= lv.sl_within.back()) return fail(kErrAscending);
      lv.sl_within.push_back(token.value);
      continue;
    }
    if (token.text.size() > static_cast<std::size_t>(b->rf_size)) return fail(kErrLiteralSize);
    std::string text = token.text;
    // Padded to the field's size before the comparison, so "AB" for a field of four is kept with
    // two blanks behind it and all the values have one length.
    text.resize(static_cast<std::size_t>(b->rf_size), ' ');
    if (!lv.sl_within_text.empty() && text <= lv.sl_within_text.back()) return fail(kErrAscending);
    lv.sl_within_text.push_back(text);
  }
}

// WITH BREAKS [ON] f ... [WITHIN v ...]: the field's subtotal level.
int breaks_clause(report_field *f) {
  if (get_token() != VERB_WITH) {
    hold_token();
    return fail(kErrBreaks);
  }
  consume_token();
  if (next() != VERB_BREAKS) return fail(kErrBreaks);
  optional(VERB_ON);
  field_set *s = field_set_clause();
  if (!s) return -1;
  LstLayout &l = layout();
  subtotal_level &lv = l.subtotals.emplace_back();
  lv.sl_field = f;
  lv.sl_breaks = s;
  // The field is linked to its level before WITHIN is read; this link is also what
  // sub_total_clause tests to refuse a second one.
  f->rf_subtotal = &lv;
  l.flags |= LF_SUBTOTAL;
  if (get_token() != VERB_WITHIN) {
    hold_token();
    // Without WITHIN the level has no values, and the held token starts the next clause.
    return 0;
  }
  consume_token();
  return within_values(lv);
}

int sub_total_clause() {
  optional(VERB_ON);
  report_field *f = named_field();
  if (!f) return -1;
  if (!numeric_field(f)) return fail(kErrNotNumeric);
  // The level is tested, not RF_SUBTOTAL, so a field set by SET SUB_TOTAL with its breaks is
  // refused here as well.
  if (f->rf_subtotal) return fail(kErrDuplicate);
  f->rf_flags |= RF_SUBTOTAL;
  return breaks_clause(f);
}

// The display letter of a DISPLAY TYPE word, 0 for none.
char display_letter(std::uint32_t code) {
  switch (code) {
    case VERB_ALPHA: return TL_ALPHA;
    case VERB_DATE: return TL_DATE;
    case VERB_MONEY: return '1';
    case VERB_NUMBER: return TL_NUMBER;
    case VERB_TIME: return TL_TIME;
    case VERB_STRING: return TL_STRING;
    default: return 0;
  }
}

// A quoted picture after [IS]: false after the error.
bool picture_text(Picture &pic) {
  optional(VERB_IS);
  if (next() != TOK_ALPHA) {
    fail(kErrAlpha);
    return false;
  }
  // The scan also fills in the picture's type and width, which the callers check against the field
  // or item.
  if (scan_picture(token.text, pic) < 0) {
    fail(kErrPicture);
    return false;
  }
  return true;
}

int display_clause() {
  std::uint32_t code = next();
  if (code != VERB_TYPE && code != VERB_PIC) return fail(kErrSyntax);
  optional(VERB_OF);
  report_field *f = named_field();
  if (!f) return -1;
  if (code == VERB_TYPE) {
    optional(VERB_IS);
    char letter = display_letter(next());
    if (!letter) return fail(kErrType);
    // ALPHA and STRING go with text fields, all the other display types with numeric ones.
    bool wants_number = letter != TL_ALPHA && letter != TL_STRING;
    if (wants_number != numeric_field(f)) return fail(kErrTypeMismatch);
    f->rf_disp_letter = letter;
    return 0;
  }
  Picture pic;
  if (!picture_text(pic)) return -1;
  // TYPE changes only the letter, whereas PIC replaces display type and width; both must agree
  // with the stored type about being numeric.
  if (tw_numeric(pic.type) != numeric_field(f)) return fail(kErrPictureField);
  f->rf_disp_type = pic.type;
  f->rf_width = pic.width;
  f->rf_has_picture = true;
  f->rf_picture = pic;
  return 0;
}

// The type an expression item shows: a lone field's own; a computed
// number signed with one more integer digit than its operands need.
void item_type(title_item &t, const query_op *chain) {
  // Exactly one field operation and nothing after it: the item then looks like the field,
  // including any DISPLAY given before.
  if (chain && !chain->q_next && chain->q_opcode == sql::QOP_FIELD) {
    const auto *f = sql::op_ptr<report_field>(chain->q_second);
    t.ti_type = f->rf_disp_type;
    t.ti_letter = f->rf_disp_letter ? f->rf_disp_letter : f->rf_letter;
    return;
  }
  type_word r = calc_result_type();
  // Text, dates and times keep the result type as it is; adding digits would make no sense for
  // them.
  if (!tw_numeric(r) || r == TW_DATE || r == TW_SECONDS) {
    t.ti_type = r;
    t.ti_letter = tw_numeric(r) ? expr_type.letter : TL_ALPHA;
    return;
  }
  int decimals = std::min(expr_type.decimals, kMaxDigits);
  // The extra digit leaves room for a carry: operands of 6 digits and 2 decimals give 7 and 2.
  // With 17 and 2 the limit cuts the integer digits to 16.
  int digits = std::min(expr_type.digits + 1, kMaxDigits - decimals);
  t.ti_type = make_type_word(TW_FLOAT, true, digits, decimals);
  t.ti_letter = TL_NUMBER;
}

// One expression item at the position: its width, or -1 after an error.
int expression_item(layout_block &b, int line, int position) {
  // Tested before compiling, since an item starting at the line's end could not show any
  // character.
  if (position >= kLineMax) return fail(kErrOverflow);
  query_op *chain = nullptr;
  if (compile_calc(false, &chain)) return -1;
  title_item &t = layout().title_items.emplace_back();
  t.ti_line = line;
  t.ti_position = position;
  t.ti_chain = chain;
  // Must follow compile_calc directly, as expr_type describes the expression compiled last.
  item_type(t, chain);
  if (get_token() == VERB_PIC) {
    consume_token();
    if (!picture_text(t.ti_picture)) return -1;
    if (tw_numeric(t.ti_picture.type) != tw_numeric(t.ti_type)) return fail(kErrPictureField);
    t.ti_has_picture = true;
  } else {
    hold_token();
  }
  // The operation keeps the address of the item, and the run later edits the item's value into its
  // heading line.
  b.lb_chain.add(COP_TITLE_ITEM)->q_first = op_word(&t);
  return t.ti_has_picture ? t.ti_picture.width : display_width(t.ti_type, t.ti_letter);
}

// A title line centred in the report's width, its items with it.
void centre_line(int line, int used, std::size_t first_item) {
  LstLayout &l = layout();
  // A text as wide as the report or wider stays where it is.
  if (l.report_width <= used) return;
  // With a report width of 80 and 30 characters used, the shift is 25.
  int shift = (l.report_width - used) / 2;
  std::string &text = l.headings[static_cast<std::size_t>(line)];
  text = std::string(static_cast<std::size_t>(shift), ' ') +
         text.substr(0, static_cast<std::size_t>(kLineMax - shift));
  // Items carry positions counted from the left edge, so those added for this line, from
  // first_item on, move by the same shift as the text.
  for (std::size_t i = first_item; i < l.title_items.size(); ++i)
    l.title_items[i].ti_position += shift;
}

int line_clause(bool label) {
  long n = number_in(1, kTitleLines);
  if (n < 0) return -1;
  LstLayout &l = layout();
  // A layout has either title lines or label lines; the first kind used shuts out the other.
  if (l.flags & (label ? LF_TITLE_LINE : LF_LABELS)) return fail(kErrLabelTitle);
  l.flags |= label ? (LF_LABELS | LF_NO_HEADINGS) : LF_TITLE_LINE;
  l.title_lines = std::max(l.title_lines, static_cast<int>(n));
  optional(VERB_IS);
  int line = static_cast<int>(n) - 1;
  std::string &text = l.headings[static_cast<std::size_t>(line)];
  std::size_t first_item = l.title_items.size();
  layout_block &b = open_block(BLOCK_TITLES);
  int position = 0, rc = 0;
  for (;;) {
    std::uint32_t code = get_token();
    // An unquoted clause word ends the line. TOTAL is one of them, so an item cannot begin with
    // it.
    if (code == TOK_EOF || clause_word(code)) {
      hold_token();
      break;
    }
    if (code == TOK_ALPHA) {
      consume_token();
      int length = static_cast<int>(token.text.size());
      if (position + length <= kLineMax)
        text.replace(static_cast<std::size_t>(position), token.text.size(), token.text);
      // The length counts even for a literal that does not fit, so an item after it gives the
      // overflow error.
      position += length;
      continue;
    }
    hold_token();
    int width = expression_item(b, line, position);
    if (width < 0) {
      rc = -1;
      break;
    }
    position += width;
  }
  if (!label && rc == 0) centre_line(line, position, first_item);
  // Opened after an error too, so that the SET and IF clauses that follow write into a record
  // block behind the title block.
  open_block(BLOCK_RECORD);
  return rc;
}

int label_width_clause() {
  optional(VERB_IS);
  long width = number_in(1, kLineMax), across = 1;
  if (width < 0) return -1;
  if (get_token() == VERB_REPEATING) {
    consume_token();
    across = number_in(1, kLineMax);
    if (across < 0) return -1;
    optional(VERB_TIMES);
  } else {
    hold_token();
  }
  // All labels side by side must stay below the line limit: width 40 repeating 3 times needs 120.
  if (width * across >= kLineMax) return fail(kErrOverflow);
  layout().label_width = static_cast<int>(width);
  layout().labels_across = static_cast<int>(across);
  return 0;
}

int report_width_clause() {
  if (next() != VERB_WIDTH) return fail(kErrSyntax);
  optional(VERB_IS);
  long width = number_in(1, kLineMax);
  if (width < 0) return -1;
  LstLayout &l = layout();
  // On the screen a width over the limit is reduced without an error.
  if ((l.flags & LF_SCREEN) && width > kScreenWidthMax) width = kScreenWidthMax;
  l.report_width = static_cast<int>(width);
  return 0;
}

// The type of a new work field from its expression.
void work_field_type(report_field *f, BlockKind kind) {
  if (expr_type.width > 0) {
    f->rf_type = f->rf_disp_type = static_cast<type_word>(expr_type.width & TW_ALPHA_LEN);
    f->rf_letter = TL_ALPHA;
    f->rf_size = expr_type.width;
    return;
  }
  if (expr_type.letter == TL_DATE || expr_type.letter == TL_TIME) {
    f->rf_type = f->rf_disp_type = expr_type.letter == TL_DATE ? TW_DATE : TW_SECONDS;
    f->rf_letter = expr_type.letter;
    f->rf_size = value_size(f->rf_type);
    return;
  }
  // Values set for each record are kept in binary, those set at total or subtotal time as floating
  // point.
  type_word held = kind == BLOCK_RECORD ? TW_BINARY : TW_FLOAT;
  int decimals = std::min(expr_type.decimals, kMaxDigits);
  // The stored type gets all the digits there are, the shown type only what the expression needs
  // plus one. With 5 digits and 2 decimals the field holds 16 and 2 and shows 6 and 2.
  f->rf_type = make_type_word(held, true, kMaxDigits - decimals, decimals);
  f->rf_disp_type =
      make_type_word(held, true, std::min(expr_type.digits + 1, kMaxDigits - decimals), decimals);
  f->rf_letter = TL_NUMBER;
  f->rf_size = value_size(f->rf_type);
}

// The arithmetic of a compound SET operator, 0 for "=" and TO, -1 for none.
int compound_opcode(std::uint32_t code) {
  switch (code) {
    case VERB_OP_EQ:
    case VERB_TO: return 0;
    case VERB_OP_ADD_ASSIGN: return sql::QOP_ADD;
    case VERB_OP_SUB_ASSIGN: return sql::QOP_SUB;
    case VERB_OP_MUL_ASSIGN: return sql::QOP_MUL;
    case VERB_OP_DIV_ASSIGN: return sql::QOP_DIV;
    case VERB_OP_MOD_ASSIGN: return sql::QOP_REM;
    default: return -1;
  }
}

// SET's target: an existing field (with its subscript) or a new work field.
report_field *set_target(bool *created) {
  std::uint32_t code = get_token();
  if (code != TOK_NAME) {
    // A reserved word gets its own message, since it looks like a name but cannot be one.
    fail(code > TOK_RAW && code != TOK_EOF ? kErrReserved : kErrFieldName);
    return nullptr;
  }
  consume_token();
  std::size_t before = layout().fields.size();
  // The lookup may add the field; the growing field list is how a new one is told from an old one.
  // Only an old one may have a subscript.
  report_field *f = find_report_field(token.text, true);
  *created = layout().fields.size() != before;
  if (!*created) {
    f = check_report_subscript(f);
    if (!f) skip_clause();
  }
  return f;
}

int set_clause() {
  BlockKind kind = BLOCK_RECORD;
  std::uint32_t code = get_token();
  if (code == VERB_TOTAL || code == VERB_SUB_TOTAL) {
    consume_token();
    // A total or subtotal calculation gets a block of its own, which cannot lie inside the chain
    // of an open IF.
    if (ps.conditions.depth() > 0) return fail(kErrNotConditional);
    kind = code == VERB_TOTAL ? BLOCK_TOTAL : BLOCK_SUBTOTAL;
  } else {
    hold_token();
  }
  bool created = false;
  report_field *f = set_target(&created);
  if (!f) return -1;
  int arith = compound_opcode(next());
  if (arith < 0) return fail(kErrSyntax);
  // Fields that come with the extracted record may not be changed record by record.
  if (kind == BLOCK_RECORD && (f->rf_flags & RF_EXTRACTED))
    return fail_message(LM_EXTRACTED, f->rf_name);
  if (arith && !created && !numeric_field(f)) return fail(kErrOperator);
  query_op *value = nullptr;
  set_calc_target(f);
  int rc = compile_calc(false, &value);
  // Reset before the result is looked at, so that a failed expression leaves no target behind for
  // the next clause.
  set_calc_target(nullptr);
  if (rc) return -1;
  if (created) {
    // A new field has no type until its expression is compiled, so text with an arithmetic
    // operator can only be refused here.
    if (arith && expr_type.width > 0) return fail(kErrOperator);
    work_field_type(f, kind);
  }
  if (arith) {
    // Rewrites "x += 2" as field x, the argument 2 and an addition; the assignment below then
    // stores that chain's result.
    CalcChain compound;
    compound.add(sql::QOP_FIELD, f->rf_type)->q_second = op_word(f);
    compound.add(sql::QOP_ARGUMENT)->q_first = op_word(value);
    compound.add(static_cast<std::uint8_t>(arith));
    value = compound.first();
  }
  // Record assignments join the open block in text order, inside an IF if one is open; the other
  // kinds start a new block.
  layout_block &b = kind == BLOCK_RECORD ? *ps.block : open_block(kind);
  query_op *assign = b.lb_chain.add(COP_ASSIGN, f->rf_type);
  assign->q_first = op_word(value);
  assign->q_second = op_word(f);
  if (kind == BLOCK_RECORD) {
    f->rf_flags |= RF_WORK;
    return 0;
  }
  // Flags are replaced, not added: only the title mark and the mark set while the expression was
  // compiled survive. The evaluator goes by the new time flag to keep the value outside the
  // record.
  std::uint16_t kept = f->rf_flags & (RF_TITLED | RF_READS_TOTALS);
  f->rf_flags = kept | RF_READS_TOTALS | RF_SUPPRESS |
                (kind == BLOCK_TOTAL ? RF_TOTAL_TIME : RF_SUBTOTAL_TIME);
  // The field itself points to the calculation, because the record and title runs pass over this
  // block.
  f->rf_calc = b.lb_chain.first();
  open_block(BLOCK_RECORD);
  if (kind == BLOCK_TOTAL) {
    layout().flags |= LF_TOTAL;
    return 0;
  }
  // A subtotal needs its breaks, so WITH BREAKS must follow the expression; it creates the level
  // that holds the value.
  return breaks_clause(f);
}

int condition(query_op **chain) { return compile_calc(true, chain); }

int if_clause(std::uint32_t code) {
  CalcChain &chain = ps.block->lb_chain;
  query_op *test = nullptr;
  switch (code) {
    case VERB_IF:
      // The result is not tested: the IF is opened even when its condition is wrong, so that the
      // END belonging to it does not cause a second error.
      condition(&test);
      ps.conditions.open_if(chain, test);
      return 0;
    case VERB_ELSE_IF:
      // Tested before the condition is compiled; else_if tests again because ELSE_IF is also wrong
      // after ELSE.
      if (ps.conditions.depth() == 0) return fail(kErrNesting);
      condition(&test);
      if (!ps.conditions.else_if(chain, test)) return fail(kErrNesting);
      return 0;
    case VERB_ELSE: return ps.conditions.else_part(chain) ? 0 : fail(kErrNesting);
    default: return ps.conditions.end(chain) ? 0 : fail(kErrNesting);
  }
}

int statement(std::uint32_t code) {
  // These words are let through inside an IF and left to if_clause; END and END_IF mean the same
  // there.
  bool conditional = code == VERB_IF || code == VERB_ELSE_IF || code == VERB_ELSE ||
                     code == VERB_END || code == VERB_END_IF;
  // The other clauses describe the layout once for the whole report and cannot depend on a
  // record's values.
  if (ps.conditions.depth() > 0 && !conditional && code != VERB_SET)
    return fail_message(LM_IF_BODY, token.text);
  switch (code) {
    case VERB_FIELD: return field_clause();
    case VERB_SUPPRESS: return suppress_clause();
    case VERB_SORT: return sort_clause();
    case VERB_NEW: return new_page_clause();
    case VERB_UNIQUE: return unique_clause();
    case VERB_TOTAL: return total_clause();
    case VERB_SUB_TOTAL: return sub_total_clause();
    case VERB_DISPLAY: return display_clause();
    case VERB_TITLE: return next() == VERB_LINE ? line_clause(false) : fail(kErrSyntax);
    case VERB_LABEL: {
      std::uint32_t word = next();
      if (word == VERB_LINE) return line_clause(true);
      return word == VERB_WIDTH ? label_width_clause() : fail(kErrSyntax);
    }
    case VERB_NO:
      if (next() != VERB_HEADINGS) return fail(kErrSyntax);
      layout().flags |= LF_NO_HEADINGS;
      return 0;
    case VERB_REPORT: return report_width_clause();
    case VERB_SET: return set_clause();
    default: break;
  }
  if (conditional) return if_clause(code);
  return fail(kErrUnknown);
}

// Past "format", "is" and the format's name; false when the text has no
// format clause.
bool skip_to_layout() {
  for (;;) {
    std::uint32_t code = next();
    if (code == TOK_EOF) return false;
    if (code == VERB_FORMAT) break;
  }
  if (get_token() == VERB_IS)
    consume_token();
  else
    hold_token();
  // The format's name is taken whatever token it is, so a name that equals a clause word does not
  // start a clause.
  if (get_token() != TOK_EOF) consume_token();
  return true;
}

// What the clauses leave to settle at the end.
void finish_layout() {
  LstLayout &l = layout();
  // findings of the whole layout are shown at its last line
  if (token.line <= 0) token.line = token.prev_line;
  // An IF left open has a false branch without a target, which is reported here.
  if (ps.conditions.depth() > 0) error_num(kErrEndMissing);
  // The field with the most title lines decides how many lines all of them take.
  int field_titles = 0;
  for (const report_field &f : l.fields)
    if (f.rf_flags & RF_TITLED) field_titles = std::max(field_titles, f.rf_title_count);
  // the line of the field titles when none are given does not count:
  // without a line left for them, a title must fit its data
  if (l.title_lines + field_titles > kTitleLines) error_str(get_msg(LM_TOO_MANY_TITLES), "");
  // Two title lines and no field titles give 3 heading lines, one being reserved for column
  // headings; labels and given field titles do without that extra line.
  l.heading_lines = std::min(kTitleLines, l.title_lines + field_titles +
                                              ((l.flags & (LF_FIELD_TITLE | LF_LABELS)) ? 0 : 1));
  // A subtotal shows in its field's own column when it breaks on the same fields, in the same
  // order, as UNIQUE RECORD and the field is not suppressed. It has to wait until here because the
  // clauses may come in either order.
  if (l.unique_record)
    for (subtotal_level &lv : l.subtotals)
      if (!(lv.sl_field->rf_flags & RF_SUPPRESS) && *lv.sl_breaks == *l.unique_record)
        lv.sl_field->rf_flags |= RF_SHOWS_SUBTOTAL;
  // Comes last, when no further SET can add a work field.
  place_work_fields();
}

}  // namespace

void host_lst_lexer() {
  lex_masks.statement = VERB_CLASS_STATEMENT;
  lex_masks.clause = VERB_CLASS_CLAUSE;
  lex_masks.function = VERB_CLASS_BUILTIN;
  // Puts the lexer's modes back to their defaults.
  lex_modes = LexModes();
}

void parse_lst_layout() {
  ps = ParseState();
  // Opened before the first clause because SET and IF write through ps.block without testing it.
  open_block(BLOCK_RECORD);
  if (skip_to_layout()) {
    for (;;) {
      std::uint32_t code = get_token();
      if (code == TOK_EOF) break;
      // The word is taken before statement runs, so every turn moves on even when the clause fails
      // at once. The clause's result is not needed here, its error being reported already.
      consume_token();
      statement(code);
    }
  }
  // Runs for a text without FORMAT too, so the heading lines and work fields are settled in either
  // case.
  finish_layout();
}

}  // namespace kor::reports
