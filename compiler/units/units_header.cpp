// A unit's header: the header word, the unit's name and record, and the
// clauses up to the first statement word, one row of the clause table
// each.
#include <unordered_map>

#include "compiler/database/access.h"
#include "compiler/dispatch/compile.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/objects/objects.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/modes.h"
#include "compiler/output/ops_area.h"
#include "compiler/fields/params.h"
#include "compiler/dispatch/statements.h"
#include "compiler/units/units.h"
#include "compiler/select/query.h"
#include "compiler/units/units_internal.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace P = optab::proc;
namespace PF = optab::proc_flag;
namespace RF = optab::review_flag;
namespace EF = optab::entry_flag;

// Compiles a unit's header and then drives the rest of the unit. compile_program_unit finds or
// creates the unit's record, resets the per-unit state and calls compile_unit_clauses, which looks
// each word up in kClauses and runs that row's function. Clause functions write their values into
// the record and note in UnitHeader what was given, so that repeats and contradictions can be
// detected whatever the order of the clauses. Checks that need the whole header wait for
// end_of_header; compile_sections and end_of_unit follow it. Many errors are only reported and the
// clause is still read, which keeps the parser in step with the source.
std::uint32_t word(const char *w) { return find_verb(w); }

unsigned char *rec(const UnitHeader& h) { return op_at(h.proc); }
std::uint32_t get(const UnitHeader& h, L::Field f) { return L::get_raw(rec(h), f); }
void set(const UnitHeader& h, L::Field f, std::uint32_t v) { L::put(rec(h), f, v); }
// Clauses share the flag fields, so bits are joined to those already there. A plain set would wipe
// out what earlier clauses stored.
void add_bits(const UnitHeader& h, L::Field f, std::uint32_t bits) { set(h, f, get(h, f) | bits); }

// An optional IS (or ARE) before a value.
void optional_is() {
  if (get_token() != word("is")) hold_token();
}

// The value of an operand that is a constant: a literal, or a chain of one
// literal, or of a literal and a negation.
bool operand_constant(std::uint32_t operand, double *value) {
  // Without the expression bit the operand is the number itself, and so never negative. A negative
  // constant arrives as a chain: -1 is a literal 1 followed by NEG.
  if (!(operand & L::operand_expr_bit)) {
    *value = operand;
    return true;
  }
  std::uint32_t first = operand & L::operand_value_mask;
  if (!first || !literal_number(op_at(first), value)) return false;
  std::uint32_t second = L::get_raw(op_at(first), L::op::next);
  if (!second) return true;
  // Only a lone NEG may follow the literal. Longer chains such as 2 + 3 count as not constant. The
  // value may have been written although false is returned, so the caller must test the result
  // first.
  if (L::get_raw(op_at(second), L::op::opcode) != static_cast<std::uint32_t>(L::op::NEG) ||
      L::get_raw(op_at(second), L::op::next) != 0)
    return false;
  *value = -*value;
  return true;
}

// Writes three bytes, the size this code uses for window coordinates and for colours.
void put_literal(unsigned char *at, std::uint32_t v) { L::put(at, L::Field{0, 3}, v); }

// ---------------------------------------------------------------------------
// The clauses.

void window_clause(UnitHeader& h) {
  // WINDOW and LEAVE_PARENT_SCREEN exclude each other. leave_parent_clause makes the matching
  // test, so the pair is refused in either order.
  if (h.window || (get(h, P::proc_flags) & P::leave_parent)) error_num(41);
  h.window = true;
  unsigned char *r = rec(h);
  if (get_token() != word("@")) {
    // No coordinates: the window runs from 1,1 to 24,80. window_coords stays false, which allows
    // end_of_header to replace the bottom and right edges by 255 when the window position is a
    // negative constant.
    hold_token();
    put_literal(r + P::window_top.at, 1);
    put_literal(r + P::window_left.at, 1);
    put_literal(r + P::window_bottom.at, 24);
    put_literal(r + P::window_right.at, 80);
    return;
  }
  h.window_coords = true;
  put_coordinate(r + P::window_top.at, false);
  if (get_token() != word("to") || get_token() != word("@")) {
    error_num(3);
    skip_to_clause();
    return;
  }
  put_coordinate(r + P::window_bottom.at, false);
  // Corners may be given in any order; each axis is put right by itself. Example: @20,5 to @3,60
  // swaps the rows to 3 and 20 and leaves the columns at 5 and 60. An edge that is an expression
  // has no value yet, so such an axis is left as written.
  for (auto [low, high] : {std::pair{P::window_top, P::window_bottom},
                           std::pair{P::window_left, P::window_right}}) {
    std::uint32_t a = get(h, low), b = get(h, high);
    if (!(a & L::operand_expr_bit) && !(b & L::operand_expr_bit) && b < a) {
      set(h, low, b);
      set(h, high, a);
    }
  }
  // The origin is optional; any other word starts the next clause and is held.
  if (get_token() != word("relative")) {
    hold_token();
    return;
  }
  if (get_token() != word("to") || get_token() != word("@")) {
    error_num(3);
    skip_to_clause();
    return;
  }
  put_coordinate(r + P::origin_row.at, false);
}

void window_position_clause(UnitHeader& h) {
  if (h.window_position) error_num(41);
  h.window_position = true;
  optional_is();
  if (put_num_operand(rec(h) + P::window_position.at, -1, nullptr, nullptr)) return;
  double v = 0;
  // Only a constant can be known to be negative at this point. For an expression the flag stays
  // false, and end_of_header then leaves the window's edges alone.
  h.window_position_negative = operand_constant(get(h, P::window_position), &v) && v < 0;
  max_opt_ver(7);
}

void leave_parent_clause(UnitHeader& h) {
  if (h.window) error_num(41);
  add_bits(h, P::proc_flags, P::leave_parent);
}

void prompts_clause(UnitHeader& h) {
  if (get_token() != word("@")) {
    error_num(3);
    skip_to_clause();
    return;
  }
  put_coordinate(rec(h) + P::prompts_row.at, true);
}

void title_clause(UnitHeader& h) {
  if (h.title) {
    // A second TITLE is skipped unread, so the first one stays in force.
    error_num(41);
    skip_to_clause();
    return;
  }
  h.title = true;
  optional_is();
  // The title gets a level of its own, so its operations form a separate chain. expr_type is
  // shared by all expression compiling: it is cleared to receive this expression's type and
  // restored afterwards. The level is copied before pop_level because its first and last offsets
  // are still needed.
  push_level();
  ExprType saved = expr_type;
  expr_type = ExprType();
  int rc = compile_expr();
  if (rc == 0) rc = end_expr();
  EmitLevel level = cur_level();
  ExprType t = expr_type;
  expr_type = saved;
  pop_level();
  if (rc != 0 || t.width == 0) {
    error_num(51);
    return;
  }
  unsigned char *first = op_at(level.first);
  // First equal to last means a single operation. A lone literal becomes a translatable text of
  // kind 'D'; a title built from several operations keeps its chain as compiled.
  if (level.first == level.last && L::get_raw(first, L::op::opcode) == L::op::LITERAL)
    make_text_op(first, 'D');
  set(h, P::title, level.first);
}

void colour_clause(UnitHeader& h) {
  if (h.colour || get(h, P::foreground) || get(h, P::background)) error_num(41);
  h.colour = true;
  constexpr std::uint32_t kNotGiven = 0xFFFFFF;
  // Colours are parsed into scratch bytes, so a failed parse leaves the record untouched. The
  // background is preset to kNotGiven to show afterwards whether a second colour was read.
  unsigned char fg[3], bg[3];
  put_literal(fg, 0);
  put_literal(bg, kNotGiven);
  if (parse_colors(fg, bg, false, false) < 0) return;
  std::uint32_t f = L::get_raw(fg, L::Field{0, 3}), b = L::get_raw(bg, L::Field{0, 3});
  // A single colour is meant as the background: it was parsed into the foreground bytes, so it is
  // moved over and the foreground becomes 0.
  if (b == kNotGiven) {
    b = f;
    f = 0;
  }
  set(h, P::foreground, f);
  set(h, P::background, b);
}

void button_size_clause(UnitHeader& h) {
  if (h.button_size) error_num(41);
  h.button_size = true;
  optional_is();
  put_num_operand(rec(h) + P::button_size.at, -1, nullptr, nullptr);
}

// One instance per flag, so that a table row needs nothing but a function pointer. Repeating such
// a clause sets the same bit again and is no error.
template <std::uint16_t Bits>
void proc_flag_clause(UnitHeader& h) {
  add_bits(h, P::proc_flags, Bits);
}

void start_on_current_clause(UnitHeader& h) {
  // review_option_clause tests the same two conflicts from its side through WithStartOnCurrent, so
  // the order of the clauses does not matter.
  if (get(h, P::review_flags) & (P::from_end | P::from_start)) error_num(41);
  add_bits(h, P::proc_flags, P::start_on_current);
}

// parse_allowed_modes adds to the list of compile_state.current_unit, which compile_program_unit
// therefore sets before any clause is read.
void allowed_clause(UnitHeader&) { parse_allowed_modes(); }

// The key access after PRIMARY's object: ON INDEX, SAME or DIFFERENT
// fields, read into a scratch access; its index and key-field count go to
// the unit.
void primary_access(UnitHeader& h, std::uint32_t object) {
  namespace WF = optab::proc_flag;
  // The access serves only for parsing: its index, its key count and whether the index came from
  // fields are copied to the unit below.
  Access a = new_access(object);
  std::uint16_t same = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == word("on")) {
      parse_index(a);
    } else if (c == word("same") || c == word("different")) {
      same = c == word("same") ? P::primary_same : WF::primary_different;
      // The word is held because get_key_fields has to see SAME or DIFFERENT itself.
      hold_token();
      get_key_fields(a, false);
    } else {
      hold_token();
      break;
    }
  }
  check_same_diff(a, true);
  set(h, P::primary_index, rec_get(a.desc, L::access_desc::index));
  set(h, P::primary_keys, rec_get(a.desc, L::access_desc::key_count));
  // Bits are only added, so a SAME written before the object, already stored by primary_clause,
  // survives when none follows it.
  add_bits(h, P::proc_flags, same | (a.index_by_fields ? WF::index_by_fields : 0));
}

// PRIMARY [SAME] [IS] object [ON INDEX ...] [SAME | DIFFERENT fields],
// which gives the unit its implicit query.
void primary_clause(UnitHeader& h) {
  // PRIMARY and SELECT each give the unit its query, so only one of them may appear.
  if (h.primary || h.select) error_num(41);
  std::uint32_t c = get_token();
  if (c == word("same")) {
    add_bits(h, P::proc_flags, P::primary_same);
    c = get_token();
  }
  if (c == word("is")) c = get_token();
  if (c != TOK_NAME) {
    error_num(11);
    skip_statement();
    return;
  }
  std::uint32_t object = find_object(token.text);
  // The statement is skipped and h.primary stays false, which is how parse_primary tells its
  // caller that there is no object.
  if (!object) {
    skip_statement();
    return;
  }
  // Set only once the object is found: end_of_header bases its checks of WHEN and REVIEW on this
  // flag.
  h.primary = true;
  set(h, P::primary, object);
  if (L::get_raw(op_at(object), L::object::flags) & L::object::no_rowid)
    error_str("PRIMARY objects cannot be NO-ROWID", "");
  // The key access must be read before primary_select begins the query, since ON INDEX, SAME and
  // DIFFERENT still belong to the PRIMARY clause.
  primary_access(h, object);
  primary_select();
}

}  // namespace

// Uses a temporary UnitHeader holding just the record's offset. The conflict test in
// primary_clause therefore starts afresh and knows nothing of clauses read through another header.
bool parse_primary(std::uint32_t proc) {
  UnitHeader h;
  h.proc = proc;
  primary_clause(h);
  return h.primary;
}

namespace {

void when_clause(UnitHeader& h) {
  if (h.when || h.select) error_num(41);
  // A WHEN without PRIMARY is not refused here, because PRIMARY may still follow; end_of_header
  // reports it as error 6.
  h.when = true;
  // A nonzero result ends the clause here: no condition is compiled and P::when is not set.
  // Otherwise the condition becomes a chain of its own, stored only if it compiled without error.
  if (conv_primary_when(true)) return;
  push_level();
  int rc = compile_condition();
  if (rc == 0) rc = end_expr();
  std::uint32_t chain = cur_level().first;
  pop_level();
  if (rc == 0) set(h, P::when, chain);
}

// SELECT on a SCREEN: the unit's query.
void select_clause(UnitHeader& h) {
  // REVIEW_FROM_END cannot go with SELECT; the WithSelect argument of review_option_clause covers
  // the opposite order.
  if ((get(h, P::review_flags) & P::from_end) || h.select || h.when || h.primary) error_num(41);
  h.select = true;
  parse_screen_select(h.proc);
}

// The numeric literal of OCCURS or BY: -1 after its error.
int review_number(int low, int high) {
  if (get_token() != TOK_NUMBER) {
    error_num(9);
    return -1;
  }
  double v = token.value;
  // Converting to long and back drops a fraction, so 2.5 differs from 2 and gives error 10, as
  // does a whole number outside low to high.
  if (v != static_cast<double>(static_cast<long>(v)) || v < low || v > high) {
    error_num(10);
    return -1;
  }
  return static_cast<int>(v);
}

void parse_review(UnitHeader& h) {
  bool any = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == word("occurs")) {
      int rows = review_number(2, 0xFFFF);
      // Without BY a record takes one line. BY is looked for only after a valid OCCURS number, so
      // a failed one reads no further token before skip_to_clause.
      int lines = 1;
      if (rows > 0 && get_token() == word("by"))
        lines = review_number(1, 5);
      else if (rows > 0)
        hold_token();
      if (rows < 0 || lines < 0) {
        skip_to_clause();
        return;
      }
      // This bit marks a real review: without it end_of_unit takes next-scr and prev-scr out of a
      // screen's mode list.
      add_bits(h, P::review_flags, P::review);
      set(h, P::review_rows, static_cast<std::uint32_t>(rows));
      set(h, P::review_lines, static_cast<std::uint32_t>(lines));
      // Example: OCCURS 10 BY 3 needs 30 lines and gives the warning, while OCCURS 12 BY 2 needs
      // exactly 24 and does not. After an earlier error the warning is left out.
      if (diag.error_count == 0 && rows * lines > 24) warning_str("Review area may exceed window", "");
    } else if (c == word("colour")) {
      if (h.review_colour) error_num(41);
      h.review_colour = true;
      unsigned char *r = rec(h);
      if (parse_colors(r + P::review_foreground.at, r + P::review_background.at, false, false) < 0)
        return;
    } else {
      // The word belongs to the next clause. Reaching this point with nothing read means that
      // neither OCCURS nor COLOUR followed.
      hold_token();
      if (!any) error_str("REVIEW/DATA-GRID requires OCCURS factor", "");
      return;
    }
    any = true;
  }
}

void review_clause(UnitHeader& h) { parse_review(h); }

void data_grid_clause(UnitHeader& h) {
  add_bits(h, P::review_flags, P::data_grid);
  parse_review(h);
}

// A REVIEW- option: its bit, after the conflict test.
template <std::uint16_t Bits, std::uint16_t Excludes, bool WithStartOnCurrent, bool WithSelect>
void review_option_clause(UnitHeader& h) {
  // Excludes names the contradicting review bits; the two switches add START_ON_CURRENT_RECORD and
  // SELECT to the test. An option's own bit is not in its mask in the table below, so repeating an
  // option is accepted.
  bool conflict = (get(h, P::review_flags) & Excludes) ||
                  (WithStartOnCurrent && (get(h, P::proc_flags) & P::start_on_current)) ||
                  (WithSelect && h.select);
  if (conflict) error_num(41);
  add_bits(h, P::review_flags, Bits);
}

template <std::uint16_t Bits, std::uint16_t Excludes>
void entry_option_clause(UnitHeader& h) {
  // NO_OK_CANCEL and POSITION_ON_OK have their own bits in the mask, so a repeat gives error 41.
  // FORM_ENTRY and SEQUENTIAL_ENTRY exclude only each other and may be repeated.
  if (get(h, P::entry_flags) & Excludes) error_num(41);
  add_bits(h, P::entry_flags, Bits);
}

void export_clause(UnitHeader& h) {
  h.exported = true;
  max_opt_ver(6);
  add_bits(h, P::entry_flags, P::exported);
  unsigned char *head = op_start();
  std::uint32_t count = 0;
  // Counted before the new entry is linked, so the index is the number of earlier exports: 0 for
  // the first, 1 for the second. New entries go to the head, which makes the list run from the
  // latest export back to the first.
  for (std::uint32_t e = L::get_raw(head, L::header::export_list); e;
       e = L::get_raw(op_at(e), L::export_entry::next))
    count++;
  unsigned char *e = op_alloc(L::export_entry::size);
  L::put(e, L::export_entry::next, L::get_raw(head, L::header::export_list));
  L::put(e, L::export_entry::index, count);
  L::put(e, L::export_entry::proc, h.proc);
  L::put(head, L::header::export_list, op_offset(e));
  // A unit that already has a library slot keeps it. The count is raised before it is used, so a
  // slot number is never the 0 that stands for no slot.
  if (!get(h, P::lib_routine)) {
    std::uint32_t n = L::get_raw(head, L::header::lib_slot_count) + 1;
    L::put(head, L::header::lib_slot_count, n);
    set(h, P::lib_routine, n);
  }
}

template <std::uint16_t Bits>
void override_clause(UnitHeader& h) {
  // EXPORT has to come first, since h.exported is set when that clause is read. NO_OVERRIDE and
  // CAN_OVERRIDE share override_given, so a second one of either kind gives error 41.
  if (!h.exported) error_str("Clause must follow EXPORT", "");
  if (h.override_given) error_num(41);
  h.override_given = true;
  add_bits(h, P::entry_flags, Bits);
}

// LOCAL, PARAMETERS and RETURNING name the unit's own fields (params.h).
void local_clause(UnitHeader&) { parse_unit_fields(UnitFieldKind::local); }

void parameters_clause(UnitHeader& h) {
  if (h.parameters) error_num(41);
  h.parameters = true;
  // The unit was referenced before this header and its record has no parameters, so declaring some
  // now contradicts that use. end_of_header checks the reverse case, parameters in the record but
  // none in the header.
  if ((get(h, P::review_flags) & P::referenced) && get(h, P::params) == 0) error_num(110);
  parse_unit_fields(UnitFieldKind::parameters);
}

void returning_clause(UnitHeader& h) {
  if (h.returning) error_num(41);
  h.returning = true;
  parse_unit_fields(UnitFieldKind::returning);
}

// Still parsed so that old sources compile: HELP KEY and its literal are read, nothing is stored
// and a warning is given.
void help_clause(UnitHeader&) {
  if (get_token() != word("key")) {
    error_num(0);
    skip_statement();
    return;
  }
  optional_is();
  if (get_token() != TOK_ALPHA) {
    error_num(8);
    skip_statement();
    return;
  }
  warning_str("Obsolete clause", "help");
}

// Where a clause may stand.
enum class Scope {
  any,
  screen_stop,     // SCREEN only; elsewhere error 5 and the header is abandoned
  screen_goes_on,  // SCREEN only; elsewhere error 5 and the clause is read
  menu_goes_on,    // MENU only; elsewhere error 5 and the clause is read
};

// The function runs after the scope check and with the clause word already consumed, so it starts
// reading at what follows the word.
struct ClauseRow {
  const char *word;
  Scope scope;
  void (*compile)(UnitHeader&);
};

// Where a review starts. At most one of the three may be set, so each one's row excludes the other
// two.
constexpr std::uint16_t kEnd = P::from_end, kStart = P::from_start, kCurrent = P::from_current;

// SELECT has no row, because its meaning depends on the kind of unit; select_in_header deals with
// it.
const ClauseRow kClauses[] = {
    {"window", Scope::any, window_clause},
    {"window_position", Scope::any, window_position_clause},
    {"leave_parent_screen", Scope::any, leave_parent_clause},
    {"prompts", Scope::screen_stop, prompts_clause},
    {"title", Scope::any, title_clause},
    {"colour", Scope::any, colour_clause},
    {"button_size", Scope::menu_goes_on, button_size_clause},
    {"tree_menu", Scope::menu_goes_on, proc_flag_clause<P::tree_menu>},
    {"always_show", Scope::any, proc_flag_clause<P::always_show>},
    {"stop_exit_all", Scope::any, proc_flag_clause<P::stop_exit_all>},
    {"find_for_currency", Scope::screen_stop, proc_flag_clause<PF::find_for_currency>},
    {"prompt_for_search", Scope::screen_stop, proc_flag_clause<PF::prompt_for_search>},
    {"no_prompt_for_search", Scope::screen_stop, proc_flag_clause<PF::no_prompt_for_search>},
    {"stay_in_correct", Scope::screen_stop, proc_flag_clause<PF::stay_in_correct>},
    {"start_on_current_record", Scope::screen_stop, start_on_current_clause},
    {"allowed", Scope::screen_stop, allowed_clause},
    {"primary", Scope::screen_stop, primary_clause},
    {"when", Scope::screen_stop, when_clause},
    {"review", Scope::screen_stop, review_clause},
    {"data_grid", Scope::screen_stop, data_grid_clause},
    {"review_bottom_to_top", Scope::screen_stop,
     review_option_clause<P::bottom_to_top, 0, false, false>},
    {"review_from_current", Scope::screen_stop,
     review_option_clause<kCurrent, kEnd | kStart, false, false>},
    {"review_from_end", Scope::screen_stop,
     review_option_clause<kEnd, kCurrent | kStart, true, true>},
    {"review_from_start", Scope::screen_stop,
     review_option_clause<kStart, kCurrent | kEnd, true, false>},
    {"no_review_column_separators", Scope::screen_stop,
     review_option_clause<RF::no_column_separators, 0, false, false>},
    {"no_review_row_separators", Scope::screen_stop,
     review_option_clause<RF::no_row_separators, 0, false, false>},
    {"no_review_separators", Scope::screen_stop,
     review_option_clause<RF::no_column_separators | RF::no_row_separators, 0, false, false>},
    {"no_ok_cancel", Scope::screen_stop,
     entry_option_clause<EF::no_ok_cancel, EF::no_ok_cancel | EF::position_on_ok>},
    {"position_on_ok", Scope::screen_stop,
     entry_option_clause<EF::position_on_ok, EF::no_ok_cancel | EF::position_on_ok>},
    {"form_entry", Scope::screen_goes_on,
     entry_option_clause<EF::form_entry, EF::sequential_entry>},
    {"sequential_entry", Scope::screen_goes_on,
     entry_option_clause<EF::sequential_entry, EF::form_entry>},
    {"export", Scope::any, export_clause},
    {"no_override", Scope::any, override_clause<P::no_override>},
    {"can_override", Scope::any, override_clause<P::can_override>},
    {"local", Scope::any, local_clause},
    {"parameters", Scope::any, parameters_clause},
    {"returning", Scope::any, returning_clause},
    {"help", Scope::any, help_clause},
};

const ClauseRow *find_clause(std::uint32_t code) {
  // Built once, on the first call, from the codes that find_verb gives for the words. The pointers
  // stay valid because kClauses lives as long as the program.
  static const std::unordered_map<std::uint32_t, const ClauseRow *> by_token = [] {
    std::unordered_map<std::uint32_t, const ClauseRow *> m;
    for (const ClauseRow& r : kClauses) m.emplace(find_verb(r.word), &r);
    return m;
  }();
  // Ordinary names and the end of the source are turned away before the lookup, so they can never
  // select a row.
  if (code == TOK_NAME || code == TOK_EOF) return nullptr;
  auto it = by_token.find(code);
  return it == by_token.end() ? nullptr : it->second;
}

// false when the header is abandoned.
bool compile_clause(UnitHeader& h, const ClauseRow& row) {
  consume_token();
  bool screen = h.kind == P::SCREEN;
  switch (row.scope) {
    case Scope::any:
      break;
    case Scope::screen_stop:
      if (!screen) {
        error_num(5);
        skip_statement();
        return false;
      }
      break;
    case Scope::screen_goes_on:
      if (!screen) error_num(5);
      break;
    case Scope::menu_goes_on:
      if (h.kind != P::MENU) error_num(5);
      break;
  }
  row.compile(h);
  return true;
}

// SELECT in a header: the query of a SCREEN, the first statement of a
// PROCEDURE or API (the header ends), refused in a MENU.  false when the
// header ends.
bool select_in_header(UnitHeader& h) {
  // The word is left unconsumed, so that compile_sections meets SELECT as the first statement of
  // the body.
  if (h.kind == P::PROCEDURE) return false;
  consume_token();
  if (h.kind == P::MENU) {
    error_num(5);
    skip_statement();
    return false;
  }
  select_clause(h);
  return true;
}

// end_word closes the unit just as a plain END does.
struct UnitWord {
  int kind;
  bool api;
  const char *end_word;
};

UnitWord unit_word(std::uint32_t code) {
  if (code == word("screen")) return {P::SCREEN, false, "end_screen"};
  if (code == word("menu")) return {P::MENU, false, "end_menu"};
  // An API has the kind PROCEDURE, so tests of the kind treat both alike; only the api flag and
  // the end word set it apart.
  if (code == word("api")) return {P::PROCEDURE, true, "end_api"};
  return {P::PROCEDURE, false, "end_procedure"};
}

}  // namespace

void compile_unit_clauses(UnitHeader& h) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF) return;
    // Tested ahead of the table and of is_statement, since SELECT can be a header clause as well
    // as a statement.
    if (c == word("select")) {
      if (!select_in_header(h)) return;
      continue;
    }
    if (const ClauseRow *row = find_clause(c)) {
      if (!compile_clause(h, *row)) return;
      continue;
    }
    // Reached only when no row matched, so a word that is both a clause and a statement is read as
    // a clause while the header lasts. The statement word stays for the body.
    if (is_statement(c)) return;
    error_num(5);
    skip_statement();
    return;
  }
}

int compile_program_unit() {
  // Has to come first: the next get_token replaces the unit word in token.
  UnitWord w = unit_word(token.code);
  compile_state.op_mask = 0;
  compile_state.option_count = 0;
  if (get_token() != TOK_NAME) {
    error_num(2);
    return skip_statement();
  }
  std::string name = token.text;
  if (check_name(name) != 0) error_num(2);
  // Asked before find_proc, which creates a missing record and would make the answer true for
  // every unit.
  bool existed = proc_exists(name);
  UnitHeader h;
  h.proc = find_proc(name, true);
  h.kind = w.kind;
  h.api = w.api;
  h.end_word = word(w.end_word);
  unsigned char *head = op_start();
  // An initial unit is already recorded, so a body may still be open. It is closed before the
  // state moves on to the new unit.
  if (L::get_raw(head, L::header::initial_proc)) end_proc_body(false);
  // The first unit is the starting one until a unit named main takes its place. With units a, main
  // and b, a is recorded first, then main, and b changes nothing.
  if (!L::get_raw(head, L::header::initial_proc) || names_match(name, "main"))
    L::put(head, L::header::initial_proc, h.proc);
  compile_state.current_unit = h.proc;
  // Kind bits are written a few lines below, so finding them here means that this name already had
  // a header.
  if (get(h, P::proc_flags) & P::kind_mask) error_num(4);
  // Must be read before review_flags is overwritten below. With modes_passed the mask starts as
  // 0x2700 and becomes 0x2710 in the next line; otherwise it starts as 0x0010. Modes named by
  // ALLOWED then add their own bits.
  if (get(h, P::review_flags) & RF::modes_passed) compile_state.op_mask = 0x2700;
  compile_state.op_mask |= 0x0010;
  set(h, P::proc_flags, static_cast<std::uint32_t>(h.kind | (h.api ? P::api : 0)));
  set(h, P::review_flags, existed ? P::referenced : 0);
  set(h, P::review_lines, 1);
  compile_unit_clauses(h);
  end_of_header(h);
  compile_sections(h);
  end_of_unit(h);
  return 0;
}

}  // namespace kor
