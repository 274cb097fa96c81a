// The field and expression commands: the EXPRESSION ADDITION and MODIFY
// boxes and the FIELD MODIFY box with their answer checks, the new
// DISPLAY statement of an added expression, the clauses a change
// rewrites, and the deletion of either.  Each change writes only the
// statement and clauses it concerns; the screen's objects are then loaded
// again from its lines.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "tools/korpaint/commands/answer_box.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

constexpr uint16_t KIND_MASK = 0xfe00;
std::string yes_no(bool on) { return on ? "Y" : "N"; }

// What the attribute and picture answers leave.
struct Current {
  // attributes_check() fills these two while the box runs. The commands then take the attributes
  // from here, not from the answer's text.
  uint16_t attributes = 0;
  std::string letters;
  std::string picture;
  // expression_check() sets the type and letter for the Picture help key; until an expression has
  // passed it they stay 0 and 'N'.
  type_word expr_type = 0;
  char expr_letter = 'N';
};
// The answer checks receive only the text buffer, so they hand their results over through this one
// shared object. Each command that opens a box resets it first; otherwise attributes from an
// earlier box could be written into the next statement.
Current& current() {
  static Current c;
  return c;
}

int attributes_check(char *v) {
  std::string answer = trimmed_answer(v);
  Current& c = current();
  if (!check_attributes(answer, c.attributes, c.letters)) return 1;
  // The answer is replaced by the letters check_attributes() gave back. The limit of 29 is the 28
  // characters of the answer and the closing zero.
  std::snprintf(v, 29, "%s", c.letters.c_str());
  return 0;
}

// Only the first character that is not a blank counts, in either case: " before" is accepted and
// stored as "B". A blank answer passes unchanged.
int section_check(char *v) {
  std::string a = v;
  std::size_t first = a.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(a[first])));
  if (c == 'D' || c == 'B') {
    v[0] = c, v[1] = 0;
    return 0;
  }
  show_message(only_these("%s D %s B %s"));
  return 1;
}

int timeout_check(char *v) {
  // A blank answer reads as 0 and passes, while "-5" is refused.
  if (std::atol(v) < 0) {
    show_message(msg(M_TIMEOUT_NEGATIVE));
    return 1;
  }
  return 0;
}

// The expression answer read by the collector from a spare line after
// the last one: refused when it holds no operand.
int expression_check(char *v) {
  std::string text = v;
  if (text.find_first_not_of(' ') == std::string::npos) return 1;
  if (!grow_line_store(1)) return 1;
  std::vector<std::string>& lines = line_store().lines;
  int spare = static_cast<int>(lines.size());
  // The added "accept" gives the scan a known stopping point. If the expression was read to its
  // end, the next token is VERB_ACCEPT; another token means that some of the text was left over.
  lines.push_back(text + " accept\n");
  paint::rescan_from(spare, 0);
  paint::ExprState& e = paint::expr_state();
  // The counts must start at zero, or operands of an earlier expression would be added to this
  // one.
  e = paint::ExprState{};
  paint::scan_expr(1);
  int operands = e.terms + e.constants + e.names;
  uint32_t after = next_token();
  // The spare line goes before any of the returns below; left in place, it would become part of
  // the screen's source.
  free_lines_from(static_cast<std::size_t>(spare));
  if (operands > 0 && after != VERB_ACCEPT) paint_message(msg(M_EXPRESSION_ERRORS));
  // A lone literal or constant shows nothing a DISPLAY of text could not.
  bool lone = e.names == 0 && e.terms <= 1 && e.sign == 0;
  // With one term, no names and no sign the expression is lone and refused; a single name is
  // enough to make it acceptable.
  if (operands == 0 || lone) {
    show_message(msg(M_NOT_EXPRESSION));
    return 1;
  }
  Current& c = current();
  // Kept for the Picture help key, which needs the type of the expression last accepted.
  c.expr_letter = e.letter;
  c.expr_type = expression_type(e);
  return 0;
}

// The expression box's answers (Section only for an addition).
std::vector<Answer> expression_answers(bool with_section) {
  // The callers use fixed indexes: 0 expression, 1 attributes, 2 picture, 3 blank when zero, 4
  // blank decimals. Section comes last, at 5, so that the others keep their places when it is left
  // out.
  std::vector<Answer> a;
  a.push_back(answer_at(M_EXPRESSION_LABEL, 1, 48, expression_check));
  a.push_back(answer_at(M_ATTRIBUTES_LABEL, 2, 28, attributes_check));
  a.back().help_key = [](int) { return show_attribute_help(); };
  a.push_back(answer_at(M_PICTURE, 3, 28));
  a.push_back(answer_at(M_BLANK_ZERO_LABEL, 4, 8, yes_no_check));
  a.push_back(answer_at(M_BLANK_DECIMALS_LABEL, 5, 8, yes_no_check));
  if (with_section) {
    a.push_back(answer_at(M_SECTION_LABEL, 6, 8, section_check));
    a.back().help = M_SECTION_HELP;
    a.back().help_key = [](int) { return show_section_help(); };
  }
  return a;
}

// The Picture answer's help key: the picture the value shows, once the
// answer that names the value holds text.
void picture_help(std::vector<Answer>& a, std::size_t picture, std::function<void(type_word&, char&)> type) {
  // The help key keeps the address of the caller's vector, so that vector must outlive the box and
  // must not be replaced by a copy. Going through the address lets the key see what has been typed
  // by the time it is pressed.
  std::vector<Answer> *answers = &a;
  a[picture].help_key = [answers, type](int) {
    if ((*answers)[0].text().empty()) return 0;
    type_word t = 0;
    char letter = 'N';
    // The type is asked for at the key press, not when the box is built, since an expression's
    // type is known only after its answer has been checked.
    type(t, letter);
    return show_picture_help(t, letter);
  };
}

void expression_picture_help(std::vector<Answer>& a) {
  // Index 2 is Picture in expression_answers(); in field_answers() it is 3, which is why the two
  // boxes have separate helpers.
  picture_help(a, 2, [](type_word& t, char& letter) {
    t = current().expr_type;
    letter = current().expr_letter;
  });
}

void field_picture_help(std::vector<Answer>& a, type_word field_type, char field_letter) {
  // The field's type is settled before the box opens, so it is captured by value, unlike the
  // expression's, which is read from current() at each press.
  picture_help(a, 3, [field_type, field_letter](type_word& t, char& letter) {
    t = field_type;
    letter = field_letter;
  });
}

// is_yes() and is_no() are not opposites: a blank answer is neither, and the modify commands then
// leave the flag as it was.
bool is_yes(const Answer& a) { return a.value[0] == 'Y' || a.value[0] == 'y'; }
bool is_no(const Answer& a) { return a.value[0] == 'N' || a.value[0] == 'n'; }

// A flag clause: the keyword alone when on, removed when off.
void write_flag(int line, int column, uint32_t keyword, bool on) {
  // A single blank is a value without text, which leaves the bare keyword; an empty string removes
  // the clause.
  write_statement(line, column, keyword, on ? " " : "");
}

// The change is in the lines: the screen's objects again, the grid drawn.
void changed_and_reloaded() { settle_change(true); }

void delete_object(uint16_t kind) {
  uint16_t code = code_under_cursor();
  // The kind is compared first because an index has meaning only within its own kind: with the
  // cursor on a text, deleting a field must do nothing.
  if ((code & KIND_MASK) != kind) return;
  if (!find_statement(code & INDEX_MASK, kind)) return;
  pass().wanted = 0;
  // A reference is enough here, as the start position is read once, before the text is deleted.
  const StatementState& st = statement();
  delete_statement_text(st.start_line, st.start_column);
  changed_and_reloaded();
}

// The cursor as a statement's "@" position.
std::string cursor_coords() {
  const EditorState& ed = editor();
  const ScreenEntry *e = current_entry();
  // Statements hold positions relative to the current entry: cursor column 20 with a column offset
  // of 5 gives 15. Without an entry the cursor is used as it stands.
  return coord_text(ed.row - (e ? e->row_offset : 0), ed.column - (e ? e->column_offset : 0));
}

// The field box's answers, in screen order.
std::vector<Answer> field_answers() {
  // Indexes used by the commands: 0 name, 1 help, 2 attributes, 3 picture, 4 allowed, 5
  // disallowed, 6 default, 7 when, 8 lookup, 9 to 12 the flags in kFlagBits order, 13 timeout, 14
  // uppercase, 15 lowercase.
  std::vector<Answer> a;
  a.push_back(answer_at(M_FIELD_NAME, 0, 28));
  a.push_back(answer_at(M_HELP_LABEL, 1, 80));
  a.back().row = 2, a.back().column = 0;
  a.push_back(answer_at(M_ATTRIBUTES_LABEL, 3, 28, attributes_check));
  a.back().help = M_ATTRIBUTE_LETTERS;
  a.back().help_key = [](int) { return show_attribute_help(); };
  a.push_back(answer_at(M_PICTURE, 4, 28));
  a.push_back(answer_at(M_ALLOWED_LABEL, 5, 28));
  a.push_back(answer_at(M_DISALLOWED_LABEL, 6, 28));
  a.push_back(answer_at(M_DEFAULT_LABEL, 7, 28));
  a.push_back(answer_at(M_WHEN_LABEL, 8, 80));
  a.back().row = 9, a.back().column = 0;
  a.push_back(answer_at(M_LOOKUP_LABEL, 10, 48));
  // The rows come from the answer count: nine answers exist here, so these four land on rows 11 to
  // 14. The 2 added makes up for the second rows of Help and When, and another answer above would
  // move them all.
  for (int label : {M_OPTIONAL_LABEL, M_AUTO_RETURN_LABEL, M_BLANK_ZERO_LABEL,
                    M_BLANK_DECIMALS_LABEL}) a.push_back(answer_at(label, static_cast<int>(a.size()) + 2, 8, yes_no_check));
  a.push_back(answer_at(M_TIMEOUT_LABEL, 15, 8, timeout_check));
  a.push_back(answer_at(M_UPPERCASE_LABEL, 16, 8, yes_no_check));
  a.push_back(answer_at(M_LOWERCASE_LABEL, 17, 8, yes_no_check));
  return a;
}

// The flag bits of the Optional, Auto Return and the two Blank answers.
const uint16_t kFlagBits[] = {0x01, 0x08, 0x10, 0x20};

}  // namespace

void add_expression(bool prefill) {
  Current& c = current();
  c = Current{};
  std::vector<Answer> a = expression_answers(true);
  expression_picture_help(a);
  if (prefill) a[0].set(picked_field() + subscript_text(picked_subscript()));
  // The three answers start with valid values, so the box can be accepted without visiting them:
  // both flags off and the expression in the detail section.
  a[3].set("N");
  a[4].set("N");
  a[5].set("D");
  if (!run_box(M_EXPR_ADD_TITLE, 10, 77, a)) return;
  bool before = a[5].value[0] == 'B' || a[5].value[0] == 'b';
  // A negative line means that there is no place for the statement, and the command ends with the
  // source unchanged.
  int at = before ? before_insert_line() : find_detail_insert_point();
  if (at < 0) return;
  // The bare DISPLAY goes in first, because the clause writers below need an existing statement to
  // work on. Its tab fills column 0, so they find it at column 1.
  if (!insert_line(at, "\tdisplay " + a[0].text() + " " + cursor_coords() + "\n")) return;
  std::string picture = a[2].text();
  if (!picture.empty()) write_statement(at, 1, VERB_PIC, picture);
  if (c.attributes) rewrite_attribute_clauses(at, 1, c.attributes);
  if (is_yes(a[3])) write_flag(at, 1, VERB_BLANK_WHEN_ZERO, true);
  if (is_yes(a[4])) write_flag(at, 1, VERB_BLANK_DECIMALS_WHEN_ZERO, true);
  changed_and_reloaded();
}

// Returns 0 when no expression is found under the cursor, -1 when the box is left, and 1 once the
// changes are settled.
int modify_expression() {
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  if (!find_statement(index, KIND_EXPR)) return 0;
  pass().wanted = 0;
  // Copied, as the comparisons after the box need the clauses as they were before any rewriting.
  StatementState st = statement();
  const PaintExpr *x = table_row(tables().exprs, index);
  if (!x) return 0;
  Current& c = current();
  c = Current{};
  // Starting from the statement's own attributes means that an untouched answer compares equal
  // later and its clauses are not rewritten.
  c.attributes = st.attributes;
  c.letters = attribute_letters(st.attributes);
  std::vector<Answer> a = expression_answers(false);
  expression_picture_help(a);
  a[0].set(x->text);
  a[1].set(c.letters);
  a[2].set(st.picture);
  a[3].set(yes_no(st.input_flags & 0x10));
  a[4].set(yes_no(st.input_flags & 0x20));
  std::string old_text = x->text;
  if (!run_box(M_EXPR_MODIFY_TITLE, 10, 77, a)) return -1;
  int line = st.start_line, column = st.start_column;
  if (c.attributes != st.attributes) rewrite_attribute_clauses(line, column, c.attributes);
  if (a[2].text() != st.picture) write_statement(line, column, VERB_PIC, a[2].text());
  if (a[0].text().substr(0, 47) != old_text.substr(0, 47)) {
    // The statement is looked up again because the attribute and picture clauses may just have
    // been rewritten.
    find_statement(index, KIND_EXPR);
    pass().wanted = 0;
    replace_statement_expression(statement().start_line, statement().start_column, a[0].text());
  }
  bool bwz = st.input_flags & 0x10, bdz = st.input_flags & 0x20;
  // Only a real change is written: Y with the clause already there, N without it, or a blank
  // answer does nothing.
  if ((is_yes(a[3]) && !bwz) || (is_no(a[3]) && bwz))
    write_flag(line, column, VERB_BLANK_WHEN_ZERO, is_yes(a[3]));
  if ((is_yes(a[4]) && !bdz) || (is_no(a[4]) && bdz))
    write_flag(line, column, VERB_BLANK_DECIMALS_WHEN_ZERO, is_yes(a[4]));
  changed_and_reloaded();
  return 1;
}

void delete_expression() { delete_object(KIND_EXPR); }
void delete_field() { delete_object(KIND_FIELD); }

// Returns 0 when no field is found, -1 when the box is left, and otherwise 1 or the result of the
// last write_statement() call.
int modify_field() {
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  if (!find_statement(index, KIND_FIELD)) return 0;
  pass().wanted = 0;
  StatementState st = statement();
  const PaintField *f = table_row(tables().fields, index);
  if (!f) return 0;
  Current& c = current();
  c = Current{};
  c.attributes = st.attributes;
  c.letters = attribute_letters(st.attributes);
  std::vector<Answer> a = field_answers();
  field_picture_help(a, f->type, f->letter);
  a[0].set(f->name + subscript_text(f->subscript));
  a[1].set(st.help);
  a[2].set(c.letters);
  a[3].set(st.picture);
  a[4].set(st.allow);
  a[5].set(st.disallow);
  a[6].set(st.default_text);
  a[7].set(st.when);
  a[8].set(st.look_up);
  // Answers 9 to 12 pair with kFlagBits by position, so the order of the labels in field_answers()
  // and that of the bits must change together.
  for (int i = 0; i < 4; ++i) a[9 + static_cast<std::size_t>(i)].set(yes_no(st.input_flags & kFlagBits[i]));
  a[13].set(st.time_out);
  a[14].set(yes_no(st.input_flags & 0x04));
  a[15].set(yes_no(st.input_flags & 0x02));
  if (!run_box(M_FIELD_MODIFY_TITLE, 21, 80, a)) return -1;
  int line = st.start_line, column = st.start_column;
  int result = 1;
  std::string help = a[1].text();
  if (help != st.help) {
    // Quoted only after the comparison, since st.help is what the box was filled with and added
    // quotes would make an unchanged text look different.
    quote_help_text(help, 200);
    result = write_statement(line, column, VERB_HELP, help);
  }
  // Each row ties an answer to its old text and its keyword, and the rows are written in this
  // order, not that of the screen. The pointers lead into the local copy st, so rewriting the
  // source does not alter them.
  const struct {
    std::size_t answer;
    const std::string *old;
    uint32_t keyword;
  } texts[] = {{4, &st.allow, VERB_ALLOW},       {5, &st.disallow, VERB_DISALLOW},
               {13, &st.time_out, VERB_TIME_OUT}, {6, &st.default_text, VERB_DEFAULT},
               {8, &st.look_up, VERB_LOOK_UP},    {7, &st.when, VERB_WHEN}};
  for (const auto& t : texts)
    if (a[t.answer].text() != *t.old) result = write_statement(line, column, t.keyword, a[t.answer].text());
  if (c.attributes != st.attributes) rewrite_attribute_clauses(line, column, c.attributes);
  if (a[3].text() != st.picture) result = write_statement(line, column, VERB_PIC, a[3].text());
  // The flag clauses: written when turned on, removed when turned off.
  uint16_t flags = st.input_flags;
  // Y sets the bit and N clears it; other input leaves the statement's own setting in flags.
  auto take = [&](const Answer& x, uint16_t bit) {
    if (is_yes(x)) flags |= bit;
    else if (is_no(x)) flags &= static_cast<uint16_t>(~bit);
  };
  for (int i = 0; i < 4; ++i) take(a[9 + static_cast<std::size_t>(i)], kFlagBits[i]);
  take(a[14], 0x04);
  if (!is_yes(a[14])) take(a[15], 0x02);
  const struct {
    uint16_t bit;
    uint32_t keyword;
  } words[] = {{0x04, VERB_UPPER_CASE},      {0x02, VERB_LOWER_CASE},
               {0x01, VERB_OPTIONAL},        {0x08, VERB_AUTO_RETURN},
               {0x10, VERB_BLANK_WHEN_ZERO}, {0x20, VERB_BLANK_DECIMALS_WHEN_ZERO}};
  // Each bit is compared by itself. Going from 0x09 to 0x11 removes AUTO RETURN (0x08), writes
  // BLANK WHEN ZERO (0x10) and does not touch OPTIONAL (0x01).
  for (const auto& w : words)
    if ((flags & w.bit) != (st.input_flags & w.bit))
      result = write_statement(line, column, w.keyword, (flags & w.bit) ? " " : "");
  changed_and_reloaded();
  return result;
}

void add_input_field() {
  const std::string name = picked_field();
  int16_t subscript = picked_subscript();
  paint::FieldType type = lookup_field(name);
  // True for a field that the lookup found, whose type has a bit of 0x7800 and which lacks
  // OF_DEFINED. Such a field gets no case clause below, whatever the answers say.
  bool numeric_dictionary = type.found && (type.type & 0x7800) && !(type.flags & OF_DEFINED);
  Current& c = current();
  c = Current{};
  std::vector<Answer> a = field_answers();
  field_picture_help(a, type.type, type.letter);
  a[0].set(name + subscript_text(subscript));
  if (!run_box(M_FIELD_ADD_TITLE, 21, 80, a)) return;
  // The place is sought only after the box is accepted, so leaving the box changes nothing in the
  // source.
  int line = find_detail_insert_point();
  if (line < 0) return;
  if (!insert_line(line, "\taccept " + name + subscript_text(subscript) + " " + cursor_coords() +
                             "\n"))
    return;
  std::string help = a[1].text();
  if (!help.empty()) quote_help_text(help, 200);
  // The statement is new and has no old clauses to remove, so empty answers are skipped rather
  // than written as removals.
  auto text = [&](uint32_t keyword, const std::string& value) {
    if (!value.empty()) write_statement(line, 1, keyword, value);
  };
  auto flag = [&](uint32_t keyword, bool on) {
    if (on) write_statement(line, 1, keyword, " ");
  };
  text(VERB_PIC, a[3].text());
  if (c.attributes) rewrite_attribute_clauses(line, 1, c.attributes);
  text(VERB_HELP, help);
  text(VERB_ALLOW, a[4].text());
  text(VERB_TIME_OUT, a[13].text());
  text(VERB_DISALLOW, a[5].text());
  // The case clauses exclude each other: with Y in both answers only UPPER CASE is written.
  bool upper = !numeric_dictionary && is_yes(a[14]);
  flag(VERB_UPPER_CASE, upper);
  flag(VERB_LOWER_CASE, !numeric_dictionary && !upper && is_yes(a[15]));
  text(VERB_DEFAULT, a[6].text());
  text(VERB_LOOK_UP, a[8].text());
  text(VERB_WHEN, a[7].text());
  // Answers 9 to 12 are again Optional, Auto Return and the two Blank flags; the keywords must
  // follow that order.
  for (std::size_t i = 0; i < 4; ++i)
    flag(i == 0 ? VERB_OPTIONAL : i == 1 ? VERB_AUTO_RETURN : i == 2 ? VERB_BLANK_WHEN_ZERO
                                                                      : VERB_BLANK_DECIMALS_WHEN_ZERO,
         is_yes(a[9 + i]));
  // The screen's objects are loaded once, after the last clause, so they are built from the
  // complete statement.
  changed_and_reloaded();
}

}  // namespace kor::korpaint
