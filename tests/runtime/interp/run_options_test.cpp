// korspl's options: letters sharing one '-', arguments taken from the
// next whole argument, the tty of -b, usage cases; the statistics and
// language settings; -g and -s against the profile.
#include "runtime/interp/run/run_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"

namespace {

// program is the index in argv of the program's name, or -1 when the usage is asked for; s
// receives the settings.
struct Parsed {
  int program = 0;
  kor::RunSettings s;
};

// The arguments are taken by value so that argv can point to writable characters, with a null
// pointer at the end as in main. They are gone when the tests look, so the settings must hold text
// of their own.
Parsed parse(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.program = kor::parse_run_options(static_cast<int>(args.size()), argv.data(), p.s);
  return p;
}

TEST(RunOptions, SeveralLettersAndTheTtyOfBatchMode) {
  // Index 1 holds both letters: c takes nothing and b takes the digits at index 2, so the program
  // is at 3 and its own arguments a and b are left unread.
  Parsed p = parse({"korspl", "-cb", "3", "prog", "a", "b"});
  EXPECT_EQ(p.program, 3);
  EXPECT_TRUE(p.s.batch);
  EXPECT_TRUE(p.s.no_index_check);
  EXPECT_EQ(p.s.program_name, "korspl");
}

TEST(RunOptions, BatchDoesNotTakeAProgramNameAsTheTty) {
  struct Case {
    std::vector<std::string> args;
    int program;
  } cases[] = {
      {{"korspl", "-b", "prog"}, 2},
      {{"korspl", "-b", "", "prog"}, 3},     // an empty argument counts as digits
      {{"korspl", "-b", "12x", "prog"}, 2},  // not digits only: the program
      {{"korspl", "-B", "7"}, 3},            // letters in any case; no program left
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_TRUE(p.s.batch);
    EXPECT_EQ(p.program, c.program) << c.args.size();
  }
}

TEST(RunOptions, ArgumentsComeFromTheNextWholeArgument) {
  // Letters sharing a '-' take their arguments in turn: r gets res and p gets par. Counting from
  // korspl at 0 puts prog at 16. The group keeps just the first character, so Xy gives X.
  Parsed p = parse({"korspl", "-rp", "res", "par", "-Dt", "Sales data", "10", "-x", "5", "-v", "-i",
                    "img", "-s", "4", "-g", "Xy", "prog"});
  EXPECT_EQ(p.program, 16);
  EXPECT_EQ(p.s.result_file, "res");
  EXPECT_EQ(p.s.params_file, "par");
  EXPECT_EQ(p.s.data_area, "Sales data");
  EXPECT_EQ(p.s.timeout_minutes, 10);
  EXPECT_EQ(p.s.x_value, 5);
  EXPECT_EQ(p.s.image_file, "img");
  EXPECT_EQ(p.s.lower_security, 4);
  EXPECT_EQ(p.s.group, 'X');
}

TEST(RunOptions, DataAreaNameKeepsFiftyNineCharacters) {
  Parsed p = parse({"korspl", "-d", std::string(80, 'n'), "prog"});
  EXPECT_EQ(p.s.data_area, std::string(59, 'n'));
}

TEST(RunOptions, UnknownLetterOrMissingArgumentAsksForTheUsage) {
  // In the last case -b does not take -p as its tty; -p is then read as an option and finds no
  // argument left.
  for (auto args : std::vector<std::vector<std::string>>{
           {"korspl", "-t"}, {"korspl", "-q", "prog"}, {"korspl", "-cr"}, {"korspl", "-b", "-p"}})
    EXPECT_EQ(parse(args).program, -1) << args[1];
}

TEST(RunOptions, NoProgramArgumentLeavesTheIndexAtTheEnd) {
  EXPECT_EQ(parse({"korspl"}).program, 1);
  EXPECT_EQ(parse({"korspl", "-l"}).program, 2);
}

// A null pointer stands for a variable that is not set, an empty string for one set to nothing.
struct EnvCase {
  const char *runstats, *level, *cpustats, *language;
  std::string file;
  int stats_level;
  std::string lang;
};

void set_or_unset(const char *name, const char *v) {
  if (v) setenv(name, v, 1);
  else unsetenv(name);
}

TEST(RunOptions, StatisticsAndLanguageSettings) {
  EnvCase cases[] = {
      {"/tmp/rs", "3", "/tmp/cpu", "fr", "/tmp/rs", 3, "fr"},
      {"/tmp/rs", "", nullptr, nullptr, "/tmp/rs", 0, ""},
      {"", "7", "/tmp/cpu", "", "/tmp/cpu", -1, ""},  // set but empty: KORCPUSTATS decides
      {nullptr, nullptr, nullptr, nullptr, "", -1, ""},
  };
  // With both files named KORRUNSTATS wins, and an empty level then counts as 0. In the third case
  // the file comes from KORCPUSTATS, so the level stays -1 although KORRUNSTATSLEVEL holds 7.
  for (const auto& c : cases) {
    set_or_unset("KORRUNSTATS", c.runstats);
    set_or_unset("KORRUNSTATSLEVEL", c.level);
    set_or_unset("KORCPUSTATS", c.cpustats);
    set_or_unset("KORLANGUAGE", c.language);
    kor::RunSettings s;
    kor::read_run_environment(s);
    EXPECT_EQ(s.stats_file, c.file);
    EXPECT_EQ(s.stats_level, c.stats_level);
    EXPECT_EQ(s.language, c.lang);
  }
  // The environment belongs to the whole process, so later tests would see what the last case
  // left.
  for (const char *n : {"KORRUNSTATS", "KORRUNSTATSLEVEL", "KORCPUSTATS", "KORLANGUAGE"}) unsetenv(n);
}

TEST(RunOptions, GroupAndLowerSecurityAgainstTheProfile) {
  struct Case {
    int level;
    char group;
    int lower;
    int want_level;
    char want_letter;
    bool want_strict;
  } cases[] = {
      {3, 0, 5, 3, ' ', false},  // -s cannot raise the level
      {9, 0, 5, 5, ' ', false},  // lowered before the strict-numbers check
      {8, 'X', -1, 8, ' ', false},
      {9, 'X', -1, 9, 'X', true},
      {9, 0, 0, 0, ' ', false},
  };
  // A lower of -1 means that -s was not given, since 0 is a level one can ask for. The X is taken
  // at level 9 and dropped at 8, where the letter stays blank.
  for (const auto& c : cases) {
    kor::user_profile() = kor::UserProfile{};
    kor::user_profile().security_level = c.level;
    kor::regional().strict_numbers = false;
    kor::RunSettings s;
    s.group = c.group;
    s.lower_security = c.lower;
    kor::apply_profile_options(s);
    EXPECT_EQ(kor::user_profile().security_level, c.want_level);
    EXPECT_EQ(kor::user_profile().user_letter, c.want_letter);
    EXPECT_EQ(kor::regional().strict_numbers, c.want_strict);
  }
  kor::regional().strict_numbers = false;
}

}  // namespace
