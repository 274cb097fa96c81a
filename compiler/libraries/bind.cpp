// Binding a program's routines to the libraries it LINKs: each routine
// the program calls but does not define, or that has a library-routine
// number, is matched by name with the libraries' exported routines; the
// match names its link_entry and gets a library-routine number.
#include "compiler/driver/diagnostics.h"
#include "compiler/libraries/libraries.h"
#include "compiler/output/ops_area.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace P = optab::proc;
namespace E = optab::param_entry;

std::uint32_t head(L::Field f) { return L::get_raw(op_start(), f); }
std::uint32_t get(std::uint32_t rec, L::Field f) { return L::get_raw(op_at(rec), f); }
void set(std::uint32_t rec, L::Field f, std::uint32_t v) { L::put(op_at(rec), f, v); }
std::string text(std::uint32_t off) { return reinterpret_cast<const char *>(op_at(off)); }

bool defined(std::uint32_t proc) { return (get(proc, P::proc_flags) & P::kind_mask) != P::EXTERNAL; }

void give_number(std::uint32_t proc) {
  if (get(proc, P::lib_routine)) return;
  std::uint32_t n = head(L::header::lib_slot_count) + 1;
  L::put(op_start(), L::header::lib_slot_count, n);
  set(proc, P::lib_routine, n);
}

// What a DO recorded of one argument: a type mark (0 alpha, else
// numeric) and its occurrence count.
struct Argument {
  bool numeric;
  int occurs;
};

std::vector<Argument> recorded_list(std::uint32_t first) {
  std::vector<Argument> out;
  for (std::uint32_t e = first; e; e = get(e, E::next))
    out.push_back({get(e, E::class_word) != 0, static_cast<int>(get(e, E::occurs))});
  return out;
}

// One list of a call against the library's: errors 110, 57 and 140 shown
// with the library's name, ":" and the parameter's name.
void check_lib_params(const std::vector<LibParam>& lib, const std::vector<Argument>& prog, bool returning,
                      const std::string& library) {
  std::string shown = library;
  std::size_t i = 0;
  for (; i < lib.size(); ++i) {
    shown = library + ":" + lib[i].name;
    if (i >= prog.size()) {
      if (!returning) error_num_arg(110, shown);
      return;
    }
    if (prog[i].numeric != lib[i].numeric)
      error_num_arg(57, shown);
    else if (prog[i].occurs != lib[i].occurs)
      error_num_arg(140, shown);
  }
  if (i < prog.size()) error_num_arg(110, shown);
}

void bind_routine(std::uint32_t proc, std::uint32_t link, const LibRoutine& r, bool override_file,
                  const std::string& library) {
  std::string name = text(get(proc, P::name));
  if (get(proc, P::library)) {
    error_str("External routine defined in multiple libraries", name);
    return;
  }
  if (defined(proc)) {
    if (!override_file)
      error_str("Overrides must be in a file the same name as the base component library", name);
    if (r.entry_flags & P::no_override) error_str("You are not permitted to override this routine", name);
  }
  set(proc, P::library, link);
  give_number(proc);
  if (defined(proc)) return;
  check_lib_params(r.params, recorded_list(get(proc, P::params)), false, library);
  check_lib_params(r.returning, recorded_list(get(proc, P::returning)), true, library);
}

void bind_library(std::uint32_t link, const std::string& library) {
  bool override_file = false, skip = false;
  std::optional<LibraryImage> image = read_library(library, &override_file, &skip);
  if (!image) return;
  for (std::uint32_t p = head(L::header::first_proc); p; p = get(p, P::next)) {
    if (defined(p) && !get(p, P::lib_routine)) continue;
    std::string name = text(get(p, P::name));
    for (const LibRoutine& r : image->routines)
      if (r.name == name) bind_routine(p, link, r, override_file, library);
  }
}

}  // namespace

void bind_libraries() {
  for (std::uint32_t e = head(L::header::link_list); e; e = get(e, L::link_entry::next)) {
    std::string name = text(get(e, L::link_entry::name));
    if (!name.empty()) bind_library(e, name);
  }
}

}  // namespace kor
