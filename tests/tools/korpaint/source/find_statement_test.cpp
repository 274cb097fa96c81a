// Finding an object's statement again: the walk counts from the header
// as the screen pass does, stands on the statement that made the object
// and changes no line.
#include "tests/tools/korpaint/loader_fixture.h"
#include "runtime/base/verb_codes.h"
#include "tools/paintkit/scanner.h"

namespace {

using loader_test::demo_file;
using loader_test::LoaderTest;
namespace kp = kor::korpaint;

using FindStatement = LoaderTest;

// The text of the line the statement found starts on.
std::string found_line() {
  return kp::line_store().lines[static_cast<std::size_t>(kp::statement().start_line)];
}

TEST_F(FindStatement, EveryObjectOfTheCustomerScreenIsFoundAndNoLineChanges) {
  parse(demo_file("custmaint.spl"));
  ASSERT_EQ(load(1), 1);
  std::vector<std::string> before = kp::line_store().lines;
  const char *accepts[] = {"ACCEPT cust-no", "ACCEPT cust-name", "ACCEPT city",
                           "ACCEPT credit-limit"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(kp::find_statement(i, kp::KIND_FIELD), 1) << i;
    EXPECT_EQ(found_line().rfind(accepts[i], 0), 0u) << found_line();
    EXPECT_EQ(kp::statement().name, kp::tables().fields[static_cast<std::size_t>(i)].name);
  }
  // A prompt leads to its field's statement.
  ASSERT_EQ(kp::find_statement(2, kp::KIND_PROMPT), 1);
  EXPECT_EQ(found_line().rfind("ACCEPT city", 0), 0u);
  ASSERT_EQ(kp::find_statement(0, kp::KIND_TEXT), 1);
  EXPECT_EQ(found_line().rfind("DISPLAY \"Balance\"", 0), 0u);
  EXPECT_EQ(kp::statement().item_column, 8);
  ASSERT_EQ(kp::find_statement(0, kp::KIND_EXPR), 1);
  EXPECT_EQ(found_line().rfind("DISPLAY \"Balance\"", 0), 0u);
  EXPECT_EQ(kp::statement().item_column, 24);
  EXPECT_EQ(kp::line_store().lines, before);
  // The scanner stands on the statement: its keyword comes next.
  kp::find_statement(3, kp::KIND_FIELD);
  EXPECT_EQ(kor::paint::scan_paint_token(), kor::VERB_ACCEPT);
}

TEST_F(FindStatement, TheStatementEndIsTheNextStatementOfItsKind) {
  parse(demo_file("custmaint.spl"));
  ASSERT_EQ(load(1), 1);
  ASSERT_EQ(kp::find_statement(1, kp::KIND_FIELD), 1);
  kp::find_statement_end();
  // cust-name with its VALIDATIONS block: lines 6 to 12 of the text.
  EXPECT_EQ(kp::pass().stmt_first_line, 6);
  EXPECT_EQ(kp::pass().stmt_line_count, 7);
}

TEST_F(FindStatement, TheLastStatementEndsBeforeTheScreensEndAndTheNextSection) {
  parse("SCREEN s\nACCEPT cust-no @ 2,2\n  LOOK-UP customers\nAFTER\nDISPLAY \"x\" @ 3,3\n"
        "DETAIL\nACCEPT city @ 4,4\nEND-SCREEN\n// trailing\n");
  ASSERT_EQ(load(0), 1);
  ASSERT_EQ(kp::find_statement(0, kp::KIND_FIELD), 1);
  kp::find_statement_end();
  EXPECT_EQ(kp::pass().stmt_first_line, 1);
  EXPECT_EQ(kp::pass().stmt_line_count, 2);
  ASSERT_EQ(kp::find_statement(1, kp::KIND_FIELD), 1);
  kp::find_statement_end();
  EXPECT_EQ(kp::pass().stmt_first_line, 6);
  EXPECT_EQ(kp::pass().stmt_line_count, 1);
}

TEST_F(FindStatement, SectionKindAndOrderNameOneStatement) {
  parse("SCREEN s\nDISPLAY \"One\" @ 1,1\nBEFORE\nDISPLAY \"Top\" @ 2,1\nDETAIL\n"
        "DISPLAY \"Two\" @ 3,1\nBEFORE\nDISPLAY \"Also top\" @ 4,1\nEND-SCREEN\n");
  ASSERT_EQ(load(0), 1);
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.texts.size(), 4u);
  // One counter set per section for the whole screen.
  EXPECT_EQ(t.texts[0].order, 1);
  EXPECT_EQ(t.texts[1].order, 1);
  EXPECT_EQ(t.texts[2].order, 2);
  EXPECT_EQ(t.texts[3].order, 2);
  const char *lines[] = {"DISPLAY \"One\"", "DISPLAY \"Top\"", "DISPLAY \"Two\"",
                         "DISPLAY \"Also top\""};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(kp::find_statement(i, kp::KIND_TEXT), 1) << i;
    EXPECT_EQ(found_line().rfind(lines[i], 0), 0u) << found_line();
  }
  EXPECT_EQ(kp::line_store().lines.size(), 9u);
}

TEST_F(FindStatement, BoxesOptionsAndStatementsInError) {
  parse("MENU m\nOPTION \"A\" @ 2,2\nOPTION \"Bad\"\nOPTION \"B\" @ 3,2\n"
        "BOX @ 1,1 TO @ 5,20\nEND-MENU\n");
  ASSERT_EQ(load(0), 1);
  ASSERT_EQ(kp::tables().options.size(), 2u);
  ASSERT_EQ(kp::find_statement(1, kp::KIND_OPTION), 1);
  EXPECT_EQ(found_line(), "OPTION \"B\" @ 3,2\n");
  ASSERT_EQ(kp::find_statement(0, kp::KIND_BOX), 1);
  EXPECT_EQ(found_line().rfind("BOX", 0), 0u);
  // The walk reports nothing.
  EXPECT_EQ(diagnostics.size(), 1u) << all_diagnostics();
}

TEST_F(FindStatement, ARemovedStatementCannotBeFound) {
  parse(demo_file("custmaint.spl"));
  ASSERT_EQ(load(1), 1);
  auto& lines = kp::line_store().lines;
  // The credit limit's ACCEPT taken out behind the painter's back.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("ACCEPT credit-limit", 0) == 0) lines.erase(lines.begin() + static_cast<long>(i));
  std::vector<std::string> before = lines;
  kp::pass().wanted = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(kp::find_statement(3, kp::KIND_FIELD), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Can't Find Statement"), std::string::npos) << err;
  EXPECT_EQ(lines, before);
  // Looked for quietly: no message.
  testing::internal::CaptureStderr();
  EXPECT_EQ(kp::find_statement(3, -kp::KIND_FIELD), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Can't Find Statement"), std::string::npos) << err;
}

}  // namespace
