// Reading korcmp's options: clusters of letters, the letters that take the
// next argument as their value, and the source files after them.
#include "compiler/driver/options.h"

#include <cstdlib>
#include <deque>

namespace kor {

// Turns the command line into one CompilerOptions and holds the global copy the driver reads. The
// parser walks clusters of letters; a letter that needs a value joins a queue, and the following
// arguments fill the queue in order. The first argument that is neither an option nor an awaited
// value starts the source list.
CompilerOptions compiler_options;

// Each directory is stored with its "-I" prefix, ready for korpp's argument vector. compiler_main
// adds KORCMPINC after parsing, so with ten -I directories already held it is that one which is
// dropped.
void add_include_dir(CompilerOptions& o, const std::string& dir) {
  if (o.include_dirs.size() < kMaxIncludeDirs)
    o.include_dirs.push_back("-I" + dir);
  else
    o.include_overflow = true;
}

static void take_value(CompilerOptions& o, char letter, const std::string& value) {
  switch (letter) {
    case 'p':
      o.xref = true;
      o.system_name = value.substr(0, kSystemNameMax);
      break;
    case 'g':
      o.general_dict = value;
      o.has_general_dict = true;
      break;
    case 'u':
      o.user_dict = value;
      o.has_user_dict = true;
      break;
    case 'x':
      o.trace_level = std::atoi(value.c_str());
      break;
    case 'o':
      o.output_dir = value;
      break;
  }
}

// One letter of a cluster; false for a letter korcmp does not know.
static bool take_letter(CompilerOptions& o, char c, std::deque<char>& pending) {
  switch (c) {
    case 'i': o.suppress_info = true; return true;
    case 'w': o.suppress_info = o.suppress_warnings = true; return true;
    case 'W': return false;
    default: break;
  }
  // Other letters are taken in either case, so -D acts as -d; i and w are matched above, before
  // folding.
  char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  switch (l) {
    case 'c': o.check_dict_layout = false; return true;
    case 'd': o.debug = true; return true;
    case 'l': o.window_mode = false; o.line_mode_summary = true; return true;
    case 'n': o.use_dictionary = false; return true;
    case 's': o.summary = true; return true;
    case 't': o.test_only = true; return true;
    case 'g': case 'o': case 'p': case 'u': case 'x': pending.push_back(l); return true;
    default: return false;
  }
}

bool parse_compiler_options(int argc, char **argv, CompilerOptions& o) {
  // First in, first out: "-pg sys dict" gives sys to p and dict to g.
  std::deque<char> pending;  // letters waiting for their value
  int i = 1;
  for (; i < argc; i++) {
    std::string arg = argv[i];
    // Tested before the dash, so a value may itself begin with '-'.
    if (!pending.empty()) {
      take_value(o, pending.front(), arg);
      pending.pop_front();
      continue;
    }
    if (arg.empty() || arg[0] != '-') break;
    for (std::size_t k = 1; k < arg.size(); k++) {
      if (arg[k] == 'I') {
        if (i + 1 >= argc) return false;
        // Takes the next argument at once, ahead of letters already queued: in "-pI inc sys", inc
        // is the directory and sys goes to p.
        add_include_dir(o, argv[++i]);
      } else if (!take_letter(o, arg[k], pending)) {
        return false;
      }
    }
  }
  for (; i < argc; i++) o.sources.push_back(argv[i]);
  for (char l : pending)
    if (l == 'p' || l == 'g' || l == 'u') o.value_missing = true;
  if (o.value_missing || o.sources.empty()) return false;
  if (!o.use_dictionary && (o.has_general_dict || o.has_user_dict)) return false;
  return true;
}

}  // namespace kor
