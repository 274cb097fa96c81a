// Control flow through the programs: korcmp abandons a file nested too
// deeply and compiles the next, and optdump shows the targets the edge
// cases compile to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/program_dir.h"

namespace {

using kor_test::RunResult;

// Runs the real programs in a scratch directory: korcmp compiles sources, optdump prints the
// resulting table and korspl executes it. The tests judge exit codes, printed messages and whether
// a table file exists. For jump targets, dumped_ops parses the text of optdump back into offsets,
// opcodes and operand bytes, from which Op::operand rebuilds the 3-byte values.
class FlowPrograms : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& argv) { return dir.run(argv); }
  bool exists(const std::string& name) const { return dir.exists(name); }

  // optdump's operation lines of a table: offset, opcode and operand bytes.
  struct Op {
    unsigned offset = 0;
    int opcode = 0;
    std::vector<unsigned> bytes;  // from byte 4 on
    // Byte positions count from the start of the operation, while the vector begins at byte 4.
    // operand(9) thus joins bytes[5], bytes[6] and bytes[7], the highest byte first. The position
    // must be at least 4, and the line must have shown all three bytes, since the index is not
    // checked.
    unsigned operand(int at) const {  // the 3-byte field at byte `at`
      return bytes[at - 4] << 16 | bytes[at - 3] << 8 | bytes[at - 2];
    }
  };
  std::vector<Op> dumped_ops(const std::string& table) {
    RunResult r = run({"optdump", table});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<Op> ops;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream l(line);
      std::string at, name;
      Op op;
      // An operation line starts with @ and an offset, then a decimal opcode and a name. Lines of
      // another form are passed over.
      if (!(l >> at) || at.size() < 2 || at[0] != '@' || !(l >> op.opcode >> name)) continue;
      op.offset = static_cast<unsigned>(std::stoul(at.substr(1)));
      // The operand bytes are the two-character tokens after the name; the first token of another
      // length ends them, so text printed after the bytes is not read as operands.
      std::string hex;
      while (l >> hex && hex.size() == 2) op.bytes.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
      ops.push_back(op);
    }
    return ops;
  }

  kor_test::ProgramDir dir;
};

TEST_F(FlowPrograms, TooDeepNestingAbandonsTheFileAndTheNextCompiles) {
  std::string deep = "PROCEDURE main\nDEFINE i PIC 9\n";
  // None of the 200 IFs is closed, so the nesting only grows until the compiler gives up on the
  // file.
  for (int k = 0; k < 200; ++k) deep += "IF i = 1\n";
  dir.write("deep.spl", deep + "END-PROCEDURE\n");
  dir.write("ok.spl", "PROCEDURE main\nDEFINE i PIC 9\nIF i = 1\nSET i = 2\nEND-IF\nEND-PROCEDURE\n");
  // Both files go into a single run, because the point is that state left by the abandoned file
  // does not spoil the next one.
  RunResult r = run({"korcmp", "-l", "-n", "deep.spl", "ok.spl"});
  EXPECT_NE(r.out.find("Too many nested procedures"), std::string::npos) << r.out;
  EXPECT_FALSE(exists("deep.op6"));
  EXPECT_TRUE(exists("ok.op6")) << r.out;
  EXPECT_NE(r.exit_code, 0) << r.out;  // a source had errors
  // Running the table goes further than finding the file: it shows that the second compile
  // produced a program that works.
  RunResult ran = run({"korspl", "-b", "ok"});
  EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
}

TEST_F(FlowPrograms, OptdumpShowsTheTargetsOfTheEdgeCases) {
  dir.write("edges.spl",
            "PROCEDURE main\nDEFINE i PIC 9\n"
            "IF i = 1\nEND-IF\n"                     // an empty IF points at itself
            "IF i = 2\nSET i = 3\nELSE\nEND-IF\n"    // an empty ELSE: the jump targets itself
            "EXIT 0\nEXIT\nEXIT 5\n"
            "END-PROCEDURE\n");
  RunResult r = run({"korcmp", "-l", "-n", "edges.spl"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<Op> ops = dumped_ops("edges.op6");
  std::vector<Op> ifs, jumps, exits;
  for (const Op& op : ops) {
    // 15, 18 and 61 are the opcodes of IF, JUMP and EXIT as optdump prints them.
    if (op.opcode == 15) ifs.push_back(op);
    if (op.opcode == 18) jumps.push_back(op);
    if (op.opcode == 61) exits.push_back(op);
  }
  ASSERT_EQ(ifs.size(), 2u);
  ASSERT_EQ(jumps.size(), 1u);
  ASSERT_EQ(exits.size(), 3u);
  // The false target of an IF lies at byte 9 and the target of a JUMP at byte 4. Targets and
  // dumped offsets use the same numbering, so they can be compared directly.
  EXPECT_EQ(ifs[0].operand(9), ifs[0].offset);
  EXPECT_EQ(ifs[1].operand(9), jumps[0].offset);
  EXPECT_EQ(jumps[0].operand(4), jumps[0].offset);
  // EXIT 0 is an expression (bit 23), EXIT alone has no value, EXIT 5 the literal
  EXPECT_EQ(exits[0].operand(4) & 0x800000u, 0x800000u);
  EXPECT_EQ(exits[1].operand(4), 0u);
  EXPECT_EQ(exits[2].operand(4), 5u);
}

TEST_F(FlowPrograms, BadInputsGiveTheirDiagnosticsAndNoTable) {
  struct Case {
    const char *body;
    const char *message;
  };
  // The bodies rely on the units written around them: sub takes no parameters, so passing 1 is a
  // mismatch, and s is alphanumeric, so += does not apply. The last three leave a construct open,
  // which is noticed when the END-PROCEDURE added after the body arrives.
  const Case cases[] = {
      {"FOR i = 1\nEND-FOR", "Syntax error"},
      {"CASE 1", "SWITCH statement is not active"},
      {"UNTIL i = 1", "REPEAT statement is not active"},
      {"SET s += 1", "Invalid operator"},
      {"DO sub PARAMETERS 1", "Parameter list mismatch"},
      {"IF i = 1\nSET i = 2", "END-IF missing"},
      {"WHILE i < 2\nSET i += 1", "END-WHILE missing"},
      {"SWITCH i\nCASE 1", "END-SWITCH missing"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same source file. No earlier case may leave a table behind, or the
    // check for a missing bad.op6 would fail for the later ones too.
    dir.write("bad.spl", std::string("PROCEDURE sub\nEND-PROCEDURE\nPROCEDURE main\nDEFINE i PIC 9\n"
                                     "DEFINE s PIC X(4)\n") +
                             c.body + "\nEND-PROCEDURE\n");
    RunResult r = run({"korcmp", "-l", "-n", "bad.spl"});
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.body << "\n" << r.out;
    EXPECT_NE(r.exit_code, 0) << c.body;
    EXPECT_FALSE(exists("bad.op6")) << c.body;
  }
}

}  // namespace
