// Installation directories, environs and the regional overrides.
#include "runtime/base/install/install.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/base/install/environs.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

// Sets or unsets environment variables for one test and puts them back.
class EnvGuard {
 public:
  // Goes backwards so that a name set twice ends with its first saved value, the one from before
  // the test.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second.first) setenv(it->first.c_str(), it->second.second.c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  // A null value unsets the name. The old value is copied before setenv or unsetenv runs, because
  // the pointer from getenv may not outlive the change.
  void set(const std::string& name, const char *value) {
    const char *old = std::getenv(name.c_str());
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }
 private:
  // The name, whether it was set at all, and its old value. The flag keeps a variable that was
  // unset apart from one that was empty.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

std::string env(const char *name) {
  const char *v = std::getenv(name);
  // Lets a test tell an unset variable from an empty one, which gives "".
  return v ? v : "(unset)";
}

TEST(InstallDirs, FromKorvel) {
  kor_test::TempDir t;
  EnvGuard g;
  g.set("KORVEL", t.path().c_str());
  g.set("NETKORVEL", nullptr);
  // KORVEL wins over the program path, so /elsewhere must not show up in any result.
  kor::InstallDirs d = kor::work_out_install_dirs("/elsewhere/bin/korspl");
  // Directories come back with a closing slash even when the variable has none, so names can be
  // appended directly.
  EXPECT_EQ(d.root, t.path() + "/");
  EXPECT_EQ(d.bin, t.path() + "/bin/");
  EXPECT_EQ(d.lib, t.path() + "/lib/");
  // Without NETKORVEL the network directories are those of the local installation.
  EXPECT_EQ(d.net_root, d.root);
  EXPECT_EQ(d.net_lib, d.lib);
  EXPECT_FALSE(d.network);
}

TEST(InstallDirs, FromTheProgramPath) {
  // The root is what stands before the bin directory of an absolute path: /apps/korvel/bin/korspl
  // gives /apps/korvel/. A path without bin, a relative one or an empty one falls back to
  // /korvel/.
  const std::pair<const char *, const char *> cases[] = {
      {"/apps/korvel/bin/korspl", "/apps/korvel/"},
      {"/apps/korvel/bin/", "/apps/korvel/"},
      {"/bin/korspl", "/"},
      {"/korspl", "/korvel/"},
      {"korspl", "/korvel/"},
      {"bin/korspl", "/korvel/"},
      {"", "/korvel/"},
  };
  for (auto [path, root] : cases) EXPECT_EQ(kor::root_from_program(path), root) << path;
  EnvGuard g;
  // An empty KORVEL counts as not set, so the program path decides.
  g.set("KORVEL", "");
  g.set("NETKORVEL", nullptr);
  kor::InstallDirs d = kor::work_out_install_dirs("/apps/korvel/bin/korspl");
  EXPECT_EQ(d.root, "/apps/korvel/");
  EXPECT_EQ(d.lib, "/apps/korvel/lib/");
}

TEST(InstallDirs, NetworkInstallation) {
  kor_test::TempDir local, net;
  EnvGuard g;
  // This path already ends in a slash, which must not be doubled; the one for NETKORVEL has none
  // and must gain it.
  g.set("KORVEL", (local.path() + "/").c_str());
  g.set("NETKORVEL", net.path().c_str());
  kor::InstallDirs d = kor::work_out_install_dirs("");
  EXPECT_TRUE(d.network);
  EXPECT_EQ(d.net_root, net.path() + "/");
  EXPECT_EQ(d.net_lib, net.path() + "/lib/");
  EXPECT_EQ(d.lib, local.path() + "/lib/");
  // A usable NETKORVEL stays in the environment just as it was given, without the added slash.
  EXPECT_EQ(env("NETKORVEL"), net.path());
}

TEST(InstallDirs, MissingNetworkDirectoryIsCleared) {
  kor_test::TempDir local;
  EnvGuard g;
  g.set("KORVEL", local.path().c_str());
  g.set("NETKORVEL", (local.path() + "/no/such/dir").c_str());
  kor::InstallDirs d = kor::work_out_install_dirs("");
  EXPECT_FALSE(d.network);
  EXPECT_EQ(d.net_root, local.path() + "/");
  // The variable is emptied, not removed: env() would give "(unset)" for a removed one.
  EXPECT_EQ(env("NETKORVEL"), "");
}

TEST(InstallDirs, NetworkNamingTheLocalInstallationIsIgnored) {
  kor_test::TempDir local;
  EnvGuard g;
  g.set("KORVEL", local.path().c_str());
  // The same directory spelled differently, so comparing the two strings alone would not notice
  // that they are one.
  g.set("NETKORVEL", (local.path() + "/./").c_str());
  // Capture starts right before the call, as the warning is written to stderr while the
  // directories are worked out.
  testing::internal::CaptureStderr();
  kor::InstallDirs d = kor::work_out_install_dirs("");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(d.network);
  EXPECT_EQ(d.net_root, local.path() + "/");
  EXPECT_EQ(env("NETKORVEL"), "");
  EXPECT_NE(err.find("The NETKORVEL environment does not point to a\nnetwork directory.  "
                     "This setting will be ignored!"),
            std::string::npos)
      << err;
}

TEST(Environs, Lines) {
  EnvGuard g;
  // Lines don't replace a variable that is set, so values from the shell running the tests would
  // change the results. Going through the guard also records these names, and what the lines set
  // is undone at the end.
  for (const char *n : {"EDIT", "KORDATEFMT", "KORX1", "LD_PRELOAD", "PATH2", "TMPDIR", "HVT"})
    g.set(n, nullptr);
  g.set("KORSET", "already");
  // One line and the expected result: 1 when it set a variable, 0 when it was passed over. Blanks
  // around the name and value, a leading "set" in either case and a trailing carriage return are
  // dropped.
  struct Case {
    const char *line;
    int result;
  } cases[] = {
      {"# a comment EDIT=x", 0},
      {"", 0},
      {"   set EDIT = notepad  ", 1},
      {"KORDATEFMT=2", 1},
      {"two words", 0},
      {"KORX1 =", 0},  // an empty value sets nothing
      {"LD_PRELOAD=/tmp/evil.so", 0},
      {"PATH2=/x", 0},
      {"KORSET=other", 0},  // already set
      {"SET TMPDIR=\t/var/tmp", 1},
      {"HVT=1\r", 1},
      {"=value", 0},
      {"KOR X=1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(kor::apply_environs_line(c.line), c.result) << c.line;
  EXPECT_EQ(env("EDIT"), "notepad");
  EXPECT_EQ(env("KORDATEFMT"), "2");
  // env() shows that a result of 0 really left the variable alone and did not set it to an empty
  // text.
  EXPECT_EQ(env("KORX1"), "(unset)");
  EXPECT_EQ(env("LD_PRELOAD"), "(unset)");
  EXPECT_EQ(env("KORSET"), "already");
  EXPECT_EQ(env("TMPDIR"), "/var/tmp");
  EXPECT_EQ(env("HVT"), "1");
}

TEST(Environs, FileSetsOnlyWhatIsUnset) {
  kor_test::TempDir t;
  // Mixes CRLF and LF line ends, a comment and a line without an equals sign; none of them may
  // stop the lines after it from being read.
  t.write("environs", "# installation settings\r\n  set EDIT = vi\r\nKORDATEFMT=2\nnot a setting\n");
  EnvGuard g;
  // A value from the user's own environment wins over the file, so EDIT stays emacs.
  g.set("EDIT", "emacs");
  g.set("KORDATEFMT", nullptr);
  kor::read_environs_file(t.file("environs"));
  EXPECT_EQ(env("EDIT"), "emacs");
  EXPECT_EQ(env("KORDATEFMT"), "2");
  kor::read_environs_file(t.file("missing"));  // nothing happens
}

// The settings after applying the seven overrides (nullptr: unset), in
// the order KORDECPT, KORCURRENCY, KORDATEFMT, KORYEAROFFSET, KORMONTHS,
// KORWEEKDAYS, KORTIMEOUT.
kor::RegionalSettings with_overrides(const std::array<const char *, 7>& values) {
  // Same order as the values passed in; the loop pairs them by index.
  static const char *const names[7] = {"KORDECPT",  "KORCURRENCY", "KORDATEFMT", "KORYEAROFFSET",
                                       "KORMONTHS", "KORWEEKDAYS", "KORTIMEOUT"};
  // Lives until the function returns, so the caller gets settings made under the overrides while
  // the environment is already restored.
  EnvGuard g;
  for (int i = 0; i < 7; ++i) g.set(names[i], values[i]);
  kor::RegionalSettings r;
  kor::apply_regional_environment(r);
  return r;
}

TEST(Regional, EnvironmentOverrides) {
  // Exercises the trimming and cutting of values: blanks around month names go, only the first
  // letter of EUR is kept, and an eighth weekday is dropped.
  kor::RegionalSettings r = with_overrides({",", "EUR", "3", "543", " Jan , Feb",
                                            "So,Mo,Di,Mi,Do,Fr,Sa,Extra", "15"});
  EXPECT_EQ(r.decimal_point, ',');
  // No override names the separator; it moves to '.' because the decimal point became ','.
  EXPECT_EQ(r.thousands_sep, '.');
  EXPECT_EQ(r.currency, 'E');
  EXPECT_EQ(r.date_format, '3');
  EXPECT_EQ(r.year_offset, 543);
  EXPECT_EQ(r.month_names[0], "Jan");
  EXPECT_EQ(r.month_names[1], "Feb");
  // A list replaces the whole table, so months it does not name become empty and don't keep their
  // default.
  for (int i = 2; i < 12; ++i) EXPECT_EQ(r.month_names[i], "");
  EXPECT_EQ(r.weekday_names[0], "So");
  EXPECT_EQ(r.weekday_names[6], "Sa");
  EXPECT_EQ(r.timeout_minutes, 15);
}

TEST(Regional, BadOverridesAreIgnored) {
  kor::RegionalSettings defaults;
  // Each value fails in its own way: ';' is neither point nor comma, 4 is no date format, and
  // "12abc" is refused whole, not read as 12. Empty and unset values also leave the defaults.
  kor::RegionalSettings r = with_overrides({";", "", "4", "12abc", nullptr, "", "-5"});
  EXPECT_EQ(r.decimal_point, '.');
  EXPECT_EQ(r.thousands_sep, ',');
  EXPECT_EQ(r.currency, '$');
  EXPECT_EQ(r.date_format, '1');
  EXPECT_EQ(r.year_offset, 0);
  EXPECT_EQ(r.month_names, defaults.month_names);
  EXPECT_EQ(r.weekday_names, defaults.weekday_names);
  EXPECT_EQ(r.timeout_minutes, 0);
}

TEST(Regional, InstallationSettings) {
  kor_test::TempDir t;
  // Blanks around the equals sign are optional, and the unknown key must not disturb the keys
  // around it.
  t.write("regional",
          "# regional defaults\ncurrency = \xa3\ndecimal_point=,\ndate_format = 2\n"
          "fill_char = !\ndate_separator=/\nchar_mode = D\ntable_sharing = X\n"
          "strict_numbers = yes\nunknown = 1\n");
  kor::RegionalSettings r;
  kor::read_installation_settings(t.file("regional"), r);
  EXPECT_EQ(r.currency, '\xa3');
  EXPECT_EQ(r.decimal_point, ',');
  // Follows from decimal_point, as the file has no line for it.
  EXPECT_EQ(r.thousands_sep, '.');
  EXPECT_EQ(r.date_format, '2');
  EXPECT_EQ(r.fill_char, '~');  // below '~' is raised to '~'
  EXPECT_EQ(r.date_sep, '/');
  EXPECT_EQ(r.char_mode, 'D');
  // X is not taken over; the setting ends as 'M'.
  EXPECT_EQ(r.table_sharing, 'M');
  EXPECT_TRUE(r.strict_numbers);
}

TEST(Regional, CharacterModes) {
  // Pairs of the text in the file and the mode that results; the unknown X ends as 'S'.
  for (auto [value, mode] : {std::pair{"M", 'M'}, {"D", 'D'}, {"S", 'S'}, {"X", 'S'}}) {
    kor_test::TempDir t;
    t.write("regional", std::string("char_mode = ") + value + "\n");
    kor::RegionalSettings r;
    kor::read_installation_settings(t.file("regional"), r);
    EXPECT_EQ(r.char_mode, mode) << value;
  }
}

// The whole start-up as a program sees it, in a fresh process.
TEST(Probe, PrintsDirectoriesAndSettings) {
  kor_test::TestInstall inst;
  // The KORDECPT line has no equals sign and is passed over, which is why the probe must still
  // print "." as its decimal point below.
  inst.write("lib/environs", "set EDIT = notepad\nKORDATEFMT=2\nKORDECPT ,\n");
  kor_test::RunOptions o;
  // Names given as "" can still be filled from environs, as EDIT and KORDATEFMT show. The second
  // run replaces entries by position, so keep the order of this list.
  o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", ""}, {"EDIT", ""}, {"KORDATEFMT", ""},
           {"KORDECPT", ""}, {"KORMONTHS", "Jan,Feb"}};
  auto r = kor_test::run({"korprobe", "env"}, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("installation: " + inst.root() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bin: " + inst.root() + "bin/\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lib: " + inst.root() + "lib/\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("date format: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("decimal point: .\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EDIT=notepad\n"), std::string::npos) << r.out;
  // All twelve names are printed with commas between them, so ten empty names follow Feb.
  EXPECT_NE(r.out.find("months: Jan,Feb,,,,,,,,,,\n"), std::string::npos) << r.out;

  // Entries 2 and 3 are EDIT and KORDATEFMT. Now that they hold values, these must win over the
  // lines in environs.
  o.env[2] = {"EDIT", "vi"};
  o.env[3] = {"KORDATEFMT", "3"};
  r = kor_test::run({"korprobe", "env"}, o);
  EXPECT_NE(r.out.find("date format: 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EDIT=vi\n"), std::string::npos) << r.out;
}

}  // namespace
