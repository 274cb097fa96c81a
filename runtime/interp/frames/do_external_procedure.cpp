// do_external_procedure: a routine of a component library reached
// through the calling program's library slot, the library found along
// KORPATH (loaded on first use) and the routine in its export list; the
// pair is kept in the slot for the next call.
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/frames/procedure.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

namespace {

// The exported routine of that name in the current program (a library).
uint32_t exported_routine(const std::string& name) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  t.walk(t.head(ot::header::export_list), ot::export_entry::size, ot::export_entry::next,
         [&](const ot::Rec& e) {
           uint32_t proc = e.get(ot::export_entry::proc);
           if (!found && t.name(t.rec(proc, pr::size).get(pr::name)) == name) found = proc;
         });
  return found;
}

}  // namespace

void do_external_procedure(uint32_t proc, uint32_t flags, uint32_t args, uint32_t returns) {
  ProgFrame& calling = *current_program();
  const ot::Table& t = calling.table;
  ot::Rec p = t.rec(proc, pr::size);
  uint32_t slot_number = p.get(pr::lib_routine);
  if (slot_number == 0) misc_error("Internal error 1 in do_external_procedure");
  uint32_t slots = t.version() >= ot::header::lib_slots_version ? t.head(ot::header::lib_slot_count) : 0;
  if (slot_number > slots) misc_error("Internal error 2 in do_external_procedure");
  if (calling.lib_slots.size() < slot_number) misc_error("Internal error 3 in do_external_procedure");
  if ((p.get(pr::proc_flags) & pr::kind_mask) == pr::EXTERNAL) flags &= ~DP_OVERRIDDEN;
  bool overridden = flags & DP_OVERRIDDEN;
  LibSlot& slot = calling.lib_slots[slot_number - 1];
  uint32_t& routine = overridden ? slot.base_proc : slot.proc;
  ProgFrame *&library = overridden ? slot.base_frame : slot.frame;

  if (routine && library) {
    set_program(library);
  } else {
    std::string name = t.name(p.get(pr::name));
    uint32_t ref = p.get(pr::library);
    int start = overridden ? calling.path_index + 1 : 0;
    uint32_t found = 0;
    for (;;) {
      load_library(ref, start, name);
      found = exported_routine(name);
      if (found) break;
      // Search on after this library; a library named by an absolute path
      // is found in the same place again and ends the search.
      int next = current_program()->path_index + 1;
      if (next <= start) misc_error("Can't find '%s' (containing '%s')", current_program()->path.c_str(), name.c_str());
      start = next;
      set_program(&calling);
    }
    check_param_lists(found, proc, calling);
    routine = found;
    library = current_program();
  }
  ProgFrame *run = run_frame();
  if (run) run->executing = library;
  do_procedure(routine, (flags & ~DP_OVERRIDDEN) | DP_THROUGH_SLOT, 0, 0, args, returns, &calling);
  set_program(&calling);
  if (run) run->executing = &calling;
}

}  // namespace kor
