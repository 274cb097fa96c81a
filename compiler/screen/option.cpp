// OPTION: a choice of a MENU, or a button with its own body in the
// DETAIL of a SCREEN, with its title, position, look, help, access
// level, log text and hot key.
#include <cmath>

#include "compiler/accept/accept.h"
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/screen/screen.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace O = oprec::option_record;
namespace P = optab::proc;

// Compiles OPTION into one record, linked from an operation, that holds the title, position, look
// and behaviour of a menu choice or screen button. compile_option checks the placement, reads the
// title, then hands each clause to option_clause, and finish settles what depends on all clauses
// together. In a SCREEN the option's own statements follow and are compiled as a nested body.
// Clause functions return 0 when done, 1 after an error that lets the next clause be read, and -1
// when the statement was skipped. The accept chain is saved at the start and restored at the end.
constexpr int kSecurityMax = 9;

// What is known of the option while its clauses are read. The record is held by offset and its
// address is looked up on each access; the marks exist to refuse a clause given twice.
struct OptionBuild {
  std::uint32_t rec = 0;
  bool at = false, when = false, icon = false, default_button = false, hot_key = false;
  bool colours = false;
  // Colours wait here until finish, because the fields they go to depend on whether BITMAP is
  // given, perhaps after COLOUR.
  unsigned char fg[3] = {}, bg[3] = {};
  std::uint16_t styles = 0;  // style flags given
};

void put(OptionBuild& o, L::Field f, std::uint32_t v) { L::put(op_at(o.rec), f, v); }
std::uint32_t get(const OptionBuild& o, L::Field f) { return L::get_raw(op_at(o.rec), f); }
void look(OptionBuild& o, std::uint32_t bits) { put(o, O::look, get(o, O::look) | bits); }

// Returns 1 and not -1, so compile_option goes on with the clause it has skipped to.
int refuse() {
  error_num(41);
  skip_to_clause();
  return 1;
}

void optional_is() {
  if (get_token() != VERB_IS) hold_token();
}

// A numeric operand into the record.
int operand(OptionBuild& o, L::Field f, int bound) {
  // An operand takes three bytes. It is built in a local and copied only on success, so a failed
  // clause leaves the record's field as it was.
  unsigned char v[3] = {};
  if (num_operand(v, bound) != 0) return at_statement_word() ? -1 : 1;
  put(o, f, L::get_raw(v, L::Field{0, 3}));
  return 0;
}

int bitmap(OptionBuild& o, L::Field f) {
  optional_is();
  compile_state.option_bitmap = true;
  if (std::uint32_t chain = compile_alpha_chain()) put(o, f, chain);
  return 0;
}

// The bit serves both as the guard against repeats, in o.styles, and as the stored style.
// LOOK_STYLE marks that the style field is in use.
int style(OptionBuild& o, std::uint16_t bit, bool level7) {
  if (o.styles & bit) return refuse();
  o.styles |= bit;
  if (level7) max_opt_ver(7);
  put(o, O::style, get(o, O::style) | bit);
  look(o, O::LOOK_STYLE);
  return 0;
}

// SECURITY [LEVEL] [IS] n: a level 0..9 as for the modes.
int security(OptionBuild& o) {
  std::uint32_t c = get_token();
  if (c == VERB_LEVEL) c = get_token();
  if (c == VERB_IS) c = get_token();
  double v = token.value;
  // The kind is tested first, so the value counts only for a number. A level of 9 passes; 10 and
  // 2.5 are error 10.
  if (c != TOK_NUMBER || v < 0 || v > kSecurityMax || v != std::floor(v)) {
    error_num(10);
    return skip_statement();
  }
  put(o, O::security, static_cast<std::uint32_t>(v));
  return 0;
}

int hot_key(OptionBuild& o) {
  if (o.hot_key) return refuse();
  o.hot_key = true;
  optional_is();
  o.styles |= O::HOT_KEY;
  put(o, O::style, get(o, O::style) | O::HOT_KEY);
  look(o, O::LOOK_STYLE);
  max_opt_ver(7);
  // Looks ahead for a fractional number so that it is refused before the operand is parsed; 2.5
  // ends here. A whole number or any other token is held and read again by put_num_operand.
  if (get_token() == TOK_NUMBER && token.value != std::floor(token.value)) {
    error_num(10);
    skip_to_clause();
    return 1;
  }
  hold_token();
  unsigned char v[3] = {};
  bool literal = false;
  double value = 0;
  if (put_num_operand(v, -2, &literal, &value) != 0) return at_statement_word() ? -1 : 1;
  // Catches a fractional literal that the look at the first token did not show. The operand has
  // been read by now, so nothing is skipped.
  if (literal && value != std::floor(value)) {
    error_num(10);
    return 1;
  }
  // Only a literal can be checked here. 25 gets the warning but is stored all the same.
  if (literal && (value < 1 || value > 24)) warning_str("Unsupported hot key value", "");
  put(o, O::hot_key, L::get_raw(v, L::Field{0, 3}));
  return 0;
}

int option_clause(OptionBuild& o, std::uint32_t c) {
  switch (c) {
    case VERB_OP_AT: {
      if (o.at) return refuse();
      o.at = true;
      unsigned char pos[6] = {};
      // The pair is six bytes: the row operand in bytes 0 to 2, the column in bytes 3 to 5.
      if (put_coordinate(pos, true) < 0) return at_statement_word() ? -1 : 1;
      put(o, O::row, L::get_raw(pos, L::Field{0, 3}));
      put(o, O::column, L::get_raw(pos, L::Field{3, 3}));
      return 0;
    }
    case VERB_TO: {
      if (get_token() != VERB_OP_AT) {
        error_num(0);
        return skip_statement();
      }
      unsigned char pos[6] = {};
      if (put_coordinate(pos, true) < 0) return at_statement_word() ? -1 : 1;
      put(o, O::second_row, L::get_raw(pos, L::Field{0, 3}));
      put(o, O::second_column, L::get_raw(pos, L::Field{3, 3}));
      look(o, O::LOOK_TO);
      return 0;
    }
    case VERB_HELP:
      optional_is();
      if (std::uint32_t chain = compile_text_chain('H', 51)) put(o, O::help, chain);
      return 0;
    case VERB_WHEN:
      if (o.when) return refuse();
      o.when = true;
      put(o, O::when, condition_chain());
      return 0;
    case VERB_SECURITY:
      return security(o);
    case VERB_LOG:
      if (get_token() == TOK_ALPHA) {
        put(o, O::log_text, op_offset(op_savetext(token.text)));
      } else {
        hold_token();
        // LOG without a text of its own takes the title, which is already in the record because it
        // is compiled before any clause. The token read is held, as it may begin the next clause.
        put(o, O::log_text, get(o, O::title));
      }
      return 0;
    case VERB_ICON:
      if (o.icon) return refuse();
      o.icon = true;
      optional_is();
      look(o, O::LOOK_ICON);
      return operand(o, O::icon, 99);
    case VERB_BITMAP:
      // This look bit decides in finish where the colours go; the other bitmap clauses do not set
      // it.
      look(o, O::LOOK_BITMAP);
      return bitmap(o, O::bitmap);
    case VERB_BITMAP_PUSHED:
      return bitmap(o, O::bitmap_pushed);
    case VERB_BITMAP_FOCUS:
      return bitmap(o, O::bitmap_focus);
    case VERB_BITMAP_GRAYED:
      return bitmap(o, O::bitmap_grayed);
    case VERB_BITMAP_HOVER:
      style(o, O::HOVER, false);
      return bitmap(o, O::bitmap_hover);
    case VERB_COLOUR:
      o.colours = true;
      return parse_colors(o.fg, o.bg, false, false) < 0 && at_statement_word() ? -1 : 0;
    case VERB_SCALE: {
      optional_is();
      unsigned char v[3] = {};
      bool literal = false;
      double value = 0;
      if (put_num_operand(v, -2, &literal, &value) != 0) return at_statement_word() ? -1 : 1;
      put(o, O::scale, L::get_raw(v, L::Field{0, 3}));
      look(o, O::LOOK_POSITION);
      // The operand is stored in either case. A literal is also kept as a plain number with its
      // fraction cut off, so 12.5 gives 12, and a look bit tells that this number is there.
      if (literal) {
        look(o, O::LOOK_LITERAL_SCALE);
        put(o, O::literal_scale, static_cast<std::uint32_t>(value) & 0xFFFF);
      }
      return 0;
    }
    case VERB_TEXT_POSITION: {
      std::uint32_t w = get_token();
      if (w != VERB_AT && w != VERB_IS) hold_token();
      look(o, O::LOOK_POSITION);
      return operand(o, O::text_position, 19);
    }
    case VERB_DEFAULT_BUTTON:
      if (o.default_button) return refuse();
      o.default_button = true;
      optional_is();
      look(o, O::LOOK_DEFAULT);
      return operand(o, O::default_button, 0);
    case VERB_HOT_KEY:
      return hot_key(o);
    case VERB_HIDDEN:
      return style(o, O::HIDDEN, true);
    case VERB_ABSOLUTE_COORDINATES:
      return style(o, O::ABSOLUTE, true);
    case VERB_NO_ASPECT_RATIO:
      return style(o, O::NO_ASPECT, false);
    case VERB_UNDERLINE:
      return style(o, O::UNDERLINE, false);
    case VERB_BOLD:
      return style(o, O::BOLD, false);
    case VERB_ITALIC:
      return style(o, O::ITALIC, false);
    default:
      error_num(5);
      return skip_statement();
  }
}

// Reports misplaced options without stopping the compile. Allowed places are section 1 of a SCREEN
// or of a MENU; a screen that is a review or a data grid is error 142, and one without form entry
// only a warning. Nesting inside another option and following the unit's CONFIRM are errors too.
void placement() {
  bool screen = current_unit_kind() == P::SCREEN, menu = current_unit_kind() == P::MENU;
  if (accept_state.nest_depth > 0) error_num(20);
  if (screen && compile_state.section == 1) {
    std::uint32_t unit = compile_state.current_unit;
    std::uint32_t review = rec_get(unit, P::review_flags);
    std::uint32_t entry = rec_get(unit, P::entry_flags);
    if (review & (P::review | P::data_grid)) error_num(142);
    else if (!(entry & L::entry_flag::form_entry)) warning_num(143);
    // Records in the unit that its detail holds an option, adding to the entry flags read above so
    // that the other bits stay.
    rec_put(unit, P::entry_flags, entry | L::entry_flag::option_in_detail);
    max_opt_ver(5);
  } else if (!(menu && compile_state.section == 1)) {
    error_num(53);
  }
  if (rec_get(compile_state.current_unit, P::confirm)) error_num(36);
}

void finish(OptionBuild& o) {
  // Zero means that no position was given. A HIDDEN option needs none and gets row 1, column 1;
  // any other is error 65. HIDDEN may come after or without @, so this is tested only once all
  // clauses are read.
  if (!get(o, O::row) || !get(o, O::column)) {
    if (o.styles & O::HIDDEN) {
      put(o, O::row, 1);
      put(o, O::column, 1);
    } else {
      error_num(65);
    }
  }
  if (!o.colours) return;
  // With BITMAP only the foreground is kept, in a field of its own. Without it the two bitmap
  // fields are free and carry foreground and background instead; LOOK_COLOURS tells a reader of
  // the record that they hold colours and not pictures.
  if (get(o, O::look) & O::LOOK_BITMAP) {
    put(o, O::bitmap_foreground, L::get_raw(o.fg, L::Field{0, 3}));
  } else {
    put(o, O::bitmap, L::get_raw(o.fg, L::Field{0, 3}));
    put(o, O::bitmap_pushed, L::get_raw(o.bg, L::Field{0, 3}));
    look(o, O::LOOK_COLOURS);
  }
}

// The body of a SCREEN option.
void option_body(OptionBuild& o) {
  if (get_token() != VERB_DETAIL) hold_token();
  // While the depth is above 0, an OPTION or CONFIRM in the body reports error 20. It must come
  // down again at the end, or every later one in the unit would be refused.
  accept_state.nest_depth++;
  push_level();
  std::uint32_t stop = compile_body({VERB_END_OPTION});
  // Read before pop_level, while the current level is still the body's.
  put(o, O::body, cur_level().first);
  pop_level();
  if (stop == VERB_END || stop == VERB_END_OPTION) consume_token();
  else error_str("END-OPTION missing", "");
  // Written after pop_level, so this header belongs to the level around the option and not to its
  // body.
  put_stmt_header(VERB_END_OPTION);
  accept_state.nest_depth--;
  // A body that ends its path, as with ABORT, does not end the path of the statements after the
  // option.
  compile_state.path_ended = false;
}

int compile_option() {
  placement();
  std::uint32_t saved = flow_state.accept_chain;
  bool screen = current_unit_kind() == P::SCREEN;
  // A menu option starts with an empty accept chain, while a screen option's body goes on from the
  // screen's own.
  if (!screen) flow_state.accept_chain = 0;
  if (current_unit_kind() == P::MENU) compile_state.option_count++;
  OptionBuild o;
  o.rec = op_offset(op_alloc(O::size));
  put_stmt_header(VERB_OPTION);
  add_op(R::OPTION);
  std::uint32_t op = last_op();
  rec_put(op, R::op_option::record, o.rec);
  rec_put(op, R::op_option::length, O::size);
  if (std::uint32_t title = compile_text_chain('O', 51)) put(o, O::title, title);
  int rc = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) {
      hold_token();
      break;
    }
    // A skipped statement ends only the clause loop. finish and the body still run, so a screen
    // option's statements and END-OPTION are read in their place, and -1 is returned at the end.
    if ((rc = option_clause(o, c)) < 0) break;
  }
  finish(o);
  if (screen) option_body(o);
  flow_state.accept_chain = saved;
  return rc < 0 ? -1 : 0;
}

const StatementRegistrar option_row("option", compile_option);

}  // namespace

}  // namespace kor
