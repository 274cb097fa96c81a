// REPORT definitions, REPORT FINISHED and REPORT SECTION, SKIP, NEED and
// PAGE: the report records and operations, the checks of PRINTs made
// before a definition, and the end-of-program checks.
#include "tests/compiler/display/output_fixture.h"

namespace kor_test {
namespace {

namespace RP = L::report;

// Compiles short programs made of report statements and checks either the records and operations
// they produce or the messages they give. A test compiles a text, looks at the messages, finds
// operations by opcode and follows their offsets to the report record. Messages and offsets belong
// to the latest compile, so what a test wants from one program has to be read before it compiles
// the next. Several tests put statements ahead of the REPORT they refer to, because a report may
// be used before it is defined and some checks can then only be made later.
class ReportTest : public OutputTest {
 protected:
  // The report_record of a name (0 when none).
  std::uint32_t report(const std::string& name) const {
    std::uint32_t found = 0;
    table().walk(head(L::header::first_report), RP::size, RP::next, [&](const L::Rec& r) {
      // An unnamed report has name offset 0, which must not be read as text; such a report cannot
      // be found through this helper.
      if (r.get(RP::name) && text(r.get(RP::name)) == name) found = r.offset();
    });
    return found;
  }
  // Expects exactly one operation of this opcode. The check does not stop the test: with none the
  // result is 0, with several it is the first.
  std::uint32_t only(int opcode) const {
    std::vector<std::uint32_t> v = all_ops(opcode);
    EXPECT_EQ(v.size(), 1u) << messages;
    return v.empty() ? 0 : v[0];
  }
};

TEST_F(ReportTest, DefinitionClauses) {
  // The first definition gives nearly every clause a value, the second leaves most out, so the two
  // records can be told apart field by field.
  compile("REPORT 'Sales' NAME rep LENGTH 66 DEPTH 60 WIDTH 132 MARGIN 5 DEFAULT FONT 3 "
          "FILE 'out.txt' FULL-PAGE NO-MESSAGE\nREPORT NAME other LENGTH 0 TO-SCREEN");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t rep = report("rep"), other = report("other");
  ASSERT_NE(rep, 0u);
  EXPECT_EQ(get(rep, RP::length), 66u);
  EXPECT_EQ(get(rep, RP::depth), 60u);
  EXPECT_EQ(get(rep, RP::width), 132u);
  EXPECT_EQ(get(rep, RP::margin), 5u);
  EXPECT_EQ(get(rep, RP::font), 3u);
  // Compared as a whole, so a stray flag fails too. NO-MESSAGE is absent here because it is kept
  // in the REPORT operation, not in the record.
  EXPECT_EQ(get(rep, RP::flags), RP::file | RP::full_page);
  EXPECT_NE(get(rep, RP::title), 0u);
  EXPECT_NE(get(rep, RP::destination), 0u);
  // Reports are numbered from 0 in the order they are defined: rep is 0, other is 1, and the
  // header's count is 2.
  EXPECT_EQ(get(rep, RP::number), 0u);
  EXPECT_EQ(get(other, RP::number), 1u);
  // LENGTH 0 is not stored as zero but as the value for an unlimited length.
  EXPECT_EQ(get(other, RP::length), RP::unlimited);
  EXPECT_EQ(get(other, RP::flags), RP::to_screen);
  EXPECT_EQ(head(L::header::report_count), 2u);
  std::vector<std::uint32_t> ops = all_ops(R::REPORT);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(get(ops[0], R::op_report::record), rep);
  EXPECT_EQ(get(ops[0], R::op_report::no_message), 1u);
  EXPECT_EQ(get(ops[1], R::op_report::no_message), 0u);
}

TEST_F(ReportTest, OnErrorOfAReport) {
  compile("REPORT NAME rep FILE 'x' ON ERROR\nSET n = 1\nELSE\nSET n = 2\nEND-ON\nSET i = 3");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = only(R::REPORT);
  // ON ERROR with an ELSE gives the operation a success branch, so its offset must be set.
  EXPECT_NE(get(op, R::op_owner::success), 0u);
  EXPECT_EQ(get(report("rep"), RP::flags), RP::file);
  // One assignment from each branch and one after END-ON; fewer would mean a branch was lost.
  EXPECT_EQ(all_ops(R::ASSIGN).size(), 3u);
}

TEST_F(ReportTest, DefinitionDiagnostics) {
  // The first two cases swap the clauses: DEPTH 66 exceeds LENGTH 60 either way, so the check must
  // not depend on which is read first. The same message also covers FILE with TO-SCREEN and a
  // plain repeat such as two LENGTH clauses.
  const Diagnosed cases[] = {
      {"REPORT LENGTH 60 DEPTH 66", "DEPTH cannot be greater than report LENGTH"},
      {"REPORT DEPTH 66 LENGTH 60", "DEPTH cannot be greater than report LENGTH"},
      {"REPORT LENGTH 1000", "Numeric value invalid or out of range"},
      {"REPORT WIDTH 301", "Numeric value invalid or out of range"},
      {"REPORT DEFAULT FONT 16", "Numeric value invalid or out of range"},
      {"REPORT DEFAULT SIZE 3", "Syntax error"},
      {"REPORT NAME rep\nREPORT NAME rep", "REPORT NAME already defined"},
      {"REPORT NAME rep FULL-PAGE LENGTH 66", "FULL-PAGE REPORT requires WIDTH and LENGTH"},
      {"REPORT FULL-PAGE LENGTH 66 WIDTH 80", "FULL-PAGE only valid for named reports"},
      {"REPORT FULL-XML NO-XML", "Duplicate or incompatible clause"},
      {"REPORT FULL-PAGE FULL-XML", "Duplicate or incompatible clause"},
      {"REPORT FILE 'a' TO-SCREEN", "Duplicate or incompatible clause"},
      {"REPORT FILE 'a' DIRECT 'b'", "Duplicate or incompatible clause"},
      {"REPORT TO-SCREEN SPOOL-ONLY", "Duplicate or incompatible clause"},
      {"REPORT LENGTH 60 LENGTH 50", "Duplicate or incompatible clause"},
      {"REPORT TITLE 'a' TITLE 'b'", "Duplicate or incompatible clause"},
      {"REPORT TITLE 5", "Alpha-literal expected"},
      {"REPORT FILE 5", "Alpha-literal expected"},
      {"REPORT HIDDEN", "Invalid clause"},
      {"REPORT NAME 5", "Name invalid or reserved word"},
  };
  for (const Diagnosed& c : cases) {
    // The added SET shows that the compiler recovers: one message for the bad statement, and the
    // next line still becomes an operation.
    compile(std::string(c.body) + "\nSET n = 1");
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    EXPECT_EQ(all_ops(R::ASSIGN).size(), 1u) << c.body << "\n" << messages;
  }
}

TEST_F(ReportTest, PrintsBeforeTheDefinition) {
  // When the PRINT is compiled the size of rep is unknown, so the bounds are checked once the
  // definition arrives. Row 70 is beyond LENGTH 66, which gives a warning and no error.
  compile("PRINT i @ 70,1 ON rep\nREPORT NAME rep FULL-PAGE LENGTH 66 WIDTH 132");
  EXPECT_EQ(count("WARNING  Previous PRINT statement/s exceeded report bounds"), 1) << messages;
  EXPECT_EQ(count("ERROR"), 0) << messages;
  // Row 70 now fits in LENGTH 80, so what remains wrong is the missing FULL-PAGE, and that is an
  // error.
  compile("PRINT i @ 70,1 ON rep\nREPORT NAME rep LENGTH 80 WIDTH 132");
  EXPECT_EQ(count("ERROR  Previous PRINT statements used @ coordinates"), 1) << messages;
  // Columns are checked against WIDTH even without FULL-PAGE: 200 is beyond 132.
  compile("PRINT i COLUMN 200 ON rep\nREPORT NAME rep WIDTH 132");
  EXPECT_EQ(count("Previous PRINT statement/s exceeded report bounds"), 1) << messages;
  compile("PRINT i @ 30,1 ON rep\nREPORT NAME rep FULL-PAGE LENGTH 66 WIDTH 132");
  EXPECT_TRUE(clean()) << messages;
}

TEST_F(ReportTest, PrintsAfterTheDefinition) {
  // With the definition already known the PRINT itself is reported, in different words from the
  // checks made afterwards.
  compile("REPORT NAME rep FULL-PAGE LENGTH 66 WIDTH 132\nPRINT i @ 70,1 ON rep");
  EXPECT_EQ(count("WARNING  PRINTing outside report bounds"), 1) << messages;
  // Row 10 lies within LENGTH 66, so the message can only come from the missing FULL-PAGE.
  compile("REPORT NAME rep LENGTH 66\nPRINT i @ 10,1 ON rep");
  EXPECT_EQ(count("@ coordinates only valid for named FULL-PAGE reports"), 1) << messages;
  compile("REPORT NAME rep FULL-PAGE LENGTH 66 WIDTH 132\nPRINT i @ 10,1 ON rep");
  EXPECT_TRUE(clean()) << messages;
}

TEST_F(ReportTest, EndOfProgramChecks) {
  compile("PRINT i");
  EXPECT_EQ(count("ERROR  Report statements used without REPORT definition"), 1) << messages;
  // Each of these needs a report just as PRINT does, and is compiled alone so that one cannot hide
  // another's message.
  for (const char *body : {"SKIP", "NEED 2", "PAGE", "REPORT SECTION 'a'"}) {
    compile(body);
    EXPECT_EQ(count("Report statements used without REPORT definition"), 1) << body << messages;
  }
  // REPORT FINISHED alone does not call for a definition.
  compile("REPORT FINISHED");
  EXPECT_TRUE(clean()) << messages;
  // The unnamed REPORT does not stand in for the named one, so the reference to rep stays open and
  // is reported by name.
  compile("PRINT i ON rep\nREPORT");
  EXPECT_EQ(count("ERROR  REPORT referenced but not defined - 'rep'"), 1) << messages;
}

TEST_F(ReportTest, FinishedAndSections) {
  compile("REPORT NAME rep FULL-XML\nREPORT SECTION FINISHED ON rep\nREPORT FINISHED ON rep\n"
          "REPORT SECTION 'Totals' CAN-HIDE SCALE 1.5 STYLE-CLASS 'big' ON rep");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t rep = report("rep");
  std::vector<std::uint32_t> sections = all_ops(R::SECTION);
  ASSERT_EQ(sections.size(), 2u);
  // SECTION FINISHED shares the SECTION opcode with the opening form; record 0 tells them apart,
  // while the report is still filled in.
  EXPECT_EQ(get(sections[0], R::op_section::record), 0u);
  EXPECT_EQ(get(sections[0], R::op_section::report), rep);
  EXPECT_EQ(get(only(R::REPORT_FINISHED), R::op_report_finished::report), rep);
  std::uint32_t sec = get(sections[1], R::op_section::record);
  ASSERT_NE(sec, 0u);
  EXPECT_EQ(get(sec, L::section::flags), L::section::can_hide | L::section::has_style_class);
  EXPECT_NE(get(sec, L::section::name), 0u);
  // SCALE 1.5 is held as an expression operand, marked by this bit, and not as a plain number.
  EXPECT_TRUE(get(sec, L::section::scale) & L::operand_expr_bit);
  EXPECT_EQ(get(sections[1], R::op_section::report), rep);
}

TEST_F(ReportTest, SectionDiagnostics) {
  // The first case fails because rep lacks FULL-XML; the others use an unnamed REPORT, so the
  // end-of-program check has its definition.
  const Diagnosed cases[] = {
      {"REPORT NAME rep\nREPORT SECTION 'a' ON rep", "Report must be FULL-XML"},
      {"REPORT\nREPORT SECTION 'a' HIDDEN CAN-HIDE", "Duplicate or incompatible clause"},
      {"REPORT\nREPORT SECTION 5", "Alphanumeric expression required"},
      {"REPORT\nREPORT SECTION 'a' FULL-PAGE", "Syntax error"},
      {"REPORT\nREPORT SECTION FINISHED ON 5", "REPORT name not defined"},
      {"REPORT\nREPORT FINISHED ON 5", "REPORT name not defined"},
  };
  for (const Diagnosed& c : cases) {
    compile(std::string(c.body) + "\nSET n = 1");
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    EXPECT_EQ(all_ops(R::ASSIGN).size(), 1u) << c.body << "\n" << messages;
  }
}

TEST_F(ReportTest, SkipNeedAndPage) {
  struct Case {
    const char *statement;
    int opcode;
    L::Field count;
    std::uint32_t value;
    L::Field flags;
    std::uint32_t flag_value;
  } cases[] = {
      {"SKIP", R::SKIP, R::op_skip::lines, 1, R::op_skip::to, 0},
      {"SKIP 3 LINES", R::SKIP, R::op_skip::lines, 3, R::op_skip::to, 0},
      {"SKIP TO LINE 20", R::SKIP, R::op_skip::lines, 20, R::op_skip::to, 1},
      {"NEED 4 LINES", R::NEED, R::op_need::lines, 4, R::op_flags, 0},
      {"PAGE NO-HEADER NO-FOOTING", R::PAGE, R::op_page::report, 0, R::op_page::flags,
       R::op_page::NO_HEADER | R::op_page::NO_FOOTER},
  };
  for (const Case& c : cases) {
    // The REPORT after the statement satisfies the end-of-program check without being named by it.
    compile(std::string(c.statement) + "\nREPORT");
    ASSERT_TRUE(clean()) << c.statement << messages;
    std::uint32_t op = only(c.opcode);
    EXPECT_EQ(get(op, c.count), c.value) << c.statement;
    EXPECT_EQ(get(op, c.flags), c.flag_value) << c.statement;
  }
  compile("REPORT NAME rep\nSKIP 2 ON rep\nNEED 3 ON rep\nPAGE ON rep");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t rep = report("rep");
  EXPECT_EQ(get(only(R::SKIP), R::op_skip::report), rep);
  EXPECT_EQ(get(only(R::NEED), R::op_need::report), rep);
  EXPECT_EQ(get(only(R::PAGE), R::op_page::report), rep);
}

TEST_F(ReportTest, SkipNeedAndPageDiagnostics) {
  const Diagnosed cases[] = {
      {"SKIP TO", "Numeric-literal expected"},
      {"SKIP 0", "Numeric value invalid or out of range"},
      {"SKIP 1000", "Numeric value invalid or out of range"},
      {"NEED 0", "Numeric value invalid or out of range"},
      {"SKIP ON 5", "REPORT name not defined"},
      {"PAGE WIDTH", "Invalid clause"},
  };
  for (const Diagnosed& c : cases) {
    // REPORT is added so that the end-of-program check has no message of its own to give.
    compile(std::string(c.body) + "\nREPORT\nSET n = 1");
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    EXPECT_EQ(all_ops(R::ASSIGN).size(), 1u) << c.body << "\n" << messages;
  }
}

TEST_F(ReportTest, SetOnAReportAndFunctionArgumentsFindIt) {
  // The SET comes first, so it makes a record for rep that is only referenced; the definition must
  // complete that same record and not create a second one.
  compile("SET PAGE-NUMBER = 1 ON rep\nREPORT NAME rep");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t rep = report("rep");
  ASSERT_NE(rep, 0u);
  EXPECT_EQ(get(only(R::REPORT_SETTING), R::op_report_setting::report), rep);
  // Once the definition is seen, the mark of a mere reference has to be gone.
  EXPECT_EQ(get(rep, RP::flags) & RP::only_referenced, 0u);
}

}  // namespace
}  // namespace kor_test
