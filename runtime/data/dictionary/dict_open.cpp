// Opening and closing dictionaries: which files a dictionary opens, in
// what order, and what each failure does.
#include <cstdlib>

#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dict_state.h"
#include "runtime/data/file_server.h"

namespace kor {

// Keeps the open dictionaries in the process-wide table behind dicts(). open_dictionary takes one
// path or those in the environment; for each, open_dict_files claims a table entry and opens the
// files dict_mask selects, which pass through open_kind, open_file and checked. Depending on the
// file's kind, a failure ends the program, is tolerated, or gives the entry back through
// drop_last. dict_mask keeps its value between opens, whereas dict_quiet is used up by one.
uint32_t dict_mask = dict_sel_default;
bool dict_quiet = false;

namespace dict {

namespace {

// The files before the version text, in opening order; the
// documentation file comes after it.
const dict_kind first_files[] = {dk_object, dk_field,    dk_record,   dk_key,
                                 dk_obj_rel, dk_prog_rel, dk_prog_obj};

bool created_on_demand(dict_kind k) {
  return k == dk_obj_rel || k == dk_prog_rel || k == dk_prog_obj;
}

std::string file_name(const open_dict& d, dict_kind k) {
  return d.path + dict_info(k).suffix + "4";
}

// A file whose records or indexes are not those of its kind is no
// dictionary file: it is closed again and the open fails with 105.
int checked(const open_dict& d, dict_kind k, int h, const dict_descriptor& desc) {
  stat_record st{};
  // call has no handle parameter and d does not hold the new handle yet, so a copy carries it.
  open_dict probe = d;
  probe.handle[k] = h;
  if (call(k, probe, op_stat, 0, &st, desc.record_length, 0) == 0 &&
      st.record_length == desc.record_length && st.n_indexes == int(desc.keys->size()))
    return h;
  call(k, probe, op_close, 0, nullptr, 0, 1);
  // Set after the close, which could leave a status of its own. As it is not 2, open_kind will not
  // go on to create a file over this one.
  iserrno = st_bad_definition;
  return -1;
}

int open_file(const open_dict& d, dict_kind k, uint32_t flags) {
  std::string name = file_name(d, k);
  const dict_descriptor *desc = dict_descriptor_of(k);
  if (!desc) {
    screen().display_message_fmt("Internal error defining '%s'", name.c_str());
    data_prog_exit(-1);
  }
  int h = file_call(op_open, d.flags | flags, 0, const_cast<char *>(name.c_str()),
                    desc->record_length, desc->keys->data(), int(desc->keys->size()),
                    *desc->segment);
  return h < 0 ? h : checked(d, k, h, *desc);
}

void close_files(open_dict& d) {
  for (int k = 0; k < dict_kinds; k++) {
    if (d.handle[k] >= 0) call(dict_kind(k), d, op_close, 0, nullptr, 0, 1);
    d.handle[k] = -1;
  }
}

// The last dictionary counted is dropped again, its files closed.
int drop_last() {
  state& s = dicts();
  // Closing may overwrite iserrno, and the caller needs the status of the open that failed.
  int saved = iserrno;
  close_files(s.dicts[--s.count]);
  iserrno = saved;
  return -1;
}

// Opens one file of the dictionary; false when the open failed without
// ending the program.
bool open_kind(open_dict& d, dict_kind k, bool readonly, bool quiet) {
  // The relation files are opened for writing even in a read-only dictionary, since a missing one
  // is created below.
  uint32_t flags = readonly && !created_on_demand(k) ? open_readonly : 0;
  int h = open_file(d, k, flags);
  if (h < 0 && created_on_demand(k) && iserrno == 2) h = open_file(d, k, flags | open_create);
  d.handle[k] = h;
  // A relation file that still cannot be opened leaves a negative handle, and the dictionary opens
  // without it.
  if (h >= 0 || created_on_demand(k)) return true;
  if (k == dk_object) {
    if (quiet) return false;
    screen().display_message_fmt("Can't open/access dictionary '%s' error %d", d.path.c_str(),
                                 int(iserrno));
    data_prog_exit(-1);
  }
  // The documentation file fails with -1 whether quiet or not; field, record and key files go on
  // to end the program even when quiet.
  if (k == dk_documentation) return false;
  screen().display_message_fmt("Can't open dictionary file '%s'", file_name(d, k).c_str());
  data_prog_exit(-1);
}

// One path under different flags, say local and on a server, counts as two dictionaries. Read-only
// is not kept in the flags, so it makes no difference here.
bool already_open(const std::string& path, uint32_t flags) {
  const state& s = dicts();
  for (int i = 0; i < s.count; i++)
    if (s.dicts[i].path == path && s.dicts[i].flags == flags) return true;
  return false;
}

}  // namespace

state& dicts() {
  static state s;
  return s;
}

}  // namespace dict

int open_dict_files(const char *path, bool readonly) {
  using namespace dict;
  bool quiet = dict_quiet;
  dict_quiet = false;
  state& s = dicts();
  if (s.count == max_dictionaries) {
    screen().display_message_fmt("Too many dictionaries open");
    data_prog_exit(-1);
  }
  std::string p = path ? path : "";
  uint32_t flags = 0;
  // ":/data/main" becomes the local path "/data/main" and skips the server lookup.
  if (!p.empty() && p[0] == ':') {
    flags = flag_local;
    p.erase(0, 1);
  } else {
    resolve_server_path(p, flags);
  }
  if (p.size() > dict_path_max) {
    iserrno = st_name_too_long;
    if (quiet) return -1;
    screen().display_message_fmt("Can't open/access dictionary '%s' error %d", p.c_str(),
                                 int(iserrno));
    data_prog_exit(-1);
  }
  if (already_open(p, flags)) return 0;
  // Counted before its files are opened, because drop_last removes the last entry counted.
  open_dict& d = s.dicts[s.count++];
  d = open_dict{};
  d.path = p;
  d.flags = flags;
  // close_files visits every kind, so files not selected or not yet reached must already read -1.
  for (int k = 0; k < dict_kinds; k++) d.handle[k] = -1, d.index_no[k] = 1;
  for (dict_kind k : first_files)
    if ((dict_mask & dict_info(k).selector) && !open_kind(d, k, readonly, quiet)) return drop_last();
  if (dict_mask & dict_sel_version)
    d.version = read_version_text(d.path + "-dict.ver", flags | (readonly ? open_readonly : 0));
  if ((dict_mask & dict_sel_documentation) && !open_kind(d, dk_documentation, readonly, quiet))
    return drop_last();
  return 0;
}

int open_dictionary(const char *path, bool readonly) {
  if (path && *path) return open_dict_files(path, readonly);
  static const char *const names[] = {"KORUSRDICT", "KORDISTDICT", "KORDICT"};
  bool any = false;
  int result = 0;
  for (const char *name : names) {
    const char *value = std::getenv(name);
    if (!value || !*value) continue;
    any = true;
    result = open_dict_files(value, readonly);
    // Dictionaries opened earlier in the loop stay open when a later one fails.
    if (result != 0) break;
  }
  if (!any) {
    screen().display_message_fmt("Dictionary (KORDICT) environments not set");
    data_prog_exit(-1);
  }
  return result;
}

void close_dictionaries() {
  dict::state& s = dict::dicts();
  for (int i = 0; i < s.count; i++) dict::close_files(s.dicts[i]);
  s.count = 0;
  s.current = 0;
}

}  // namespace kor
