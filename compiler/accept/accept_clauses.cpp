// The clauses of ACCEPT, from the statement or from the field's
// dictionary validations: one row per clause word with its marks (once,
// not in validations, the statement's own wins) and its compiler.
#include <algorithm>
#include <cstring>

#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/database/database.h"
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/screen/screen.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace A = oprec::accept_record;
namespace AV = oprec::allowed_value;
namespace OK = oprec::on_key_entry;

// Clause marks.
enum : std::uint64_t {
  // One bit per kind of clause, kept in given and given_dict of the AcceptBuild. Words that fill
  // the same fields share a bit: TITLE, PROMPT and COLUMN-TITLE use M_TITLE, FILL and JUSTIFY use
  // M_FILL, so one counts as a repeat of the other.
  M_AT = 1 << 0, M_TITLE = 1 << 1, M_DEFAULT = 1 << 2, M_WHEN = 1 << 3, M_ALLOW = 1 << 4,
  M_DISALLOW = 1 << 5, M_FILL = 1 << 6, M_LOOK_UP = 1 << 7, M_VALIDATIONS = 1 << 8,
  M_BEFORE = 1 << 9, M_HELP = 1 << 10, M_HELP_SCREEN = 1 << 11, M_SCALE = 1 << 12,
};

// Clause rules.
enum : unsigned { ONCE = 1, NOT_IN_DICT = 2, STATEMENT_WINS = 4 };

// 0: clause done; 1: skipped to the next clause; -1: statement skipped.
using ClauseFn = int (*)(AcceptBuild& b, std::uint32_t word, bool from_dict);

// ONCE and STATEMENT_WINS act only together with a nonzero mark. A row with mark 0 may be
// repeated, and its compiler has to settle conflicts itself.
struct ClauseRow {
  std::uint32_t word;
  std::uint64_t mark;
  unsigned rules;
  ClauseFn compile;
};

// For an error inside a clause whose statement can still go on: the rest of the clause is passed
// over, and the 1 lets accept_clauses read the next clause.
int to_clause() {
  skip_to_clause();
  return 1;
}

void entry_flag(AcceptBuild& b, std::uint16_t bits) { b.set_flags(A::entry_flags, bits); }

int at_clause(AcceptBuild& b, std::uint32_t, bool) {
  // The same choice recurs in most compilers here: after a failed operand, -1 ends the clause loop
  // if the lexer already stands at a statement word, otherwise the remaining clauses are still
  // read.
  if (put_coordinate(b.rec, true) < 0) return at_statement_word() ? -1 : 1;
  check_review_area(b.rec, false);
  return 0;
}

int title_clause(AcceptBuild& b, std::uint32_t word, bool from_dict) {
  // The first title stays, and none is taken after NO-TITLE. An unwanted text is still compiled
  // below, so that its words are consumed.
  bool keep = !b.no_title && !b.get(A::title);
  if (word == VERB_COLUMN_TITLE && !(data_grid() && compile_state.section != 0)) {
    keep = false;
    if (!from_dict) warning_str("Clause ignored", "");
  }
  // The text is optional: when AT follows directly, the clause gives only the position of the
  // title.
  std::uint32_t c = get_token();
  hold_token();
  if (c != VERB_OP_AT) {
    if (c == VERB_IS) consume_token();
    std::uint32_t chain = compile_text_chain('D', 51);
    if (chain && keep) b.put(A::title, chain);
  }
  if (get_token() != VERB_OP_AT) {
    hold_token();
    return 0;
  }
  // Row and column operands of three bytes each go into a scratch buffer, because put_coordinate
  // on the record itself would overwrite the position of the entry.
  unsigned char pos[6] = {};
  if (put_coordinate(pos, true) < 0) return at_statement_word() ? -1 : 1;
  b.put(A::title_row, L::get_raw(pos, L::Field{0, 3}));
  b.put(A::title_column, L::get_raw(pos, L::Field{3, 3}));
  return 0;
}

// Stops only titles that come later, from a clause or from dictionary_title in end_accept; a title
// already stored stays.
int no_title_clause(AcceptBuild& b, std::uint32_t, bool) {
  b.no_title = true;
  return 0;
}

// An entry with a default is made OPTIONAL as well. When no value could be compiled the record
// stays unchanged.
int default_clause(AcceptBuild& b, std::uint32_t, bool) {
  std::uint32_t chain = read_entry_value(b.field, true, 35);
  if (!chain) return at_statement_word() ? -1 : to_clause();
  b.put(A::default_value, chain);
  entry_flag(b, A::OPTIONAL);
  return 0;
}

int when_clause(AcceptBuild& b, std::uint32_t, bool) {
  std::uint32_t chain = condition_chain();
  if (!chain) return at_statement_word() ? -1 : to_clause();
  b.put(A::when, chain);
  return 0;
}

}  // namespace

// Declared ahead of the clause table because a value list must recognise the clause word that ends
// it.
bool is_accept_clause(std::uint32_t word);

namespace {

// A value list has no closing word, so it runs until a word that cannot belong to it.
bool ends_value_list(std::uint32_t c) {
  return c == TOK_EOF || is_statement(c) || is_accept_clause(c) || c == VERB_UPPER_CASE ||
         c == VERB_LOWER_CASE;
}

// Builds the linked list of allowed or disallowed values in source order, its first entry at head.
// A list of 1 TO 5 and then 9 gives two entries: value 1 with high 5, then value 9.
int value_list(AcceptBuild& b, L::Field head) {
  std::uint32_t last = 0;
  for (;;) {
    std::uint32_t c = get_token();
    hold_token();
    if (ends_value_list(c)) return 0;
    // Each value gets a fresh type state, so that the test of its kind sees this value alone; the
    // surrounding state is put back before anything can return.
    ExprType saved = expr_type;
    expr_type = ExprType();
    push_level();
    int rc = compile_expr();
    if (rc == 0) rc = end_expr();
    // The chain has to be taken while its level is still current, that is before pop_level.
    std::uint32_t value = rc == 0 ? cur_level().first : 0;
    bool alpha = expr_type.width > 0;
    pop_level();
    expr_type = saved;
    if (!value) {
      error_num(47);
      return at_statement_word() ? -1 : to_clause();
    }
    // A value of the wrong kind is reported but still entered, so the rest of the list is read and
    // checked too.
    if (alpha != b.alpha) error_num(48);
    unsigned char *e = op_alloc(AV::size);
    // The entry is kept as an offset and looked up again with op_at, since compiling the high
    // value and the title adds to the operations in between.
    std::uint32_t entry = op_offset(e);
    L::put(e, AV::value, value);
    if (get_token() == VERB_TO) {
      std::uint32_t high = read_entry_value(0, false, 0);
      if (!high) {
        error_num(47);
        return at_statement_word() ? -1 : to_clause();
      }
      L::put(op_at(entry), AV::high, high);
    } else {
      hold_token();
    }
    if (get_token() == VERB_VALUE_TITLE) {
      if (get_token() != VERB_IS) hold_token();
      if (std::uint32_t title = compile_text_chain('D', 51)) L::put(op_at(entry), AV::title, title);
    } else {
      hold_token();
    }
    // Entries are appended through the offset of the last one; only the first touches the record.
    if (last) L::put(op_at(last), AV::next, entry);
    else b.put(head, entry);
    last = entry;
  }
}

int allow_clause(AcceptBuild& b, std::uint32_t word, bool) {
  return value_list(b, word == VERB_ALLOW ? A::allowed : A::disallowed);
}

int picture_clause(AcceptBuild& b, std::uint32_t, bool) {
  // PICTURE and the two BLANK clauses exclude each other, whichever comes first: end_accept builds
  // a picture of its own for the BLANK clauses and would replace this one.
  if (b.blank_zero || b.blank_decimals) {
    error_num(41);
    return to_clause();
  }
  ItemValue v;
  v.alpha = b.alpha;
  unsigned char operand[3] = {};
  // Type and width are handed over as copies, so a failed or dropped picture leaves those of the
  // record alone. The statement is compiled before the validations, so its PICTURE is the one that
  // stays.
  type_word type = static_cast<type_word>(b.get(A::type));
  int width = static_cast<int>(b.get(A::width));
  bool debit = false;
  if (item_picture(v, operand, &type, &width, &debit) < 0)
    return at_statement_word() ? -1 : to_clause();
  if (b.picture) return 0;  // a second PICTURE is compiled and dropped
  b.picture = true;
  if (debit) entry_flag(b, A::DR_SIGN);
  b.put(A::picture, L::get_raw(operand, L::Field{0, 3}));
  b.put(A::type, type);
  b.put(A::width, static_cast<std::uint32_t>(width));
  return 0;
}

// Only notes the wish; end_accept makes the picture once the final type is known. The errors
// return 0 because the clause has no operands to skip.
int blank_zero_clause(AcceptBuild& b, std::uint32_t word, bool) {
  if (b.alpha) {
    error_num(86);
    return 0;
  }
  if (b.picture) {
    error_num(41);
    return 0;
  }
  (word == VERB_BLANK_WHEN_ZERO ? b.blank_zero : b.blank_decimals) = true;
  return 0;
}

int fill_clause(AcceptBuild& b, std::uint32_t, bool) {
  if (!b.alpha) {
    error_str("Can only fill an alpha field", "");
    return to_clause();
  }
  std::uint32_t c = get_token();
  if (c == VERB_WITH) c = get_token();
  // Without LEADING the fill is trailing, which has no flag of its own; TRAILING is accepted just
  // for the reader.
  if (c == VERB_LEADING) {
    entry_flag(b, A::FILL_LEADING);
    c = get_token();
  } else if (c == VERB_TRAILING) {
    c = get_token();
  }
  char fill = 0;
  if (c == VERB_SPACES) {
    fill = ' ';
  } else if (c == VERB_ZEROS) {
    fill = '0';
  } else if (c == TOK_ALPHA && !token.text.empty()) {
    fill = token.text[0];
    if (token.text.size() > 1) warning_str("Can only fill with a single character", "");
  } else {
    error_num(8);
    return at_statement_word() ? -1 : to_clause();
  }
  // Only the first character counts, so "ab" fills with a. The cast to unsigned char keeps a
  // character above 127 from being sign-extended into the wider field value.
  b.put(A::fill, static_cast<unsigned char>(fill));
  return 0;
}

// Leaves the record exactly as FILL WITH LEADING SPACES does.
int justify_clause(AcceptBuild& b, std::uint32_t, bool) {
  if (!b.alpha) {
    error_str("Can only justify an alpha field", "");
    return 0;
  }
  b.put(A::fill, ' ');
  entry_flag(b, A::FILL_LEADING);
  return 0;
}

int case_clause(AcceptBuild& b, std::uint32_t word, bool from_dict) {
  std::uint16_t bit = word == VERB_UPPER_CASE ? A::UPPER_CASE : A::LOWER_CASE;
  // The statement's case beats a different one in the validations: after UPPER-CASE in the
  // statement, LOWER-CASE from the dictionary is passed over without an error.
  if (from_dict && b.stmt_case && b.stmt_case != bit) return 0;
  if (!from_dict) b.stmt_case |= bit;
  entry_flag(b, bit);
  return 0;
}

// READ-ONLY and SUPPRESS bring OPTIONAL with them. Flags are only ever added here, so the
// validations can extend those of the statement but not take one away.
int flag_clause(AcceptBuild& b, std::uint32_t word, bool) {
  struct {
    std::uint32_t word;
    std::uint16_t flags;
  } const rows[] = {
      {VERB_OPTIONAL, A::OPTIONAL},
      {VERB_READ_ONLY, A::READ_ONLY | A::OPTIONAL},
      {VERB_SUPPRESS, A::SUPPRESS | A::OPTIONAL},
      {VERB_BLANK, A::BLANK},
  };
  for (const auto& r : rows)
    if (r.word == word) entry_flag(b, r.flags);
  return 0;
}

int clear_or_show(AcceptBuild& b, std::uint32_t word, bool) {
  std::uint16_t mine = word == VERB_NO_CLEAR ? A::NO_CLEAR : A::SHOW_VALUE;
  std::uint16_t other = mine == A::NO_CLEAR ? A::SHOW_VALUE : A::NO_CLEAR;
  // The test reads the record, so it also catches a clash between the statement and the
  // validations; the one given first stays.
  if (b.get(A::entry_flags) & other) {
    error_num(41);
    return 0;
  }
  entry_flag(b, mine);
  return 0;
}

int auto_return_clause(AcceptBuild& b, std::uint32_t, bool) {
  entry_flag(b, A::AUTO_RETURN);
  warning_str("AUTO-RETURN not currently implemented", "");
  return 0;
}

int edit_clause(AcceptBuild&, std::uint32_t, bool) {
  error_str("EDIT clause no longer supported", "");
  return to_clause();
}

// Declared ahead because LOOK-UP may read an ON that turns out to begin a key or ON ERROR clause.
int on_key(AcceptBuild& b, std::uint32_t key_word);

int look_up_clause(AcceptBuild& b, std::uint32_t, bool) {
  std::uint32_t c = get_token();
  if (c == VERB_NOT) {
    entry_flag(b, A::LOOK_UP_NOT);
    c = get_token();
  }
  if (c == VERB_IN) c = get_token();
  if (c != TOK_NAME) {
    error_num(11);
    return at_statement_word() ? -1 : to_clause();
  }
  // Without the lookup hook no object is found, and the clause is given up just as for an unknown
  // name.
  std::uint32_t object = field_lookup_hooks.find_object ? field_lookup_hooks.find_object(token.text) : 0;
  if (!object) return at_statement_word() ? -1 : to_clause();
  char type = static_cast<char>(L::get_raw(op_at(object), L::object::file_type));
  if (type != 'I' && type != 'M') {
    error_num(50);
    return to_clause();
  }
  b.look_up = true;
  b.access = new_access(object);
  b.put(A::look_up, b.access.desc);
  // ON INDEX and KEY may come in either order. ON before another word is a clause of the entry,
  // and since that word has been read already it goes straight to on_key.
  for (;;) {
    c = get_token();
    if (c == VERB_ON) {
      std::uint32_t next = get_token();
      if (next != VERB_INDEX) return on_key(b, next);
      hold_token();
      if (parse_index(b.access) < 0) return to_clause();
    } else if (c == VERB_KEY) {
      // Tells look_up_key in end_accept that the key was given, so it does not derive one from the
      // accepted field.
      b.look_up_key = true;
      if (parse_key_is(b.access) < 0) return to_clause();
    } else {
      hold_token();
      break;
    }
  }
  check_same_diff(b.access, false);
  lookup_entry(b.access);
  return 0;
}

// The codes are negative and are stored as 16 unsigned bits: -5 is kept as 65531 and must be cast
// back to int16_t before it is compared.
struct KeyWord {
  std::uint32_t word;
  std::int16_t code;
};
const KeyWord kKeys[] = {
    {VERB_DOWN_ARROW, -8}, {VERB_HELP_KEY, -5}, {VERB_LEFT_ARROW, -10},
    {VERB_RIGHT_ARROW, -9}, {VERB_UP_ARROW, -7},
};

// ON key ... END-ON, the key word read (ON ERROR goes to the ON ERROR
// compiler).
int on_key(AcceptBuild& b, std::uint32_t key_word) {
  if (key_word == VERB_ERROR) {
    // The word ERROR is given back because compile_on_error reads it itself. The handler hangs on
    // the op, not on the record, and end_accept looks for it there when a TIME-OUT was given.
    hold_token();
    return compile_on_error(b.op, false, 0) < 0 ? -1 : 0;
  }
  const KeyWord *key = nullptr;
  for (const KeyWord& k : kKeys)
    if (k.word == key_word) key = &k;
  if (!key) {
    error_num(0);
    return skip_statement();
  }
  // A key can have one body per entry. The help key is also taken once HELP-SCREEN was given,
  // which sets the same help_key flag.
  bool twice = false;
  for (std::uint32_t e = b.get(A::on_keys); e; e = L::get_raw(op_at(e), OK::next))
    if (static_cast<std::int16_t>(L::get_raw(op_at(e), OK::key)) == key->code) twice = true;
  if (twice || (key->code == -5 && b.help_key)) {
    error_num(41);
    return to_clause();
  }
  if (key->code == -5) b.help_key = true;
  bool arrow = key->code == -10 || key->code == -7;
  // The mark holds only while the body of a LEFT-ARROW or UP-ARROW key is compiled and must be
  // cleared after it, or it would apply to the statements that follow.
  database_marks.arrow_handler = arrow;
  // The body sees the current list head, which includes this entry unless the unit has a CONFIRM.
  std::uint32_t body = compile_entry_body(VERB_ON, VERB_END_ON, flow_state.accept_chain,
                                          "END-ON (function key) missing");
  database_marks.arrow_handler = false;
  // Allocated only after the body is compiled, so no other allocation falls between getting the
  // pointer and filling the entry.
  unsigned char *e = op_alloc(OK::size);
  L::put(e, OK::body, body);
  L::put(e, OK::key, static_cast<std::uint16_t>(key->code));
  // New entries go in front, so the list runs from the last key given to the first.
  L::put(e, OK::next, b.get(A::on_keys));
  b.put(A::on_keys, op_offset(e));
  return 0;
}

int on_clause(AcceptBuild& b, std::uint32_t, bool) { return on_key(b, get_token()); }

int validations_clause(AcceptBuild& b, std::uint32_t, bool) {
  b.put(A::validations, compile_entry_body(VERB_VALIDATIONS, VERB_END_VALIDATIONS,
                                           flow_state.accept_chain, "END-VALIDATIONS missing"));
  return 0;
}

int before_accept_clause(AcceptBuild& b, std::uint32_t, bool) {
  // Unlike the other bodies this one gets the list as it was before this entry, so a search from
  // inside it cannot find the entry itself.
  b.put(A::before_accept, compile_entry_body(VERB_BEFORE_ACCEPT, VERB_END_BEFORE_ACCEPT,
                                             b.get(A::previous), "END-BEFORE-ACCEPT missing"));
  return 0;
}

int help_clause(AcceptBuild& b, std::uint32_t, bool) {
  if (get_token() != VERB_IS) hold_token();
  if (std::uint32_t chain = compile_text_chain('H', 51)) b.put(A::help, chain);
  return 0;
}

int help_screen_clause(AcceptBuild& b, std::uint32_t, bool) {
  // ON HELP-KEY and HELP-SCREEN both claim the help key, so the second of them is refused in
  // either order.
  if (b.help_key) {
    error_num(41);
    return to_clause();
  }
  b.help_key = true;
  return compile_help_screen(b);
}

int help_context_clause(AcceptBuild& b, std::uint32_t, bool from_dict) {
  if (get_token() != VERB_IS) hold_token();
  std::uint32_t topic = compile_text_chain(0, 51);
  unsigned char number[3] = {};
  if (num_operand(number, 0) != 0) return at_statement_word() ? -1 : to_clause();
  // Tested only after both operands are read, so that the words of a dropped clause are consumed.
  // The clause has no mark, hence its own check; repeated within one source, the last one counts.
  if (from_dict && b.get(A::help_topic)) return 0;  // the statement's stays
  b.put(A::help_topic, topic);
  b.put(A::help_number, L::get_raw(number, L::Field{0, 3}));
  return 0;
}

int numeric_clause(AcceptBuild& b, std::uint32_t word, bool) {
  if (get_token() != VERB_IS) hold_token();
  unsigned char v[3] = {};
  bool literal = false;
  double value = 0;
  if (word == VERB_TAG) {
    // A tag must be a whole literal of at least 1: 3.5 becomes 3 in the cast, differs from the
    // value and is refused.
    if (put_num_operand(v, 65535, &literal, &value) != 0 || !literal || value < 1 ||
        value != static_cast<double>(static_cast<long>(value))) {
      if (literal) error_num(10);
      return at_statement_word() ? -1 : to_clause();
    }
    // TAG keeps the plain number, while SCALE and TIME-OUT below keep the three-byte operand.
    b.put(A::tag, static_cast<std::uint32_t>(value));
    return 0;
  }
  bool scale = word == VERB_SCALE;
  if (put_num_operand(v, scale ? -2 : 0, &literal, &value) != 0)
    return at_statement_word() ? -1 : to_clause();
  b.put(scale ? A::scale : A::time_out, L::get_raw(v, L::Field{0, 3}));
  return 0;
}

int colour_clause(AcceptBuild& b, std::uint32_t, bool) {
  unsigned char fg[3] = {}, bg[3] = {};
  int r = parse_colors(fg, bg, false, true);
  if (r < 0) return at_statement_word() ? -1 : to_clause();
  b.put(A::foreground, L::get_raw(fg, L::Field{0, 3}));
  b.put(A::background, L::get_raw(bg, L::Field{0, 3}));
  // A result of 1 means that parse_colors consumed an ON that does not introduce a background
  // colour; the next word is then the key, or ERROR, of an ON clause.
  if (r == 1) return on_key(b, get_token());
  return 0;
}

int display_flag_clause(AcceptBuild& b, std::uint32_t word, bool) {
  struct {
    std::uint32_t word;
    std::uint16_t flag;
  } const rows[] = {
      {VERB_DIM, A::BACKGROUND},        {VERB_BACKGROUND, A::BACKGROUND},
      {VERB_INVERSE, A::INVERSE},       {VERB_SUNKEN, A::SUNKEN},
      {VERB_FIXED_WIDTH_FONT, A::FIXED_WIDTH}, {VERB_UNDERLINE, A::UNDERLINE},
      {VERB_BLINK, A::BLINK},           {VERB_BOLD, A::BOLD},
      {VERB_ITALIC, A::ITALIC},
  };
  // FOREGROUND has no bit of its own. It takes back BACKGROUND, which compile_accept sets
  // beforehand for screen entries outside section 1.
  if (word == VERB_FOREGROUND) {
    b.put(A::display_flags, b.get(A::display_flags) & ~A::BACKGROUND);
    return 0;
  }
  for (const auto& r : rows)
    if (r.word == word) b.set_flags(A::display_flags, r.flag);
  return 0;
}

// LEFT, RIGHT, CENTRE and the coordinate forms: one justification per
// entry.  A second, different one in the same source is refused; the
// validations' is passed over when the statement gave one.
int justification_clause(AcceptBuild& b, std::uint32_t word, bool from_dict) {
  std::uint16_t j = word == VERB_LEFT               ? A::LEFT
                    : word == VERB_RIGHT            ? A::RIGHT
                    : word == VERB_CENTRE           ? A::CENTRE
                    : word == VERB_RIGHT_COORDINATE ? A::RIGHT_COORD
                                                    : A::CENTRE_COORD;
  std::uint16_t now = static_cast<std::uint16_t>(b.get(A::display_flags) & A::JUSTIFY_MASK);
  // Must precede the conflict test: otherwise RIGHT in the statement and LEFT in the dictionary
  // would give error 41 instead of leaving RIGHT in place.
  if (from_dict && b.stmt_justify) return 0;
  if (now && now != j) {
    error_num(41);
    return 0;
  }
  // Remembers that the value came from the statement, which the display flags alone do not show.
  if (!from_dict) b.stmt_justify = j;
  b.put(A::display_flags, (b.get(A::display_flags) & ~A::JUSTIFY_MASK) | j);
  return 0;
}

// A word added here also ends value lists, through is_accept_clause. ON carries no mark because an
// entry may have several keys; on_key finds the repeats.
const ClauseRow kClauses[] = {
    {VERB_OP_AT, M_AT, ONCE | NOT_IN_DICT, at_clause},
    {VERB_TITLE, M_TITLE, ONCE | STATEMENT_WINS, title_clause},
    {VERB_PROMPT, M_TITLE, ONCE | STATEMENT_WINS, title_clause},
    {VERB_COLUMN_TITLE, M_TITLE, ONCE | STATEMENT_WINS, title_clause},
    {VERB_NO_TITLE, 0, 0, no_title_clause},
    {VERB_DEFAULT, M_DEFAULT, ONCE | STATEMENT_WINS, default_clause},
    {VERB_WHEN, M_WHEN, ONCE | NOT_IN_DICT, when_clause},
    {VERB_ALLOW, M_ALLOW, ONCE | STATEMENT_WINS, allow_clause},
    {VERB_DISALLOW, M_DISALLOW, ONCE | STATEMENT_WINS, allow_clause},
    {VERB_PICTURE, 0, 0, picture_clause},
    {VERB_BLANK_WHEN_ZERO, 0, 0, blank_zero_clause},
    {VERB_BLANK_DECIMALS_WHEN_ZERO, 0, 0, blank_zero_clause},
    {VERB_FILL, M_FILL, ONCE | STATEMENT_WINS, fill_clause},
    {VERB_JUSTIFY, M_FILL, ONCE | STATEMENT_WINS, justify_clause},
    {VERB_UPPER_CASE, 0, 0, case_clause},
    {VERB_LOWER_CASE, 0, 0, case_clause},
    {VERB_OPTIONAL, 0, 0, flag_clause},
    {VERB_READ_ONLY, 0, 0, flag_clause},
    {VERB_SUPPRESS, 0, 0, flag_clause},
    {VERB_BLANK, 0, 0, flag_clause},
    {VERB_NO_CLEAR, 0, 0, clear_or_show},
    {VERB_SHOW_VALUE, 0, 0, clear_or_show},
    {VERB_AUTO_RETURN, 0, 0, auto_return_clause},
    {VERB_EDIT, 0, 0, edit_clause},
    {VERB_LOOK_UP, M_LOOK_UP, ONCE | STATEMENT_WINS, look_up_clause},
    {VERB_ON, 0, NOT_IN_DICT, on_clause},
    {VERB_VALIDATIONS, M_VALIDATIONS, ONCE | NOT_IN_DICT, validations_clause},
    {VERB_BEFORE_ACCEPT, M_BEFORE, ONCE, before_accept_clause},
    {VERB_HELP, M_HELP, ONCE | STATEMENT_WINS, help_clause},
    {VERB_HELP_SCREEN, M_HELP_SCREEN, ONCE, help_screen_clause},
    {VERB_HELP_CONTEXT, 0, 0, help_context_clause},
    {VERB_TIME_OUT, 0, 0, numeric_clause},
    {VERB_TAG, 0, 0, numeric_clause},
    {VERB_SCALE, M_SCALE, ONCE, numeric_clause},
    {VERB_COLOUR, 0, 0, colour_clause},
    {VERB_DIM, 0, 0, display_flag_clause},
    {VERB_BACKGROUND, 0, 0, display_flag_clause},
    {VERB_FOREGROUND, 0, 0, display_flag_clause},
    {VERB_INVERSE, 0, 0, display_flag_clause},
    {VERB_SUNKEN, 0, 0, display_flag_clause},
    {VERB_FIXED_WIDTH_FONT, 0, 0, display_flag_clause},
    {VERB_UNDERLINE, 0, 0, display_flag_clause},
    {VERB_BLINK, 0, 0, display_flag_clause},
    {VERB_BOLD, 0, 0, display_flag_clause},
    {VERB_ITALIC, 0, 0, display_flag_clause},
    {VERB_LEFT, 0, 0, justification_clause},
    {VERB_RIGHT, 0, 0, justification_clause},
    {VERB_CENTRE, 0, 0, justification_clause},
    {VERB_RIGHT_COORDINATE, 0, 0, justification_clause},
    {VERB_CENTRE_COORDINATE, 0, 0, justification_clause},
};

const ClauseRow *find_clause(std::uint32_t word) {
  for (const ClauseRow& r : kClauses)
    if (r.word == word) return &r;
  return nullptr;
}

// A clause the statement already gave, met again in the validations:
// compiled for its syntax and dropped.
int compile_dropped(AcceptBuild& b, const ClauseRow& row, std::uint32_t word) {
  // The clause writes to a copy, so record, flags and look-up access of the real entry stay as the
  // statement left them, while the words are consumed and errors are still reported.
  AcceptBuild scratch = b;
  int r = row.compile(scratch, word, true);
  return r;
}

}  // namespace

bool is_accept_clause(std::uint32_t word) { return find_clause(word) != nullptr; }

// Runs first for the statement and then for the validations, in that order, because the second
// pass relies on the marks and flags left by the first. The statement word that ends the clauses
// is held for the caller.
int accept_clauses(AcceptBuild& b, bool from_dict) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) {
      hold_token();
      return 0;
    }
    const ClauseRow *row = find_clause(c);
    if (!row) {
      error_num(5);
      return skip_statement();
    }
    if ((row->rules & NOT_IN_DICT) && from_dict) {
      error_num(101);
      return skip_statement();
    }
    int r = 0;
    if (row->mark && (row->rules & ONCE)) {
      // Each source has its own set, so a repeat within one source is always an error, while an
      // overlap between the two is judged separately below.
      std::uint64_t& mine = from_dict ? b.given_dict : b.given;
      if (mine & row->mark) {
        error_num(41);
        skip_to_clause();
        continue;
      }
      // Marked before compiling, so a clause that fails still counts as given.
      mine |= row->mark;
      if (from_dict && (b.given & row->mark)) {
        // BEFORE-ACCEPT, HELP-SCREEN and SCALE end up here: given in both sources they are an
        // error, whereas a FILL in the dictionary after JUSTIFY in the statement is compiled and
        // dropped.
        if (!(row->rules & STATEMENT_WINS)) {
          error_num(41);
          skip_to_clause();
          continue;
        }
        r = compile_dropped(b, *row, c);
        if (r < 0) return -1;
        continue;
      }
    }
    r = row->compile(b, c, from_dict);
    // A result of 1 needs nothing more, as the clause compiler has already moved on to the next
    // clause.
    if (r < 0) return -1;
  }
}

}  // namespace kor
