// The MODE statement.  A mode named for the first time is appended to the
// program's mode list; a known one (a standard mode, one an ALLOWED list
// or DO met first, one of an earlier MODE) is changed in place.  The
// clauses that choose the mode's kind of work refuse combinations that
// contradict each other: each has the mask of flags it cannot join.
#include "compiler/units/mode_statement.h"

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/modes.h"
#include "compiler/dispatch/statements.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace M = optab::mode;

constexpr int kIconMax = 254;
constexpr int kSecurityMax = 9;

// A clause that sets flags, and the flags it cannot be given with.
struct FlagClause {
  std::uint32_t token;
  std::uint16_t bits;
  std::uint16_t conflicts;
};
const FlagClause kFlagClauses[] = {
    {VERB_ENTRY, 0x0002, 0x8198},     {VERB_ENTRY_ONCE, 0x2002, 0x8198},
    {VERB_CORRECT, 0x0004, 0x8198},   {VERB_DUPLICATE, 0xC004, 0x019A},
    {VERB_REMOVE, 0x0008, 0x8196},    {VERB_FIND, 0x0010, 0x818E},
    {VERB_NEXT_SCR, 0x0080, 0x811E},  {VERB_PREV_SCR, 0x0100, 0x809E},
    {VERB_ONCE, 0x2000, 0},           {VERB_PROCESS, 0x4000, 0},
    {VERB_LOCK, 0x0400, 0},           {VERB_ALWAYS_SHOW, 0x0200, 0},
    {VERB_CURRENCY, 0x0001, 0},
};

struct ModeClauses {
  std::uint32_t mode = 0;
  std::string name;
};

std::uint32_t optional_is() {
  std::uint32_t c = get_token();
  if (c == VERB_IS) c = get_token();
  return c;
}

// A word that belongs to what follows rather than to a failed clause.
void hold_if_keyword(std::uint32_t c) {
  if (c == TOK_EOF || is_statement(c) || (c & lex_masks.clause)) hold_token();
}

// A new mode record at the end of the program's list.
std::uint32_t append_mode(const std::string& name) {
  unsigned char *m = op_alloc(M::size);
  std::uint32_t mode = op_offset(m);
  rec_set(mode, M::name, op_offset(op_savename(name)));
  unsigned char *h = op_start();
  std::uint32_t last = L::get_raw(h, L::header::first_mode);
  if (!last) {
    L::put(h, L::header::first_mode, mode);
    return mode;
  }
  while (rec_get(last, M::next)) last = rec_get(last, M::next);
  rec_set(last, M::next, mode);
  return mode;
}

// The mode the statement names, found or made; 0 after error 39.
std::uint32_t named_mode(ModeClauses& mc) {
  std::uint32_t c = get_token();
  bool word = c != TOK_EOF && c != TOK_ALPHA && c != TOK_NUMBER && c != TOK_DATE && c != TOK_TIME;
  if (word && !is_statement(c)) {
    mc.name = token.text;
    if (std::uint32_t mode = find_mode(mc.name)) return mode;
  }
  if (c != TOK_NAME) {
    error_num(39);
    skip_statement();
    return 0;
  }
  if (check_name(mc.name)) error_num(39);
  std::uint32_t mode = append_mode(mc.name);
  if (is_field(mc.name))
    warning_str("Potential conflict between field and mode of same name", mc.name);
  return mode;
}

void flag_clause(ModeClauses& mc, const FlagClause& fc) {
  std::uint32_t flags = rec_get(mc.mode, M::flags);
  if (flags & fc.conflicts) {
    error_num(41);
    return;
  }
  rec_set(mc.mode, M::flags, flags | fc.bits);
}

// PROMPT and HELP: an alpha expression; a single literal becomes a
// translatable text of the kind.
void text_clause(ModeClauses& mc, L::Field f, char kind) {
  if (get_token() != VERB_IS) hold_token();
  std::uint32_t chain = compile_alpha_chain();
  if (!chain) return;
  unsigned char *op = op_at(chain);
  if (L::get_raw(op, L::op::next) == 0 &&
      L::get_raw(op, L::op::opcode) == static_cast<std::uint32_t>(L::op::LITERAL))
    make_text_op(op, kind);
  rec_set(mc.mode, f, chain);
}

int perform_clause(ModeClauses& mc) {
  if (get_token() != TOK_NAME) {
    error_num(12);
    skip_statement();
    return -1;
  }
  rec_set(mc.mode, M::perform, find_proc(token.text, false));
  return 0;
}

void when_clause(ModeClauses& mc) {
  bool given = rec_get(mc.mode, M::when) != 0;
  if (given) error_num(41);
  push_level();
  int rc = compile_condition();
  if (rc == 0) rc = end_expr();
  std::uint32_t chain = cur_level().first;
  pop_level();
  if (rc == 0 && !given) rec_set(mc.mode, M::when, chain);
}

void colour_clause(ModeClauses& mc) {
  bool given = rec_get(mc.mode, M::foreground) || rec_get(mc.mode, M::background);
  if (given) error_num(41);
  unsigned char colours[6] = {};
  if (parse_colors(colours, colours + 3, false, false) < 0 || given) return;
  unsigned char *m = op_at(mc.mode);
  for (int i = 0; i < 3; ++i) {
    m[M::foreground.at + i] = colours[i];
    m[M::background.at + i] = colours[3 + i];
  }
}

// ICON and SECURITY: an integer literal in 0..max; -1 after error 9 or 10.
int small_literal(int max) {
  std::uint32_t c = optional_is();
  if (c != TOK_NUMBER) {
    error_num(9);
    hold_if_keyword(c);
    return -1;
  }
  double v = token.value;
  if (v < 0 || v > max || v != static_cast<int>(v)) {
    error_num(10);
    return -1;
  }
  return static_cast<int>(v);
}

void icon_clause(ModeClauses& mc) {
  bool given = rec_get(mc.mode, M::icon) != 0;
  if (given) error_num(41);
  int v = small_literal(kIconMax);
  if (v >= 0 && !given) rec_set(mc.mode, M::icon, static_cast<std::uint32_t>(v));
}

void security_clause(ModeClauses& mc) {
  int v = small_literal(kSecurityMax);
  if (v >= 0) rec_set(mc.mode, M::security, static_cast<std::uint32_t>(v));
}

// One clause: -1 when the statement was skipped, else 0.
int mode_clause(ModeClauses& mc, std::uint32_t c) {
  for (const FlagClause& fc : kFlagClauses) {
    if (fc.token != c) continue;
    flag_clause(mc, fc);
    return 0;
  }
  switch (c) {
    case VERB_PROMPT: text_clause(mc, M::prompt, 'N'); return 0;
    case VERB_HELP: text_clause(mc, M::help, 'H'); return 0;
    case VERB_PERFORM: return perform_clause(mc);
    case VERB_WHEN: when_clause(mc); return 0;
    case VERB_COLOUR: colour_clause(mc); return 0;
    case VERB_ICON: icon_clause(mc); return 0;
    case VERB_SECURITY: security_clause(mc); return 0;
    default:
      error_num(5);
      skip_statement();
      return -1;
  }
}

bool mode_value(std::uint32_t code, const std::string& word, std::int32_t& value) {
  if (std::uint32_t mode = find_mode(word)) {
    value = static_cast<std::int32_t>(mode);
    return true;
  }
  if (code == VERB_SHOW) {
    value = -1;
    return true;
  }
  return false;
}

}  // namespace

int compile_mode() {
  ModeClauses mc;
  mc.mode = named_mode(mc);
  if (!mc.mode) return -1;
  int rc = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (mode_clause(mc, c) < 0) {
      rc = -1;
      break;
    }
  }
  if (!rec_get(mc.mode, M::prompt)) mode_title_text(mc.mode, text_at(rec_get(mc.mode, M::name)));
  return rc;
}

namespace {
// MODE and MODES are one statement word.
StatementRegistrar mode_statement("mode", compile_mode);
}  // namespace

void install_mode_value_hook() { expr_hooks.mode_value = mode_value; }

}  // namespace kor
