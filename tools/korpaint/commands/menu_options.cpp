// Menu options: the OPTION ADDITION box with the option's help, when,
// security and log clauses and up to five action lines, written as a new
// OPTION statement at the end of the detail section; the OPTION MODIFY
// box, which rewrites only what changed.
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/base/verb_codes.h"
#include "runtime/base/verbs.h"
#include "tools/korpaint/commands/answer_box.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

namespace {

// The upper seven bits of a grid code hold the object's kind; the table index comes from the bits
// INDEX_MASK keeps.
constexpr uint16_t KIND_MASK = 0xfe00;
// The action answers follow the five of option_answers(), at indexes 5 to 9 and on rows 8 to 12 of
// the addition box.
constexpr int kActionLines = 5;

// An empty option is refused without a word.
int check_not_empty(char *v) { return trimmed_answer(v).empty() ? 1 : 0; }

// Empty, or a level from 1 to 9.
int check_security(char *v) {
  std::string t = trimmed_answer(v);
  if (t.empty()) return 0;
  char *end = nullptr;
  long level = std::strtol(t.c_str(), &end, 10);
  // The whole answer must be a number: "3x" leaves end at the x and is refused, and "10" fails the
  // range.
  if (*end == 0 && level >= 1 && level <= 9) return 0;
  show_message(msg(M_SECURITY_RANGE));
  return 1;
}

std::string word(uint32_t verb) {
  // A null name becomes an empty string, since a std::string may not be built from a null pointer.
  const char *w = verb_name(verb);
  return w ? w : "";
}

// A log text in double quotes unless it comes quoted (single quotes when
// it holds a double quote).
std::string quoted_log(const std::string& log) {
  if (log.empty() || log[0] == '"' || log[0] == '\'') return log;
  // The text say "hi" holds a double quote and so becomes 'say "hi"'.
  char q = log.find('"') != std::string::npos ? '\'' : '"';
  return q + log + q;
}

// The answers both boxes share: option, help, when, security and log.
std::vector<Answer> option_answers(int label_column, int text_width) {
  // Both boxes read these answers by index: 0 option, 1 help, 2 when, 3 security, 4 log. An answer
  // put in between shifts the later ones and the action lines too.
  std::vector<Answer> a;
  a.push_back(answer_at(M_OPTION_LABEL, 1, 60, check_not_empty));
  a.back().column = 12;
  a.push_back(answer_at(M_HELP_LABEL, 2, text_width));
  // Help, like When below, has its text on the row under its label, from column 0, to get the full
  // width.
  a.back().row = 3, a.back().column = 0;
  a.push_back(answer_at(M_WHEN_LABEL, 4, text_width));
  a.back().row = 5, a.back().column = 0;
  a.push_back(answer_at(M_SECURITY_LABEL, 6, 3, check_security));
  a.back().column = 12;
  a.push_back(answer_at(M_LOG_LABEL, 7, 38));
  a.back().column = 12;
  for (Answer& x : a) x.label_column = label_column;
  return a;
}

}  // namespace

void add_option() {
  std::vector<Answer> a = option_answers(1, 80);
  for (int i = 0; i < kActionLines; ++i) {
    a.push_back(answer_at(i == 0 ? M_STATEMENT_LABEL : 0, 8 + i, 64));
    a.back().column = 12;
  }
  paint_state().status_redraw = true;
  if (!run_box(M_OPTION_ADD_TITLE, 15, 80, a)) return;
  std::string option = a[0].text();
  if (option.empty()) return;
  quote_help_text(option, 80);
  std::string help = a[1].text(), when = a[2].text(), security = a[3].text(), log = a[4].text();
  if (!help.empty()) quote_help_text(help, 81);
  const EditorState& ed = editor();
  const ScreenEntry *e = current_entry();
  std::vector<std::string> lines;
  // The position is the cursor less the current entry's offsets: row 12 with a row offset of 2
  // passes 10 to coord_text().
  lines.push_back("\t" + word(VERB_OPTION) + " " + option + " " +
                  coord_text(ed.row - (e ? e->row_offset : 0), ed.column - (e ? e->column_offset : 0)) +
                  "\n");
  if (!when.empty()) lines.push_back("\t\t" + word(VERB_WHEN) + " " + when + "\n");
  if (!help.empty()) lines.push_back("\t\t" + word(VERB_HELP) + " " + help + "\n");
  if (!security.empty()) lines.push_back("\t\t" + word(VERB_SECURITY) + " " + security + "\n");
  if (!log.empty()) lines.push_back("\t\t" + word(VERB_LOG) + " " + quoted_log(log) + "\n");
  for (int i = 0; i < kActionLines; ++i) {
    std::string action = a[5 + static_cast<std::size_t>(i)].text();
    // The first empty action ends the list, so an action typed below a gap is not written.
    if (action.empty()) break;
    lines.push_back("\t\t" + action + "\n");
  }
  int at = find_detail_insert_point();
  // Nothing is inserted unless there is a place for the option and room for all of its lines.
  if (at < 0 || !grow_line_store(static_cast<int>(lines.size()))) return;
  for (const std::string& l : lines)
    if (!insert_line(at++, l)) break;
  settle_change(true);
}

// Returns 0 when the cursor is not on an option that can be found, -1 when the box is left or the
// option text emptied, and 1 after the changes are settled.
int modify_option() {
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  const PaintOption *o = table_row(tables().options, index);
  if ((code & KIND_MASK) != KIND_OPTION || !o || !find_statement(index, KIND_OPTION)) return 0;
  pass().wanted = 0;
  // A copy, so the old clauses stay available for the comparisons below while the source is being
  // rewritten.
  const StatementState st = statement();
  std::string text = o->translation == 1 ? o->default_text : o->text;
  std::vector<Answer> a = option_answers(0, 79);
  a[0].set(text);
  a[1].set(st.option_help);
  a[2].set(st.option_when);
  a[3].set(st.option_security);
  a[4].set(st.option_log);
  paint_state().status_redraw = true;
  if (!run_box(M_OPTION_MODIFY_TITLE, 10, 80, a) || a[0].text().empty()) return -1;
  int line = st.start_line, column = st.start_column;
  // Only the first 60 characters count, the width of the answer, so a difference beyond them
  // causes no rewrite.
  if (a[0].text().substr(0, 60) != text.substr(0, 60)) replace_statement_text(line, column, a[0].text());
  std::string help = a[1].text();
  if (help.substr(0, 80) != st.option_help.substr(0, 80)) {
    // An emptied help stays empty rather than becoming a pair of quotes, because an empty value
    // makes write_statement() remove the clause.
    if (!help.empty()) quote_help_text(help, 81);
    write_statement(line, column, VERB_HELP, help);
  }
  if (a[2].text().substr(0, 80) != st.option_when.substr(0, 80))
    write_statement(line, column, VERB_WHEN, a[2].text());
  if (a[3].text() != st.option_security) write_statement(line, column, VERB_SECURITY, a[3].text());
  // quoted_log() passes an empty text through, so clearing the answer removes the LOG clause.
  if (a[4].text() != st.option_log) write_statement(line, column, VERB_LOG, quoted_log(a[4].text()));
  settle_change(true);
  return 1;
}

}  // namespace kor::korpaint
