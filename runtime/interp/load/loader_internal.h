// What the loader's files share: reports, file facts and the current frame.
#pragma once
#include <sys/stat.h>

#include <string>

#include "runtime/interp/frames/prog_frame.h"

namespace kor::loader {

// A fatal report in the loader's words; ends the program with -1.
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A message shown to the user (a box, or the message line in batch mode).
void show(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same, then the message line flushed.
void show_now(const char *text);

bool stat_of(const std::string& path, struct stat& st);
bool is_file(const std::string& path);
// Modification times compare to the nanosecond.
bool older_than(const struct stat& a, const struct stat& b);

// The current program frame (the loader always has one).
ProgFrame& frame();

// Forget the current program's table and data area (unmapping or freeing).
void release_table(ProgFrame& p);

}  // namespace kor::loader
