// The ODBC tests' common ground: an installation with two registered
// users and their ODBC passwords, kordbc run directly or through the ODBC
// driver stand-in, and the driver's output split into lines.
#pragma once
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test::odbc {

// Registered users: smith (level 9: the ODBC right by default), jones
// (level 5, no rights) and brown (level 9); with_passwords() gives smith
// and jones their ODBC passwords, brown never has one.
inline constexpr const char *kSmithPassword = "Right-Pass-7";
inline constexpr const char *kJonesPassword = "jones-pw";

class OdbcInstall {
 public:
  OdbcInstall() {
    std::string users = read_file(inst_.path("lib/koruser"));
    users += "smith:9::John Smith:::a:::::\njones:5::Ann Jones:::::::\nbrown:9::Bob Brown:::::::\n";
    inst_.write("lib/koruser", users);
  }
  // Sets the passwords of smith and jones; false when kordbc -p failed.
  bool with_passwords() const {
    return set_password("smith", kSmithPassword) == 0 && set_password("jones", kJonesPassword) == 0;
  }
  const std::string& root() const { return inst_.root(); }
  std::string path(const std::string& rel) const { return inst_.path(rel); }
  std::string dictionary() const { return inst_.path("dict/korvel"); }
  void write(const std::string& rel, const std::string& text) const { inst_.write(rel, text); }

  // The environment of a run: this installation and its dictionary, none
  // of the other dictionaries, no trace and no batch log.
  std::vector<std::pair<std::string, std::string>> env(
      std::vector<std::pair<std::string, std::string>> extra = {}) const {
    std::vector<std::pair<std::string, std::string>> e = {
        {"KORVEL", root()}, {"KORDICT", dictionary()}, {"KORUSRDICT", ""},
        {"KORDISTDICT", ""}, {"KORDBC_TRACE_DIR", ""}, {"KORBATCHLOG", ""},
        {"KORVEL_KEYS", ""}};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

  // kordbc itself, with the standard input given.
  RunResult kordbc(const std::vector<std::string>& args, const std::string& input = "",
                   std::vector<std::pair<std::string, std::string>> extra = {}) const {
    std::vector<std::string> argv = {path("bin/kordbc")};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions o;
    o.env = env(std::move(extra));
    o.input = input;
    return run(argv, o);
  }

  // Sets a login's password with kordbc -p.
  int set_password(const std::string& login, const std::string& password) const {
    return kordbc({"-p", login}, password + "\n").exit_code;
  }

  // The driver stand-in in a mode ("-n", "-b", "-x") with its commands.
  RunResult driver(const std::string& mode, const std::string& commands,
                   std::vector<std::pair<std::string, std::string>> extra = {},
                   std::vector<std::string> more_args = {}) const {
    std::vector<std::string> argv = {"odbcdriver-standin", mode, "--kordbc", path("bin/kordbc")};
    argv.insert(argv.end(), more_args.begin(), more_args.end());
    RunOptions o;
    o.env = env(std::move(extra));
    o.input = commands;
    return run(argv, o);
  }

 private:
  TestInstall inst_;
};

// The opening request and a connection string, as driver commands.
inline std::string connect_commands(const std::string& connection) {
  return "frame 19 0\nframe 1 0 " + connection + "\n";
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

inline int mode_bits(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace kor_test::odbc
