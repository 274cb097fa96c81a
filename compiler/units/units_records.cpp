// The program's list of proc_records: finding and creating units by name
// in the list's order, and the end-of-program check of the routines.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "compiler/libraries/libraries.h"
#include "compiler/units/units.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace P = optab::proc;

unsigned char *header() { return op_start(); }

// Records are handled as offsets and turned into an address at each access; offset 0 stands for no
// record in the list code.
std::uint32_t get(std::uint32_t rec, L::Field f) { return L::get_raw(op_at(rec), f); }
void set(std::uint32_t rec, L::Field f, std::uint32_t v) { L::put(op_at(rec), f, v); }

std::string name_of(std::uint32_t proc) {
  return reinterpret_cast<const char *>(op_at(get(proc, P::name)));
}

// Kind 0 marks a unit that has been named but not yet defined; find_proc and check_routines both
// rely on that.
int kind_of(std::uint32_t proc) { return static_cast<int>(get(proc, P::proc_flags) & P::kind_mask); }

// Names in list order: their first 30 characters, byte by byte.
int compare_names(const std::string& a, const std::string& b) {
  // Two names that differ only after the significant length count as one unit in find_proc, while
  // a difference in case keeps them apart.
  return a.compare(0, kNameSignificant, b, 0, kNameSignificant);
}

std::uint32_t next_of(std::uint32_t proc) { return get(proc, P::next); }

// Link rec after `after` (0: at the head of the list).
void link_after(std::uint32_t after, std::uint32_t rec) {
  // The new record takes over the old successor before the link to it is overwritten; the other
  // way round the rest of the list would be lost.
  if (after) {
    set(rec, P::next, next_of(after));
    set(after, P::next, rec);
  } else {
    set(rec, P::next, L::get_raw(header(), L::header::first_proc));
    L::put(header(), L::header::first_proc, rec);
  }
}

// The caller passes the direct predecessor of rec, or 0 when rec is the head.
void unlink(std::uint32_t before, std::uint32_t rec) {
  if (before)
    set(before, P::next, next_of(rec));
  else
    L::put(header(), L::header::first_proc, next_of(rec));
  set(rec, P::next, 0);
}

// An empty list gives 0, which link_after takes as the head position.
std::uint32_t last_of_list() {
  std::uint32_t last = 0;
  for (std::uint32_t p = L::get_raw(header(), L::header::first_proc); p; p = next_of(p)) last = p;
  return last;
}

// The new record gets the old proc_count as its number and is not in the list yet, so the caller
// has to link it.
std::uint32_t new_proc(const std::string& name, bool define) {
  unsigned char *r = op_alloc(P::size);
  std::uint32_t rec = op_offset(r);
  std::uint32_t number = L::get_raw(header(), L::header::proc_count);
  L::put(header(), L::header::proc_count, number + 1);
  set(rec, P::unit_number, number);
  set(rec, P::name, op_offset(op_savename(name)));
  // A unit created by its definition stays unmarked until a later reference finds it, which lets
  // check_routines report units nobody uses.
  if (!define) set(rec, P::review_flags, P::referenced);
  return rec;
}

bool is_exported(std::uint32_t proc) { return get(proc, P::entry_flags) & P::exported; }

}  // namespace

std::uint32_t find_proc(const std::string& name, bool define) {
  // With -d the list is sorted by name; otherwise a definition goes (or
  // moves) behind the last defined unit before it.
  bool sorted = compiler_options.debug;
  // prev trails p by one record, as both unlinking and sorted insertion need the predecessor.
  // last_defined stays 0 on a mere reference, so references move nothing.
  std::uint32_t prev = 0, last_defined = 0;
  std::uint32_t p = L::get_raw(header(), L::header::first_proc);
  for (; p; prev = p, p = next_of(p)) {
    int cmp = compare_names(name, name_of(p));
    if (cmp == 0) break;
    if (sorted && cmp < 0) {
      // Clearing p means not found, while prev keeps the insertion point: with B and D in the
      // list, C stops at D and is linked behind B.
      p = 0;
      break;
    }
    if (define && kind_of(p) != 0) last_defined = p;
  }
  if (p) {
    if (!define) set(p, P::review_flags, get(p, P::review_flags) | P::referenced);
    // With A defined and X and Y only referenced, defining Y finds prev at X and last_defined at
    // A, so the order A, X, Y becomes A, Y, X.
    if (!sorted && last_defined && prev != last_defined) {
      unlink(prev, p);
      link_after(last_defined, p);
    }
    return p;
  }
  std::uint32_t rec = new_proc(name, define);
  // Unsorted, a new reference goes to the end of the list, and so does a definition when no
  // defined unit is there.
  if (sorted)
    link_after(prev, rec);
  else
    link_after(last_defined ? last_defined : last_of_list(), rec);
  return rec;
}

// A pure query: unlike find_proc it creates no record and marks no reference, and it compares with
// names_match.
bool proc_exists(const std::string& name) {
  for (std::uint32_t p = L::get_raw(header(), L::header::first_proc); p; p = next_of(p))
    if (names_match(name, name_of(p))) return true;
  return false;
}

int current_unit_kind() {
  if (!compile_state.current_unit) return 0;
  return kind_of(compile_state.current_unit);
}

// Whether some routine may come from a component library: undefined, or
// with a library-routine number.
static bool needs_binding() {
  for (std::uint32_t p = L::get_raw(header(), L::header::first_proc); p; p = next_of(p))
    if (kind_of(p) == 0 || get(p, P::lib_routine)) return true;
  return false;
}

void check_routines() {
  // Binding comes before the loop, which reports an undefined routine as an error only if its
  // library field is still 0.
  if (needs_binding()) bind_libraries();
  std::uint32_t initial = L::get_raw(header(), L::header::initial_proc);
  for (std::uint32_t p = L::get_raw(header(), L::header::first_proc); p; p = next_of(p)) {
    std::string name = name_of(p);
    if (kind_of(p) == 0) {
      if (!get(p, P::library)) error_num_arg(30, name);
      continue;
    }
    // Besides a reference, being exported, an API or the initial routine counts as use.
    bool used = (get(p, P::review_flags) & P::referenced) || is_exported(p) ||
                (get(p, P::proc_flags) & P::api) || p == initial;
    if (used) {
      // An override without EXPORT gets this warning only when it is used; an unused one falls to
      // the notice below.
      if (get(p, P::lib_routine) && !is_exported(p))
        warning_str("Component library overrides must be defined with EXPORT", name);
    } else if (!names_match(name, "library-init")) {
      info_str("Routine declared but not referenced", name);
    }
  }
}

}  // namespace kor
