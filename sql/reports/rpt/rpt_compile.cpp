// The compile of a report specification: declarations, work fields,
// command groups and the statements inside them.
#include "sql/reports/rpt/rpt_compile.h"

#include <algorithm>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"
#include "sql/reports/rpt/rpt_eval.h"
#include "sql/reports/rpt/rpt_messages.h"
#include "sql/runner/query/query_ops.h"

namespace kor::reports {

namespace {

using sql::op_ptr;
using sql::op_word;

// Compiles a specification in one pass over the tokens: compile_spec skips to the format, then
// hands each statement word to statement(), which picks a handler. Declarations fill the shared
// spec and are taken only while no command group is open. A group word makes a new group current,
// and the statements after it append operations to the chain that chain() selects. IF, loops and
// SWITCH push a Nest, and their END patches the jumps and pops it. A handler that fails reports
// the error and moves on to the next statement word, so one run can report several errors.
constexpr int kErrSyntax = 0, kErrUnknown = 1, kErrClause = 5, kErrAlpha = 8, kErrRange = 10,
              kErrFieldName = 13, kErrOperator = 22, kErrMixed = 23, kErrNesting = 24,
              kErrEndMissing = 25, kErrReserved = 39, kErrExists = 40, kErrDuplicate = 41,
              kErrPicture = 42, kErrType = 43, kErrTypePicture = 44, kErrPictureValue = 46,
              kErrLiteral = 47, kErrOccurs = 78, kErrTooLarge = 79, kErrInGroup = 92,
              kErrNoGroup = 93, kErrDepth = 98, kErrCase = 103;

enum NestKind { N_IF, N_WHILE, N_FOR, N_SWITCH };

// One open IF, loop or SWITCH. An inner nest's chain can point at the body of an outer one, so the
// nests must keep their addresses while others are pushed and popped at the end, which a deque
// guarantees and a vector would not.
struct Nest {
  NestKind kind = N_IF;
  CalcChain *chain = nullptr;  // where the statements inside go
  CalcChain body;              // the body of a loop
  query_op *start = nullptr, *test = nullptr;
  query_op *step = nullptr;  // FOR's step chain
  spec_field *field = nullptr;
  bool down = false;
  CalcChain cases;  // SWITCH's CASE operations
  // The jumps that leave a CASE; their target is known only when the SWITCH ends, so they are
  // collected here and patched then.
  std::vector<query_op *> to_end;
  bool in_else = false, numeric = true;
};

struct CompileState {
  bool screen = false;
  command_group *group = nullptr;
  bool page_seen = false;  // a PAGE statement compiled
  std::deque<Nest> nests;
  CalcConditions conditions;
  // Set when a group opens inside an unfinished nest; it ends the compile loop and keeps
  // compile_spec from reporting the open nest a second time.
  bool stopped = false;
};
CompileState cs;

RptSpec &spec() { return rpt_spec(); }

bool in_page_section() {
  return cs.group && (cs.group->kind == G_HEADER || cs.group->kind == G_FOOTER);
}

bool group_word(std::uint32_t code) {
  return code == VERB_REPORT || code == VERB_HEADER || code == VERB_FOOTER || code == VERB_BEFORE ||
         code == VERB_AFTER || code == VERB_DETAIL;
}

// The words that end or divide an open IF, loop or SWITCH.
bool nesting_word(std::uint32_t code) {
  switch (code) {
    case VERB_CASE:
    case VERB_ELSE:
    case VERB_ELSE_IF:
    case VERB_END:
    case VERB_END_IF:
    case VERB_END_FOR:
    case VERB_END_SWITCH:
    case VERB_END_WHILE: return true;
    default: return false;
  }
}

// The words that need an open group. The nesting words count as well, so that skip_on also stops
// at an END or ELSE.
bool executable_word(std::uint32_t code) {
  switch (code) {
    case VERB_PRINT:
    case VERB_SKIP:
    case VERB_NEED:
    case VERB_PAGE:
    case VERB_IF:
    case VERB_WHILE:
    case VERB_FOR:
    case VERB_SWITCH:
    case VERB_SET: return true;
    default: return nesting_word(code);
  }
}

using Declaration = int (*)();
// Null for a word that starts no declaration, so the result serves as a test as well as the
// handler. Declared ahead because statement_word needs it before the handlers are defined.
Declaration declaration(std::uint32_t code);

bool statement_word(std::uint32_t code) {
  return declaration(code) || group_word(code) || executable_word(code);
}

// Reads on to the next statement word (held) or the end.
void skip_on() {
  // The statement word is looked at and held, not consumed, so the compile loop reads it again as
  // the start of the next statement. This is what limits the damage of an error to its own
  // statement.
  for (;;) {
    std::uint32_t code = get_token();
    if (code == TOK_EOF || statement_word(code)) {
      hold_token();
      return;
    }
    consume_token();
  }
}

// Returns -1 so that a handler can report and leave in one return; the bool functions use it with
// a comma, as in "return fail(n), false".
int fail(int error) {
  error_num(error);
  skip_on();
  return -1;
}

int fail_message(int message, const std::string &arg = "") {
  error_str(get_msg(message), arg);
  skip_on();
  return -1;
}

// The same at a line read before (the tokens after it looked at).
int fail_at(int line, int error, int message = 0) {
  // The line is only borrowed for the message and put back before skip_on reads more tokens, since
  // the reader's own position must not change.
  int saved = token.line;
  token.line = line;
  if (message)
    error_str(get_msg(message), "");
  else
    error_num(error);
  token.line = saved;
  skip_on();
  return -1;
}

std::uint32_t next() {
  std::uint32_t code = get_token();
  consume_token();
  return code;
}

// A word that doesn't match is held, so a chain of optional calls can try several words on the
// same token.
bool optional(std::uint32_t word) {
  if (get_token() == word) {
    consume_token();
    return true;
  }
  hold_token();
  return false;
}

bool optional2(std::uint32_t a, std::uint32_t b) { return optional(a) || optional(b); }

// A whole number (a leading minus allowed); false after error 10.
bool whole_number(long &out) {
  bool negative = optional(VERB_OP_SUB);
  // The comparison with the truncated value refuses fractions: 2.5 becomes 2 and differs, so it is
  // an error, while "-3" is read as the minus and 3 and gives -3.
  if (next() != TOK_NUMBER || token.value != static_cast<long>(token.value)) {
    fail(kErrRange);
    return false;
  }
  out = static_cast<long>(token.value) * (negative ? -1 : 1);
  return true;
}

// ---- declarations ----------------------------------------------------------

int duplicate(bool &seen) {
  // The flag is set before the value is checked, so after a statement with a bad value a second
  // one is still a duplicate.
  if (seen) return fail(kErrDuplicate);
  seen = true;
  return 0;
}

int margin_statement() {
  RptSpec &s = spec();
  if (duplicate(s.margin_seen)) return -1;
  optional(VERB_IS);
  long n;
  if (!whole_number(n)) return -1;
  // Margin and width share kRptColumns. Each statement checks its value against the other's
  // current setting, so the sum is limited whichever comes first.
  if (n < 0 || n + s.width > kRptColumns) return fail_message(RM_MARGIN);
  optional2(VERB_COL, VERB_COLUMN);
  s.margin = static_cast<int>(n);
  return 0;
}

int width_statement() {
  RptSpec &s = spec();
  if (duplicate(s.width_seen)) return -1;
  optional(VERB_IS);
  long n;
  if (!whole_number(n)) return -1;
  if (n < 1 || n > kRptColumns - s.margin) return fail_message(RM_WIDTH);
  optional2(VERB_COL, VERB_COLUMN);
  // On a screen the width stops at 255: WIDTH 300 is stored as 255, after the range check has been
  // made on the 300.
  if (cs.screen && n >= 256) n = 255;
  s.width = static_cast<int>(n);
  return 0;
}

int depth_statement() {
  RptSpec &s = spec();
  if (duplicate(s.depth_seen)) return -1;
  optional(VERB_IS);
  long n;
  if (!whole_number(n)) return -1;
  if (n < 0 || n > 999) return fail_message(RM_DEPTH);
  // The depth may not exceed the length. The check stands in both statements, each applying it
  // only when the other was seen, so their order doesn't matter.
  if (s.length_seen && n > s.length) return fail(kErrDepth);
  optional2(VERB_LINE, VERB_LINES);
  // A depth of 0 is kept as -1, which also lets a later LENGTH pass its comparison with the depth,
  // as its value is at least 1.
  s.depth = n == 0 ? -1 : static_cast<int>(n);
  return 0;
}

int length_statement() {
  RptSpec &s = spec();
  if (duplicate(s.length_seen)) return -1;
  optional(VERB_IS);
  long n;
  if (!whole_number(n)) return -1;
  if (n < 1 || n > 999) return fail_message(RM_LENGTH);
  if (s.depth_seen && n < s.depth) return fail(kErrDepth);
  optional2(VERB_LINE, VERB_LINES);
  s.length = static_cast<int>(n);
  return 0;
}

int form_statement() {
  RptSpec &s = spec();
  if (next() != VERB_TYPE) return fail(kErrSyntax);
  if (duplicate(s.form_seen)) return -1;
  optional(VERB_IS);
  if (next() != TOK_ALPHA) return fail(kErrAlpha);
  s.form_type = token.text.substr(0, 29);
  return 0;
}

int font_statement() {
  RptSpec &s = spec();
  if (next() != VERB_FONT) return fail(kErrSyntax);
  if (duplicate(s.font_seen)) return -1;
  optional(VERB_IS);
  long n;
  if (!whole_number(n)) return -1;
  if (n < 0 || n > 15) return fail(kErrRange);
  s.default_font = static_cast<int>(n);
  return 0;
}

int sort_statement() {
  RptSpec &s = spec();
  if (s.sort_seen) {
    error_num(kErrDuplicate);
    return fail(kErrClause);
  }
  s.sort_seen = true;
  optional(VERB_ON);
  // In "SORT a DESC b" the flag is set when b is read, so b is descending and a ascending. In
  // "SORT a DESC" no field follows, and the flag goes to a after the loop.
  bool desc = false;  // DESC marks the field after it
  for (;;) {
    std::uint32_t code = get_token();
    if (code == VERB_DESC) {
      consume_token();
      desc = true;
      continue;
    }
    if (code != TOK_NAME) {
      hold_token();
      break;
    }
    consume_token();
    spec_field *f = find_report_field(token.text);
    // An unknown name adds no error number here; the rest of the statement is only skipped.
    if (!f) return skip_on(), -1;
    if (desc) f->flags |= SF_DESC;
    desc = false;
    s.sort.push_back(f);
  }
  if (s.sort.empty()) return fail(kErrFieldName);
  if (desc) s.sort.back()->flags |= SF_DESC;  // a last DESC after its field
  return 0;
}

// ---- work fields -----------------------------------------------------------

struct WorkClauses {
  int occurs = 1;
  bool has_picture = false, round = false;
  Picture picture;
  std::uint32_t type_verb = 0;
  spec_field *like = nullptr;
};

bool type_verb(std::uint32_t code) {
  switch (code) {
    case VERB_ALPHA:
    case VERB_DATE:
    case VERB_MONEY:
    case VERB_NUMERIC:
    case VERB_TIME:
    case VERB_STRING: return true;
    default: return false;
  }
}

// The clauses after a work field's name; false after an error.
bool work_clauses(WorkClauses &w) {
  // The clauses may come in any order. The first token that is none of them is held and ends the
  // list, so it can be the next field's name or the next statement.
  for (;;) {
    std::uint32_t code = get_token();
    consume_token();
    if (code == VERB_OCCURS) {
      long n;
      if (!whole_number(n)) return false;
      optional(VERB_TIMES);
      if (n < 2 || n > 32767) return fail(kErrOccurs), false;
      w.occurs = static_cast<int>(n);
    } else if (code == VERB_PIC || code == VERB_PICTURE) {
      if (next() != TOK_ALPHA) return fail(kErrAlpha), false;
      if (scan_picture(token.text, w.picture) < 0) return fail(kErrPicture), false;
      w.has_picture = true;
      if (optional(VERB_ROUND)) {
        if (!tw_numeric(w.picture.type)) return fail(kErrPicture), false;
        w.round = true;
      }
    } else if (code == VERB_TYPE) {
      optional(VERB_IS);
      std::uint32_t t = next();
      if (!type_verb(t)) return fail(kErrType), false;
      w.type_verb = t;
    } else if (code == VERB_LIKE) {
      if (next() != TOK_NAME) return fail(kErrFieldName), false;
      w.like = find_report_field(token.text);
      if (!w.like) return skip_on(), false;
    } else {
      hold_token();
      return true;
    }
  }
}

// The type, letters and size the clauses give; false after an error.
bool work_type(spec_field &f, const WorkClauses &w) {
  if (w.like) {
    // LIKE takes type, letters, size and occurrences from the other field, so a picture or TYPE
    // beside it would be a second answer to the same question.
    if (w.has_picture || w.type_verb) return fail(kErrDuplicate), false;
    f.type = w.like->type;
    f.letter = w.like->letter;
    f.letter2 = w.like->letter2;
    f.size = w.like->size;
    f.occurs = w.like->occurs;
    return true;
  }
  // No TYPE at all counts as not numeric here, so a field with neither picture nor TYPE becomes
  // alpha of length 40.
  bool numeric_type = w.type_verb && w.type_verb != VERB_ALPHA && w.type_verb != VERB_STRING;
  if (w.has_picture) {
    bool numeric = tw_numeric(w.picture.type);
    if (w.type_verb && numeric != numeric_type) return fail(kErrTypePicture), false;
    if (numeric) {
      // A numeric picture gives the digits and decimals of a signed binary field; TYPE then
      // chooses only the letter. An alpha picture gives its width as the type.
      f.type = make_type_word(TW_BINARY, true, tw_int_digits(w.picture.type),
                              tw_decimals(w.picture.type));
      f.letter = w.type_verb == VERB_DATE   ? TL_DATE
                 : w.type_verb == VERB_TIME ? TL_TIME
                                            : TL_NUMBER;
    } else {
      f.type = static_cast<type_word>(w.picture.width);
      f.letter = TL_ALPHA;
    }
  } else if (!numeric_type) {
    f.type = 40;
    f.letter = TL_ALPHA;
  } else if (w.type_verb == VERB_DATE) {
    f.type = TW_DATE;
    f.letter = TL_DATE;
  } else if (w.type_verb == VERB_TIME) {
    f.type = TW_SECONDS;
    f.letter = TL_TIME;
  } else {
    f.type = make_type_word(TW_BINARY, true, 14, 4);
    f.letter = TL_NUMBER;
  }
  if (w.type_verb == VERB_MONEY) f.letter2 = '1';
  f.size = value_size(f.type);
  f.occurs = w.occurs;
  return true;
}

int define_statement() {
  optional(VERB_FIELD);  // DEFINE FIELD, FIELD and FIELDS alike
  RptSpec &s = spec();
  bool first = true;
  for (;;) {
    std::uint32_t word = get_token();
    if (word != TOK_NAME) {
      // The list needs at least one field, so a statement word ends it only after the first. A
      // reserved word in place of a name gives error 39, another token error 13.
      if (!first && (word == TOK_EOF || statement_word(word))) {
        hold_token();
        return 0;
      }
      consume_token();
      return fail(word > TOK_RAW && word != TOK_EOF ? kErrReserved : kErrFieldName);
    }
    consume_token();
    first = false;
    std::string name = token.text;
    for (const spec_field &f : s.fields)
      if (names_match(f.name, name)) return fail(kErrExists);
    WorkClauses w;
    if (!work_clauses(w)) return -1;
    spec_field f;
    f.name = name.substr(0, 30);
    if (!work_type(f, w)) return -1;
    f.has_picture = w.has_picture;
    f.picture = w.picture;
    // The product is formed as a long: size 40 with OCCURS 1000 makes 40000 bytes and is refused.
    if (static_cast<long>(f.size) * f.occurs > 32767) return fail(kErrTooLarge);
    // Work fields are laid one after another behind what the record already holds. With
    // full_length 100, a field of size 8 and OCCURS 3 gets offset 100, and the next field starts
    // at 124.
    f.offset = s.full_length;
    s.full_length += f.size * f.occurs;
    // Operations, the sort list and the loops keep pointers to these fields, so the container has
    // to leave its elements in place when it grows.
    s.fields.push_back(f);
  }
}

// ---- command groups --------------------------------------------------------

bool nested() { return !cs.nests.empty(); }

int open_group(GroupKind kind) {
  // A group can't start inside an open IF, loop or SWITCH. What follows would go into the wrong
  // chain, so the whole compile stops instead of skipping on.
  if (nested()) {
    error_num(kErrEndMissing);
    cs.stopped = true;
    return -1;
  }
  RptSpec &s = spec();
  std::vector<const spec_field *> fields;
  // BEFORE and AFTER may occur many times and need one or more extracted fields; a work field is
  // refused. The other kinds take no fields and are allowed once.
  if (kind == G_BEFORE || kind == G_AFTER) {
    while (get_token() == TOK_NAME) {
      consume_token();
      spec_field *f = find_report_field(token.text);
      if (!f) return skip_on(), -1;
      if (!(f->flags & SF_EXTRACTED)) return fail_message(RM_NOT_EXTRACTED, f->name);
      fields.push_back(f);
    }
    hold_token();
    if (fields.empty()) return fail(kErrFieldName);
  } else if (command_group *g = s.group(kind)) {
    if (!g->chain.empty() || kind == G_DETAIL) {
      // With no group current, the statements under the refused one report a missing group and are
      // not appended to the group before.
      cs.group = nullptr;
      return fail_message(RM_GROUP_DEFINED);
    }
  }
  command_group &g = s.groups.emplace_back();
  g.kind = kind;
  g.fields = std::move(fields);
  // The empty operation makes the chain non-empty from the start. The test above relies on that to
  // recognise a group already defined, even one without statements.
  g.chain.add(COP_NOP);
  cs.group = &g;
  // The owner points into the group itself, so the groups must not move once opened; cs.group
  // relies on the same.
  if (kind == G_AFTER || kind == G_FOOTER || kind == G_REPORT_FOOTER) s.owner = &g.aggregates;
  return 0;
}

int report_group() {
  std::uint32_t code = next();
  if (code == VERB_HEADER || code == VERB_HEADING || code == VERB_HEADINGS)
    return open_group(G_REPORT_HEADER);
  if (code == VERB_FOOTER || code == VERB_FOOTING) return open_group(G_REPORT_FOOTER);
  return fail(kErrSyntax);
}

// ---- statements ------------------------------------------------------------

// The arithmetic of a SET operator: 0 for "=" and TO, -1 for none.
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

// Warnings 48 and 108 of a literal assigned to a field.
void literal_warnings(const spec_field *f, const query_op *literal) {
  // Warning 108 means that the literal has more room than the field: 12 letters into an alpha
  // field of 10, or 1.25 into a numeric field with one decimal. Warning 48 is for a negative
  // literal and an unsigned field. The assignment is compiled all the same.
  type_word lt = literal->q_operand;
  if (!tw_numeric(f->type)) {
    if (!tw_numeric(lt) && tw_alpha_len(lt) > tw_alpha_len(f->type)) warning_num(108);
    return;
  }
  if (!tw_numeric(lt)) return;
  double v = 0;
  if (sql::query_literal_number(literal, &v) && v < 0 && !tw_signed(f->type)) warning_num(48);
  if (tw_int_digits(lt) > tw_int_digits(f->type) || tw_decimals(lt) > tw_decimals(f->type))
    warning_num(108);
}

// The innermost nest decides where the next operation goes. Without a nest a current group is
// required, which statement() has checked before a handler runs.
CalcChain &chain() { return nested() ? *cs.nests.back().chain : cs.group->chain; }

int count_statement(std::uint8_t opcode, bool to) {
  if (to) optional(VERB_LINE);
  long n = 1;
  // The token is only looked at and held, so that whole_number can read it. SKIP alone means 1,
  // while NEED and SKIP TO must have a number.
  bool given = get_token() == TOK_NUMBER;
  hold_token();
  if (given || to) {
    if (!whole_number(n)) return -1;
  } else if (opcode == ROP_NEED) {
    return fail(kErrRange);
  }
  if (!to) optional2(VERB_LINE, VERB_LINES);
  // The upper limit keeps the count within the 16-bit operand it is stored in.
  if (n < 1 || n > 32767) return fail(kErrRange);
  chain().add(opcode, static_cast<std::uint16_t>(n));
  return 0;
}

int skip_statement_() {
  if (optional(VERB_TO)) return count_statement(ROP_SKIP_TO, true);
  return count_statement(ROP_SKIP, false);
}

int need_statement() {
  if (in_page_section()) return fail_message(RM_NEED_IN_PAGE);
  return count_statement(ROP_NEED, false);
}

int page_statement() {
  if (in_page_section()) return fail_message(RM_PAGE_IN_PAGE);
  std::uint16_t flags = 0;
  // NO may be repeated: NO FOOTER sets 1 and NO HEADER 2, so both together, in either order, give
  // 3.
  while (optional(VERB_NO)) {
    std::uint32_t code = next();
    if (code == VERB_FOOTER)
      flags |= 1;
    else if (code == VERB_HEADER)
      flags |= 2;
    else
      return fail(kErrSyntax);
  }
  chain().add(ROP_PAGE, flags);
  // From here on a PRINT in the report header no longer sets header_prints.
  cs.page_seen = true;
  return 0;
}

// The attributes after a PRINT item's value; false after an error.
bool item_attributes(print_item &it, bool &no_new_line, bool &comma) {
  bool font_given = false;
  for (;;) {
    std::uint32_t code = get_token();
    consume_token();
    switch (code) {
      case VERB_IN: optional2(VERB_COL, VERB_COLUMN); [[fallthrough]];
      case VERB_COL: {
        query_op *col = nullptr;
        int line = token.line;
        if (compile_calc(false, &col)) return false;
        double v = 0;
        // A column that is a single literal is checked now and kept as a number. Otherwise its
        // chain is kept with PF_COLUMN_EXPR, and no range check is made here.
        if (sql::query_literal_number(col, &v) && !col->q_next) {
          if (v < 1 || v > kRptColumns) return fail_at(line, 0, RM_COLUMN), false;
          it.column = static_cast<int>(v);
        } else {
          it.column_chain = col;
          it.flags |= PF_COLUMN_EXPR;
        }
        break;
      }
      case VERB_BOLD: it.flags |= PF_BOLD; break;
      case VERB_DIM: it.flags |= PF_DIM; break;
      case VERB_ITALIC: it.flags |= PF_ITALIC; break;
      case VERB_UNDERLINE: it.flags |= PF_UNDERLINE; break;
      case VERB_SUB_SCRIPT: it.flags |= PF_SUB; break;
      case VERB_SUPER_SCRIPT: it.flags |= PF_SUPER; break;
      case VERB_FONT: {
        if (font_given) return fail(kErrDuplicate), false;
        long n;
        if (!whole_number(n)) return false;
        if (n < 1 || n > 15) return fail(kErrRange), false;
        // The font number occupies the PF_FONT bits of the flags, so they are cleared first and
        // the style bits around them stay.
        it.flags = static_cast<std::uint16_t>((it.flags & ~PF_FONT) | n);
        font_given = true;
        break;
      }
      case VERB_PIC: {
        if (next() != TOK_ALPHA) return fail(kErrAlpha), false;
        if (scan_picture(token.text, it.picture) < 0) return fail(kErrPicture), false;
        optional(VERB_ROUND);
        // A picture must be of the same kind as the value: a numeric one on an alpha item is an
        // error, and the reverse too.
        if (tw_numeric(it.picture.type) != tw_numeric(it.type))
          return fail(kErrPictureValue), false;
        it.has_picture = true;
        break;
      }
      case VERB_NO_NEW_LINE: no_new_line = true; break;
      case VERB_NO:
        if (next() != VERB_NEW_LINE) return fail(kErrSyntax), false;
        no_new_line = true;
        break;
      // The comma ends the item and tells print_statement that the next one may stand on a later
      // line.
      case VERB_OP_COMMA: comma = true; return true;
      default: hold_token(); return true;
    }
  }
}

// Whether the next token can start a PRINT item's value.
bool starts_value(std::uint32_t code) {
  // Builtin words can open an expression, but some are also statement words; those are left out so
  // that a PRINT ends where the next statement begins.
  return code == TOK_NAME || code == TOK_ALPHA || code == TOK_NUMBER || code == VERB_OP_LPAREN ||
         code == VERB_OP_SUB ||
         (code != TOK_EOF && (code & VERB_CLASS_BUILTIN) && !statement_word(code));
}

void register_cell(int column) {
  std::vector<int> &cells = spec().cells;
  // Keeps the columns sorted and without duplicates: 20 added to 10 and 30 gives 10, 20, 30, and
  // another 20 changes nothing.
  auto at = std::lower_bound(cells.begin(), cells.end(), column);
  if (at == cells.end() || *at != column) cells.insert(at, column);
}

int print_statement() {
  RptSpec &s = spec();
  // The column an item gets for the width checks when it names none. One blank column is left
  // between items: after column 1 and width 10 the next starts at 12.
  int running = 1;
  print_item *last = nullptr;
  bool no_new_line = false;
  if (cs.group->kind == G_REPORT_HEADER && !cs.page_seen) s.header_prints = true;
  // the items end with the line, unless a comma carries them on
  int line = token.line;
  bool comma = false;
  while (starts_value(get_token()) && (token.line == line || comma)) {
    hold_token();
    line = token.line;
    comma = false;
    // The ROP_PRINT operation and last keep the item's address, so the items must stay in place
    // while more are added.
    print_item &it = s.items.emplace_back();
    int item_line = token.line;
    if (compile_calc(false, &it.chain)) return -1;
    it.type = calc_result_type();
    it.letter = tw_numeric(it.type) ? expr_type.letter : TL_ALPHA;
    // An expression that is just a field without subscript takes the field's type, letter and
    // picture. This comes before the attributes are read, so a PIC on the item replaces the
    // field's picture.
    if (it.chain && !it.chain->q_next && it.chain->q_opcode == sql::QOP_FIELD &&
        !it.chain->q_third) {
      it.field = op_ptr<const spec_field>(it.chain->q_second);
      it.type = it.field->type;
      it.letter = it.field->letter;
      it.has_picture = it.field->has_picture;
      it.picture = it.field->picture;
    }
    if (it.chain && !it.chain->q_next && it.chain->q_opcode == ROP_AGGREGATE) {
      const auto *a = op_ptr<const rpt_aggregate>(it.chain->q_first);
      if (a->declared) it.type = a->declared;
    }
    if (!item_attributes(it, no_new_line, comma)) return -1;
    int width = it.has_picture ? it.picture.width : display_width(it.type, it.letter);
    int column = it.column ? it.column : running;
    // A computed column isn't known yet, so the width is checked as if the item stood at the
    // running column.
    if (it.column_chain) column = running;
    if (column + width > kRptColumns + 1) return fail_at(item_line, 0, RM_LINE_TOO_LARGE);
    // An item covers column to column + width - 1. With a report width of 80, ten columns from 71
    // end exactly at 80 and pass, and from 72 they give the warning. The limit of kRptColumns
    // before it works the same way but is an error.
    if (column + width > s.width + 1) {
      int saved = token.line;
      token.line = item_line;
      warning_str(get_msg(RM_LINE_WIDTH), "");
      token.line = saved;
    }
    running = column + width + 1;
    GroupKind k = cs.group->kind;
    // Only fixed columns of BEFORE, AFTER and DETAIL groups are registered, not running or
    // computed ones.
    if (it.column && (k == G_BEFORE || k == G_AFTER || k == G_DETAIL)) register_cell(it.column);
    chain().add(ROP_PRINT)->q_first = op_word(&it);
    last = &it;
  }
  hold_token();
  if (!last) return fail(kErrSyntax);
  // The line end belongs to the last item, so the flag can be set only once the whole list has
  // been read.
  if (!no_new_line) last->flags |= PF_END_LINE;
  return 0;
}

// SET f[subscript] op e: the target a work field.
int set_statement() {
  if (next() != TOK_NAME) return fail(kErrFieldName);
  spec_field *f = find_report_field(token.text);
  if (!f) return skip_on(), -1;
  if (f->flags & SF_EXTRACTED) return fail_message(RM_EXTRACTED, f->name);
  query_op *subscript = nullptr;
  if (optional(VERB_OP_LBRACKET)) {
    if (compile_calc(false, &subscript)) return -1;
    if (next() != VERB_OP_RBRACKET) return fail(kErrSyntax);
  }
  int arith = compound_opcode(next());
  if (arith < 0) return fail(kErrSyntax);
  if (arith && !tw_numeric(f->type)) return fail(kErrOperator);
  query_op *value = nullptr;
  if (compile_calc(false, &value)) return -1;
  bool alpha_value = expr_type.width > 0 && !tw_numeric(calc_result_type());
  // True when the kinds differ: an alpha value for a numeric field makes both sides true, a
  // numeric value for an alpha field both false.
  if (alpha_value == tw_numeric(f->type)) return fail(kErrMixed);
  if (value && !value->q_next && value->q_opcode == sql::QOP_LITERAL) literal_warnings(f, value);
  // "SET t += 5" becomes t = t + 5: the field, the 5 as argument and the operation form a new
  // chain that takes the value's place. The same subscript chain serves the read and the store.
  // The operations are used after the local CalcChain is gone, so they must outlive it.
  if (arith) {
    CalcChain compound;
    query_op *field = compound.add(sql::QOP_FIELD, f->type);
    field->q_second = op_word(f);
    field->q_third = op_word(subscript);
    compound.add(sql::QOP_ARGUMENT)->q_first = op_word(value);
    compound.add(static_cast<std::uint8_t>(arith));
    value = compound.first();
  }
  query_op *assign = chain().add(COP_ASSIGN, f->type);
  assign->q_first = op_word(value);
  assign->q_second = op_word(f);
  assign->q_third = op_word(subscript);
  return 0;
}

Nest &open_nest(NestKind kind) {
  // Taken before the new nest is pushed; afterwards chain() would look at the new nest, whose
  // chain is still null.
  CalcChain *outer = &chain();
  Nest &n = cs.nests.emplace_back();
  n.kind = kind;
  // Only loops collect their statements in a body of their own. Those of IF and SWITCH go straight
  // into the surrounding chain, between the jumps that lead past them.
  n.chain = kind == N_WHILE || kind == N_FOR ? &n.body : outer;
  return n;
}

int if_statement(std::uint32_t code) {
  query_op *test = nullptr;
  if (code == VERB_IF) {
    if (compile_calc(true, &test)) return -1;
    // The test goes into the surrounding chain before the nest opens; as an IF nest uses that same
    // chain, the later else parts and the end find it again.
    cs.conditions.open_if(chain(), test);
    open_nest(N_IF);
    return 0;
  }
  if (!nested() || cs.nests.back().kind != N_IF) return fail(kErrNesting);
  if (code == VERB_ELSE) return cs.conditions.else_part(chain()) ? 0 : fail(kErrNesting);
  if (compile_calc(true, &test)) return -1;
  return cs.conditions.else_if(chain(), test) ? 0 : fail(kErrNesting);
}

// WHILE c and FOR f = start [DOWN] TO end [STEP s]: the loop's start and
// test in the chain around it, its body a chain of its own.
query_op *loop_test(CalcChain &outer) {
  outer.add(ROP_LOOP_START);
  return outer.add(ROP_LOOP);
}

int while_statement() {
  query_op *condition = nullptr;
  if (compile_calc(true, &condition)) return -1;
  CalcChain &outer = chain();
  // What loop_test returns is the ROP_LOOP operation, not the ROP_LOOP_START in front of it;
  // end_statement searches for that one.
  query_op *start_mark = loop_test(outer);
  start_mark->q_first = op_word(condition);
  Nest &n = open_nest(N_WHILE);
  n.test = start_mark;
  return 0;
}

int for_statement() {
  if (next() != TOK_NAME) return fail(kErrFieldName);
  spec_field *f = find_report_field(token.text);
  if (!f) return skip_on(), -1;
  if (f->flags & SF_EXTRACTED) return fail_message(RM_EXTRACTED, f->name);
  if (!tw_numeric(f->type)) return fail(kErrMixed);
  if (next() != VERB_OP_EQ) return fail(kErrSyntax);
  query_op *start = nullptr, *end = nullptr, *step = nullptr;
  if (compile_calc(false, &start)) return -1;
  bool down = optional(VERB_DOWN);
  if (next() != VERB_TO) return fail(kErrSyntax);
  if (compile_calc(false, &end)) return -1;
  if (optional(VERB_STEP) && compile_calc(false, &step)) return -1;
  CalcChain &outer = chain();
  // The start value is assigned ahead of ROP_LOOP_START, so the jump back after a pass doesn't set
  // it again.
  query_op *assign = outer.add(COP_ASSIGN, f->type);
  assign->q_first = op_word(start);
  assign->q_second = op_word(f);
  for_loop &l = spec().loops.emplace_back();
  l.field = f;
  l.end = end;
  l.down = down;
  query_op *test = loop_test(outer);
  // Operand 1 goes with a for_loop in q_first, where a WHILE has its condition chain.
  test->q_operand = 1;
  test->q_first = op_word(&l);
  Nest &n = open_nest(N_FOR);
  n.test = test;
  n.field = f;
  n.down = down;
  // Null without STEP; end_statement then supplies a step of 1.
  n.step = step;
  return 0;
}

int switch_statement() {
  optional(VERB_ON);
  query_op *value = nullptr;
  if (compile_calc(false, &value)) return -1;
  // Kept for the CASEs, whose literals must be of the same kind as this value.
  bool numeric = tw_numeric(calc_result_type()) && expr_type.width == 0;
  std::uint16_t how = optional(VERB_ASCII) ? 16 : optional(VERB_COLLATE) ? 8 : 0;
  query_op *sw = chain().add(ROP_SWITCH, how);
  sw->q_first = op_word(value);
  Nest &n = open_nest(N_SWITCH);
  n.test = sw;
  n.numeric = numeric;
  return 0;
}

// The statements of the CASE before jump to the end.
void end_case(Nest &n) {
  // Before the first CASE there is nothing to leave. Later each CASE, the ELSE and the end of the
  // SWITCH close the part before them with a jump, or it would run on into the next part.
  if (n.cases.empty() && !n.in_else) return;
  n.to_end.push_back(n.chain->add(COP_JUMP));
}

int case_statement() {
  if (!nested() || cs.nests.back().kind != N_SWITCH) return fail(kErrNesting);
  Nest &n = cs.nests.back();
  if (n.in_else) return fail(kErrNesting);
  std::uint32_t code = next();
  bool negative = false;
  if (code == VERB_OP_SUB) {
    negative = true;
    code = next();
  }
  if (code != TOK_ALPHA && code != TOK_NUMBER) return fail(kErrLiteral);
  // The kind is checked on the token itself, which is then held so that compile_calc can read it
  // as the start of the literal.
  if ((code == TOK_NUMBER) != n.numeric) return fail(kErrCase);
  hold_token();
  query_op *literal = nullptr;
  if (negative) {
    // the minus read already: compile the number and negate it
    if (compile_calc(false, &literal)) return -1;
    CalcChain neg;
    neg.add(sql::QOP_ARGUMENT)->q_first = op_word(literal);
    neg.add(sql::QOP_NEG);
    literal = neg.first();
  } else if (compile_calc(false, &literal)) {
    return -1;
  }
  // The jump has to come before the empty operation that marks this CASE, so that the statements
  // of the CASE before don't run into it.
  end_case(n);
  query_op *c = n.cases.add(ROP_CASE);
  c->q_first = op_word(literal);
  // The CASE operations form a chain apart from the statements: q_first holds the value to
  // compare, q_second the place in the statement chain where its part begins.
  c->q_second = op_word(n.chain->add(COP_NOP));
  return 0;
}

int switch_else(Nest &n) {
  if (n.in_else) return fail(kErrNesting);
  end_case(n);
  n.in_else = true;
  n.test->q_third = op_word(n.chain->add(COP_NOP));
  return 0;
}

// END and its named forms: the innermost open statement ends.
int end_statement(std::uint32_t code) {
  if (!nested()) return fail(kErrNesting);
  Nest &n = cs.nests.back();
  // A plain END takes the kind of the innermost nest and so always fits; a named one must match
  // it, and END WHILE inside an open IF is a nesting error.
  NestKind wanted = code == VERB_END_IF       ? N_IF
                    : code == VERB_END_WHILE  ? N_WHILE
                    : code == VERB_END_FOR    ? N_FOR
                    : code == VERB_END_SWITCH ? N_SWITCH
                                              : n.kind;
  if (wanted != n.kind) return fail(kErrNesting);
  switch (n.kind) {
    case N_IF: cs.conditions.end(*n.chain); break;
    case N_FOR: {
      // after each pass f grows (DOWN: shrinks) by the step, 1 unless given
      static const unsigned char kOne[2] = {0, 1};
      query_op *by = n.step;
      CalcChain one;
      if (!by) {
        query_op *lit = one.add(sql::QOP_LITERAL, make_type_word(TW_BINARY, true, 1, 0));
        lit->q_first = op_word(kOne);
        lit->q_second = 'N';
        by = one.first();
      }
      CalcChain step;
      step.add(sql::QOP_FIELD, n.field->type)->q_second = op_word(n.field);
      step.add(sql::QOP_ARGUMENT)->q_first = op_word(by);
      step.add(n.down ? sql::QOP_SUB : sql::QOP_ADD);
      // The step goes at the end of the body, so it runs after the loop's own statements. The rest
      // of the closing is the same as for WHILE, hence the fall through.
      query_op *assign = n.body.add(COP_ASSIGN, n.field->type);
      assign->q_first = op_word(step.first());
      assign->q_second = op_word(n.field);
      [[fallthrough]];
    }
    case N_WHILE: {
      // The loop's nest is still the innermost, so chain() would give its body; the jump back
      // belongs in the chain one level out.
      CalcChain *outer =
          cs.nests.size() > 1 ? cs.nests[cs.nests.size() - 2].chain : &cs.group->chain;
      query_op *back = outer->add(COP_JUMP);
      // the start mark is the operation before the test
      query_op *mark = nullptr;
      for (query_op *o = outer->first(); o; o = o->q_next)
        if (o->q_next == n.test) mark = o;
      // For "FOR i = 1 TO 3" the outer chain now reads assign, loop start, loop, jump, empty
      // operation. The jump returns to the loop start; the loop operation gets the empty one as
      // its way out in q_second and the body in q_third.
      back->q_second = op_word(mark);
      n.test->q_second = op_word(outer->add(COP_NOP));
      n.test->q_third = op_word(n.body.first());
      break;
    }
    case N_SWITCH: {
      // The last part gets its jump before the end mark is added. Without an ELSE the switch's
      // q_third is the end itself, so a value that no CASE matches leads past all parts.
      end_case(n);
      query_op *end = n.chain->add(COP_NOP);
      if (!n.in_else) n.test->q_third = op_word(end);
      n.test->q_second = op_word(n.cases.first());
      for (query_op *j : n.to_end) j->q_second = op_word(end);
      break;
    }
  }
  // Last, since n refers to the element removed here and its body goes with it; the body's first
  // operation has been stored in the loop by then.
  cs.nests.pop_back();
  return 0;
}

int executable(std::uint32_t code) {
  switch (code) {
    case VERB_PRINT: return print_statement();
    case VERB_SKIP: return skip_statement_();
    case VERB_NEED: return need_statement();
    case VERB_PAGE: return page_statement();
    case VERB_IF:
    case VERB_ELSE_IF: return if_statement(code);
    case VERB_ELSE:
      // ELSE belongs to the innermost nest: directly in a SWITCH it is the default part, otherwise
      // it is an IF's or an error.
      if (nested() && cs.nests.back().kind == N_SWITCH) return switch_else(cs.nests.back());
      return if_statement(code);
    case VERB_WHILE: return while_statement();
    case VERB_FOR: return for_statement();
    case VERB_SWITCH: return switch_statement();
    case VERB_CASE: return case_statement();
    case VERB_SET: return set_statement();
    default: return end_statement(code);
  }
}

Declaration declaration(std::uint32_t code) {
  switch (code) {
    case VERB_MARGIN: return margin_statement;
    case VERB_WIDTH: return width_statement;
    case VERB_DEPTH: return depth_statement;
    case VERB_LENGTH: return length_statement;
    case VERB_DEFAULT: return font_statement;
    case VERB_SORT: return sort_statement;
    case VERB_FORM: return form_statement;
    case VERB_DEFINE: return define_statement;  // also FIELD and FIELDS
    default: return nullptr;
  }
}

int statement(std::uint32_t code) {
  // Once a group is current, a declaration is refused with error 92.
  if (Declaration d = declaration(code)) return cs.group ? fail(kErrInGroup) : d();
  switch (code) {
    case VERB_REPORT: return report_group();
    case VERB_HEADER: return open_group(G_HEADER);
    case VERB_FOOTER: return open_group(G_FOOTER);
    case VERB_BEFORE: return open_group(G_BEFORE);
    case VERB_AFTER: return open_group(G_AFTER);
    case VERB_DETAIL: return open_group(G_DETAIL);
    default: break;
  }
  if (!executable_word(code)) return fail(kErrUnknown);
  // An END or ELSE with nothing open is reported as a nesting error even when there is no group.
  // After the group check the handlers can use cs.group without testing it.
  if (nesting_word(code) && !nested()) return fail(kErrNesting);
  if (!cs.group) return fail(kErrNoGroup);
  return executable(code);
}

// Past "format", "is" and the format's name; false without a format.
bool skip_to_spec() {
  // Everything ahead of the word FORMAT is passed over unread by the compiler; reaching the end
  // there leaves nothing to compile and reports no error here.
  for (;;) {
    std::uint32_t code = next();
    if (code == TOK_EOF) return false;
    if (code == VERB_FORMAT) break;
  }
  optional(VERB_IS);
  if (get_token() != TOK_EOF)
    consume_token();
  else
    hold_token();
  return true;
}

}  // namespace

void compile_spec(bool screen) {
  // The state is static, so a compile has to begin by dropping the nests and the group of an
  // earlier one.
  cs = CompileState();
  cs.screen = screen;
  if (skip_to_spec()) {
    while (!cs.stopped) {
      std::uint32_t code = get_token();
      if (code == TOK_EOF) break;
      consume_token();
      // The result is not needed: a failed statement has already skipped to the next statement
      // word, and the loop goes on to find further errors.
      statement(code);
    }
  }
  if (!cs.stopped && nested()) {
    // At the end of the text the token may have no line, so the line before is used for the
    // message.
    if (token.line <= 0) token.line = token.prev_line;
    bool open_switch = false;
    // One message covers all open nests; a SWITCH among them, at whatever depth, selects its own
    // text.
    for (const Nest &n : cs.nests) open_switch |= n.kind == N_SWITCH;
    if (open_switch)
      error_str(get_msg(RM_END_SWITCH), "");
    else
      error_num(kErrEndMissing);
  }
}

}  // namespace kor::reports
