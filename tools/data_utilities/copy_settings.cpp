// The command line of korcopy: letters several to an argument, a value
// taken from the next argument, a lone "-" ending the options and marking
// a flat file.
#include "tools/data_utilities/copy_settings.h"

#include <cstdlib>
#include <cstring>

namespace kor::datautil {

namespace {

// Turns the argument list into the process's one CopySettings. parse_options walks the arguments,
// deals itself with the four letters that take a value and passes the other letters to
// take_letter; whatever is not an option collects in names. After the loop it rejects clashing run
// kinds and, for a single copy without -z, runs single_copy_sides only for its verdict. Letters
// take effect as they are read, so a false return leaves the settings partly filled.
constexpr size_t max_object_name = 30;

bool all_digits(const char *s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The last letter decides the kind, but confirm is only ever raised: -N followed by -u still
// leaves it at 2.
void set_kind(CopySettings& s, RunKind k, int confirm) {
  s.kind = k;
  if (confirm > s.confirm) s.confirm = confirm;
}

// One option letter; false for a letter korcopy does not take.
bool take_letter(char c, CopySettings& s, bool& x_seen, bool& update_seen, bool& load_seen) {
  switch (c) {
    case 'I': return true;
    case 'N': s.confirm = 2; return true;
    case 'n': if (s.confirm < 1) s.confirm = 1; return true;
    case 'Y': set_kind(s, RunKind::update, 2); update_seen = true; return true;
    case 'y': set_kind(s, RunKind::update, 1); update_seen = true; return true;
    case 'u': set_kind(s, RunKind::update, 0); update_seen = true; return true;
    case 'i': set_kind(s, RunKind::load_fixed, 2); load_seen = true; return true;
    case 'l': set_kind(s, RunKind::load_flat, 2); s.flat_p = true; load_seen = true; return true;
    case 'x':
      set_kind(s, RunKind::unload, 1);
      s.truncate = s.flat_p = true;
      x_seen = true;
      return true;
    case 'z': case 'Z': s.data_area = true; return true;
    case 'b': s.batch = true; s.confirm = 2; return true;
    case 'm': s.merge = true; return true;
    case 'p': s.flat_p = true; return true;
    case 'r': s.reverse = true; return true;
    case 's': s.deferred = false; return true;
    case 't': s.truncate = true; return true;
    case 'v': s.verbose = true; return true;
    default: return false;
  }
}

}  // namespace

CopySettings& settings() {
  static CopySettings s;
  return s;
}

bool parse_options(int argc, char **argv, CopySettings& s) {
  if (const char *d = std::getenv("KORDICT")) s.dictionary = d;
  bool x_seen = false, update_seen = false, load_seen = false, options_over = false;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    // A plain name does not end the options, so in "a -v b" the -v still counts. Only a lone "-"
    // does, and it is kept in names because single_copy_sides needs it as the flat file mark.
    if (options_over || a[0] != '-' || a[1] == 0) {
      if (std::strcmp(a, "-") == 0) options_over = true;
      s.names.push_back(a);
      continue;
    }
    // Values are taken in the order of the letters: "-dw X Y" gives X to d and Y to w. Advancing i
    // here keeps the outer loop from reading the values again.
    for (const char *p = a + 1; *p; ++p) {
      char c = *p;
      if (c == 'd' || c == 'w' || c == 'c' || c == 'f') {
        if (i + 1 >= argc) return false;
        const char *v = argv[++i];
        if (c == 'd') s.dictionary = v;
        if (c == 'w') {
          s.write_dir = v;
          if (!s.write_dir.empty() && s.write_dir.back() != '/') s.write_dir += '/';
        }
        if (c == 'c' && !all_digits(v)) return false;
        if (c == 'f') {
          // An empty name would leave child() false although batch is set.
          if (!*v || *v == '-') return false;
          s.output_file = v;
          s.batch = true;
          s.confirm = 2;
        }
        continue;
      }
      if (!take_letter(c, s, x_seen, update_seen, load_seen)) return false;
    }
  }
  // The seen flags are needed because kind holds just the last choice: after "-x -i" it is
  // load_fixed, and x_seen alone still shows the clash.
  if (x_seen && (update_seen || load_seen || s.data_area)) return false;
  if (load_seen && s.data_area) return false;
  if (s.kind == RunKind::single && !s.data_area) {
    CopySide a, b;
    if (!single_copy_sides(s, a, b)) return false;
  }
  return true;
}

bool single_copy_sides(const CopySettings& s, CopySide& source, CopySide& dest) {
  std::vector<CopySide> sides;
  for (size_t i = 0; i < s.names.size(); ++i) {
    CopySide side;
    // The mark uses up the next entry: "-", "in.txt", "ord" become the flat file in.txt and the
    // object ord. A mark with nothing after it fails.
    if (s.names[i] == "-") {
      if (++i >= s.names.size()) return false;
      side.flat = true;
    }
    side.name = s.names[i];
    if (side.name.empty() || (!side.flat && side.name.size() > max_object_name)) return false;
    sides.push_back(side);
  }
  if (sides.size() != 2 || (sides[0].flat && sides[1].flat)) return false;
  source = sides[0];
  dest = sides[1];
  return true;
}

}  // namespace kor::datautil
