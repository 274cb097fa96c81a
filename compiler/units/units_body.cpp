// A unit's body: the checks at the end of its header, its BEFORE, DETAIL
// and AFTER sections compiled into the level-0 chain, the checks at the
// end of the unit and the end of the body.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/modes.h"
#include "compiler/output/ops_area.h"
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
namespace RF = optab::review_flag;

std::uint32_t word(const char *w) { return find_verb(w); }

std::uint32_t get(std::uint32_t proc, L::Field f) { return L::get_raw(op_at(proc), f); }
void set(std::uint32_t proc, L::Field f, std::uint32_t v) { L::put(op_at(proc), f, v); }

std::string name_at(std::uint32_t text) { return reinterpret_cast<const char *>(op_at(text)); }

// Operation-mask bits of a screen with a primary object and no modes.
constexpr std::uint32_t kDefaultMask = 0x2700;
// A MENU shown as a popup holds at most this many OPTIONs.
constexpr int kPopupItems = 25;

// Whether the word ends a section's statements.
bool ends_block(std::uint32_t c, std::uint32_t end_word) {
  if (c == TOK_EOF || is_unit_word(c)) return true;
  return c == word("before") || c == word("after") || c == word("detail") || c == word("end") ||
         c == end_word;
}

// A chain holds an operation of the opcode at its top level.
bool chain_has(std::uint32_t chain, int opcode) {
  for (std::uint32_t op = chain; op; op = L::get_raw(op_at(op), L::op::next))
    if (L::get_raw(op_at(op), L::op::opcode) == static_cast<std::uint32_t>(opcode)) return true;
  return false;
}

// The unit's own fields that never got storage.
void check_unit_fields(std::uint32_t proc) {
  for (std::uint32_t f = get(proc, P::locals); f; f = L::get_raw(op_at(f), L::field::next)) {
    if (L::get_raw(op_at(f), L::field::storage)) continue;
    diag.lookup_name = name_at(L::get_raw(op_at(f), L::field::name));
    info_num(109);
  }
}

// A screen with a primary object or a query keeps its find mode only when
// its DETAIL enters a key field; a DETAIL without any ACCEPT enters none.
void drop_find_mode(std::uint32_t proc) {
  if (!get(proc, P::primary) && !get(proc, P::select)) return;
  if (chain_has(get(proc, P::detail), L::op::ACCEPT)) return;
  remove_screen_mode("find");
  set(proc, P::proc_flags, get(proc, P::proc_flags) | optab::proc_flag::find_dropped);
}

void close_levels() {
  while (emit.top >= 0) pop_level();
}

}  // namespace

bool is_unit_word(std::uint32_t code) { return code != TOK_EOF && (code & VERB_CLASS_UNIT); }

void end_of_header(const UnitHeader& h) {
  std::uint32_t p = h.proc;
  std::uint32_t review = get(p, P::review_flags);
  if ((h.when && !h.primary) || ((review & P::review) && !h.primary && !h.select)) error_num(6);
  if ((get(p, P::params) && !h.parameters) || (get(p, P::returning) && !h.returning))
    error_num(110);
  if (h.window && !h.window_coords && h.window_position_negative) {
    set(p, P::window_bottom, 255);
    set(p, P::window_right, 255);
  }
  bool initial = L::get_raw(op_start(), L::header::initial_proc) == p;
  if (!initial && !h.window) {
    if (h.colour) warning_str("COLOR requires WINDOW to be specified", "");
    if (h.title) warning_str("TITLE requires WINDOW to be specified", "");
  }
  if (review & (P::bottom_to_top | P::from_end)) swap_scroll_modes();
  if ((review & RF::review_options) && !(review & P::review))
    warning_str("REVIEW options on non-REVIEW screen", "");
  if (std::uint32_t object = get(p, P::primary)) {
    if (!get(p, P::modes)) compile_state.op_mask = kDefaultMask;
    unsigned char *o = op_at(object);
    L::put(o, L::object::flags, L::get_raw(o, L::object::flags) | compile_state.op_mask);
  }  end_header_query(h.select);
}

std::uint32_t compile_block(std::uint32_t section_word, std::uint32_t end_word) {
  reset_lock_blocks();
  reset_flow_state();
  EmitLevel& body = emit.levels[0];
  body.first = body.last = 0;
  put_stmt_header(section_word);
  for (;;) {
    std::uint32_t c = get_token();
    if (ends_block(c, end_word)) break;
    compile_statement();
    if (emit.top != 0) fatal_str("Internal compiler error - emission level left open", "");
  }
  compile_state.path_ended = false;
  return emit.levels[0].first;
}

void compile_sections(const UnitHeader& h) {
  close_levels();
  push_level();
  start_body();
  compile_state.unit_body_open = true;
  bool seen[3] = {false, false, false};  // BEFORE, DETAIL, AFTER
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_unit_word(c)) break;
    if (c == word("end") || c == h.end_word) {
      consume_token();
      break;
    }
    int section = 1;
    std::uint32_t section_word = word("detail");
    if (c == word("before") || c == word("after") || c == word("detail")) {
      consume_token();
      section = c == word("before") ? 0 : c == word("after") ? -1 : 1;
      section_word = c;
      if (section != 1 && h.kind == P::PROCEDURE) error_num(41);
    } else if (!is_statement(c)) {
      hold_token();
    }
    bool& once = seen[section + 1];
    if (once) error_num(41);
    once = true;
    compile_state.section = section;
    compile_state.detail_of_screen = section == 1 && (h.kind == P::SCREEN || h.kind == P::MENU);
    std::uint32_t chain = compile_block(section_word, h.end_word);
    set(h.proc, section == 0 ? P::before : section < 0 ? P::after : P::detail, chain);
  }
  compile_state.section = 0;
  compile_state.detail_of_screen = false;
}

void end_of_unit(const UnitHeader& h) {
  std::uint32_t p = h.proc;
  check_unit_fields(p);
  give_parameter_storage(p);
  if (h.kind == P::SCREEN) {
    if (!(get(p, P::review_flags) & P::review)) {
      remove_screen_mode("next-scr");
      remove_screen_mode("prev-scr");
    }
    drop_find_mode(p);
  }
  std::uint32_t flags = get(p, P::proc_flags);
  if (h.kind == P::MENU && compile_state.option_count > kPopupItems && !compile_state.option_bitmap &&
      !(flags & (P::always_show | P::tree_menu)))
    warning_str("Popup menus only support 25 items", name_at(get(p, P::name)));
  end_proc_body(false);
}

void end_proc_body(bool keep) {
  resolve_refresh();
  if (keep || !compile_state.unit_body_open) return;
  close_levels();
  clear_lock_blocks();
  compile_state.unit_body_open = false;
}

}  // namespace kor
