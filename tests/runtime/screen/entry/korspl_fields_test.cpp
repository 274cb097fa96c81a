// Accepted fields end to end: a procedure compiled with korcmp DOes a
// SCREEN with SHOW, so the screen is only displayed; headless korspl
// shows its prompts, the fields' current values, a check box and a
// framed READ-ONLY field (the screen dump), and under -b the batch log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"

namespace {

using kor_test::RunResult;

struct KorsplFields : HeadlessKorspl {
  void compile(const std::string& source) { HeadlessKorspl::compile("prog", source); }
};

const char *const kProgram =
    "PROCEDURE main ALWAYS-SHOW\n"
    "DEFINE cust PIC X(10)\n"
    "DEFINE qty PIC 9(5)\n"
    "DEFINE paid PIC 9\n"
    "DEFINE code PIC X(6)\n"
    "SET cust = 'Smith'\n"
    "SET qty = 42\n"
    "SET paid = 1\n"
    "SET code = 'AB12'\n"
    "DO scr SHOW\n"
    "MESSAGE 'look'\n"
    "END-PROCEDURE\n"
    "SCREEN scr FORM-ENTRY\n"
    "ACCEPT cust @ 4,20 PROMPT 'Name'\n"
    "ACCEPT qty @ 5,20 PROMPT 'Quantity'\n"
    "CHECK-BOX paid @ 6,20 TITLE 'Paid'\n"
    "ACCEPT code @ 7,20 PROMPT 'Code' READ-ONLY\n"
    "DISPLAY 'Total' @ 9,20\n"
    "END-SCREEN\n";

TEST_F(KorsplFields, ScreenShownWithPromptsAndValues) {
  compile(kProgram);
  dir.write("keys", "dump out\nkey enter\n");
  RunResult r = run({"korspl", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string out = kor_test::read_file(dir.file("out"));
  // Cells: each prompt ends one column before its field.
  EXPECT_HAS(out, "|              Name Smith\n");
  EXPECT_HAS(out, "|          Quantity    42\n");
  EXPECT_HAS(out, "|                   [x] Paid\n");
  EXPECT_HAS(out, "|              Code AB12\n");
  EXPECT_HAS(out, "|                   Total\n");
  // Objects: the prompts are right-aligned background texts, the
  // read-only field a framed text, the others input fields.
  EXPECT_HAS(out, "- text 0 3 14 1 4 0x20010 Name\n");
  EXPECT_HAS(out, "- text 0 6 14 1 4 0x20010 Code\n");
  EXPECT_HAS(out, " 3 19 1 10 0x0 Smith");
  EXPECT_HAS(out, " 4 19 1 5 0x20000 42\n");  // a number, right-aligned
  EXPECT_HAS(out, " 5 19 1 8 0x800 Paid\n");  // checked
  EXPECT_HAS(out, " 6 19 1 6 0x1000002 AB12");  // framed and disabled
  std::size_t code = out.find(" 6 19 1 6 ");
  ASSERT_NE(code, std::string::npos) << out;
  EXPECT_EQ(out.rfind("- text ", code), out.rfind("- ", code)) << out;  // a text, not a field
  EXPECT_HAS(out, "- check ");
  EXPECT_HAS(out, "- field ");
  // The prompts come before their fields in the object list.
  EXPECT_TRUE(out.find("0x20010 Name\n") < out.find("0x0 Smith")) << out;
}

TEST_F(KorsplFields, BatchLogHasThePromptsAndValues) {
  compile(kProgram);
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "prog"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Each text at its column: the prompt pass first, then the data pass.
  EXPECT_HAS(r.out, "\n              Name\n          Quantity\n                   Paid\n"
                    "              Code\n                   Smith     \n"
                    "                      42\n                   AB12  \n"
                    "                   Total\n");
}

const char *const kEntry =
    "PROCEDURE main ALWAYS-SHOW RETURNING price PIC 9(3).99 who PIC X(10)\n"
    "ACCEPT price @ 4,20 PROMPT 'Price'\n"
    "ACCEPT who @ 5,20 PROMPT 'Name'\n"
    "END-PROCEDURE\n";

TEST_F(KorsplFields, FieldsEnteredAndReturned) {
  compile(kEntry);
  // The refusal is a message box the user confirms before typing again.
  // The dump after it: the refused text stays in the field for correction.
  dir.write("keys", "line 12.345\nkey enter\ndump out\nline 12.34\nline Smith\n");
  RunResult r = run({"korspl", "-p", dir.file("result"), "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Maximum decimal places is: 2");
  EXPECT_HAS(kor_test::read_file(dir.file("out")), "|             Price 12.345\n");
  std::string result = kor_test::read_file(dir.file("result"));
  EXPECT_HAS(result, "12.34");
  EXPECT_HAS(result, "Smith");
}

// A double click on a field with a HELP-SCREEN opens the help screen, a
// pick list of the customers: Enter picks the row it stands on, and the
// field offers the value picked; Escape leaves the help screen, not the
// field.  A double click on the prompt opens nothing: the Escape then
// ends the procedure before anything is typed.
TEST_F(KorsplFields, DoubleClickOpensTheHelpScreen) {
  const char *object =
      "OBJECT customer TYPE INDEXED FILE \"customer\" RECORD cust_code PIC X(4) cust_name PIC X(10) "
      "END-RECORD KEY cust_code UNIQUE\n";
  dir.write("keys", "");
  compile(std::string(object) +
          "PROCEDURE main ALWAYS-SHOW RETURNING picked PIC X(4)\n"
          "OPEN customer CREATE\n"
          "SET cust_code = \"C001\"\nSET cust_name = \"Smith\"\nINSERT customer\n"
          "SET cust_code = \"C002\"\nSET cust_name = \"Jones\"\nINSERT customer\n"
          "SET cust_code = \" \"\n"
          "ACCEPT cust_code @ 4,20 PROMPT 'Code' HELP-SCREEN PRIMARY customer SHOWING cust_code cust_name\n"
          "SET picked = cust_code\n"
          "CLOSE customer\n"
          "END-PROCEDURE\n");
  struct Case {
    const char *keys, *result;
  } cases[] = {
      {"dclick 3 20\nkey enter\nkey enter\n", "C001"},
      {"dclick 3 20\nkey down\nkey enter\nkey enter\n", "C002"},
      {"dclick 3 20\nkey esc\nline C9\n", "C9"},
      {"dclick 3 10\nkey esc\nline C9\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(dir.file("result"));
    std::filesystem::remove(dir.file("customer.btr"));
    dir.write("keys", c.keys);
    RunResult r = run({"korspl", "-p", dir.file("result"), "prog"});
    std::string result = std::filesystem::exists(dir.file("result")) ? kor_test::read_file(dir.file("result")) : "";
    if (c.result) {
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_HAS(result, c.result);
      EXPECT_HAS_NOT(r.err, "Field is mandatory");
    } else {
      EXPECT_HAS_NOT(result, "C9");
    }
  }
}

// A code the LOOK-UP refuses opens the field's help screen at that code:
// C004 is missing, so the list starts at C005, the record after it, with
// the earlier ones above it.  Enter picks the row the list stands on, and
// the field offers it.  A code past the last record, or the help key
// pressed without a refusal, lists from the first record.
TEST_F(KorsplFields, ARefusedLookUpOpensTheHelpScreenAtTheKey) {
  std::string program =
      "OBJECT customer TYPE INDEXED FILE \"customer\" RECORD cust_code PIC X(4) cust_name PIC X(10) "
      "END-RECORD KEY cust_code UNIQUE\n"
      "PROCEDURE main ALWAYS-SHOW RETURNING picked PIC X(4)\n"
      "OPEN customer CREATE\n";
  const char *customers[][2] = {{"C001", "Smith"}, {"C002", "Jones"}, {"C003", "Brown"},
                                {"C005", "Green"}, {"C006", "White"}};
  for (const auto& c : customers)
    program += std::string("SET cust_code = \"") + c[0] + "\"\nSET cust_name = \"" + c[1] +
               "\"\nINSERT customer\n";
  program +=
      "SET cust_code = \" \"\n"
      "ACCEPT cust_code @ 4,20 PROMPT 'Code' LOOK-UP customer HELP-SCREEN PRIMARY customer "
      "SHOWING cust_code cust_name\n"
      "SET picked = cust_code\n"
      "CLOSE customer\n"
      "END-PROCEDURE\n";
  dir.write("keys", "");
  compile(program);
  // After the typed code: Enter confirms the refusal's message box.
  struct Case {
    const char *keys, *result;
  } cases[] = {
      {"line C004\nkey enter\nkey enter\nkey enter\n", "C005"},
      {"line C004\nkey enter\nkey down\nkey enter\nkey enter\n", "C006"},
      {"line C004\nkey enter\nkey up\nkey enter\nkey enter\n", "C003"},
      {"line C0\nkey enter\nkey enter\nkey enter\n", "C001"},
      {"line C9\nkey enter\nkey enter\nkey enter\n", "C001"},
      {"text C005\nkey f2\nkey enter\nkey enter\n", "C001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(dir.file("result"));
    std::filesystem::remove(dir.file("customer.btr"));
    std::filesystem::remove(dir.file("out"));
    dir.write("keys", std::string(c.keys, std::strcspn(c.keys, "\n") + 1) + "dump out\n" +
                          (std::strchr(c.keys, '\n') + 1));
    RunResult r = run({"korspl", "-p", dir.file("result"), "prog"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_HAS(kor_test::read_file(dir.file("result")), c.result);
    std::string out = kor_test::read_file(dir.file("out"));
    if (c.keys[0] == 'l') {
      EXPECT_HAS(r.err, "Value not present in object - customer");
      EXPECT_HAS(out, "| Value not present in object - customer\n");
    } else {
      EXPECT_HAS_NOT(r.err, "Value not present");
    }
  }
}

TEST_F(KorsplFields, AcceptInABatchRunEndsIt) {
  compile(kEntry);
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "prog"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_HAS(r.out + r.err, "ACCEPT in batched program");
}

}  // namespace
