// Screen modes: the standard modes with their prompt and help texts, the
// lookup of modes by name, the units' mode lists, ALLOWED and the default
// modes at the end of the program.
#include "compiler/units/modes.h"

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace M = optab::mode_flag;

// Builds and edits two kinds of linked lists in the operations table: the program's list of mode
// records, which starts at the table header, and for each unit a list of small entries pointing at
// those records. Links are offsets, with 0 as the end. Names from ALLOWED and the defaults for
// units without a list both pass through add_mode_to, which calls get_mode to turn the name into a
// record; that call also adds operation bits to compile_state.op_mask. The functions for the
// current screen use compile_state.current_unit and do nothing when it is 0.
struct StandardMode {
  const char *name;
  const char *prompt;
  const char *help;
  std::uint16_t flags;
};

// Every program starts with these, in this order.
const StandardMode kStandardModes[] = {
    {"next-scr", "Next-scr", "Get next screen of records", M::process | M::next_scr},
    {"prev-scr", "Prev-scr", "Get previous screen of records", M::process | M::prev_scr},
    {"find", "Find", "Find record by key", M::process | M::find},
    {"next", "Next", "Get next record", M::process | M::next},
    {"prev", "Prev", "Get previous record", M::process | M::prev},
    {"entry", "Entry", "Enter values on the screen", M::process | M::entry},
    {"correct", "Correct", "Correct values on the screen", M::process | M::correct | M::currency},
    {"remove", "Remove", "Remove current record", M::process | M::remove | M::currency},
    {"entry-once", "Entry", "Enter values on the screen", M::process | M::once | M::entry},
    {"entry_once", "Entry", "Enter values on the screen", M::process | M::once | M::entry},
    {"duplicate", "Duplicate", "Duplicate/copy current record",
     M::duplicate | M::process | M::correct | M::currency},
    {"~-show", "Show", "Show current values", M::show_current},
    {"~-select", "Select", "Select this entry", M::currency},
    {"~-custom", "Custom", "User defined mode", 0},
};

// Operation-mask bits of a PROCESS mode's kinds of work.
constexpr std::uint32_t kMaskEntry = 0x0100, kMaskCorrect = 0x2400, kMaskRemove = 0x2200;

unsigned char *header() { return op_start(); }

std::string mode_name(std::uint32_t mode) {
  return reinterpret_cast<const char *>(op_at(L::get_raw(op_at(mode), L::mode::name)));
}

// The record is not yet in any list. The caller links it: define_standard_modes at the tail,
// get_mode at the head.
std::uint32_t new_mode(const std::string& name) {
  unsigned char *m = op_alloc(L::mode::size);
  std::uint32_t off = op_offset(m);
  L::put(m, L::mode::name, op_offset(op_savename(name)));
  return off;
}

// A one-operation chain: operation 87 naming a new text item.
std::uint32_t text_chain(const std::string& text, char kind) {
  // A level of its own keeps the TEXT operation out of whatever chain is being compiled. The
  // chain's first offset has to be read before pop_level drops the level.
  push_level();
  add_op(L::op::TEXT);
  unsigned char *op = emit.last_op;
  int item = add_text(text, kind);
  L::put(op, L::op_text::item, static_cast<std::uint32_t>(item));
  L::put(op, L::op_text::length, static_cast<std::uint32_t>(text.size()));
  std::uint32_t chain = cur_level().first;
  pop_level();
  return chain;
}

std::uint32_t list_of(std::uint32_t proc) { return L::get_raw(op_at(proc), L::proc::modes); }

// The list entry of a mode name in a unit's list, and the one before it.
std::uint32_t find_entry(std::uint32_t proc, const std::string& name, std::uint32_t *before) {
  // Stays 0 when the match is the first entry. remove_screen_mode then knows that the link to
  // change is the one in the unit's record.
  std::uint32_t prev = 0;
  for (std::uint32_t e = list_of(proc); e; prev = e, e = L::get_raw(op_at(e), L::mode_list::next)) {
    if (names_match(mode_name(L::get_raw(op_at(e), L::mode_list::mode)), name)) {
      if (before) *before = prev;
      return e;
    }
  }
  return 0;
}

// New entries go to the end, so the list keeps the order in which modes were named. A name already
// listed keeps its place and returns before get_mode, so it adds no operation bits either.
void add_mode_to(std::uint32_t proc, const std::string& name) {
  if (find_entry(proc, name, nullptr)) return;
  std::uint32_t mode = get_mode(name);
  unsigned char *e = op_alloc(L::mode_list::size);
  L::put(e, L::mode_list::mode, mode);
  std::uint32_t entry = op_offset(e);
  std::uint32_t last = 0;
  for (std::uint32_t x = list_of(proc); x; x = L::get_raw(op_at(x), L::mode_list::next)) last = x;
  if (last)
    L::put(op_at(last), L::mode_list::next, entry);
  else
    L::put(op_at(proc), L::proc::modes, entry);
}

// Gives 0 for a missing entry, which lets swap_scroll_modes test the first two entries of a list
// that has fewer.
std::uint16_t flags_of_entry(std::uint32_t entry) {
  if (!entry) return 0;
  std::uint32_t mode = L::get_raw(op_at(entry), L::mode_list::mode);
  return static_cast<std::uint16_t>(L::get_raw(op_at(mode), L::mode::flags));
}

// The ALLOWED words that add more than their own name.
void add_allowed(const std::string& word) {
  if (word == "search") {
    // next-scr directly before prev-scr matters: swap_scroll_modes only acts on that pair at the
    // head of the list.
    for (const char *m : {"next-scr", "prev-scr", "find", "next", "prev"}) add_screen_mode(m);
  } else if (word == "prev" || word == "previous") {
    add_screen_mode("prev");
  } else if (word == "show") {
    // The standard record is named "~-show". Passed on unchanged, the word would end in error 88
    // unless a MODE had defined a mode called show.
    add_screen_mode("~-show");
  } else {
    add_screen_mode(word);
  }
}

// Example: a SCREEN with PRIMARY and no REVIEW gets find, next, prev, entry, correct and remove.
// With SELECT alone it gets only find, next and prev, since the modes that change data are kept
// from a unit that has a query but no primary object. With neither it gets entry and correct.
void default_modes_of(std::uint32_t proc) {
  const unsigned char *p = op_at(proc);
  bool primary = L::get_raw(p, L::proc::primary) != 0;
  bool select = L::get_raw(p, L::proc::select) != 0;
  std::uint32_t review = L::get_raw(p, L::proc::review_flags);
  bool screen = (L::get_raw(p, L::proc::proc_flags) & L::proc::kind_mask) == L::proc::SCREEN;
  if (primary || select) {
    // Tested first, because a review from the end wants prev-scr ahead of next-scr. The pair is
    // added in its final order here, as swap_scroll_modes has already run for the unit's header.
    if (review & L::proc::from_end) {
      add_mode_to(proc, "prev-scr");
      add_mode_to(proc, "next-scr");
    } else if (review & L::proc::review) {
      add_mode_to(proc, "next-scr");
      add_mode_to(proc, "prev-scr");
    }
    for (const char *m : {"find", "next", "prev"}) add_mode_to(proc, m);
  }
  if (!select || primary) add_mode_to(proc, "entry");
  if (screen && (!select || primary)) add_mode_to(proc, "correct");
  if (screen && primary) add_mode_to(proc, "remove");
}

}  // namespace

// Sets the header's first_mode without looking at its old value, so it has to run while the mode
// list is empty; modes added earlier would drop out of the list.
void define_standard_modes() {
  std::uint32_t last = 0;
  for (const StandardMode& s : kStandardModes) {
    std::uint32_t mode = new_mode(s.name);
    L::put(op_at(mode), L::mode::flags, s.flags);
    mode_title_text(mode, s.prompt);
    mode_help_text(mode, s.help);
    if (last)
      L::put(op_at(last), L::mode::next, mode);
    else
      L::put(header(), L::header::first_mode, mode);
    last = mode;
  }
}

// Replaces the prompt the record had. compile_mode also calls it with the mode's own name when a
// MODE statement leaves the mode without a prompt.
void mode_title_text(std::uint32_t mode, const std::string& title) {
  std::uint32_t chain = text_chain(title, 'N');
  L::put(op_at(mode), L::mode::prompt, chain);
}

void mode_help_text(std::uint32_t mode, const std::string& help) {
  std::uint32_t chain = text_chain(help, 'H');
  L::put(op_at(mode), L::mode::help, chain);
}

std::uint32_t find_mode(const std::string& name) {
  for (std::uint32_t m = L::get_raw(header(), L::header::first_mode); m;
       m = L::get_raw(op_at(m), L::mode::next))
    if (names_match(mode_name(m), name)) return m;
  return 0;
}

std::uint32_t get_mode(const std::string& name) {
  std::uint32_t mode = find_mode(name);
  if (!mode) {
    // The error does not stop compilation: a record is made anyway, so the caller gets an offset
    // it can link. Later uses of the same name find that record and report nothing.
    error_num(88);
    mode = new_mode(name);
    L::put(op_at(mode), L::mode::next, L::get_raw(header(), L::header::first_mode));
    L::put(header(), L::header::first_mode, mode);
  }
  // Example: entry, correct and remove together give 0x0100 | 0x2400 | 0x2200 = 0x2700. Modes such
  // as find or next add nothing, and duplicate counts as correct because it carries that flag.
  std::uint32_t flags = L::get_raw(op_at(mode), L::mode::flags);
  if (flags & M::process) {
    if (flags & M::entry) compile_state.op_mask |= kMaskEntry;
    if (flags & M::correct) compile_state.op_mask |= kMaskCorrect;
    if (flags & M::remove) compile_state.op_mask |= kMaskRemove;
  }
  return mode;
}

void add_screen_mode(const std::string& name) {
  if (compile_state.current_unit) add_mode_to(compile_state.current_unit, name);
}

// Only the unit's entry is unlinked. The mode record stays in the program's list, and operation
// bits that the mode added to op_mask stay set.
void remove_screen_mode(const std::string& name) {
  std::uint32_t proc = compile_state.current_unit;
  if (!proc) return;
  std::uint32_t before = 0;
  std::uint32_t e = find_entry(proc, name, &before);
  if (!e) return;
  std::uint32_t next = L::get_raw(op_at(e), L::mode_list::next);
  if (before)
    L::put(op_at(before), L::mode_list::next, next);
  else
    L::put(op_at(proc), L::proc::modes, next);
}

void swap_scroll_modes() {
  std::uint32_t proc = compile_state.current_unit;
  if (!proc) return;
  std::uint32_t first = list_of(proc);
  std::uint32_t second = first ? L::get_raw(op_at(first), L::mode_list::next) : 0;
  // The test is on flags, not names, so a mode defined by MODE with these flags counts too. A list
  // that already starts with prev-scr is left alone.
  if (!(flags_of_entry(first) & M::next_scr) || !(flags_of_entry(second) & M::prev_scr)) return;
  // The first entry must take over the second's link before that link is overwritten, or the rest
  // of the list is lost. Example: next-scr, prev-scr, find becomes prev-scr, next-scr, find.
  L::put(op_at(first), L::mode_list::next, L::get_raw(op_at(second), L::mode_list::next));
  L::put(op_at(second), L::mode_list::next, first);
  L::put(op_at(proc), L::proc::modes, second);
}

void parse_allowed_modes() {
  static const std::uint32_t next = find_verb("next"), prev = find_verb("prev");
  if (get_token() != find_verb("is")) hold_token();
  for (;;) {
    std::uint32_t c = get_token();
    // next and prev are accepted by their codes, ahead of the tests that end the list at a
    // statement or clause word.
    bool mode_word = c == next || c == prev ||
                     (c != TOK_EOF && c != TOK_ALPHA && c != TOK_NUMBER && c != TOK_DATE &&
                      c != TOK_TIME && !is_statement(c) && !(c & lex_masks.clause));
    if (!mode_word) break;
    add_allowed(token.text);
  }
  // The word that ended the list belongs to the next clause or statement, so it is handed back to
  // the header loop.
  hold_token();
}

// Adding a mode goes through get_mode, which would leave the bits of these defaults in op_mask;
// the saved value is put back for that reason. A unit with even one entry keeps its list as it is.
void add_default_modes() {
  std::uint32_t mask = compile_state.op_mask;  // the defaults belong to no unit being compiled
  for (std::uint32_t p = L::get_raw(header(), L::header::first_proc); p;
       p = L::get_raw(op_at(p), L::proc::next))
    if (!list_of(p)) default_modes_of(p);
  compile_state.op_mask = mask;
}

}  // namespace kor
