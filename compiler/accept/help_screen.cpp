// HELP-SCREEN of an ACCEPT: a pick list of the records of a help object,
// generated as a DATA-GRID review screen of its own (window, modes,
// BEFORE, DETAIL and AFTER code) whose proc_record the ACCEPT names.  The
// screen is compiled in the middle of the ACCEPT; what the ACCEPT had
// current is saved before and restored after.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/assign/assign.h"
#include "compiler/database/database.h"
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/driver/options.h"
#include "compiler/expressions/expr.h"
#include "compiler/expressions/expr_internal.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/objects.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/query.h"
#include "compiler/units/modes.h"
#include "compiler/units/units.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace A = oprec::accept_record;
namespace B = oprec::box_record;
namespace P = optab::proc;

constexpr std::size_t kMaxShown = 20;
constexpr int kMaxOccurs = 24;
constexpr int kScreenDepth = 24, kScreenWidth = 80;
constexpr std::uint32_t kDefaultRow = 10, kDefaultColumn = 1;
constexpr std::uint32_t kMinWidth = 12;      // the window is at least this much wider than its left
constexpr std::uint32_t kScreenModeCode = 73;  // the built-in value of the current mode
constexpr std::uint16_t kScreenModeType = 0x4500;
constexpr std::uint16_t kReviewFlags = P::referenced | P::data_grid | P::from_start | P::review;
constexpr const char *kSelectMode = "~-select";
constexpr const char *kModes[] = {kSelectMode, "find", "next-scr", "prev-scr", "next", "prev"};

struct Shown {
  EntryField ref;
  std::string label;  // empty: the field's name is the title
};

// One HELP-SCREEN clause as read.
struct HelpClause {
  std::uint32_t proc = 0;
  std::vector<Shown> shown;
  bool showing = false, at = false, primary = false, using_given = false;
  bool mixed_prefixes = false;  // 132 already given by the list reader
  unsigned char corner[R::coord_pair::size] = {};
  EntryField using_field;
  int occurs = 0;  // 0: entries fill the window down to row 20
};

// What the enclosing ACCEPT had current, back however the clause ends.
class SavedContext {
 public:
  SavedContext()
      : unit_(compile_state.current_unit),
        section_(compile_state.section),
        detail_(compile_state.detail_of_screen),
        path_ended_(compile_state.path_ended),
        chain_(flow_state.accept_chain),
        accept_(accept_state),
        marks_(database_marks),
        query_(query_state) {}
  ~SavedContext() {
    compile_state.current_unit = unit_;
    compile_state.section = section_;
    compile_state.detail_of_screen = detail_;
    compile_state.path_ended = path_ended_;
    flow_state.accept_chain = chain_;
    accept_state = accept_;
    database_marks = marks_;
    query_state = query_;
  }
  SavedContext(const SavedContext&) = delete;
  SavedContext& operator=(const SavedContext&) = delete;

 private:
  std::uint32_t unit_;
  int section_;
  bool detail_, path_ended_;
  std::uint32_t chain_;
  AcceptState accept_;
  DatabaseMarks marks_;
  QueryState query_;
};

std::uint32_t unit_get(std::uint32_t proc, L::Field f) { return L::get_raw(op_at(proc), f); }
void unit_put(std::uint32_t proc, L::Field f, std::uint32_t v) { L::put(op_at(proc), f, v); }

// A new SCREEN record under a name no source unit can take.
std::uint32_t new_help_unit() {
  std::string name = "~help-" + std::to_string(L::get_raw(op_start(), L::header::proc_count));
  std::uint32_t proc = find_proc(name, true);
  compile_state.current_unit = proc;
  unit_put(proc, P::proc_flags, P::SCREEN);
  unit_put(proc, P::review_flags, kReviewFlags);
  for (const char *mode : kModes) add_screen_mode(mode);
  return proc;
}

// The field reference after USING or in the SHOWING list, the name
// current.  false when the statement was skipped.
bool read_field(EntryField& f) {
  if (get_token() != TOK_NAME) {
    error_num(13);
    skip_statement();
    return false;
  }
  return read_entry_field(f);
}

int using_clause(HelpClause& h, const AcceptBuild& b) {
  if (h.using_given) error_num(41);
  h.using_given = true;
  if (!read_field(h.using_field)) return -1;
  if (field_is_alpha(h.using_field.field) != b.alpha) error_num(104);
  if (b.get(A::subscript)) error_str("USING cannot be used if ACCEPTed field is subscripted", "");
  return 0;
}

// OCCURS n: false when the clause ends at its error.
bool occurs_clause(HelpClause& h) {
  if (get_token() != TOK_NUMBER) {
    hold_token();
    error_num(9);
    return false;
  }
  double v = token.value;
  if (v != static_cast<double>(static_cast<long>(v)) || v < 1 || v > kMaxOccurs) {
    error_num(10);
    return false;
  }
  h.occurs = static_cast<int>(v);
  return true;
}

// SHOWING field ["label"] ...: -1 when the statement was skipped.
int showing_clause(HelpClause& h) {
  std::vector<Shown> list;
  std::uint32_t prefix = 0;
  for (;;) {
    std::uint32_t c = get_token();
    hold_token();
    if (c != TOK_NAME) break;
    if (list.size() == kMaxShown) {
      error_str("Too many fields in HELP-SCREEN", "");
      return skip_statement();
    }
    Shown s;
    if (!read_field(s.ref)) return -1;
    if (s.ref.object) {
      if (prefix && prefix != s.ref.object) {
        error_num(132);
        h.mixed_prefixes = true;
      }
      prefix = s.ref.object;
    }
    if (get_token() == TOK_ALPHA) s.label = token.text;
    else hold_token();
    list.push_back(s);
  }
  if (h.showing) {
    error_num(41);
    return 0;
  }
  h.showing = true;
  h.shown = std::move(list);
  return 0;
}

// The sub-clauses up to a word that is none of them (held).  1 when the
// clause went on to its end, 0 when it ended at an error, -1 when the
// statement was skipped.
int help_clauses(HelpClause& h, const AcceptBuild& b) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == VERB_USING) {
      if (using_clause(h, b) < 0) return -1;
    } else if (c == VERB_OCCURS) {
      if (!occurs_clause(h)) return 0;
    } else if (c == VERB_SHOWING) {
      if (showing_clause(h) < 0) return -1;
    } else if (c == VERB_OP_AT) {
      if (h.at) error_num(41);
      h.at = true;
      if (put_coordinate(h.corner, false) < 0) return -1;
    } else if (c == VERB_PRIMARY) {
      if (h.primary) error_num(41);
      if (!parse_primary(h.proc)) return -1;
      h.primary = true;
    } else {
      hold_token();
      return 1;
    }
  }
}

// The window's corner, entries and review area: false after the error.
bool place_window(const HelpClause& h, std::uint32_t& row, std::uint32_t& column) {
  row = kDefaultRow;
  column = kDefaultColumn;
  if (h.at) {
    row = L::get_raw(h.corner, R::coord_pair::row);
    column = L::get_raw(h.corner, R::coord_pair::column);
    if ((row | column) & L::operand_expr_bit) {
      error_str("HELP-SCREEN window coordinates cannot be expressions", "");
      return false;
    }
  }
  int entries = h.occurs ? h.occurs : 20 - static_cast<int>(row);
  if (entries < 1) {
    error_str("HELP-SCREEN OCCURS amount is too small", "");
    return false;
  }
  std::uint32_t bottom = row + static_cast<std::uint32_t>(entries) + 3;
  if (bottom >= static_cast<std::uint32_t>(kScreenDepth)) {
    error_str("HELP-SCREEN extends past bottom of screen", "");
    return false;
  }
  unit_put(h.proc, P::window_top, row);
  unit_put(h.proc, P::window_left, column);
  unit_put(h.proc, P::window_bottom, bottom);
  unit_put(h.proc, P::review_rows, static_cast<std::uint32_t>(entries));
  unit_put(h.proc, P::review_lines, 1);
  unit_put(h.proc, P::review_start_row, row + 1);
  return true;
}

// The shown fields and the USING field belong to the help object: false
// after an error.  prefix: the object the generated references name.
bool check_objects(HelpClause& h, const AcceptBuild& b, std::uint32_t& prefix) {
  std::uint32_t primary = unit_get(h.proc, P::primary);
  bool sound = !h.mixed_prefixes;
  for (std::size_t i = 0; sound && i < h.shown.size(); i++) {
    std::uint32_t object = h.shown[i].ref.object;
    if (object && object != primary) {
      error_num(132);
      sound = false;
    }
  }
  bool no_joins = query_impl::object_no_joins(primary);
  prefix = no_joins ? primary : 0;
  if (!h.using_given) h.using_field = EntryField{b.field, b.object, 0};
  const EntryField& u = h.using_field;
  bool prefix_ok = u.object == primary || (u.object == 0 && !no_joins);
  if (!prefix_ok || !field_in_object(primary, u.field)) {
    error_str("Field not contained in help object", field_name(u.field));
    sound = false;
  }
  for (const Shown& s : h.shown) {
    if (!field_in_object(primary, s.ref.field)) {
      error_str("Field not contained in help object", field_name(s.ref.field));
      sound = false;
    }
  }
  return sound;
}

// IF the current mode is "~-select": the USING field into the accepted
// field when they differ, then EXIT.
void selection_test(const HelpClause& h, const AcceptBuild& b) {
  add_op(R::IF);
  std::uint32_t if_op = last_op();
  push_level();
  expr_type = ExprType();
  add_op(L::op::CALL_BUILTIN);
  unsigned char *call = emit.last_op;
  L::put(call, L::op_call::code, kScreenModeCode);
  if (compiler_options.debug) {
    unsigned char verb[4];
    put_be32(verb, VERB_SCREEN_MODE);
    L::put(call, L::op_call::verb, op_offset(op_store(verb, 4)));
  }
  fold_type(kScreenModeType, 'N');
  pushop(VERB_OP_EQ);
  emit_mode_value(static_cast<std::int32_t>(find_mode(kSelectMode)));
  std::uint32_t condition = end_expr() == 0 ? cur_level().first : 0;
  pop_level();
  rec_put(if_op, R::op_if::condition, condition);
  const EntryField& u = h.using_field;
  if (u.field != b.field || u.object != b.object) {
    add_op(R::ASSIGN);
    std::uint32_t assign = last_op();
    rec_put(assign, R::op_assign::field, b.field);
    rec_put(assign, R::op_assign::object, b.object);
    push_level();
    emit_field_ref(u.object, u.field, u.subscript);
    std::uint32_t value = cur_level().first;
    pop_level();
    rec_put(assign, R::op_assign::value, value);
  }
  add_op(R::EXIT);
  rec_put(if_op, R::op_if::if_false, last_op());
}

// One op 25 per shown field, side by side on the first review row; the
// column after the last.
std::uint32_t shown_fields(const HelpClause& h, std::uint32_t row, std::uint32_t left,
                           std::uint32_t prefix) {
  std::uint32_t column = left + 2, previous = 0;
  for (const Shown& s : h.shown) {
    AcceptBuild f;
    add_op(R::ACCEPT);
    f.op = last_op();
    f.field = s.ref.field;
    f.object = prefix;
    f.alpha = field_is_alpha(f.field);
    type_word t = field_type(f.field);
    auto width = static_cast<std::uint32_t>(display_width(t, field_letter(f.field)));
    std::string title = s.label.empty() ? field_name(f.field).substr(0, L::field::max_name) : s.label;
    f.put(A::row, row + 1);
    f.put(A::column, column);
    f.put(A::previous, previous);
    f.put(A::field, f.field);
    f.put(A::subscript, s.ref.subscript);
    f.put(A::entry_flags, A::DETAIL);
    f.put(A::type, t);
    f.put(A::width, width);
    f.put(A::title, text_literal_chain(title, 'D'));
    f.put(A::title_row, row);
    f.put(A::title_column, column);
    f.put(A::object, prefix);
    f.length = A::size;
    if (!accept_state.validation_field) compile_validations(f);
    end_accept(f);
    previous = flow_state.accept_chain = f.op;
    column += std::max<std::uint32_t>(static_cast<std::uint32_t>(title.size()), width) + 1;
  }
  return column;
}

bool using_shown(const HelpClause& h) {
  for (const Shown& s : h.shown)
    if (s.ref.field == h.using_field.field) return true;
  return false;
}

// The BOX around the window and the SAVE of the help object's record.
std::uint32_t before_chain(std::uint32_t proc, std::uint32_t primary) {
  push_level();
  unsigned char *box = op_alloc(B::size);
  L::put(box, B::top_row, unit_get(proc, P::window_top));
  L::put(box, B::top_column, unit_get(proc, P::window_left));
  L::put(box, B::bottom_row, unit_get(proc, P::window_bottom));
  L::put(box, B::bottom_column, unit_get(proc, P::window_right));
  std::uint32_t box_off = op_offset(box);
  add_op(R::BOX);
  rec_put(last_op(), R::op_box::record, box_off);
  add_op(R::PUSH);
  rec_put(last_op(), R::op_record::object, primary);
  std::uint32_t chain = cur_level().first;
  pop_level();
  return chain;
}

std::uint32_t after_chain(std::uint32_t primary) {
  push_level();
  add_op(R::POP);
  rec_put(last_op(), R::op_pop::object, primary);
  std::uint32_t chain = cur_level().first;
  pop_level();
  return chain;
}

// The screen's body once the clauses are read and checked.
void generate_body(HelpClause& h, const AcceptBuild& b) {
  std::uint32_t row = 0, left = 0, prefix = 0;
  if (!place_window(h, row, left) || !check_objects(h, b, prefix)) return;
  compile_state.section = 1;
  compile_state.detail_of_screen = true;
  flow_state.accept_chain = 0;
  accept_state.nest_depth = 0;
  std::size_t refresh_mark = refresh_pending();
  push_level();
  selection_test(h, b);
  std::uint32_t column = shown_fields(h, row, left, prefix);
  std::uint32_t detail = cur_level().first;
  pop_level();
  unit_put(h.proc, P::detail, detail);
  if (!using_shown(h)) warning_str("USING field not being shown", field_name(h.using_field.field));
  std::uint32_t right = std::max(column, left + kMinWidth);
  if (right > static_cast<std::uint32_t>(kScreenWidth)) error_str("HELP-SCREEN is too wide", "");
  unit_put(h.proc, P::window_right, right);
  std::uint32_t primary = unit_get(h.proc, P::primary);
  unit_put(h.proc, P::before, before_chain(h.proc, primary));
  unit_put(h.proc, P::after, after_chain(primary));
  // The end of the body, kept open: only its own REFRESH references are
  // bound, the enclosing screen's wait for the end of its body.
  resolve_refresh(refresh_mark);
}

}  // namespace

int compile_help_screen(AcceptBuild& b) {
  SavedContext saved;
  HelpClause h;
  h.proc = new_help_unit();
  b.put(A::help_screen, h.proc);
  int rc = help_clauses(h, b);
  if (rc < 0) return -1;
  if (h.primary) conv_primary();
  if (rc == 0) return 0;
  if (!h.primary) {
    error_str("No PRIMARY clause for HELP-SCREEN", "");
    return 0;
  }
  if (!h.showing || h.shown.empty()) {
    error_str("No SHOWING clause for HELP-SCREEN", "");
    return 0;
  }
  generate_body(h, b);
  return 0;
}

}  // namespace kor
