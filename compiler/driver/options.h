// korcmp's command line: the options of a run, which keep their values
// across the source files of that run.
#pragma once
#include <string>
#include <vector>

namespace kor {

// At most this many include directories reach the preprocessor.
inline constexpr std::size_t kMaxIncludeDirs = 10;
// Characters of the system name kept from -p.
inline constexpr std::size_t kSystemNameMax = 259;

struct CompilerOptions {
  bool window_mode = true;         // -l clears: messages to standard output
  bool line_mode_summary = false;  // -l sets: the per-file result line
  bool use_dictionary = true;      // -n clears
  bool check_dict_layout = true;   // -c clears
  bool debug = false;              // -d
  bool summary = false;            // -s
  bool xref = false;               // -p sys
  std::string system_name;         // -p sys
  bool test_only = false;          // -t
  int trace_level = 0;             // -x n
  std::string output_dir;          // -o dir (empty: beside the source)
  std::string general_dict;        // -g dict
  std::string user_dict;           // -u dict
  bool has_general_dict = false;
  bool has_user_dict = false;
  std::vector<std::string> include_dirs;  // each "-I" + directory
  bool include_overflow = false;   // an 11th directory was given
  bool suppress_info = false;      // -i, -w
  bool suppress_warnings = false;  // -w
  std::vector<std::string> sources;
  bool value_missing = false;      // -p, -g or -u had no value
};

extern CompilerOptions compiler_options;

// Read the options and source files; false when the command line calls
// for the usage text (an unknown letter, -I without a directory, a missing
// value of -p, -g or -u, -n with -g or -u, or no source file).
bool parse_compiler_options(int argc, char **argv, CompilerOptions& o);

// Add an include directory: kept while fewer than 10 are held, else the
// overflow is remembered.
void add_include_dir(CompilerOptions& o, const std::string& dir);

}  // namespace kor
