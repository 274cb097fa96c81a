// The korpp stand-in: includes, macros and conditionals, line markers,
// and the messages and exit code of a failing run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;

// GoogleTest builds a new fixture for each test, so every test starts in its own temporary
// directory and must write the sources it needs before calling korpp().
class Korpp : public ::testing::Test {
 protected:
  // Preprocess main.spl into out.txt; messages go to main.err.
  kor_test::RunResult korpp(std::vector<std::string> options) {
    std::vector<std::string> argv{"korpp"};
    for (auto& o : options) argv.push_back(o);
    argv.push_back("-omain.err");
    argv.push_back("main.spl");
    argv.push_back("out.txt");
    kor_test::RunOptions o;
    // Running inside the temporary directory lets the tests use relative names, so the expected
    // markers and messages hold "main.spl" and not a path that changes from run to run.
    o.cwd = dir.path();
    return kor_test::run(argv, o);
  }
  std::string output() { return read_file(dir.file("out.txt")); }
  std::string messages() { return read_file(dir.file("main.err")); }
  kor_test::TempDir dir;
};

TEST_F(Korpp, PlainTextWithAStartMarker) {
  // The CRLF must come out as a plain newline, and a # inside a quoted string must not be taken
  // for a directive.
  dir.write("main.spl", "PROCEDURE main\r\n  display \"#x\"\n");
  auto r = korpp({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(output(), "# 1 main.spl\nPROCEDURE main\n  display \"#x\"\n");
  EXPECT_EQ(messages(), "");
}

TEST_F(Korpp, IncludesAreMarkedAndSearched) {
  dir.write("main.spl", "a\n#include \"sub.spl\"\nb\n#include \"other.spl\"\nc\n");
  dir.write("sub.spl", "s1\ns2\n");
  dir.write("inc/other.spl", "o1\n");
  dir.write("inc/sub.spl", "wrong\n");
  auto r = korpp({"-Iinc"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(output(),
            "# 1 main.spl\na\n# 1 sub.spl\ns1\ns2\n# 3 main.spl\nb\n# 1 inc/other.spl\no1\n"
            "# 5 main.spl\nc\n");
}

TEST_F(Korpp, TheIncludersDirectoryFirst) {
  dir.write("main.spl", "#include \"lib/a.spl\"\n");
  // Both lib and the top directory hold a b.spl; the one next to lib/a.spl must be taken. a.spl
  // yields no text of its own, so no marker for it is expected.
  dir.write("lib/a.spl", "#include \"b.spl\"\n");
  dir.write("lib/b.spl", "from lib\n");
  dir.write("b.spl", "from top\n");
  EXPECT_EQ(korpp({}).exit_code, 0);
  EXPECT_EQ(output(), "# 1 main.spl\n# 1 lib/b.spl\nfrom lib\n");
}

TEST_F(Korpp, ConditionalsOverTheMacros) {
  dir.write("main.spl",
            "#ifdef KORVEL_RELEASE_6\nsix\n#else\nnot six\n#endif\n"
            "#ifndef NOPE\nno nope\n#endif\n"
            "#if defined(A) && KORVEL_RELEASE >= 65\nA and 65\n#elif defined B\nB\n#else\nneither\n#endif\n"
            "#define B\n#undef A\n"
            "#if defined(A)\nA\n#elif defined(B) || X\nB now\n#endif\n"
            "#if 0\n#if 1\ninner\n#endif\n#bogus\n#endif\nend\n");
  auto r = korpp({"-DKORVEL_RELEASE=65", "-DKORVEL_RELEASE_6", "-DA"});
  EXPECT_EQ(r.exit_code, 0) << messages();
  EXPECT_EQ(output(),
            "# 1 main.spl\n# 2 main.spl\nsix\n# 7 main.spl\nno nope\n# 10 main.spl\nA and 65\n"
            "# 21 main.spl\nB now\n# 29 main.spl\nend\n");
}

TEST_F(Korpp, NoSubstitutionInTheText) {
  dir.write("main.spl", "#define X 42\ndisplay X\n");
  EXPECT_EQ(korpp({"-DKORVEL_RELEASE=65"}).exit_code, 0);
  EXPECT_EQ(output(), "# 1 main.spl\n# 2 main.spl\ndisplay X\n");
}

TEST_F(Korpp, FailuresAreAppendedToTheMessagesFile) {
  struct {
    const char *source;
    const char *message;
  } cases[] = {
      {"a\n#frobnicate x\n", "main.spl, line 2: Unknown directive #frobnicate"},
      {"a\n\n#endif\n", "main.spl, line 3: #endif without #if"},
      {"#else\n", "main.spl, line 1: #else without #if"},
      {"#ifdef A\n", "main.spl, line 1: #if without #endif"},
      {"\n#include \"none.spl\"\n", "main.spl, line 2: Can't find include file \"none.spl\""},
      {"#include none\n", "main.spl, line 1: Bad #include: none"},
      {"#if (1\n#endif\n", "main.spl, line 1: Bad condition: (1"},
      {"#include \"main.spl\"\n", "main.spl, line 1: Includes nested too deeply: main.spl"},
  };
  for (const auto& c : cases) {
    // Rewritten for each case so messages don't pile up. The seed has no final newline because
    // each message brings a leading one, giving "\nearlier\n" and then the message.
    dir.write("main.err", "\nearlier");
    dir.write("main.spl", c.source);
    auto r = korpp({"-l"});
    EXPECT_EQ(r.exit_code, 1) << c.source;
    EXPECT_EQ(messages(), std::string("\nearlier\n") + c.message) << c.source;
    EXPECT_EQ(r.out, std::string("\n") + c.message) << c.source;  // -l shows them too
  }
}

TEST_F(Korpp, AMissingSource) {
  auto r = korpp({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(messages(), "\nmain.spl, line 0: Can't open source file");
}

TEST_F(Korpp, ABadCommandLine) {
  // Run directly because the fixture's korpp() would add the -o option and both file names. Exit
  // code 2 sets a bad command line apart from a failed run, which gives 1.
  kor_test::RunOptions o;
  o.cwd = dir.path();
  EXPECT_EQ(kor_test::run({"korpp", "-x", "a", "b"}, o).exit_code, 2);
  EXPECT_EQ(kor_test::run({"korpp", "only-one"}, o).exit_code, 2);
}

}  // namespace
