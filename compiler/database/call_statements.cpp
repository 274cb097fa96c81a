// COMMAND, CALL and QUERY (ENQUIRY): one operation and a command_record
// each; VERSION-NUMBER and LINK, which add entries to the header's
// version and library lists and emit nothing.
#include "compiler/database/access.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "runtime/base/text/text_helpers.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace CR = optab::command_record;

// Each run flag is a bit of its own, so a record can carry several. They gather in
// CommandClauses::flags and reach the command_record once, after the last clause.
constexpr std::uint16_t WAIT = 0x0200, EXTERNAL = 0x0100, LEAVE_FILES_OPEN = 0x0080,
                        NO_XTERM = 0x0040, NO_REFRESH = 0x0020, BATCH = 0x0010, NO_PAUSE = 0x0008,
                        PAUSE = 0x0004, SPOOL = 0x0002, BACKGROUND = 0x0001;
// The run modes exclude one another: each of their clauses passes this mask as `refused`. WAIT
// then BATCH finds 0x0200 & 0x0211 set and gets error 41; so does the same mode given twice.
constexpr std::uint16_t kRunModes = WAIT | BACKGROUND | BATCH;
constexpr int kMaxParameters = 999;
constexpr int kLinkLevel = 6;

enum class Kind { command, call, query };

// What the clauses of one statement have said so far. The bools catch a clause given twice. The
// record is kept as an offset, not an address, and its fields are reached through rec_set or op_at
// when needed.
struct CommandClauses {
  Kind kind;
  std::uint32_t record;
  std::uint16_t flags = 0;
  bool home = false, max = false, params = false, returning = false;
};

// A flag, refused (41, the flag still set) where `refused` bits are set
// already or the statement takes it not.
void flag(CommandClauses& cl, std::uint16_t bit, std::uint16_t refused, bool allowed) {
  // The test comes before the bit is set, so a clause can refuse a repeat of itself by naming its
  // own bit in `refused`.
  if (!allowed || (cl.flags & refused)) error_num(41);
  cl.flags |= bit;
}

// Walks to the tail so that entries stay in source order. The link is read through Field{0, 3}
// whatever the entry's type, so each kind of entry passed here must keep its next link in that
// place.
void append(std::uint32_t record, L::Field head, std::uint32_t entry) {
  std::uint32_t last = rec_get(record, head);
  if (!last) {
    rec_set(record, head, entry);
    return;
  }
  while (rec_get(last, L::Field{0, 3})) last = rec_get(last, L::Field{0, 3});
  rec_set(last, L::Field{0, 3}, entry);
}

bool ends_list(std::uint32_t c) {
  if (c == TOK_EOF || is_statement(c)) return true;
  // A word that is both a clause and a function does not end the list, since it may begin the next
  // expression.
  return (c & lex_masks.clause) && !(c & lex_masks.function);
}

// PARAMETERS [ARE] expressions; an array named alone passes every element.
void parameters(CommandClauses& cl) {
  std::uint32_t c = get_token();
  if (c != VERB_ARE) hold_token();
  for (c = get_token(); !ends_list(c); c = get_token()) {
    // The token just tested is the first of the expression, so it goes back before compile_expr
    // reads. The expression gets a level of its own, and its chain must be taken before pop_level
    // drops that level.
    hold_token();
    push_level();
    int rc = compile_expr();
    if (rc == 0) rc = end_expr();
    std::uint32_t chain = cur_level().first;
    pop_level();
    // A bad parameter adds no entry. Reading resumes at the next clause word, which the loop's own
    // test then recognises as the end of the list.
    if (rc != 0 || !chain) {
      error_num(51);
      skip_to_clause();
      continue;
    }
    std::uint32_t e = op_offset(op_alloc(oprec::arg_entry::size));
    rec_set(e, oprec::arg_entry::expr, chain);
    append(cl.record, CR::args, e);
  }
  // The word that ended the list belongs to the caller's clause loop, so it is put back.
  hold_token();
}

// RETURNING [ARE] fields: -1 after an error that skipped the statement.
int returning(CommandClauses& cl) {
  std::uint32_t c = get_token();
  if (c != VERB_ARE) hold_token();
  for (c = get_token(); !ends_list(c); c = get_token()) {
    std::uint32_t field = 0, e = 0;
    bool all = false;
    // Returning at once leaves the fields already appended in the record; compile_command_kind
    // then gives up before it stores the flags.
    if (return_field_entry(c, field, e, all)) return -1;
    append(cl.record, CR::returning, e);
  }
  hold_token();
  return 0;
}

// One clause: 1 at the statement word that ends them, -1 after an error
// that skipped the statement, else 0.
int command_clause(CommandClauses& cl, std::uint32_t c, std::uint32_t op) {
  bool command = cl.kind == Kind::command, call = cl.kind == Kind::call;
  switch (c) {
    case VERB_WAIT: flag(cl, WAIT, kRunModes, true); return 0;
    case VERB_BACKGROUND: case VERB_NO_WAIT:
      flag(cl, BACKGROUND, kRunModes, !cl.returning);
      return 0;
    case VERB_BATCH: flag(cl, BATCH, kRunModes, !cl.returning); return 0;
    case VERB_EXTERNAL: flag(cl, EXTERNAL, 0, command || call); return 0;
    case VERB_LEAVE_FILES_OPEN: flag(cl, LEAVE_FILES_OPEN, 0, call); return 0;
    case VERB_SPOOL: flag(cl, SPOOL, 0, cl.kind == Kind::query); return 0;
    case VERB_NO_PAUSE: flag(cl, NO_PAUSE, 0, cl.kind == Kind::query); return 0;
    // NO-REFRESH and NO-XTERM refuse an earlier PAUSE, and PAUSE below refuses an earlier one of
    // them, so the conflict is found in either order.
    case VERB_NO_REFRESH: flag(cl, NO_REFRESH, PAUSE, command); return 0;
    case VERB_NO_XTERM: flag(cl, NO_XTERM, PAUSE, command); return 0;
    case VERB_HOME: {
      if (cl.home) error_num(41);
      cl.home = true;
      std::uint32_t w = get_token();
      if (w != VERB_IS) hold_token();
      std::uint32_t chain = compile_alpha_chain();
      if (!chain) skip_to_clause();
      rec_set(cl.record, CR::home, chain);
      return 0;
    }
    case VERB_MAXIMUM_PARAMETERS: {
      if (cl.max) error_num(41);
      cl.max = true;
      std::uint32_t w = get_token();
      if (w != VERB_IS) hold_token();
      num_operand(op_at(cl.record) + CR::max_params.at, kMaxParameters);
      return 0;
    }
    case VERB_PARAMETERS:
      if (cl.params) error_num(41);
      cl.params = true;
      parameters(cl);
      return 0;
    case VERB_RETURNING:
      if (cl.returning || !call) error_num(41);
      cl.returning = true;
      return returning(cl);
    case VERB_ON: return compile_on_error(op, true, 0) < 0 ? -1 : 0;
    default: break;
  }
  // PAUSE is also a statement word, so this test must stand before the is_statement test, which
  // would end the COMMAND here. For CALL and QUERY the word does end the statement and is left to
  // be compiled as one of its own.
  if (c == VERB_PAUSE && command) {
    consume_token();  // a statement word, taken as a clause here
    flag(cl, PAUSE, NO_REFRESH | NO_XTERM, true);
    return 0;
  }
  if (c == TOK_EOF || is_statement(c)) return 1;
  error_num(5);
  skip_statement();
  return -1;
}

// The one path of COMMAND, CALL and QUERY. The record is allocated and tied to the operation
// first, then the name is read, then clauses until command_clause returns non-zero. The kind
// decides which clauses pass without error 41.
int compile_command_kind(Kind kind, std::uint32_t verb, int opcode) {
  CommandClauses cl{kind, op_offset(op_alloc(CR::size))};
  unsigned char *op = statement_op(verb, opcode);
  std::uint32_t op_off = op_offset(op);
  optab::put(op, oprec::op_first, cl.record);
  rec_set(cl.record, CR::name, compile_alpha_chain());
  for (;;) {
    int r = command_clause(cl, get_token(), op_off);
    if (r < 0) return -1;
    if (r > 0) break;
  }
  // LEAVE-FILES-OPEN drops EXTERNAL: flags 0x0180 become 0x0080. It also keeps the tracked lock
  // states; a CALL without it clears them, so statements after the call count no record as locked.
  if (cl.flags & LEAVE_FILES_OPEN) cl.flags &= static_cast<std::uint16_t>(~EXTERNAL);
  else if (kind == Kind::call) clear_lock_states();
  rec_set(cl.record, CR::flags, cl.flags);
  return 0;
}

int compile_command() { return compile_command_kind(Kind::command, VERB_COMMAND, oprec::COMMAND); }
int compile_call() { return compile_command_kind(Kind::call, VERB_CALL, oprec::CALL); }
int compile_query() { return compile_command_kind(Kind::query, VERB_QUERY, oprec::QUERY); }

// The source name as the lexer reports it, one pair of quotes removed.
std::string source_name() {
  std::string s = token.file_name;
  // Each end is tested by itself, so a name with a quote at one end loses just that one, and an
  // empty name passes through.
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

// Reads one token in the lexer's raw state. The state is reset only if it is still raw afterwards,
// so a state the lexer set itself is not overwritten.
std::uint32_t raw_word() {
  token.state = TOK_STATE_RAW;
  std::uint32_t c = get_token();
  if (token.state == TOK_STATE_RAW) token.state = 0;
  return c;
}

int compile_version_number() {
  std::uint32_t c = raw_word();
  // In the raw state the optional IS can arrive as plain text rather than as its verb, so both
  // forms are skipped. The text form matches in lower case only.
  if (c == VERB_IS || (c == TOK_RAW && token.text == "is")) c = raw_word();
  if (c != TOK_RAW && c != TOK_ALPHA && c != TOK_NUMBER) {
    error_num(138);
    return skip_statement();
  }
  std::string text = token.text;
  // A raw version with other characters draws a warning and is still stored: 7.1 passes quietly,
  // 7.1b is warned about. Quoted text is not checked.
  if (c == TOK_RAW && text.find_first_not_of("0123456789.") != std::string::npos) warning_num(138);
  std::uint32_t entry = op_offset(op_alloc(L::version_entry::size));
  rec_set(entry, L::version_entry::text, op_offset(op_savetext(text)));
  rec_set(entry, L::version_entry::source, op_offset(op_savetext(source_name())));
  // The header address is taken after the allocations above, and the entry goes to the tail, so
  // versions stay in source order.
  unsigned char *h = op_start();
  std::uint32_t last = L::get_raw(h, L::header::version_list);
  if (!last) {
    L::put(h, L::header::version_list, entry);
    return 0;
  }
  while (rec_get(last, L::version_entry::next)) last = rec_get(last, L::version_entry::next);
  rec_set(last, L::version_entry::next, entry);
  return 0;
}

// The library's entry, made when the name is new.
std::uint32_t add_link(std::string name) {
  // The name is put in one form before the search, so sub\tools and sub/tools share an entry.
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  strip_ext(name);
  max_opt_ver(kLinkLevel);
  unsigned char *h = op_start();
  int count = 0;
  // An early return leaves `count` unused; when the name is new, the loop has passed the whole
  // list and `count` is its length. That becomes the new entry's number: 0 for the first library,
  // 1 for the second.
  for (std::uint32_t e = L::get_raw(h, L::header::link_list); e; e = rec_get(e, L::link_entry::next)) {
    if (text_at(rec_get(e, L::link_entry::name)) == name) return e;
    count++;
  }
  std::uint32_t entry = op_offset(op_alloc(L::link_entry::size));
  rec_set(entry, L::link_entry::number, static_cast<std::uint32_t>(count));
  rec_set(entry, L::link_entry::name, op_offset(op_savetext(name)));
  // The new entry goes to the head, so the list runs from the highest number down to 0. op_start()
  // is asked again because entries and text were allocated since `h` was taken.
  rec_set(entry, L::link_entry::next, L::get_raw(op_start(), L::header::link_list));
  L::put(op_start(), L::header::link_list, entry);
  return entry;
}

int compile_link() {
  std::uint32_t c = get_token();
  if (c != VERB_TO) hold_token();
  // One LINK may name several libraries. Those before a wrong token have been added already and
  // stay in the list when the rest is skipped.
  for (c = get_token(); c != TOK_EOF && !is_statement(c); c = get_token()) {
    if (c != TOK_ALPHA) {
      error_num(8);
      return skip_statement();
    }
    add_link(token.text);
  }
  return 0;
}

// Constructing these objects registers the statements. The functions are local to this file, so
// the dispatcher reaches them through these entries.
StatementRegistrar command_statement("command", compile_command);
StatementRegistrar call_statement("call", compile_call);
StatementRegistrar query_statement("query", compile_query);
StatementRegistrar version_statement("version_number", compile_version_number);
StatementRegistrar link_statement("link", compile_link);

}  // namespace

}  // namespace kor
