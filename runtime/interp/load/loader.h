// The program loader: a program name becomes a loaded program in the
// current prog_frame.  It finds the table along KORPATH, offers to compile
// it when missing, unreadable, of a wrong version or older than its
// source, keeps local copies of network programs up to date, maps the
// table read-only (sharing letter M) or reads it, checks its header and
// records, allocates the program's run-time areas and loads its NLS file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/install/paths.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

// Load the named program (its extension is replaced by ".op6") into the
// current program frame.  0, or -1 after a fatal report (none when quiet);
// with_db_state: the result of the database-state notice.
int load_program(const std::string& name, bool quiet, bool with_db_state);

// Make a table built in memory (a query compiled while the program runs)
// the current program's: checked as a table read from a file is, with its
// run-time areas.  0, or -1 when the table is not sound (nothing kept).
int load_table_image(std::vector<unsigned char> ops, std::vector<unsigned char> data);

// Search KORPATH for a file: the index of the element it was found in
// (0 = first) with its path in result, or -1.  Elements before start are
// skipped.  An absolute name counts as found, with the index of the first
// element that it lies under (0 when none).
int find_in_path(std::string& result, const std::string& name, int start);

// After KORPATH changed: the path index of every loaded program again.
void reresolve_paths();

// Offer to compile: mode 0 the table is missing, 1 it is unreadable or of a
// wrong version, -1 it is older than its source.  1 when the compiler ran
// and succeeded, else 0.
int compile_on_demand(const std::string& path, int mode);

// The two ways of bringing the current program's table and data area
// into memory.  0 or -1.
int map_table();
int read_table(int fd);

// The current program's NLS file: load it (0 or -1) or offer to make it
// (1 when made and loaded).
int load_nls();
int offer_nls();
// The NLS file name of a table path and a language.
std::string nls_path(const std::string& table_path, const std::string& language);

// The local-copy step for the program just found.
void sync_local_copy();
// Create every missing directory of the path's parent.
void make_dirs(const std::string& path);
// Bring the local NLS file of a program up to date from its master copy.
void sync_local_nls(const std::string& local, const std::string& master);
// Forget what the local-copy step decided once per run (tests).
void reset_local_copy_state();

// The file server's database-state notice: 0 not locked, 2 read only,
// anything else locked (-1).  Shown when the state changed, always for 1.
int show_db_state(int state, const std::string& reason);

// Make a component library current, loading it on first use.
void load_library(uint32_t library_ref, int start_index, const std::string& routine_name);

// Fatal when the parameter lists of an external routine do not match.
void check_param_lists(uint32_t callee_proc, uint32_t caller_proc, const ProgFrame& caller);

// Free everything the current program's loading made (areas, table, NLS).
void free_program_tables(ProgFrame& p);

}  // namespace kor
