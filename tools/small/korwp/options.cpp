// korwp's command line: grouped option letters, the box and its range
// checks, the reserved characters, and the usage text.
#include <cctype>
#include <cstdlib>
#include <string>

#include "runtime/base/services/screen.h"
#include "tools/small/korwp/korwp.h"

namespace kor::korwp {

namespace {

// Only the first character is tested: "12x" passes and atoi later reads 12, while "-5" and an
// empty string fail.
bool is_number(const char *s) { return s && std::isdigit(static_cast<unsigned char>(*s)); }

// The program's name as the usage shows it: after the last '/', lower case.
std::string program_name(const char *argv0) {
  std::string name = argv0 ? argv0 : "korwp";
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Waits for the user to acknowledge the text, then returns the exit code so that callers can pass
// it straight on.
int usage(const char *argv0) {
  ScreenServices& s = screen();
  s.init_root_window();
  s.clear_default_window();
  s.print_default_fmt(0, "Usage:\n");
  s.print_default_fmt(0, "%s\n", program_name(argv0).c_str());
  s.print_default_fmt(0, "\t[-h] <heading>\n");
  s.print_default_fmt(0, "\t[-t tab-width]\n");
  s.print_default_fmt(0, "\t[-b depth width start_row start_column]\n");
  s.print_default_fmt(0, "\t[-d double line box attribute]\n");
  s.print_default_fmt(0, "\t[-l Number of lines for Entry] (Not applicable for kored)\n");
  s.print_default_fmt(0, "\t[-r Number of characters to be reserved] [-f] [-v] [-n]\n");
  s.print_default_fmt(0, "\t<file-name>\n");
  s.refresh_default_window();
  s.wait_acknowledge(nullptr);
  return kBadStart;
}

// The four values of -b, each in its range.
bool box_in_range(const Settings& s) {
  // The edit window takes depth + 1 rows, so the row limit keeps its last one at row 23 or above:
  // a depth of 20 allows rows 0 to 3. A width of 80 leaves only column 0.
  return s.depth >= 1 && s.depth <= 24 && s.width >= 1 && s.width <= 80 && s.row >= 0 &&
         s.row <= 23 - s.depth && s.column >= 0 && s.column <= 80 - s.width;
}

}  // namespace

int read_options(int argc, char **argv, Settings& s) {
  if (argc < 2) return usage(argc > 0 ? argv[0] : nullptr);
  int last = argc - 1;  // the file
  bool heading = false, double_line = false;
  // The next argument not yet taken. Letters in one group share it and take their values in letter
  // order: in "-bh 20 60 0 0 Title file", b takes the four numbers and h takes "Title". Values
  // must stop short of last, which is kept for the file.
  int next = 1;
  for (int i = 1; i < last; i = next) {
    next = i + 1;
    if (argv[i][0] != '-') return usage(argv[0]);
    for (const char *c = argv[i] + 1; *c; ++c) {
      switch (*c) {
        case 'h':
          if (next >= last) return usage(argv[0]);
          s.heading = argv[next++];
          heading = s.column_mode = true;
          break;
        case 't':
        case 'l':
          // The number is checked and skipped, not stored; -l still turns column mode on.
          if (next >= last || !is_number(argv[next])) return usage(argv[0]);
          ++next;
          if (*c == 'l') s.column_mode = true;
          break;
        case 'b':
          if (last - next < 4) return usage(argv[0]);
          s.depth = std::atoi(argv[next++]);
          s.width = std::atoi(argv[next++]);
          s.row = std::atoi(argv[next++]);
          s.column = std::atoi(argv[next++]);
          s.boxed = s.column_mode = true;
          if (!box_in_range(s)) return show(kMsgBadWindow), kBadStart;
          // Text is wrapped two columns narrower than the box, so a width of 60 gives 58. Without
          // -b the default of 80 stays.
          s.inner_width = s.width - 2;
          break;
        case 'd': double_line = true; break;
        case 'r':
          if (next >= last || !is_number(argv[next])) return usage(argv[0]);
          s.reserved = std::atoi(argv[next++]);
          if (s.reserved < 0 || s.reserved > 80) return show(kMsgBadReserved), kBadStart;
          s.column_mode = true;
          break;
        case 'f': s.wrapping_field = true; break;
        case 'v': s.wrapping_field = false; break;
        case 'n': s.view_only = true; break;
        case 'w': s.column_mode = true; break;
        // Such a letter takes no value, so an argument after it must be another option group or
        // the file.
        default: break;  // 'm' and unknown letters
      }
    }
  }
  if (argv[last][0] == '-') return usage(argv[0]);
  // Tested after the loop so that -h and -d may come before -b. The default heading does not count
  // as given.
  if ((heading || double_line) && !s.boxed) return show(kMsgNoBox), kBadStart;
  // Needs the final width, which a -b after -h may still change; a width of 60 allows 58
  // characters.
  if (heading && static_cast<int>(s.heading.size()) > s.width - 2)
    return show(kMsgLongHeading), kBadStart;
  s.file = argv[last];
  return 0;
}

}  // namespace kor::korwp
