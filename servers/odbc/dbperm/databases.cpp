// The installation's database list, lib/databases: "name|directory"
// lines that give an application directory its database name.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "runtime/base/install/install.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "servers/odbc/dbperm/dbperm_internal.h"

namespace kor::odbc {

namespace {

constexpr size_t kLineMax = 98;  // characters of a line read
std::optional<std::string> remembered;

// A field without the blanks and control characters at its end.
std::string trimmed(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

std::string working_directory() {
  std::vector<char> buf(4096);
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

// The line's database name when its directory is dir.
std::optional<std::string> name_for(const std::string& line, const std::string& dir) {
  size_t bar = line.find('|');
  if (bar == std::string::npos) return std::nullopt;
  size_t end = line.find('|', bar + 1);
  std::string directory = trimmed(line.substr(bar + 1, end == std::string::npos ? end : end - bar - 1));
  if (directory != dir) return std::nullopt;
  return trimmed(line.substr(0, bar)).substr(0, kDbpermNameLength);
}

std::string look_up() {
  std::string dir = working_directory();
  if (dir.empty()) return "";
  init_install_dirs();
  std::FILE *f = std::fopen((install_dirs().lib + "databases").c_str(), "r");
  if (!f) return "";
  std::string name;
  char buf[kLineMax + 1];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    bool whole = !line.empty() && line.back() == '\n';
    // The rest of a line longer than we read is skipped.
    if (!whole)
      for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
      }
    if (auto n = name_for(line, dir)) {
      name = *n;
      break;
    }
  }
  std::fclose(f);
  return name;
}

}  // namespace

std::string current_database() {
  if (!remembered) remembered = look_up();
  return *remembered;
}

void forget_current_database() { remembered.reset(); }

}  // namespace kor::odbc
