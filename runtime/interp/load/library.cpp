// Component libraries at run time: making a library current (loading it
// on first use, along KORPATH from a given element) and checking the
// parameter lists of a library routine against the caller's declaration.
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/install/paths.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/loader_internal.h"
#include "runtime/interp/run/run_hooks.h"

namespace kor {

namespace ot = optab;
using namespace loader;

// The frames of the libraries loaded in this process.
static std::vector<std::unique_ptr<ProgFrame>>& library_frames() {
  // Frames are held by pointer, so a ProgFrame keeps its address when the vector grows;
  // library_refs and the run's next chain store raw pointers to them.
  static std::vector<std::unique_ptr<ProgFrame>> frames;
  return frames;
}

// A ref of 0 stands for the current program's own name, returned as it is. Other names come from
// the link entry, are expanded if they begin with '$', and are cut at 259 characters before the
// extension is set.
static std::string library_name(const ProgFrame& cur, uint32_t ref) {
  if (ref == 0) return cur.name;
  std::string name(cur.table.text(cur.table.rec(ref, ot::link_entry::size).get(ot::link_entry::name)));
  if (!name.empty() && name[0] == '$') name = expand_path(name);
  if (name.size() > 259) name.resize(259);
  return normalise_path(with_extension(name, ".op6"));
}

// Runs in the current program, so the library must already be current and loaded. Without a
// matching procedure nothing happens.
static void run_library_init(ProgFrame& lib) {
  uint32_t init = 0;
  lib.table.walk(lib.table.head(ot::header::first_proc), ot::proc::size, ot::proc::next,
                 [&](const ot::Rec& p) {
                   // The walk does not stop at a match, so the !init test keeps the first one. An
                   // EXTERNAL procedure of that name is passed over.
                   if (!init && lib.table.name(p.get(ot::proc::name)) == "library-init" &&
                       (p.get(ot::proc::proc_flags) & ot::proc::kind_mask) != ot::proc::EXTERNAL)
                     init = p.offset();
                 });
  if (init) run_hooks().do_procedure(init);
}

// Leaves the library as the current program on return; the caller has to switch back itself.
void load_library(uint32_t ref, int start, const std::string& routine) {
  ProgFrame& cur = frame();
  ProgFrame *best = nullptr;
  // Of the libraries this ref already led to, the one earliest on KORPATH from start wins: with
  // loaded ones at 0, 2 and 3 and a start of 1, the one at 2 is taken.
  for (const LibraryRef& r : cur.library_refs)
    if (r.ref == ref && r.library && r.library->loaded() && r.library->path_index >= start &&
        (!best || r.library->path_index < best->path_index))
      best = r.library;
  if (best) {
    set_program(best);
    return;
  }
  // Entered with no library yet; the scan above skips such entries. The pointer is filled in
  // through back() below, so nothing may be added to cur.library_refs in between.
  cur.library_refs.push_back(LibraryRef{ref, nullptr});
  std::string name = library_name(cur, ref);
  std::string found;
  int index = find_in_path(found, name, start);
  if (index < 0) fatal("Can't find '%s' (containing '%s')", name.c_str(), routine.c_str());
  ProgFrame *run = cur.run ? cur.run : run_frame();
  // The same file may have been loaded through another ref or by another program of the run. Its
  // frame is then shared, and library-init is not run a second time.
  for (ProgFrame *p = run; p; p = p->next)
    if (p->path == found && p->loaded()) {
      cur.library_refs.back().library = p;
      set_program(p);
      return;
    }
  library_frames().push_back(std::make_unique<ProgFrame>());
  ProgFrame *lib = library_frames().back().get();
  lib->run = run;
  lib->next = run->next;
  run->next = lib;
  cur.library_refs.back().library = lib;
  // load_program fills whichever program is current, so the switch has to come first.
  set_program(lib);
  load_program(found, false, false);
  // load_program was given the full path, so it set the name and index from that. Both are put
  // back to the search's own: with KORPATH "/a:/a/lib" and a file found in /a/lib, the full path
  // already matches "/a/" and gives 0, while the search gave 1.
  lib->name = with_extension(name, ".op6");
  lib->path_index = static_cast<int16_t>(index);
  run_library_init(*lib);
}

namespace {

[[noreturn]] void incompatible(const ProgFrame& caller, uint32_t caller_proc) {
  std::string name = caller.table.name(caller.table.rec(caller_proc, ot::proc::size).get(ot::proc::name));
  fatal("Incompatible parameter list for %s in component library", name.c_str());
}

// Only the numeric or non-numeric class is compared, so two numeric fields of different types
// still match.
bool numeric_field(const ot::Table& t, uint32_t field) {
  return (t.rec(field, ot::field::size).get(ot::field::type) & 0x7800) != 0;
}

int occurs_of(const ot::Table& t, uint32_t field) {
  return t.rec(field, ot::field::size).s16(ot::field::occurs);
}

// One list (parameters, or returning) of callee and caller in step.
void check_param_list(const ot::Table& lib, uint32_t callee, const ProgFrame& caller,
                      uint32_t caller_proc, uint32_t caller_list, bool kind0, bool parameters) {
  const ot::Table& ct = caller.table;
  // The operations area cannot hold more entries than this, so a longer walk means the list loops
  // back on itself.
  uint64_t limit = ct.ops_length() / ot::param_entry::size + 1;
  while (caller_list) {
    if (limit-- == 0 || callee == 0) incompatible(caller, caller_proc);
    ot::Rec ce = lib.rec(callee, ot::param_entry::size);
    ot::Rec ca = ct.rec(caller_list, ot::param_entry::size);
    uint32_t field = ce.get(ot::param_entry::field);
    bool ok;
    // An EXTERNAL declaration carries class and element count in the entry itself; other kinds
    // point to a field of the caller's table.
    if (kind0)
      ok = numeric_field(lib, field) == (ca.get(ot::param_entry::class_word) != 0) &&
           occurs_of(lib, field) == int(ca.get(ot::param_entry::occurs));
    else
      ok = numeric_field(lib, field) == numeric_field(ct, ca.get(ot::param_entry::field)) &&
           occurs_of(lib, field) == occurs_of(ct, ca.get(ot::param_entry::field));
    if (!ok) incompatible(caller, caller_proc);
    callee = ce.get(ot::param_entry::next);
    caller_list = ca.get(ot::param_entry::next);
  }
  // Parameters must match in number. A routine may return more than the caller declares: three
  // values against two declared pass, two against three do not.
  if (parameters && callee) incompatible(caller, caller_proc);
}

}  // namespace

// The library must be the current program here, since its table is taken from frame(); the
// caller's table comes in as an argument.
void check_param_lists(uint32_t callee_proc, uint32_t caller_proc, const ProgFrame& caller) {
  const ot::Table& lib = frame().table;
  ot::Rec callee = lib.rec(callee_proc, ot::proc::size);
  ot::Rec decl = caller.table.rec(caller_proc, ot::proc::size);
  bool kind0 = (decl.get(ot::proc::proc_flags) & ot::proc::kind_mask) == ot::proc::EXTERNAL;
  check_param_list(lib, callee.get(ot::proc::params), caller, caller_proc, decl.get(ot::proc::params),
                   kind0, true);
  check_param_list(lib, callee.get(ot::proc::returning), caller, caller_proc,
                   decl.get(ot::proc::returning), kind0, false);
}

}  // namespace kor
