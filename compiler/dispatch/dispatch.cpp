// The statement dispatcher: one row per statement word, naming the
// prologue the statement takes and the compiler that compiles it (its own,
// or the one a statement file registered).  The dispatcher's own rows
// report words that cannot start a statement where they stand and compile
// BREAK, CONTINUE, CONTINUE-ENTRY and PAUSE.  A row whose compiler is not
// part of this build yet has no compiler: after its prologue the statement
// is read over without code.
#include <unordered_map>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/lexer/lexer.h"
#include "compiler/dispatch/statements.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

// The word of the statement being dispatched, for its statement header.
std::uint32_t statement_word = 0;

enum Prologue { none = -1, plain = 0, flagged = 1 };

struct DispatchRow {
  const char *word;
  Prologue prologue;
  StatementCompiler compile;
};

// An END word, ELSE or ELSE-IF that no open statement takes.
int stray_end() {
  error_num(24);
  begin_statement(1);
  return skip_statement();
}

int end_option() {
  bool in_menu = current_unit_kind() == L::proc::MENU;
  if (in_menu) {
    warning_str("END-OPTION ignored in MENU", "");
  } else {
    error_num(24);
    skip_statement();
  }
  begin_statement(1);
  return in_menu ? 0 : -1;
}

// The statement header and one operation without operands.
void emit_plain(int opcode) {
  put_stmt_header(statement_word);
  add_op(opcode);
}

// BREAK and CONTINUE leave the innermost loop's pass.
int leave_loop(int opcode) {
  if (compile_state.loop_depth == 0) error_num(73);
  emit_plain(opcode);
  compile_state.path_ended = true;
  settle_lock_states(1);
  return 0;
}

int break_statement() { return leave_loop(20); }
int continue_statement() { return leave_loop(21); }

int continue_entry() {
  if (compile_state.loop_depth > 0 &&
      !(current_unit_kind() == L::proc::SCREEN && compile_state.section == 1))
    error_num(54);
  if (compile_state.loop_depth == 0) error_num(73);
  emit_plain(L::op::MODE_TEST);
  settle_lock_states(1);
  return 0;
}

int pause_statement() {
  emit_plain(73);
  return 0;
}

int no_longer_supported() {
  error_str_token("Statement no longer supported");
  return skip_statement();
}

int ignored() {
  warning_str("Statement ignored", token.text);
  skip_statement();
  return 0;
}

int case_outside_switch() {
  error_num(102);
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
    {"break", plain, break_statement},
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
    {"continue", plain, continue_statement},
    {"continue_entry", plain, continue_entry},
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
    {"pause", plain, pause_statement},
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
    {"api", none, compile_program_unit},
    {"menu", none, compile_program_unit},
    {"proc", none, compile_program_unit},
    {"procedure", none, compile_program_unit},
    {"screen", none, compile_program_unit},
};

// The rows by token, made once from the verb table.
const DispatchRow *find_row(std::uint32_t code) {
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
  static std::unordered_map<std::uint32_t, StatementCompiler> m;
  return m;
}

}  // namespace

void register_statement(const char *word, StatementCompiler compile) {
  registered()[find_verb(word)] = compile;
}

int dispatch_rows_unknown() {
  int n = 0;
  for (const DispatchRow& r : kRows)
    if (!(find_verb(r.word) & VERB_CLASS_STATEMENT)) n++;
  return n;
}

int compile_statement() {
  std::uint32_t code = token.code;
  consume_token();
  const DispatchRow *row = is_statement(code) ? find_row(code) : nullptr;
  if (!row) {
    error_num(1);
    return skip_statement();
  }
  // A compiler registered by a statement file takes the place of the
  // dispatcher's own.
  StatementCompiler compile = row->compile;
  auto it = registered().find(code);
  if (it != registered().end()) compile = it->second;
  if (row->prologue != none && begin_statement(row->prologue) < 0) return -1;
  if (!compile) {
    skip_statement();  // its compiler is not part of this build yet
    return 0;
  }
  statement_word = code;
  return compile();
}

}  // namespace kor
