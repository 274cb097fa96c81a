// korcopy's run settings (one set per process) and its command line: the
// options, their combinations, and the two sides of a single copy.
#pragma once
#include <string>
#include <vector>

namespace kor::datautil {

enum class RunKind { single, update, load_fixed, load_flat, unload };

struct CopySettings {
  std::string dictionary;       // -d, else KORDICT
  std::string write_dir;        // -w, ending in '/'
  RunKind kind = RunKind::single;
  int confirm = 0;              // 0 wait after each object, 1 after errors, 2 never
  bool truncate = false, merge = false, batch = false, reverse = false;
  bool deferred = true;         // indices built when the destination is closed
  bool flat_p = false;          // flat files of type P instead of E
  bool verbose = false;
  bool data_area = false;       // -z, -Z
  std::string output_file;      // -f: child mode
  std::vector<std::string> names;  // the arguments after the options ("-" kept)

  bool child() const { return !output_file.empty(); }
  bool update_run() const { return kind != RunKind::single && kind != RunKind::unload; }
};

// One side of a single copy: an object or, after "-", a flat file.
struct CopySide {
  std::string name;
  bool flat = false;
};

// Reads the options into s; false when the usage is to be shown.
bool parse_options(int argc, char **argv, CopySettings& s);
// The source and destination of a single copy from s.names; false when
// they are not two sides of which at most one is a flat file.
bool single_copy_sides(const CopySettings& s, CopySide& source, CopySide& dest);

// The settings of this run.
CopySettings& settings();

}  // namespace kor::datautil
