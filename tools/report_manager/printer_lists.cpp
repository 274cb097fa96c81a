// Loading the printer list (KORPRINTERS, else the printers file), the
// printer capability file and the report directory list.
#include "tools/report_manager/printer_lists.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/letter_case.h"
#include "runtime/base/print/printer.h"
#include "tools/report_manager/manager.h"

namespace kor::report_manager {

namespace {

// Fills the manager's three string lists: printers, printer capabilities and report directories.
// Each loader empties its list first, so it can be run again without doubling entries. Environment
// variables are cut into words, while the two files are read line by line and only the name at the
// start of an entry line is kept. A file that can't be opened is reported and leaves its list
// empty.
constexpr size_t kMaxPrinterName = 15;

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool control_or_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
std::string lowered(std::string s) {
  lower_str(s);
  return s;
}

// The words of s, cut at blanks, control characters and the separators.
template <class Each>
void words(const std::string& s, const char *separators, Each each) {
  std::string word;
  // The added blank ends the last word, so it needs no extra step after the loop. Empty words are
  // skipped: "lp1,,lp2" gives two.
  for (char c : s + ' ') {
    if (control_or_blank(c) || std::strchr(separators, c)) {
      if (!word.empty()) each(word);
      word.clear();
    } else {
      word += c;
    }
  }
}

// The name of an entry line of a capability file, or empty for others.
std::string entry_name(const std::string& line) {
  // Only a line that starts with a letter or digit names an entry, which passes over comments and
  // indented lines. "lp1|Laser" gives "lp1".
  if (line.empty() || !alnum(line[0])) return "";
  size_t end = 0;
  while (end < line.size() && !control_or_blank(line[end]) && line[end] != '|' &&
         line[end] != ',')
    ++end;
  return line.substr(0, end);
}

// False means only that the file could not be opened; an empty file gives true without a call.
template <class Each>
bool each_line(const std::string& path, Each each) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF line end, which would otherwise stay in the
    // line handed on.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    each(line);
  }
  return true;
}

void from_printers_file() {
  manager_state& m = manager();
  std::string path = install_dirs().net_lib + "printers";
  bool opened = each_line(path, [&](const std::string& line) {
    std::string name = entry_name(line);
    if (name.empty()) return;
    // Outside batch mode a name over 15 characters is reported and left out; in batch mode it is
    // added in full with no message.
    if (name.size() > kMaxPrinterName && !m.batch) {
      report_message_fmt("%s '%s' %s %d %s", get_msg(11181), name.c_str(), get_msg(11182),
                         static_cast<int>(kMaxPrinterName), get_msg(11183));
      return;
    }
    append_string(m.printer_list, lowered(name), 25, 10);
  });
  if (!opened) report_message_fmt("%s '%s'", get_msg(11184), path.c_str());
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset variable and an empty one look the same to the callers.
std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

// KORPRINTERS, when not empty, replaces the printers file altogether. Its words are lower-cased,
// and those for which find_printer does not return 0 are dropped without a message.
void load_printer_list() {
  manager_state& m = manager();
  free_strings(m.printer_list);
  std::string listed = env("KORPRINTERS");
  if (listed.empty()) return from_printers_file();
  words(lowered(listed), ":,", [&](const std::string& name) {
    // find_printer needs a string it may change, and n as it stands after the call is what gets
    // listed.
    std::string n = name;
    if (find_printer(n) == 0) append_string(m.printer_list, n, 25, 10);
  });
}

void load_printcap_list() {
  manager_state& m = manager();
  free_strings(m.printcap_list);
  std::string path = install_dirs().net_lib + "printcap";
  bool opened = each_line(path, [&](const std::string& line) {
    // Unlike printer names, these keep their case.
    std::string name = entry_name(line);
    if (!name.empty()) append_string(m.printcap_list, name, 25, 10);
  });
  if (!opened) report_message_fmt("%s '%s'", get_msg(11192), path.c_str());
}

void load_report_dirs() {
  manager_state& m = manager();
  free_strings(m.report_dirs);
  // A host directory becomes the only entry, and the environment is not consulted.
  if (!m.host_directory.empty()) {
    append_string(m.report_dirs, m.host_directory, 15, 10);
    return;
  }
  // The first non-empty source wins: REPORTDIR, then SPOOLDIR, then the reports directory under
  // the working directory if it exists, else the working directory itself.
  std::string first = env("REPORTDIR");
  if (first.empty()) first = env("SPOOLDIR");
  if (first.empty()) {
    char cwd[4096];
    std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    first = is_directory(here + "/reports") ? here + "/reports" : here;
  }
  first.erase(0, first.find_first_not_of(' '));
  append_string(m.report_dirs, first, 15, 10);
  // The alternatives follow the main directory, so it stays at index 0. "/a;/b,/c" adds three
  // entries; a blank also separates, so a path containing one would be split.
  words(env("ALTREPORTDIRS"), ";,", [&](const std::string& dir) {
    append_string(m.report_dirs, dir, 15, 10);
  });
}

}  // namespace kor::report_manager
