// load_program and its helpers: finding a table along KORPATH, the
// run-time areas of a loaded program, freeing them again.
#include "runtime/interp/load/loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/install/paths.h"
#include "runtime/data/file_server.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/base/install/user.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/op_check.h"
#include "runtime/interp/load/loader_internal.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/load/shared_table.h"

namespace kor {

namespace ot = optab;

namespace loader {

// The text of a printf-style format, cut at the formatting buffer's size.
static std::string vformat(const char *format, va_list ap) {
  char buf[kFormatBufferSize];
  std::vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

// Callers rely on this not returning: incompatible in library.cpp is declared noreturn and ends
// here, and load_library would otherwise go on with an index of -1.
void fatal(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  fatal_error(text.c_str());
}

// Unlike fatal, control comes back to the caller, and the message line is not flushed.
void show(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  screen().display_message(text.c_str());
}

// Takes finished text, not a format, and flushes so that it appears at once.
void show_now(const char *text) {
  screen().display_message(text);
  screen().flush_message_line();
}

bool stat_of(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0; }

// A directory or device with a table's name does not count, so find_in_path goes on to the next
// element.
bool is_file(const std::string& path) {
  struct stat st;
  return stat_of(path, st) && S_ISREG(st.st_mode);
}

// Seconds decide first, nanoseconds only on a tie; equal times are not older.
bool older_than(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// The reference stays with the program that was current at the call; a later set_program does not
// redirect it.
ProgFrame& frame() { return *current_program(); }

// Safe to repeat on a frame already emptied. The shared entry is kept, for free_program_tables to
// release; path and name stay too, which the compile offers after a failed load depend on.
void release_table(ProgFrame& p) {
  // Only a table that lies in the shared mapping is unmapped; one read into own_ops is freed
  // below. The test needs p.table, so it precedes the reset.
  if (p.table_entry && p.table_entry->address == p.table.ops()) {
    unmap_shared_table(p.table_entry, false);
  }
  p.own_ops.clear();
  p.own_ops.shrink_to_fit();
  p.table = ot::Table();
  p.data.clear();
  p.data.shrink_to_fit();
  p.mapped_at = nullptr;
  // The cache holds the marks of this table's checked operations and must not outlive it.
  p.field_cache.reset();
}

}  // namespace loader

using namespace loader;

// KORPATH's elements: separated by ':' (or ';'); a separator at the very
// end adds no element; an empty element is the current directory; unset
// or empty, only the current directory.  Elements are cut at 259.
static std::vector<std::string> korpath_elements() {
  const char *v = std::getenv("KORPATH");
  std::string list = v ? v : "";
  std::vector<std::string> out;
  if (list.empty()) return {""};
  size_t start = 0;
  // "a::b:" gives "a", "" and "b": the empty middle element counts, the separator at the end adds
  // nothing.
  while (start < list.size()) {
    size_t end = list.find_first_of(":;", start);
    if (end == std::string::npos) end = list.size();
    out.push_back(list.substr(start, std::min<size_t>(end - start, 259)));
    start = end + 1;
  }
  return out;
}

static std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return normalise_path(path);
  char cwd[4096];
  // If the working directory cannot be read, the path stays relative.
  if (!getcwd(cwd, sizeof cwd)) return path;
  return normalise_path(std::string(cwd) + "/" + path);
}

// Returns the index of the KORPATH element, or -1 with result left unchanged. A name starting with
// '/' is taken as it stands: start is ignored and the file need not exist.
int find_in_path(std::string& result, const std::string& name, int start) {
  std::vector<std::string> elements = korpath_elements();
  if (!name.empty() && name[0] == '/') {
    result = name;
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].empty()) continue;
      std::string dir = absolute(elements[i]);
      // The closing slash keeps the match to whole directory names: "/a/lib" must not match
      // "/a/library/x.op6".
      if (dir.back() != '/') dir += '/';
      if (name.compare(0, dir.size(), dir) == 0) return static_cast<int>(i);
    }
    // A full path outside all elements is given index 0.
    return 0;
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    const std::string& e = elements[i];
    std::string path = e.empty() ? name : e + (e.back() == '/' ? "" : "/") + name;
    // A path over 259 characters is passed over, not cut, since a cut path would name another
    // file.
    if (static_cast<int>(i) >= start && path.size() <= 259 && is_file(path)) {
      result = absolute(path);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void reresolve_paths() {
  ProgFrame *run = run_frame();
  if (!run) return;
  // Only the indexes are worked out again; the lookup's result goes to scratch so that each
  // program keeps the path it was loaded from.
  std::string scratch;
  for (ProgFrame *p = run->programs; p; p = p->next)
    p->path_index = static_cast<int16_t>(find_in_path(scratch, p->path, 0));
}

// The object, report, screen and library-slot areas of a loaded table.
static void allocate_areas(ProgFrame& f, SoundOps& sound) {
  // Sizes come from the table's header, so the table must have passed its checks. Each area has
  // its own handler, so the message tells which one ran out of memory.
  const ot::Table& t = f.table;
  try {
    f.objects.assign(t.head(ot::header::object_count), ObjectInfo{});
    t.walk(t.head(ot::header::first_object), ot::object::size, ot::object::next,
           [&](const ot::Rec& o) {
             ObjectInfo& info = f.objects.at(o.get(ot::object::number));
             info = ObjectInfo{};
             // The table's flags are taken over with both end marks added, so an object begins as
             // at start and at end together.
             info.obj_flags = o.get(ot::object::flags) | of_at_end | of_at_start;
           });
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate object info. area");
  }
  try {
    f.report_slots.assign(t.head(ot::header::report_count), nullptr);
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate report info. area");
  }
  try {
    f.screen_stats.assign(t.head(ot::header::proc_count), ScreenStats{});
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate screen info. area");
  }
  try {
    f.lib_slots.clear();
    // Tables before this version are left without slots, and their header is not asked for a
    // count. The clear above drops those of an earlier load.
    if (t.version() >= ot::header::lib_slots_version)
      f.lib_slots.assign(t.head(ot::header::lib_slot_count), LibSlot{});
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate screen mapping area");
  }
  try {
    f.field_cache = new_field_cache();
    // The marks are moved, not copied; the caller's set must not be used after this.
    f.field_cache->sound = std::move(sound);
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate field cache");
  }
}

// The source check: for a developer outside batch mode, a table older
// than its source (both as named) is offered for recompilation.
static void check_source_age(const std::string& name) {
  // Has no result: it runs before the table is opened, so load_program goes on with whatever table
  // is in place, recompiled or not.
  if (user_profile().security_level < 9 || run_settings().batch) return;
  struct stat src, tab;
  if (stat_of(with_extension(name, ".spl"), src) && stat_of(name, tab) && older_than(tab, src))
    compile_on_demand(frame().path, -1);
}

// Bring the found table in (mapped or read).  0, 1 to search again (a
// compile ran), or -1.
static int bring_in(bool quiet) {
  ProgFrame& f = frame();
  // Mapping is tried first; if it fails, the table is read through a descriptor.
  if (map_table() == 0) return 0;
  int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (!quiet) fatal("Can't open %s (errno=%d)\n", f.path.c_str(), errno);
    return -1;
  }
  int r = read_table(fd);
  close(fd);
  if (r == 0) return 0;
  // What was read so far is dropped before the compile offer, so a new search starts from an empty
  // frame.
  release_table(f);
  if (compile_on_demand(f.path, 1) == 1) return 1;
  if (!quiet) fatal("Error reading op.table - '%s'", f.path.c_str());
  return -1;
}

// The version, the records the engine relies on and the operations
// (marked in sound).  0, 1 to search again, or -1.
static int check_table(bool quiet, SoundOps& sound) {
  ProgFrame& f = frame();
  int version = f.table.version();
  // Tested before the records are, as their layout is known only for versions in this range.
  if (version < ot::header::min_version || version > ot::header::max_version) {
    release_table(f);
    if (compile_on_demand(f.path, 1) == 1) return 1;
    if (!quiet) fatal("Op. table version incorrect - recompile");
    return -1;
  }
  // An empty result means nothing was found wrong. The operations are looked at only once the
  // records have passed.
  if (!ot::verify(f.table).empty() || !check_operations(f.table, sound).empty()) {
    release_table(f);
    // Shown even when quiet; quiet only holds back the fatal ending and gives -1 instead.
    show("Not the correct operation table format - '%s'", f.path.c_str());
    if (compile_on_demand(f.path, 1) == 1) return 1;
    if (!quiet) fatal("Error reading op.table - '%s'", f.path.c_str());
    return -1;
  }
  return 0;
}

// Fills the current program, which the caller has to set first. Gives 0 on success, -1 on a quiet
// failure, or the result of show_db_state when that was asked for.
int load_program(const std::string& given, bool quiet, bool with_db_state) {
  ProgFrame& f = frame();
  std::string name = with_extension(given, ".op6");
  release_table(f);
  SoundOps sound;
  // After a successful compile everything starts again from the search: a missing table is
  // compiled, then found on the next pass. A refused or failed compile gives no 1, which ends the
  // loop.
  for (;;) {
    int index = find_in_path(f.path, name, 0);
    f.path_index = static_cast<int16_t>(index < 0 ? 0 : index);
    if (index < 0) {
      if (compile_on_demand(name, 0) == 1) continue;
      // Set before fatal, so the status holds for both the quiet and the fatal way out.
      exit_status() = -3;
      if (!quiet) fatal("Can't find '%s'", name.c_str());
      return -1;
    }
    // The name as asked for, not the path found.
    f.name = name.substr(0, 260);
    check_source_age(name);
    sync_local_copy();
    int r = bring_in(quiet);
    if (r == 1) continue;
    if (r < 0) return -1;
    r = check_table(quiet, sound);
    if (r == 1) continue;
    if (r < 0) return -1;
    break;
  }
  f.stamp = f.table.head(ot::header::stamp);
  allocate_areas(f, sound);
  if (!run_settings().language.empty() && load_nls() != 0) offer_nls();
  screen_statements().load_screen_custom(&f);
  // Only the run's own program writes the start line; libraries loaded later have a different
  // current program.
  if (!run_settings().stats_file.empty() && current_program() == run_frame())
    run_hooks().stats_start_line();
  screen().loader_hook();
  if (run_frame()) set_data_directory(nullptr, run_frame()->working_directory.c_str());
  if (with_db_state) return show_db_state(run_hooks().server_db_state(), run_hooks().server_db_reason());
  return 0;
}

// Loads from memory, with no search, message or compile offer; a table that fails its checks is
// released again and gives -1.
int load_table_image(std::vector<unsigned char> ops, std::vector<unsigned char> data) {
  ProgFrame& f = frame();
  release_table(f);
  f.own_ops = std::move(ops);
  f.data = std::move(data);
  // The table points into own_ops, so that vector must not be resized while the table is in use.
  // Sizes are taken from the frame because the arguments have been moved from.
  f.table = ot::Table(f.own_ops.data(), static_cast<uint32_t>(f.own_ops.size()),
                      static_cast<uint32_t>(f.data.size()));
  SoundOps sound;
  if (!ot::verify(f.table).empty() || !check_operations(f.table, sound).empty()) {
    release_table(f);
    return -1;
  }
  f.stamp = f.table.head(ot::header::stamp);
  allocate_areas(f, sound);
  return 0;
}

void free_program_tables(ProgFrame& p) {
  // Done first, while the program's table is still there.
  if (p.custom_lists || !p.custom_path.empty()) screen_statements().free_screen_custom(&p);
  // memfile_close_all works on the list set at the time, so this program's list is swapped in and
  // the former one put back afterwards.
  MemfileLists *lists = set_memfile_lists(&p.memfiles);
  memfile_close_all(true);
  set_memfile_lists(lists);
  release_table(p);
  // Must follow release_table, which still reads the entry to decide whether to unmap.
  if (p.table_entry) release_shared_table(p.table_entry);
  p.table_entry = nullptr;
  if (p.nls_entry) release_shared_table(p.nls_entry);
  p.nls_entry = nullptr;
  // Cleared along with the entry and own buffer, so no pointer to released text is left.
  p.nls = nullptr;
  p.nls_size = 0;
  p.own_nls.clear();
  while (p.scroll_logs.head) free_scroll_log(p.scroll_logs.head);
  p.objects.clear();
  p.screen_stats.clear();
  p.lib_slots.clear();
  p.report_slots.clear();
  // Drops only the references; the library frames belong to library_frames and stay.
  p.library_refs.clear();
  p.mapped_at = nullptr;
}

}  // namespace kor
