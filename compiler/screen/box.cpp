// BOX (also DISPLAY BOX) with its corners, colours, title and line style;
// BOX-CHARACTER, one box-drawing character at a position; DISPLAY BITMAP,
// a picture between two corners.
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/screen/screen.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace B = oprec::box_record;
namespace P = optab::proc;

// Compiles three screen statements into operations. Each entry point writes the statement header,
// adds its operation, then reads clauses in a loop until a statement word or the end of the text.
// BOX keeps its operands in a separate record that the operation links by offset, while
// BOX-CHARACTER and DISPLAY BITMAP write into the operation itself. Flags gather in a local and
// are stored once after the loop. A return of -1 means the rest of the statement was skipped after
// an error; a reported error alone does not stop the clause loop.
constexpr std::uint32_t kNoBackground = 0xFFFFFF;  // an expression beyond any table

// TO @ row , column after the first corner: 0, or -1 after the syntax
// error that skipped the statement.
int second_corner(unsigned char *dest) {
  // The || stops at the first word that does not fit, so hold_token gives back exactly the token
  // that failed, whether it stood in place of TO or of @.
  if (get_token() != VERB_TO || get_token() != VERB_OP_AT) {
    hold_token();
    error_num(0);
    return skip_statement();
  }
  put_coordinate(dest, true);
  return 0;
}

// A box without @: the screen window's corners, when it has one.
void window_corners(unsigned char *rec) {
  // A top row of 0 stands for a unit without a window, and the record's corners then stay as they
  // are.
  if (!compile_state.current_unit) return;
  const unsigned char *p = op_at(compile_state.current_unit);
  if (L::get_raw(p, P::window_top) == 0) return;
  L::put(rec, B::top_row, L::get_raw(p, P::window_top));
  L::put(rec, B::top_column, L::get_raw(p, P::window_left));
  L::put(rec, B::bottom_row, L::get_raw(p, P::window_bottom));
  L::put(rec, B::bottom_column, L::get_raw(p, P::window_right));
}

// Works on the record in place and returns flags through the reference, because they belong to the
// operation and not to the record. A second @ or TITLE reports error 41 but is still parsed, so
// its tokens are used up and its values replace the first ones.
int box_clauses(unsigned char *rec, std::uint16_t& flags) {
  bool corners = false, title = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_OP_AT) {
      if (corners) error_num(41);
      corners = true;
      put_coordinate(rec + B::top_row.at, true);
      if (second_corner(rec + B::bottom_row.at)) return -1;
    } else if (c == VERB_COLOUR) {
      // A mark no operand can hold tells whether ON gave a background.
      L::put(rec, B::background, kNoBackground);
      // The background field must be settled before the return below, or the mark would stay in
      // the record as if it were an operand. COLOUR with no ON leaves 0xFFFFFF there, which
      // becomes 0 with no flag; with ON the field has changed and HAS_BACKGROUND is set.
      int rc = parse_colors(rec + B::foreground.at, rec + B::background.at, true, false);
      if (L::get_raw(rec, B::background) == kNoBackground) L::put(rec, B::background, 0);
      else flags |= R::op_box::HAS_BACKGROUND;
      // A colour error ends the statement only if the next token is already a statement word;
      // otherwise the loop goes on with the clauses that follow.
      if (rc < 0 && at_statement_word()) return -1;
    } else if (c == VERB_DOUBLE || c == VERB_SUNKEN) {
      flags |= R::op_box::DOUBLE;
    } else if (c == VERB_NO_CROSS) {
      flags |= R::op_box::NO_CROSS;
    } else if (c == VERB_ABSOLUTE_COORDINATES) {
      flags |= R::op_box::ABSOLUTE;
      max_opt_ver(7);
    } else if (c == VERB_TITLE) {
      if (title) error_num(41);
      title = true;
      if (get_token() != VERB_IS) hold_token();
      if (std::uint32_t chain = compile_text_chain('D', 8)) L::put(rec, B::title, chain);
    } else {
      error_num(0);
      return skip_statement();
    }
  }
  // Only a box with no @ clause takes the window's corners, so this has to wait until every clause
  // has been read.
  if (!corners) window_corners(rec);
  return 0;
}

int box_char_statement() {
  put_stmt_header(VERB_BOX_CHARACTER);
  add_op(R::BOX_CHAR);
  std::uint32_t op = last_op();
  // The character number is bounded by 255. After a failed operand that did not run to the next
  // statement, parsing goes on so that @ is still checked.
  if (num_operand(op_at(op) + R::op_box_char::kind.at, 255) && at_statement_word()) return -1;
  if (get_token() != VERB_OP_AT) {
    hold_token();
    error_num(34);
    return skip_statement();
  }
  // The coordinate is parsed into a local pair and copied field by field, so the operation's row
  // and column need not lie together as they do in coord_pair.
  unsigned char pair[R::coord_pair::size] = {};
  put_coordinate(pair, true);
  rec_put(op, R::op_box_char::row, L::get_raw(pair, R::coord_pair::row));
  rec_put(op, R::op_box_char::column, L::get_raw(pair, R::coord_pair::column));
  return 0;
}

// Gives an offset and not an address, since offsets are what the operation's corner fields hold.
std::uint32_t new_pair() { return op_offset(op_alloc(R::coord_pair::size)); }

// Corners are pairs of their own, linked from the operation; without TO only top_left is linked.
// BACKGROUND and FOREGROUND share one guard, so giving both, or one of them twice, is error 41.
// The missing @ can be reported only after the loop, as clauses come in any order.
int bitmap_clauses(std::uint32_t op) {
  namespace BM = R::op_bitmap;
  std::uint16_t flags = 0;
  bool corner = false, ground = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_OP_AT) {
      if (corner) error_num(41);
      corner = true;
      std::uint32_t first = new_pair();
      rec_put(op, BM::top_left, first);
      put_coordinate(op_at(first), true);
      if (get_token() == VERB_TO) {
        if (get_token() != VERB_OP_AT) {
          hold_token();
          error_num(0);
          return skip_statement();
        }
        std::uint32_t second = new_pair();
        rec_put(op, BM::bottom_right, second);
        put_coordinate(op_at(second), true);
      } else {
        hold_token();
      }
    } else if (c == VERB_BACKGROUND || c == VERB_FOREGROUND) {
      if (ground) error_num(41);
      ground = true;
      flags |= c == VERB_BACKGROUND ? BM::BACKGROUND : BM::FOREGROUND;
    } else if (c == VERB_NO_ASPECT_RATIO || c == VERB_ABSOLUTE_COORDINATES) {
      flags |= c == VERB_NO_ASPECT_RATIO ? BM::NO_ASPECT_RATIO : BM::ABSOLUTE;
      max_opt_ver(7);
    } else if (c & lex_masks.clause) {
      error_num(0);
    } else {
      hold_token();
      break;
    }
  }
  rec_put(op, BM::flags, flags);
  if (!corner) error_num(0);
  return 0;
}

const StatementRegistrar box_row("box", compile_box);
const StatementRegistrar box_char_row("box_character", box_char_statement);

}  // namespace

// Peeks at the next token without using it up. Callers ask this after an operand has failed: true
// means the input already stands at the next statement, so they return -1; false means there are
// clauses left to read.
bool at_statement_word() {
  std::uint32_t c = get_token();
  hold_token();
  return c == TOK_EOF || is_statement(c);
}

int compile_box() {
  put_stmt_header(VERB_BOX);
  add_op(R::BOX);
  std::uint32_t op = last_op();
  std::uint32_t rec = op_offset(op_alloc(B::size));
  rec_put(op, R::op_box::record, rec);
  std::uint16_t flags = 0;
  int rc = box_clauses(op_at(rec), flags);
  // Stored even when box_clauses returned -1, so the operation carries the flags read up to the
  // error.
  rec_put(op, R::op_box::flags, flags);
  return rc;
}

int compile_display_bitmap() {
  put_stmt_header(VERB_BITMAP);
  add_op(R::DISPLAY_PICTURE);
  std::uint32_t op = last_op();
  // The picture comes before any clause. A chain of 0 leaves the field unset, and the clauses are
  // read all the same.
  if (std::uint32_t chain = compile_alpha_chain()) rec_put(op, R::op_bitmap::picture, chain);
  return bitmap_clauses(op);
}

}  // namespace kor
