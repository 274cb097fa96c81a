// The output statements through korcmp and optdump: the written table,
// plain and with -d, holds the element, coordinate, box, message and
// report records the operations name, and optdump lists them field by
// field.
#include <gtest/gtest.h>

#include <string>

#include "tests/programs/program_dir.h"

namespace {

using kor_test::RunResult;

class OutputPrograms : public ::testing::Test {
 protected:
  // Compile the body as PROCEDURE main (with -d when asked) and list the table.
  std::string listing(const std::string& body, bool debug) {
    dir.write("p.spl", "DEFINE amount PIC 9(5)V99\nDEFINE n PIC 9(4)\nPROCEDURE main\n" + body +
                           "\nEND-PROCEDURE\n");
    RunResult c = dir.run(debug ? std::vector<std::string>{"korcmp", "-l", "-n", "-d", "p.spl"}
                                : std::vector<std::string>{"korcmp", "-l", "-n", "p.spl"});
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
    RunResult d = dir.run({"optdump", "p.op6"});
    EXPECT_EQ(d.exit_code, 0) << d.out << d.err;
    return d.out;
  }
  static int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  kor_test::ProgramDir dir;
};

TEST_F(OutputPrograms, TheWrittenTableHoldsTheRecords) {
  const std::string body =
      "DISPLAY 'Total' @ 2,3 amount BOLD\n"
      "PRINT amount n ON rep\n"
      "REPORT NAME rep LENGTH 0 WIDTH 80\n"
      "CLEAR 5\n"
      "BOX @ 1,1 TO @ 5,5 COLOUR red ON blue\n"
      "MESSAGE 'Done' n NO-BELL PAUSE\n"
      "REPORT SECTION FINISHED ON rep\n";
  for (bool debug : {false, true}) {
    std::string out = listing(body, debug);
    EXPECT_EQ(occurrences(out, " 26 display "), 2) << out;
    EXPECT_EQ(occurrences(out, " 27 print "), 2) << out;
    EXPECT_EQ(occurrences(out, " 81 statement "), debug ? 10 : 0) << out;
    for (const char *line : {
             "row 2 column 3 value @",
             "row 0 column 0 value @",
             "flags 0x0020 type 0x20A2 letter 'N' width 8\n",  // short: no long fields
             "flags 0x0001 type 0x20A2 letter 'N' width 8 scale 0",
             "flags 0x0041 type 0x2080 letter 'N' width 4 scale 0",
             "\"rep\"  flags 0x0000",
             "length 32767 depth 0 width 80",
             "coordinates @",
             ": row 5 column 0",
             "box @",
             "top-row 1 top-column 1 bottom-row 5 bottom-column 5",
             "item @",
             "type 0x0000 letter 'A'",
             " M   4 @",
             "\"Done\"",
             " 32 message      00 ",
             "check: sound",
         })
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // MESSAGE with NO-BELL and PAUSE: mode 2.
    std::size_t at = out.find(" 32 message ");
    ASSERT_NE(at, std::string::npos);
    std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - 6), " 00 02") << line;
  }
}

}  // namespace
