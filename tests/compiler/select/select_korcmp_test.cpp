// Bad queries through korcmp: each gives its text, korcmp exits with the
// line of the first error and writes no table; a query warning leaves the
// table written.
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/select/select_sources.h"
#include "tests/programs/program_dir.h"

namespace kor_test {
namespace {

// The line of the first "line N: ERROR" message, 0 when there is none.
int first_error_line(const std::string& out) {
  std::size_t at = out.find(": ERROR");
  if (at == std::string::npos) return 0;
  std::size_t start = out.rfind("line ", at);
  return start == std::string::npos ? 0 : std::stoi(out.substr(start + 5, at - start - 5));
}

class SelectPrograms : public ::testing::Test {
 protected:
  RunResult compile(const std::string& body) {
    dir.write("q.spl", std::string(kSelectObjects) + "PROCEDURE main\n" + body + "\nEND-PROCEDURE\n");
    return dir.run({"korcmp", "-l", "-n", "q.spl"});
  }
  // The line the statement starts on.
  static int body_line() {
    int n = 1;
    for (const char *p = kSelectObjects; *p; p++) n += *p == '\n';
    return n + 1;
  }
  ProgramDir dir;
};

TEST_F(SelectPrograms, BadQueriesWriteNoTable) {
  for (const BadQuery& c : kBadQueries) {
    RunResult r = compile(c.source);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.source << "\n" << r.out;
    // Checks of the whole query come once the next line is read.
    EXPECT_EQ(r.exit_code, first_error_line(r.out)) << c.source << "\n" << r.out;
    EXPECT_GE(r.exit_code, body_line()) << c.source << "\n" << r.out;
    EXPECT_FALSE(dir.exists("q.op6")) << c.source;
  }
  RunResult r = compile("SELECT a.code FROM a RIGHT JOIN b\nDETAIL\nEND-SELECT");
  EXPECT_EQ(r.exit_code, body_line()) << r.out;
}

TEST_F(SelectPrograms, AQueryWarningLeavesTheTableWritten) {
  RunResult r = compile("SELECT rgn, y FROM b GROUP BY rgn ORDER BY y\nDETAIL\nEND-SELECT");
  EXPECT_NE(r.out.find("GROUP BY and ORDER BY lists are different"), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(dir.exists("q.op6"));
}

}  // namespace
}  // namespace kor_test
