// The writer of operations tables: the header completed, the text-item
// table stored, block 1 (header and operations area) and block 2 (data
// area) written to a temporary file beside the table and renamed over it,
// then the language pass.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// What the writer keeps across the files of a run.
struct WriterState {
  bool text_items_used = false;  // some program of the run entered text items
  long bytes_written = 0;        // block 1 + block 2 of the last table written
};

extern WriterState writer;

// Before the table is written: with -p each dictionary's program register
// and program-object records take the program's usage of its objects;
// then every object keeps only the flags the runtime reads (0x0073, the
// LOCK flag 0x0001 included).
void record_program_objects();
// The program's id in the register of dictionary dict (made when the
// program is new), or -1 after "Can't insert PR rec into '%s'".
int register_program(int dict, const std::string& name);

// Write the current program's table to driver.op6_path.  Every failure
// ends through compiler_exit(-1) after its message, with no temporary file
// left behind and the old table untouched.
void write_optab();

// After each source file: remember whether its program entered text items.
void note_text_items();

// The C library's ctime form of an instant in local time, newline included.
std::string ctime_text(std::int64_t seconds);

// The language pass over a written table (when KORLANGUAGE and KORLANGDIR
// are set): 0, or -1 after "Errors during NLS processing".
int run_nls_pass(const std::string& op6_path);

}  // namespace kor
