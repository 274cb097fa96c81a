// Which modes a screen offers, and the mode list built for a screen
// frame from the compiled list and the screen's customisation.
#include <new>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/custom/program_hook.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/io.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

namespace {

// Modes that mode_offered refuses on a screen with neither PRIMARY nor SELECT, since they find,
// step through or remove records.
constexpr uint32_t kNeedsPrimary = mf::remove | mf::find | mf::next | mf::prev | mf::next_scr |
                                   mf::prev_scr;
constexpr uint32_t kWrites = mf::duplicate | mf::entry | mf::correct | mf::remove;
// Modes that first_current passes over when it picks where the user starts.
constexpr uint32_t kShowsOrSteps = mf::show_current | mf::next | mf::prev;

// The file-type letter the screen reads: its PRIMARY's, 'I' for a SELECT
// screen, 0 for neither.
char screen_file_type(const ot::Rec& p) {
  // PRIMARY wins when a screen has both, so the SELECT's 'I' is a fallback.
  if (uint32_t primary = p.get(pr::primary))
    return static_cast<char>(table_rec(primary, ot::object::size).get(ot::object::file_type));
  return p.get(pr::select) ? 'I' : 0;
}

bool keyed_type(char type) { return type == 'I' || type == 'M'; }

// Whether a find mode can work on this screen.
bool find_possible(const ot::Rec& p, char type) {
  uint32_t unit_flags = p.get(pr::proc_flags);
  if (unit_flags & pf::find_dropped) return false;
  // With primary_same set and no key fields counted, there is nothing to enter as a key.
  if ((unit_flags & pr::primary_same) && p.get(pr::primary_keys) == 0) return false;
  if (!keyed_type(type)) return false;
  if (uint32_t select = p.get(pr::select)) {
    ot::Rec s = table_rec(select, ot::select_rec::size);
    // A grouped or aggregated row stands for no single record that a key could lead to.
    if (s.get(ot::select_rec::group) || s.get(ot::select_rec::having) ||
        s.get(ot::select_rec::aggregates))
      return false;
  }
  return true;
}

std::string record_name(uint32_t mode) {
  const ot::Table& t = current_program()->table;
  return t.name(t.rec(mode, ot::mode::size).get(ot::mode::name));
}

uint32_t record_flags(uint32_t mode) {
  return table_rec(mode, ot::mode::size).get(ot::mode::flags);
}

// The program's mode record of that name, 0 when there is none.
uint32_t program_mode(const char *name) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  t.walk(t.head(ot::header::first_mode), ot::mode::size, ot::mode::next, [&](const ot::Rec& m) {
    // The walk runs on to the end, but the first match is kept.
    if (!found && t.name(m.get(ot::mode::name)) == name) found = m.offset();
  });
  return found;
}

// A mode added by the customisation and not suppressed. collect_screen_modes counts with this test
// and add_custom_modes walks with it, so both must see the same nodes.
bool custom_mode_node(const custom_node& n) {
  return n.kind == ck_mode && (n.flags & cf_add) && !(n.flags & cf_suppress);
}

// The compiled modes kept (offered or disabled), and whether one is offered.
struct kept_modes {
  std::vector<uint32_t> records;
  // Just a count: the nodes themselves are walked again in add_custom_modes.
  size_t customs = 0;
  bool any_offered = false;
};

// Program modes are taken first and custom modes get the room left, since both share the
// kMaxScreenModes limit. A mode that mode_offered answers with -1 is kept, but does not set
// any_offered.
kept_modes collect_screen_modes(uint32_t proc, uint32_t list, custom_list *custom) {
  kept_modes k;
  const ot::Table& t = current_program()->table;
  t.walk(list, ot::mode_list::size, ot::mode_list::next, [&](const ot::Rec& e) {
    uint32_t mode = e.get(ot::mode_list::mode);
    if (!mode || k.records.size() >= kMaxScreenModes) return;
    int offered = mode_offered(proc, mode);
    if (offered == 0) return;
    if (offered == 1) k.any_offered = true;
    k.records.push_back(mode);
  });
  for (custom_node *n = custom ? custom->first : nullptr; n; n = n->next) {
    if (!custom_mode_node(*n) || k.records.size() + k.customs >= kMaxScreenModes) continue;
    ++k.customs;
    k.any_offered = true;
  }
  return k;
}

void add_program_modes(ScreenFrame& f, const kept_modes& k, custom_list *custom) {
  for (uint32_t mode : k.records) {
    mode_entry e(mode);
    e.name = record_name(mode);
    e.flags = record_flags(mode);
    if (custom_node *n = find_custom_node(custom, ck_mode, e.name.c_str(), nullptr, 0, 0, 0)) {
      // Suppression is applied after any_offered was decided, so the list can still end up empty;
      // build_list checks for that.
      if (n->flags & cf_suppress) continue;
      if (!n->text.empty()) e.label = n->text, e.has_label = true;
      if (!n->help_line.empty()) e.help = n->help_line, e.has_help = true;
      // The customisation can add the need for a current record, but not take it away.
      if (n->flags & cf_currency) e.flags |= mf::currency;
    }
    f.modes.push_back(std::move(e));
  }
}

// Custom modes have no compiled record of their own, so they borrow the program's "~-custom"
// record for what is read through e.mode, while name, label, help and flags come from the node.
void add_custom_modes(ScreenFrame& f, size_t count, custom_list *custom) {
  if (count == 0) return;
  uint32_t model = program_mode("~-custom");
  if (!model) {
    display_message("Could not find ~-custom definition - custom modes not shown");
    return;
  }
  uint32_t index = 0;
  for (custom_node *n = custom->first; n && count > 0; n = n->next) {
    if (!custom_mode_node(*n)) continue;
    // Counted before the test for a nameless node, because collect_screen_modes counted that node
    // too.
    --count;
    if (n->name.empty() && n->text.empty()) continue;
    mode_entry e(model);
    e.custom = true;
    e.name = n->name.empty() ? n->text : n->name;
    e.label = n->text.empty() ? n->name : n->text;
    e.has_label = true;
    if (!n->help_line.empty()) e.help = n->help_line, e.has_help = true;
    e.flags = (n->flags & cf_currency) ? mf::currency : 0;
    // The shared record's offset would give the buttons one id, so an index is added: a record at
    // 500 gives 500, 501, 502.
    e.button_id = model + index++;
    f.modes.push_back(std::move(e));
  }
}

// The first current mode: the first that does not only show or step.
int first_current(const ScreenFrame& f, uint32_t proc_flags) {
  // Here the start is the first entry, even if it only shows or steps.
  if (proc_flags & pf::prompt_for_search) return 0;
  uint32_t passed = kShowsOrSteps;
  if (proc_flags & pf::no_prompt_for_search) passed |= mf::next_scr | mf::prev_scr;
  // For example, show_current, next, correct starts at entry 2. If every entry is passed over, the
  // start is 0.
  for (size_t i = 0; i < f.modes.size(); ++i)
    if (!(f.modes[i].flags & passed)) return static_cast<int>(i);
  return 0;
}

void apply_window_default(ScreenFrame& f, custom_list *custom) {
  custom_node *w = find_custom_window(custom);
  if (!w || w->default_value.empty() || f.current_entry < 0) return;
  // The search starts at the current entry, so a default naming an earlier mode is ignored: with
  // entry 2 current, a default matching entry 1 changes nothing.
  for (size_t i = static_cast<size_t>(f.current_entry); i < f.modes.size(); ++i)
    if (f.modes[i].name == w->default_value) return set_current_mode(f, static_cast<int>(i));
}

void build_list(ScreenFrame& f, uint32_t proc, uint32_t modes) {
  ot::Rec p = proc_rec(proc);
  custom_list *custom = f.customisation ? custom_list_of(f.customisation) : nullptr;
  kept_modes k = collect_screen_modes(proc, modes ? modes : p.get(pr::modes), custom);
  // When the kept modes are all disabled the screen gets no mode list, and the current entry stays
  // at -1.
  if (!k.any_offered) return;
  f.modes.reserve(k.records.size() + k.customs);
  add_program_modes(f, k, custom);
  add_custom_modes(f, k.customs, custom);
  if (f.modes.empty()) return;
  uint32_t unit_flags = p.get(pr::proc_flags);
  set_current_mode(f, (unit_flags & pr::kind_mask) == pr::SCREEN ? first_current(f, unit_flags) : 0);
  // Disabled modes count here too, as their WHEN may become true later.
  for (const mode_entry& e : f.modes) {
    if (e.flags & mf::find) f.flags |= SF_HAS_FIND;
    if (e.flags & (mf::entry | mf::correct | mf::duplicate)) f.flags |= SF_ENTERS;
  }
  // Must follow set_current_mode above, whose entry is where its search begins.
  apply_window_default(f, custom);
}

}  // namespace

// Keeps the entry index and the mode offset in step; an index out of range gives -1 and 0, which
// also serves to reset an emptied list.
void set_current_mode(ScreenFrame& f, int i) {
  bool valid = i >= 0 && static_cast<size_t>(i) < f.modes.size();
  f.current_entry = valid ? i : -1;
  f.current_mode = valid ? f.modes[static_cast<size_t>(i)].mode : 0;
}

// Returns 1 for offered, 0 for left out of the list, and -1 for listed but disabled because its
// WHEN is false. Units other than screens are not restricted.
int mode_offered(uint32_t proc, uint32_t mode) {
  ot::Rec p = proc_rec(proc);
  if ((p.get(pr::proc_flags) & pr::kind_mask) != pr::SCREEN) return 1;
  ot::Rec m = table_rec(mode, ot::mode::size);
  uint32_t flags = m.get(ot::mode::flags);
  if (flags & kNeedsPrimary) {
    if (!p.get(pr::primary) && !p.get(pr::select)) return 0;
    char type = screen_file_type(p);
    if ((flags & (mf::next_scr | mf::prev_scr)) && !(p.get(pr::review_flags) & pr::review)) return 0;
    if ((flags & mf::find) && !find_possible(p, type)) return 0;
    // Removing needs a PRIMARY; a SELECT alone is not enough.
    if ((flags & mf::remove) && !(p.get(pr::primary) && keyed_type(type))) return 0;
  }
  if (flags & kWrites) {
    uint32_t select = p.get(pr::select);
    // A SELECT screen writes only through a FOR UPDATE query (which names
    // the primary object); a PRIMARY screen's own query always may.
    if ((flags & mf::process) && select && !p.get(pr::primary) &&
        !(table_rec(select, ot::select_rec::size).get(ot::select_rec::flags) &
          ot::select_rec::for_update))
      return 0;
    if (object_state().server_read_only) return 0;
  }
  if (static_cast<int>(m.get(ot::mode::security)) > user_profile().security_level) return 0;
  // WHEN comes last, so a mode refused above is dropped rather than shown disabled.
  if (uint32_t when = m.get(ot::mode::when); when && !condition_true_saved(when)) return -1;
  return 1;
}

void build_screen_modes(uint32_t proc, uint32_t flags, uint32_t modes) {
  ScreenFrame *f = screen_top();
  if (!f) return;
  f->modes.clear();
  set_current_mode(*f, -1);
  // A caller without modes leaves the screens it runs without them too.
  if ((flags & DP_NO_MODES) || (f->previous && !f->previous->has_modes())) return;
  if (flags & DP_CALLER_MODE) {
    const ScreenFrame *caller = f->previous;
    if (!caller || caller->current_entry < 0) return;
    const mode_entry& shared = caller->modes[static_cast<size_t>(caller->current_entry)];
    // A caller's mode that is merely disabled here (-1) is not taken over either.
    if (mode_offered(proc, shared.mode) != 1) return;
    f->modes.push_back(shared);
    // The copied row belongs to the caller's layout; 0 marks the entry as not placed, so
    // mode_button finds no button for it.
    f->modes.back().row = 0;
    set_current_mode(*f, 0);
    return;
  }
  try {
    build_list(*f, proc, modes);
  } catch (const std::bad_alloc&) {
    // A partly built list is dropped before the error is reported.
    f->modes.clear();
    misc_error("Can't malloc screen modes");
  }
}

}  // namespace kor
