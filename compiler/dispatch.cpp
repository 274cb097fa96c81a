// The statement dispatcher: one row per statement word, naming the
// prologue the statement takes and the compiler that compiles it.  The
// dispatcher's own rows report words that cannot start a statement where
// they stand.  A row whose compiler is not part of this build yet has no
// compiler: its statement is read over without code.
#include <unordered_map>

#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "compiler/lexer.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

// plain and flagged are passed on as the argument of begin_statement, so their values 0 and 1
// matter. none is tested for first and never passed; such rows call begin_statement themselves if
// they need it.
enum Prologue { none = -1, plain = 0, flagged = 1 };

// A null compile is no error in itself: compile_statement then looks for a registered compiler
// under the same token.
struct DispatchRow {
  const char *word;
  Prologue prologue;
  StatementCompiler compile;
};

// An END word, ELSE or ELSE-IF that no open statement takes.
int stray_end() {
  // The row has no prologue, so begin_statement is called here, after the error is reported. Its
  // result is ignored because the statement is skipped either way.
  error_num(24);
  begin_statement(1);
  return skip_statement();
}

int end_option() {
  // Inside a menu the word draws only a warning and returns 0, with nothing skipped. Elsewhere it
  // is error 24, the statement is skipped and -1 is returned. Both paths run the flagged prologue.
  if (compile_state.in_menu) {
    warning_str("END-OPTION ignored in MENU", "");
  } else {
    error_num(24);
    skip_statement();
  }
  begin_statement(1);
  return compile_state.in_menu ? 0 : -1;
}

int no_longer_supported() {
  error_str_token("Statement no longer supported");
  return skip_statement();
}

int ignored() {
  // token.text is used before skip_statement reads on. The result is 0 since only a warning was
  // given.
  warning_str("Statement ignored", token.text);
  skip_statement();
  return 0;
}

int case_outside_switch() {
  error_num(102);
  // Flag 0 is passed here, where the stray END words pass 1.
  begin_statement(0);
  return skip_statement();
}

int until_outside_repeat() {
  error_num(112);
  begin_statement(0);
  return skip_statement();
}

int command_group() {
  error_num(62);
  begin_statement(1);
  return skip_statement();
}

// Row order carries no meaning, as rows are found by token. Synonyms such as initialise and
// initialize each have a row of their own.
const DispatchRow kRows[] = {
    {"version_number", none, nullptr},
    {"abort", plain, nullptr},
    {"message", plain, nullptr},
    {"accept", plain, nullptr},
    {"acknowledge", plain, nullptr},
    {"audit", plain, nullptr},
    {"back_to_detail", plain, nullptr},
    {"begin", plain, nullptr},
    {"box", plain, nullptr},
    {"box_char", plain, nullptr},
    {"box_character", plain, nullptr},
    {"break", plain, nullptr},
    {"check_box", flagged, nullptr},
    {"clear", plain, nullptr},
    {"command", plain, nullptr},
    {"enquire", plain, nullptr},
    {"enquiry", plain, nullptr},
    {"query", plain, nullptr},
    {"sql", plain, nullptr},
    {"call", plain, nullptr},
    {"spl", plain, nullptr},
    {"commit", plain, nullptr},
    {"confirm", flagged, nullptr},
    {"continue", plain, nullptr},
    {"continue_entry", plain, nullptr},
    {"do", plain, nullptr},
    {"end_api", none, stray_end},
    {"end_check_box", none, stray_end},
    {"end_confirm", none, stray_end},
    {"end_extract", none, stray_end},
    {"end_menu", none, stray_end},
    {"end_on", none, stray_end},
    {"end_radio_button", none, stray_end},
    {"end_procedure", none, stray_end},
    {"end_record", none, stray_end},
    {"end_screen", none, stray_end},
    {"end_validation", none, stray_end},
    {"end_validations", none, stray_end},
    {"end_for", none, stray_end},
    {"end_repeat", none, stray_end},
    {"end_switch", none, stray_end},
    {"end_while", none, stray_end},
    {"else", none, stray_end},
    {"else_if", none, stray_end},
    {"end", none, stray_end},
    {"end_if", none, stray_end},
    {"end_option", none, end_option},
    {"exit", plain, nullptr},
    {"extract", plain, nullptr},
    {"get", plain, nullptr},
    {"go_to", none, no_longer_supported},
    {"label", none, no_longer_supported},
    {"image", none, ignored},
    {"initialise", plain, nullptr},
    {"initialize", plain, nullptr},
    {"link", none, nullptr},
    {"locking_method", plain, nullptr},
    {"lock_method", plain, nullptr},
    {"mode", none, nullptr},
    {"modes", none, nullptr},
    {"object", none, nullptr},
    {"open", plain, nullptr},
    {"option", flagged, nullptr},
    {"pause", plain, nullptr},
    {"pop", plain, nullptr},
    {"restore", plain, nullptr},
    {"position", plain, nullptr},
    {"push", plain, nullptr},
    {"save", plain, nullptr},
    {"radio_button", flagged, nullptr},
    {"re_enter", plain, nullptr},
    {"refresh", plain, nullptr},
    {"re_select", plain, nullptr},
    {"roll_back", plain, nullptr},
    {"serial", plain, nullptr},
    {"string", plain, nullptr},
    {"transaction", plain, nullptr},
    {"display", plain, nullptr},
    {"print", plain, nullptr},
    {"case", none, case_outside_switch},
    {"for", plain, nullptr},
    {"need", plain, nullptr},
    {"page", plain, nullptr},
    {"repeat", plain, nullptr},
    {"skip", plain, nullptr},
    {"switch", plain, nullptr},
    {"until", none, until_outside_repeat},
    {"while", plain, nullptr},
    {"define", none, nullptr},
    {"field", none, nullptr},
    {"fields", none, nullptr},
    {"if", plain, nullptr},
    {"set", plain, nullptr},
    {"after", none, command_group},
    {"before", none, command_group},
    {"detail", none, command_group},
    {"report", plain, nullptr},
    {"close", plain, nullptr},
    {"unlock", plain, nullptr},
    {"delete", plain, nullptr},
    {"insert", plain, nullptr},
    {"select", plain, nullptr},
    {"update", plain, nullptr},
    {"api", none, nullptr},
    {"menu", none, nullptr},
    {"proc", none, nullptr},
    {"procedure", none, nullptr},
    {"screen", none, nullptr},
};

// The rows by token, made once from the verb table.
const DispatchRow *find_row(std::uint32_t code) {
  // The map is built on the first lookup and holds pointers into kRows, which stay valid because
  // the table is static. emplace keeps the first row if two words give the same token.
  static const std::unordered_map<std::uint32_t, const DispatchRow *> by_token = [] {
    std::unordered_map<std::uint32_t, const DispatchRow *> m;
    for (const DispatchRow& r : kRows) m.emplace(find_verb(r.word), &r);
    return m;
  }();
  auto it = by_token.find(code);
  return it == by_token.end() ? nullptr : it->second;
}

// Compilers registered by the statement files, by token.
std::unordered_map<std::uint32_t, StatementCompiler>& registered() {
  // The map is a local static so that it exists as soon as it is first used. Registrars in other
  // files run during static initialisation, whose order between files is not fixed.
  static std::unordered_map<std::uint32_t, StatementCompiler> m;
  return m;
}

}  // namespace

void register_statement(const char *word, StatementCompiler compile) {
  // Registering a second compiler for the same token replaces the first. The word is turned into
  // its token here, so find_verb must already work during static initialisation.
  registered()[find_verb(word)] = compile;
}

int dispatch_rows_unknown() {
  int n = 0;
  // Counts the words whose token lacks the statement class bit; compile_statement could not reach
  // such a row, since it tests is_statement first.
  for (const DispatchRow& r : kRows)
    if (!(find_verb(r.word) & VERB_CLASS_STATEMENT)) n++;
  return n;
}

int compile_statement() {
  // The code is copied before consume_token and the prologue, because token is shared and changes
  // as the lexer reads on.
  std::uint32_t code = token.code;
  consume_token();
  const DispatchRow *row = is_statement(code) ? find_row(code) : nullptr;
  if (!row) {
    error_num(1);
    return skip_statement();
  }
  StatementCompiler compile = row->compile;
  // The row's own compiler wins, and the registry is consulted only when the row has none. A
  // compiler registered for case would therefore not be called, as that row names
  // case_outside_switch.
  if (!compile) {
    auto it = registered().find(code);
    if (it != registered().end()) compile = it->second;
  }
  // The prologue runs only when there is a compiler to follow it, and a negative result ends the
  // statement before that compiler is called. For push, begin_statement(0) runs first and then the
  // registered compiler; for else, stray_end is called directly.
  if (row->prologue != none && compile && begin_statement(row->prologue) < 0) return -1;
  if (!compile) {
    skip_statement();  // its compiler is not part of this build yet
    return 0;
  }
  return compile();
}

}  // namespace kor
