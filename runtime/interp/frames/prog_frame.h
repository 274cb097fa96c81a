// The loaded program (prog_frame) and the run's state: what the loader
// fills for each program it loads, the run-state part that the first
// program of a run (or of a CALL) carries, and the process-wide pointers
// to the current program and the run frame.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/data/memfile/memfile.h"
#include "runtime/data/scroll_log.h"
#include "runtime/data/file_driver.h"
#include "runtime/optab/layout.h"

namespace kor {

struct SharedTable;
struct ProgFrame;
struct ScreenFrame;
struct custom_list;
struct SelQuery;
struct FieldCache;
struct ObjectPlan;

// The run-time entry of one database object of a loaded program.  The
// data-access layer (runtime/data/objects/) owns it; the loader makes each
// entry closed, on its first index, with the descriptor's flags word and
// of_at_start | of_at_end in obj_flags.
struct ObjectInfo {
  int cur_index = 1;                   // 1 = first index
  int lookup_index = 0;                // index the lookup handle was started on
  int handle = -1;                     // driver handle; -1 closed
  int lookup_handle = -1;
  int16_t audit_count = 0;
  int16_t field_list_size = 0;
  int32_t row_owner = 0;               // query whose row the buffer holds
  void *save_slot = nullptr;
  void *save_stack = nullptr;
  std::string name_override;           // FILE IS, or a generated temporary name
  std::vector<int32_t> field_ids;
  std::vector<int16_t> field_flags;
  void *scroll_log = nullptr;
  uint32_t use_stamp = 0;
  uint32_t query_stamp = 0;
  uint32_t obj_flags = 0;
  int32_t reads = 0;                   // record reads, lookups included
  // Access counts since the program was loaded or the debugger cleared
  // them, one after the other in this order.
  int32_t inserts = 0;
  int32_t updates = 0;
  int32_t deletes = 0;
  int32_t positions = 0;
  int32_t gets = 0;
  std::vector<key_desc> key_descs;     // built on the first ISAM open
  std::array<unsigned char, position_size> saved_position{};  // all zeros: none
  char driver_letter = 0;              // 0: the descriptor's letter at the next choice
  int16_t lock_state = 0;              // 1 a record lock held, 4 opened exclusively
  int16_t quick_links_state = 0;
  void *quick_links_data = nullptr;
  std::shared_ptr<ObjectPlan> plan;    // the read path's view of the descriptor, built on first use
};
inline constexpr uint32_t of_at_end = 0x8000;
inline constexpr uint32_t of_at_start = 0x4000;

// One slot per library routine number: the routine and its program, and
// the same pair for the definition it overrides.
struct LibSlot {
  uint32_t proc = 0;
  ProgFrame *frame = nullptr;
  uint32_t base_proc = 0;
  ProgFrame *base_frame = nullptr;
};

// One component-library reference made by a program.
struct LibraryRef {
  uint32_t ref = 0;             // link_entry offset in the referring table, 0 = own name
  ProgFrame *library = nullptr; // once loaded
};

// Seven counters per screen, menu or procedure: its entries, then the
// record operations made by it.  The run statistics and the debugger
// read them by these names.
struct ScreenStats {
  uint32_t entries = 0;
  uint32_t gets = 0;
  uint32_t reads = 0;
  uint32_t positions = 0;
  uint32_t inserts = 0;
  uint32_t updates = 0;
  uint32_t deletes = 0;
};

struct ProgFrame {
  // Per-program part.
  ProgFrame *next = nullptr;            // next in the run's loaded-program list
  ProgFrame *run = nullptr;             // the run-state frame
  std::string path;                     // the table as found
  std::string name;                     // the program name as given, with ".op6"
  SharedTable *table_entry = nullptr;   // shared entry of the table
  SharedTable *nls_entry = nullptr;     // shared entry of the NLS file
  std::vector<LibraryRef> library_refs;
  optab::Table table;                   // the operations area (read or mapped)
  std::vector<unsigned char> own_ops;   // the operations area when read privately
  std::vector<unsigned char> data;      // the program's writable data area
  const unsigned char *nls = nullptr;   // the NLS file, mapped or read
  size_t nls_size = 0;
  std::vector<unsigned char> own_nls;
  std::vector<ObjectInfo> objects;
  std::vector<ScreenStats> screen_stats;
  std::vector<LibSlot> lib_slots;       // tables of version 6 or more
  std::vector<void *> report_slots;     // one report_desc per report
  uint32_t active_report = 0;
  std::string help_file;                // set_help_context: the help file and context
  int32_t help_context = 0;
  uint32_t default_report = 0;
  uint32_t stamp = 0;
  int16_t locking_method = 0;
  int16_t path_index = 0;
  const void *mapped_at = nullptr;      // where the mapped view lay at load
  custom_list *custom_lists = nullptr;  // the screen customisation, newest first
  std::string custom_path;              // the customisation file read
  MemfileLists memfiles;                // its in-memory ISAM definitions and handles
  SelQuery *queries = nullptr;          // its open queries, newest first
  std::shared_ptr<FieldCache> field_cache;  // decoded fields and literals (exec/field_cache.h)
  ScrollLogList scroll_logs;            // its scroll logs, newest first
  // The objects it audits (AUDIT ON), newest first, each with the record
  // as last read (the before-image), and the audit file's name.
  struct AuditNode {
    uint32_t object = 0;
    std::vector<unsigned char> before;
  };
  std::vector<AuditNode> audit_list;
  std::string audit_file;

  // Run-state part.
  ProgFrame *caller = nullptr;          // a CALL frame's calling program
  ProgFrame *programs = nullptr;        // head of the loaded-program list
  ProgFrame *executing = nullptr;
  std::string working_directory;
  int16_t param_count = 0;
  std::vector<std::string> params;      // element 0 the program name
  std::vector<std::string> returned;
  std::vector<std::string> environment; // NAME=value as the run found it at its start
  int64_t stats_start = -1;             // run statistics: the run's start (local seconds), -1 none
  std::vector<std::string> env_added;   // the names set_env set in this run
  // The directory scan start_dir_search opened in this run, and the
  // handle under which the scan waits while a CALLed run goes on.
  bool scan_open = false;
  std::string scan_directory;
  std::string scan_pattern;
  int scan_handle = -1;
  ScreenFrame *screen_top = nullptr;    // top of this run's screen-frame stack
  std::string title;                    // -d data-area name
  std::string module_code;
  std::string function_code;

  bool loaded() const { return table.ops() != nullptr; }
};

// The program whose operations run now, the frame holding the run, and
// the top of the screen-frame stack (the run frame's, kept here too).
extern ProgFrame *g_current_program;
extern ProgFrame *g_run_frame;
extern ScreenFrame *g_screen_top;
inline ProgFrame *&current_program() { return g_current_program; }
inline ProgFrame *&run_frame() { return g_run_frame; }
inline ScreenFrame *screen_top() { return g_screen_top; }

// Make a program current: its run frame becomes the run frame and that
// run's screen top the screen top.
void set_program(ProgFrame *p);

// Push and pop a screen frame of the current run.
void set_screen_top(ScreenFrame *top);

// Make p a fresh run frame: its own run-state link, the only program of
// its loaded-program list, executing itself.
void init_run_frame(ProgFrame& p);

// The process-wide exit status left by the screen that ended last; -2
// while a CALL starts, -3 when the loader could not find the program.
int16_t& exit_status();

// The state of the fatal-error report: 0 none, 1 reporting, -1 the table
// can no longer be trusted.
int16_t& report_state();

// Set to -1 when a compile on demand has taken over the screen.
int16_t& screen_refresh();

}  // namespace kor
