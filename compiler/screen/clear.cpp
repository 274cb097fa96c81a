// CLEAR: the data of the screen, or a region given by its corners or by
// rows, optionally only its prompts or its data.
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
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
namespace C = oprec::op_clear;
namespace CP = oprec::coord_pair;

constexpr double kRowMax = 255;

// A literal row (the number just read) no lower than `low`: its value, or
// 0 after diagnostic 10.
std::uint32_t literal_row(double low) {
  double v = token.value;
  bool whole = v == static_cast<double>(static_cast<long>(v));
  if (!whole || v < low || v > kRowMax || token.text.find_first_of("+-.") != std::string::npos) {
    error_num(10);
    return 0;
  }
  return static_cast<std::uint32_t>(v);
}

// Rows: the number just read, then an optional TO and the last row.
int rows_clause(std::uint32_t start, std::uint32_t end) {
  std::uint32_t first = literal_row(1);
  L::put(op_at(start), CP::row, first);
  L::put(op_at(end), CP::row, first);
  if (get_token() != VERB_TO) {
    hold_token();
    return 0;
  }
  if (get_token() != TOK_NUMBER) {
    hold_token();
    error_num(10);
    return skip_statement();
  }
  if (std::uint32_t last = literal_row(first ? first : 1)) L::put(op_at(end), CP::row, last);
  return 0;
}

int corners_clause(std::uint32_t start, std::uint32_t end, bool& corners) {
  if (corners) error_num(41);
  corners = true;
  put_coordinate(op_at(start), true);
  if (get_token() != VERB_TO || get_token() != VERB_OP_AT) {
    hold_token();
    error_num(0);
    return skip_statement();
  }
  put_coordinate(op_at(end), true);
  return 0;
}

int clear_clauses(std::uint32_t op, std::uint16_t flags) {
  std::uint32_t start = op_offset(op_alloc(CP::size)), end = op_offset(op_alloc(CP::size));
  rec_put(op, C::start, start);
  rec_put(op, C::end, end);
  bool corners = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    int rc = 0;
    if (c == VERB_ABSOLUTE_COORDINATES) {
      flags |= C::ABSOLUTE;
      max_opt_ver(7);
    } else if (c == VERB_OP_AT) {
      rc = corners_clause(start, end, corners);
    } else if (c == VERB_DATA || c == VERB_PROMPT) {
      if (flags & (C::DATA | C::PROMPT)) error_num(41);
      flags |= c == VERB_DATA ? C::DATA : C::PROMPT;
    } else if (c == VERB_LINE) {  // also LINES and ROW
      if (get_token() == TOK_NUMBER) rc = rows_clause(start, end);
      else hold_token();
    } else if (c == TOK_NUMBER) {
      rc = rows_clause(start, end);
    } else {
      error_num(0);
      rc = skip_statement();
    }
    if (rc < 0) break;
  }
  rec_put(op, C::flags, flags);
  return 0;
}

int compile_clear() {
  put_stmt_header(VERB_CLEAR);
  add_op(R::CLEAR);
  std::uint32_t op = last_op();
  if (get_token() == VERB_DATA) {
    std::uint32_t c = get_token();
    hold_token();
    if (c == TOK_EOF || is_statement(c)) {
      rec_put(op, C::flags, C::DATA);
      return 0;
    }
    return clear_clauses(op, C::DATA);  // DATA with a region
  }
  hold_token();
  return clear_clauses(op, 0);
}

const StatementRegistrar clear_row("clear", compile_clear);

}  // namespace

}  // namespace kor
