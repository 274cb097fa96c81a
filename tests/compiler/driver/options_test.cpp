// korcmp's option parsing: letters, values taken from the next argument,
// include directories, and the command lines that call for the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/options.h"

namespace {

// Gives the parser an argument list like that of main, with the program name first. The pointers
// lead into the strings of args, so args must not change once they are collected.
bool parse(std::vector<std::string> args, kor::CompilerOptions& o) {
  args.insert(args.begin(), "korcmp");
  std::vector<char *> argv;
  for (auto& a : args) argv.push_back(a.data());
  return kor::parse_compiler_options(static_cast<int>(argv.size()), argv.data(), o);
}

TEST(Options, LettersInEitherCase) {
  kor::CompilerOptions o;
  ASSERT_TRUE(parse({"-lNcD", "-sT", "a.spl", "-d"}, o));
  EXPECT_FALSE(o.window_mode);
  EXPECT_TRUE(o.line_mode_summary);
  EXPECT_FALSE(o.use_dictionary);
  EXPECT_FALSE(o.check_dict_layout);
  // Debug comes from the D in the first group, not from the -d behind the file name.
  EXPECT_TRUE(o.debug);
  EXPECT_TRUE(o.summary);
  EXPECT_TRUE(o.test_only);
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a.spl", "-d"}));  // files end the options
}

TEST(Options, ValuesComeFromTheNextArguments) {
  kor::CompilerOptions o;
  // Letters in one group take the following arguments in their order: p gets sys, g gets gdict and
  // x gets 99, which sets the trace level along with xref.
  ASSERT_TRUE(parse({"-pgx", "sys", "gdict", "99", "-o", "out", "-U", "udict", "f"}, o));
  EXPECT_TRUE(o.xref);
  EXPECT_EQ(o.system_name, "sys");
  EXPECT_EQ(o.general_dict, "gdict");
  EXPECT_EQ(o.trace_level, 99);
  EXPECT_EQ(o.output_dir, "out");
  EXPECT_EQ(o.user_dict, "udict");
  EXPECT_EQ(o.sources, (std::vector<std::string>{"f"}));
}

TEST(Options, SystemNameIsCut) {
  kor::CompilerOptions o;
  // A name that is too long is cut to kSystemNameMax and accepted, not refused.
  ASSERT_TRUE(parse({"-p", std::string(300, 's'), "f"}, o));
  EXPECT_EQ(o.system_name.size(), kor::kSystemNameMax);
}

TEST(Options, SuppressionLetters) {
  kor::CompilerOptions o;
  ASSERT_TRUE(parse({"-i", "f"}, o));
  EXPECT_TRUE(o.suppress_info);
  EXPECT_FALSE(o.suppress_warnings);
  // A fresh object, since -w must set both flags without help from the -i above.
  kor::CompilerOptions w;
  ASSERT_TRUE(parse({"-w", "f"}, w));
  EXPECT_TRUE(w.suppress_info);
  EXPECT_TRUE(w.suppress_warnings);
}

TEST(Options, TenIncludeDirectoriesAndTheOverflow) {
  std::vector<std::string> args;
  for (int i = 0; i < 11; i++) {
    args.push_back("-I");
    args.push_back("d" + std::to_string(i));
  }
  args.push_back("f");
  kor::CompilerOptions o;
  // The eleventh directory does not make the command line wrong; it is dropped and noted in
  // include_overflow.
  ASSERT_TRUE(parse(args, o));
  ASSERT_EQ(o.include_dirs.size(), 10u);
  // The directories are kept with -I in front, the form in which the preprocessor gets them.
  EXPECT_EQ(o.include_dirs[0], "-Id0");
  EXPECT_EQ(o.include_dirs[9], "-Id9");
  EXPECT_TRUE(o.include_overflow);
}

TEST(Options, CommandLinesThatShowTheUsage) {
  // The list covers missing files, missing values, a dictionary named together with -n, and
  // unknown letters. Capital W is refused although w is an option, so not every letter works in
  // both cases.
  std::vector<std::vector<std::string>> bad = {
      {},
      {"-l"},
      {"-l", "-n", "-p"},
      {"-n", "-g", "d", "x.spl"},
      {"-n", "-u", "d", "x.spl"},
      {"-W", "x.spl"},
      {"-q", "x.spl"},
      {"-l", "-I"},
      {"-lg"},
  };
  for (const auto& args : bad) {
    kor::CompilerOptions o;
    // Joined only to name the failing command line in the report.
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_FALSE(parse(args, o)) << line;
  }
}

}  // namespace
