// A help screen through korcmp and optdump, plain and with -d: the table
// holds the generated SCREEN and the ACCEPT names it.
#include <gtest/gtest.h>

#include <string>

#include "tests/programs/program_dir.h"

namespace kor_test {
namespace {

const char kSource[] =
    "OBJECT cust TYPE INDEXED RECORD cno PIC 9(4) cname PIC x(8) END-RECORD KEY cno\n"
    "SCREEN s\n"
    "ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno cname \"Name\"\n"
    "END-SCREEN\n";

// The offset optdump gives the unit whose units line holds the name.
std::string unit_offset(const std::string& dump, const std::string& name) {
  std::size_t at = dump.find(name);
  if (at == std::string::npos) return "";
  std::size_t line = dump.rfind('\n', at);
  std::size_t start = dump.find('@', line == std::string::npos ? 0 : line);
  std::size_t end = dump.find(' ', start);
  return start < at ? dump.substr(start, end - start) : "";
}

TEST(HelpScreenPrograms, TheTableHoldsTheGeneratedScreen) {
  for (bool debug : {false, true}) {
    ProgramDir dir;
    dir.write("h.spl", kSource);
    RunResult c = debug ? dir.run({"korcmp", "-l", "-n", "-d", "h.spl"})
                       : dir.run({"korcmp", "-l", "-n", "h.spl"});
    ASSERT_EQ(c.exit_code, 0) << c.out;
    RunResult d = dir.run({"optdump", "h.op6"});
    ASSERT_EQ(d.exit_code, 0) << d.out << d.err;
    std::string help = unit_offset(d.out, "\"~help-");
    ASSERT_FALSE(help.empty()) << d.out;
    EXPECT_NE(d.out.find("review 0x8091"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("help-screen " + help), std::string::npos) << help << "\n" << d.out;
  }
}

}  // namespace
}  // namespace kor_test
