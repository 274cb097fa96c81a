// MESSAGE, ABORT and ACKNOWLEDGE: a list of items, each a value with an
// optional PICTURE, shown on the message line or in a message box.  ABORT
// ends the path; ACKNOWLEDGE may carry a PROMPT.
#include "compiler/dispatch/compile.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace MI = oprec::message_item;
namespace M = oprec::op_message;

enum ItemEnd { item_ok = 0, item_no_bell = 1, item_skipped = -1 };

// The clauses of one item: item_no_bell when NO-BELL was given,
// item_skipped after an error that skipped the statement.
int item_clauses(std::uint32_t item, const ItemValue& v) {
  int result = item_ok;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == VERB_NO) {
      if (get_token() == VERB_BELL) {
        result = item_no_bell;
        continue;
      }
      error_num(0);
      skip_to_clause();
      continue;
    }
    if (c == TOK_EOF || is_statement(c) || c == VERB_PROMPT || !(c & lex_masks.clause)) {
      hold_token();
      return result;
    }
    if (c == VERB_NO_BELL) {
      result = item_no_bell;
    } else if (c == VERB_PICTURE) {
      type_word t = 0;
      int width = -1;
      if (item_picture(v, op_at(item) + MI::picture.at, &t, &width) == 0 && width >= 0)
        rec_put(item, MI::type, t);
    } else {
      error_num(5);
      skip_statement();
      return item_skipped;
    }
  }
}

// One item linked after *link (the operand or the previous item's next).
int compile_item(std::uint32_t owner, L::Field link) {
  ItemValue v;
  if (compile_item_value(v, 'M')) return item_skipped;
  std::uint32_t item = op_offset(op_alloc(MI::size));
  rec_put(owner, link, item);
  rec_put(item, MI::value, v.chain);
  rec_put(item, MI::type, v.type);
  rec_put(item, MI::letter, static_cast<unsigned char>(v.letter));
  return item_clauses(item, v);
}

// Items until a statement word (or PROMPT, when it ends them): whether
// any had NO-BELL; -1 after an error that skipped the statement.
int compile_items(std::uint32_t op, L::Field first, bool prompt_ends) {
  std::uint32_t owner = op;
  L::Field link = first;
  bool no_bell = false;
  for (;;) {
    std::uint32_t c = get_token();
    hold_token();
    if (c == TOK_EOF || is_statement(c) || (prompt_ends && c == VERB_PROMPT)) break;
    int r = compile_item(owner, link);
    if (r == item_skipped) return -1;
    no_bell |= r == item_no_bell;
    owner = rec_get(owner, link);
    link = MI::next;
  }
  return no_bell ? 1 : 0;
}

int message_or_abort(bool abort) {
  put_stmt_header(abort ? VERB_ABORT : VERB_MESSAGE);
  add_op(abort ? R::ABORT : R::MESSAGE);
  std::uint32_t op = last_op();
  int no_bell = compile_items(op, M::items, false);
  if (abort) compile_state.path_ended = true;
  if (no_bell < 0) return -1;
  int mode = no_bell ? M::NO_BELL : M::PLAIN;
  if (get_token() == VERB_PAUSE) {
    consume_token();
    if (mode) mode = M::NO_BELL_PAUSE;
  } else {
    hold_token();
  }
  rec_put(op, M::mode, static_cast<std::uint32_t>(mode));
  return 0;
}

int compile_message() { return message_or_abort(false); }
int compile_abort() { return message_or_abort(true); }

int compile_acknowledge() {
  put_stmt_header(VERB_ACKNOWLEDGE);
  add_op(R::ACKNOWLEDGE);
  std::uint32_t op = last_op();
  int no_bell = compile_items(op, R::op_acknowledge::items, true);
  if (no_bell < 0) return -1;
  if (no_bell) error_num(41);
  if (get_token() != VERB_PROMPT) {
    hold_token();
    return 0;
  }
  if (get_token() != VERB_IS) hold_token();
  if (std::uint32_t chain = compile_text_chain('D', 51)) rec_put(op, R::op_acknowledge::prompt, chain);
  return 0;
}

const StatementRegistrar message_row("message", compile_message);
const StatementRegistrar abort_row("abort", compile_abort);
const StatementRegistrar acknowledge_row("acknowledge", compile_acknowledge);

}  // namespace

}  // namespace kor
