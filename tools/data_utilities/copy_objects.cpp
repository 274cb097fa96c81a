// The dictionary-driven runs of korcopy: the walk over the dictionary's
// objects (or the named ones), the choice of what to do with each, the
// search of an object's old versions for its source, and the copy of one
// object (update, load) or its unload into a flat file.  Every object is
// copied through the single copy, so each destination is left complete or
// as it was.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/dictionary/dictionary.h"
#include "tools/data_utilities/copy_children.h"
#include "tools/data_utilities/copy_definitions.h"
#include "tools/data_utilities/copy_destination.h"
#include "tools/data_utilities/copy_distribution.h"
#include "tools/data_utilities/copy_log.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_program.h"
#include "tools/data_utilities/copy_records.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

constexpr int old_id_limit = 50;
constexpr size_t object_name_length = 30;
constexpr int page_top = 3, page_rows = 21, window_columns = 80;

// An object of the dictionary as the run walks it.
struct RunObject {
  std::string name, file;
  uint32_t id = 0, old_id = 0;
  char type = 0, version = 0;
};

RunObject from_record(const DictRec& r) {
  RunObject o;
  o.name = r.text("obj_name");
  o.file = r.text("obj_file");
  o.id = r.num("obj_id");
  o.old_id = r.num("obj_old_id");
  std::string type = r.text("obj_type"), version = r.text("obj_version");
  o.type = type.empty() ? 0 : type[0];
  o.version = version.empty() ? 0 : version[0];
  return o;
}

bool object_by_name(const std::string& name, RunObject& out) {
  DictRec r(dk_object);
  r.set_text("obj_name", name.substr(0, object_name_length));
  if (get_dict_object(-1, r.data(), 1) < 0) return false;
  out = from_record(r);
  return true;
}

bool object_by_id(uint32_t id, RunObject& out) {
  DictRec r(dk_object);
  r.set_num("obj_id", id);
  if (get_dict_object(-1, r.data(), 2) < 0) return false;
  out = from_record(r);
  return true;
}

// The first object at or after the name (after it only, when strict).
bool object_from(const std::string& name, bool strict, RunObject& out) {
  DictRec r(dk_object);
  r.set_text("obj_name", name.substr(0, object_name_length));
  int dict = start_dict_object(-1, r.data(), 1);
  if (dict < 0) return false;
  do {
    if (next_dict_object(dict, r.data()) < 0) return false;
  } while (strict && r.text("obj_name") == name);
  out = from_record(r);
  return true;
}

// The object's file name expanded, with its version character.
std::string base_file_name(const RunObject& o) {
  std::string name = expand_path(o.file);
  if (uint8_t(o.version) > ' ' && uint8_t(o.version) != 0x7F) name += o.version;
  return name;
}

// The name of the file that holds the object's data.
std::string data_file_name(const RunObject& o) {
  return base_file_name(o) + (o.type == 'I' ? ".btr" : "");
}

bool file_exists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// A relative name without a ".." part, or an absolute one below the
// working directory.
bool inside_working_directory(const std::string& name, const std::string& cwd) {
  if (name.empty()) return false;
  if (name[0] == '/') return name.size() > cwd.size() + 1 && name.compare(0, cwd.size() + 1, cwd + "/") == 0;
  size_t at = 0;
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(at, slash - at, "..") == 0) return false;
    at = slash + 1;
  }
  return true;
}

// The ending of a source file the search looks for.
std::string source_ending(const RunObject& o) {
  CopySettings& s = settings();
  if (s.kind == RunKind::load_flat) return ".dif";
  if (s.flat_p) return "";
  if (o.type != 'I') return "";
  return s.kind == RunKind::load_fixed ? ".dat" : ".btr";
}

// The dictionary object whose file is the source of an update or load:
// the object itself first in a load of a keyed object, else its previous
// version; then back along the old ids.  false when there is none (or the
// chain goes round: reported, a warning).
bool find_source(const RunObject& object, RunObject& source) {
  CopySettings& s = settings();
  bool load = s.kind == RunKind::load_flat || s.kind == RunKind::load_fixed;
  uint32_t id = load && object.type == 'I' ? object.id : object.old_id;
  for (int step = 0; id != 0; ++step) {
    if (step >= old_id_limit) {
      log_message("%s '%s'", get_msg(m_probable_loop), object.name.c_str());
      raise_status(1);
      return false;
    }
    if (!object_by_id(id, source)) return false;
    if (file_exists(base_file_name(source) + source_ending(source))) return true;
    id = source.old_id;
  }
  return false;
}

[[noreturn]] void could_not_open(int status) {
  log_message("%s '%s' (errno=%d)", get_msg(m_could_not_open_dictionary), settings().dictionary.c_str(), status);
  copy_exit(2);
}

// The run's dictionary opened; a missing one is handled (the distribution
// version may be loaded).
void open_run_dictionary() {
  const std::string& path = settings().dictionary;
  dict_quiet = true;
  if (open_dictionary(path.empty() ? nullptr : path.c_str(), true) == 0) return;
  int status = int(iserrno);
  if (!handle_missing_dictionary(status)) could_not_open(status);
  dict_quiet = true;
  if (open_dictionary(path.empty() ? nullptr : path.c_str(), true) != 0) could_not_open(int(iserrno));
}

void definitions_failed() { log_message("%s", get_msg(m_fatal_errors_object)); }

// Opens both sides and copies, again while the user asks to retry after a
// full device; true when the copy is complete.
bool open_and_copy() {
  int result;
  do {
    check_abort();
    if (!open_source() || !open_destination(settings().deferred)) return false;
    result = copy_records();
  } while (result < 0);
  return result == 1;
}

void copy_one_object(const RunObject& object, const RunObject& source) {
  log_message("%s %s", get_msg(m_object_heading), object.name.c_str());
  if (output().log) std::fflush(output().log);
  load_object_definition(source.name, 0);
  if (!copy_table().failed) load_object_definition(object.name, 1);
  if (!copy_table().failed) match_fields();
  close_dictionary_files();
  if (copy_table().failed) return definitions_failed();
  install_copy_frame();
  if (open_and_copy() && settings().kind == RunKind::update) remove_old_data();
}

void unload_object(const RunObject& object) {
  log_message("%s %s", get_msg(m_object_heading), object.name.c_str());
  std::string flat = object.file;
  if (uint8_t(object.version) > ' ' && uint8_t(object.version) != 0x7F) flat += object.version;
  flat += ".dif";
  load_object_definition(object.name, 0);
  if (!copy_table().failed) flat_side_definition(1, flat);
  close_dictionary_files();
  if (copy_table().failed) return definitions_failed();
  install_copy_frame();
  open_and_copy();
}

// After an object of an update or load: an empty line and the wait the
// confirmation mode asks for.
void object_done() {
  CopyOutput& o = output();
  CopySettings& s = settings();
  log_message(" ");
  if (!s.child() && o.window && (s.confirm == 0 || (s.confirm == 1 && o.error_seen))) {
    abort_while_waiting(true);
    screen().wait_acknowledge(o.window);
    abort_while_waiting(false);
  }
  if (!s.child() && o.window && s.confirm == 0) {
    screen().clear_window_area(o.window, page_top, 0, page_rows, window_columns, 0);
    o.row = page_top;
    o.rows_written = 0;
  }
}

// Whether the run passes over the object (its type, its place, its data).
bool passed_over(const RunObject& o, const std::string& cwd) {
  CopySettings& s = settings();
  bool load = s.kind == RunKind::load_flat || s.kind == RunKind::load_fixed;
  if (s.kind == RunKind::unload || load) {
    if (o.type != 'I' && s.kind != RunKind::load_flat) return true;
    if (!inside_working_directory(expand_path(o.file), cwd)) return true;
  }
  if (load && s.truncate) return false;
  bool exists = file_exists(data_file_name(o));
  return s.kind == RunKind::unload ? !exists : exists;
}

// One object of the walk: decided, and copied here or by a child.
void take_object(const RunObject& o, const std::string& cwd, int processes) {
  CopySettings& s = settings();
  if (s.verbose) log_message("%s %s", get_msg(m_now_at), o.name.c_str());
  if (passed_over(o, cwd)) return;
  if (processes >= 2) return start_child_copy(o.name, processes);
  // A fresh table and destination: nothing of the last object's copy
  // carries over.
  start_copy_table();
  destination() = Destination{};
  RunObject source;
  if (s.kind == RunKind::unload) {
    unload_object(o);
  } else if (find_source(o, source)) {
    copy_one_object(o, source);
    object_done();
  }
  output().error_seen = false;
}

// Between objects: the dictionary open again, the copy's frame gone.
void next_object_ready() {
  check_abort();
  if (dictionary_count() == 0) open_run_dictionary();
}

void walk_names(const std::vector<std::string>& names, size_t first, const std::string& cwd, int processes) {
  bool tilde_seen = false;
  for (size_t i = first; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name[0] == '~') {
      if (tilde_seen) break;
      tilde_seen = true;
      continue;
    }
    if (name[0] >= '0' && name[0] <= '9') continue;
    RunObject o;
    if (!object_by_name(name, o)) {
      log_message(" ");
      log_message("%s: %s", get_msg(m_object_not_in_dictionary), name.c_str());
      log_message(" ");
      raise_status(1);
      continue;
    }
    take_object(o, cwd, processes);
    next_object_ready();
  }
}

void walk_dictionary(const std::string& cwd, int processes) {
  bool tilde_seen = false;
  RunObject o;
  bool more = object_from("a", false, o);
  while (more) {
    if (o.name[0] == '~') {
      if (tilde_seen) break;
      tilde_seen = true;
      more = object_from(std::string(object_name_length, '~'), true, o);
      continue;
    }
    if (!(o.name[0] >= '0' && o.name[0] <= '9')) {
      take_object(o, cwd, processes);
      next_object_ready();
    }
    more = object_from(o.name, true, o);
  }
}

const char *log_first_line(RunKind kind) {
  if (kind == RunKind::unload) return "KORCOPY LOG FILE - UNLOADING DATA";
  if (kind == RunKind::update) return "KORCOPY LOG FILE - UPDATING DATA FOR NEW VERSIONS";
  return "KORCOPY LOG FILE - LOADING DATA";
}

int run_title(RunKind kind) {
  if (kind == RunKind::unload) return m_unloading;
  if (kind == RunKind::update) return m_updating;
  return m_loading;
}

}  // namespace

void copy_objects() {
  CopySettings& s = settings();
  auto start = std::chrono::steady_clock::now();
  std::string cwd = working_directory();
  if (!s.child()) {
    if (!open_run_log(cwd, log_first_line(s.kind), s.dictionary)) {
      log_message("%s", get_msg(m_cant_open_log));
      copy_exit(2);
    }
    if (output().window) screen().clear_window(output().window);
    show_run_heading(get_msg(run_title(s.kind)));
  }
  check_abort();
  open_run_dictionary();
  // A child's parent has checked the dictionary before starting it.
  if (!s.child()) check_dictionary_version(true);
  // A first name of digits is the number of processes.
  size_t first = 0;
  int processes = 0;
  if (!s.names.empty() && all_digits(s.names[0].c_str())) {
    processes = s.names[0].size() > 3 ? 999 : std::stoi(s.names[0]);
    first = 1;
  }
  if (first < s.names.size()) walk_names(s.names, first, cwd, processes);
  else walk_dictionary(cwd, processes);
  finish_child_copies();
  if (!s.child()) {
    long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    log_message(" ");
    log_message("Elapsed time: %ld.%ld minutes", seconds / 60, seconds % 60);
  }
  close_dictionary_files();
  copy_exit(0);
}

}  // namespace kor::datautil
