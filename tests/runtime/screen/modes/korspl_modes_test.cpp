// Modes end to end: a record SCREEN with a PRIMARY over a keyed file of
// records A, B and C, compiled with korcmp and run by headless korspl.
// The screen dumps show the mode line, the record each key leads to and
// the message line; under -b the mode loop ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;

struct KorsplModes : HeadlessKorspl {
  // The file of records A, B and C, and the screen program over it.
  void SetUp() override {
    compile("mk",
            "OBJECT cust TYPE INDEXED FILE \"cust\" RECORD code PIC X(4) cname PIC X(10) "
            "END-RECORD KEY code UNIQUE\n"
            "PROCEDURE main\n"
            "OPEN cust CREATE\n"
            "SET code = \"A\"\nSET cname = \"Alpha\"\nINSERT cust\n"
            "SET code = \"B\"\nSET cname = \"Beta\"\nINSERT cust\n"
            "SET code = \"C\"\nSET cname = \"Gamma\"\nINSERT cust\n"
            "CLOSE cust\n"
            "END-PROCEDURE\n");
    dir.write("keys", "");
    RunResult r = run({"korspl", "-b", "mk"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // The screen over the file; fields are the ACCEPTs (code and name by
  // default).
  void screen(const std::string& options = "", const std::string& fields = "") {
    compile("scr",
            "OBJECT cust TYPE INDEXED FILE \"cust\" RECORD code PIC X(4) cname PIC X(10) "
            "END-RECORD KEY code UNIQUE\n"
            "SCREEN main PRIMARY cust ALWAYS-SHOW" + options + "\n" +
            (fields.empty() ? "ACCEPT code @ 3,10 PROMPT 'Code'\n"
                              "ACCEPT cname @ 4,10 PROMPT 'Name'\n"
                            : fields) +
            "END-SCREEN\n");
  }
  // Runs the screen with the key script; the dumps it wrote, one a string.
  std::vector<std::string> dumps(const std::string& keys, RunResult *result = nullptr) {
    std::filesystem::remove(dir.file("out"));
    dir.write("keys", keys);
    RunResult r = run({"korspl", "scr"});
    if (result) *result = r;
    std::string all = kor_test::read_file(dir.file("out"));
    std::vector<std::string> out;
    for (size_t at = all.find("=== window"); at != std::string::npos;) {
      size_t end = all.find("=== window", at + 1);
      out.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    return out;
  }
  // The names the file holds for A, B and C, read by a plain run of the
  // screen stepping through them.
  std::string names() {
    screen();
    std::vector<std::string> d = dumps("dump out\nkey down\ndump out\nkey down\ndump out\nkey esc\n");
    std::string out;
    for (const std::string& one : d) {
      size_t at = one.find("|    Name ");
      if (at == std::string::npos) continue;
      size_t end = one.find('\n', at);
      out += (out.empty() ? "" : ",") + one.substr(at + 10, end - at - 10);
    }
    return out;
  }
};

TEST_F(KorsplModes, ModeLineAndStepping) {
  screen();
  RunResult r;
  std::vector<std::string> d = dumps(
      "dump out\nkey down\ndump out\nkey up\ndump out\nkey up\ndump out\n"
      "key pgdn\nkey pgdn\ndump out\nkey down\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 6u) << r.err;
  // The offered modes from column 1, one blank apart; no Next or Prev.
  EXPECT_HAS(d[0], "| Find Entry Correct Remove");
  EXPECT_HAS_NOT(d[0], "Next");
  EXPECT_HAS(d[0], " Alpha");
  EXPECT_HAS(d[1], " Beta");
  EXPECT_HAS(d[2], " Alpha");
  EXPECT_HAS(d[3], " Alpha");
  EXPECT_HAS(r.err, "At start");
  // PgDn ran next twice; find is current again, drawn selected.
  EXPECT_HAS(d[4], " Gamma");
  EXPECT_HAS(d[4], "0x20001000 Find\n");
  EXPECT_HAS(d[5], " Gamma");
  EXPECT_HAS(r.err, "At end");
}

TEST_F(KorsplModes, FindByKey) {
  screen();
  RunResult r;
  std::vector<std::string> d = dumps(
      // Find B; a key between B and C left with End; a key past the end.
      "key enter\nline B\ndump out\n"
      "key enter\ntext BB\nkey f4\ndump out\n"
      "key enter\nline ZZ\nkey enter\ndump out\n"
      "key esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_HAS(d[0], " Beta");
  EXPECT_HAS(d[1], " Gamma");
  EXPECT_HAS(r.err, "Record not found with key specified");
  EXPECT_HAS_NOT(d[2], "Gamma");
  EXPECT_HAS_NOT(d[2], "Beta");
}

TEST_F(KorsplModes, EscapeOutOfFindShowsTheRecordBefore) {
  screen();
  RunResult r;
  std::vector<std::string> d = dumps("key down\nkey enter\ntext Q\nkey esc\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_HAS(d[0], " Beta");
}

TEST_F(KorsplModes, BatchRunEndsAtTheModeLoop) {
  screen();
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "scr"});
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_HAS(r.out + r.err, "Screen mode entry in batch queue");
}

// The window is 23 x 80 at 0,0: the fields stand on screen rows 2 and 3
// from column 9, the mode line on row 22 with Find at column 1, Entry at
// 6, Correct at 12 and Remove at 20; the screen's own OK and Cancel take
// columns 30 and 40 of that row while a mode enters.
TEST_F(KorsplModes, LetterRunsTheOnlyModeItMarks) {
  screen();
  RunResult r;
  std::vector<std::string> d = dumps(
      "text c\nkey enter\ntext Ale\ndump out\nline ph\ndump out\n"
      "text c\ndump out\nkey esc\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 3u) << r.err;
  // Correcting: the OK and Cancel stand where the mode line was.
  EXPECT_HAS(d[0], "\n|                              OK        Cancel\n");
  EXPECT_HAS_NOT(d[0], "Find");
  // Corrected: the mode line is drawn again whole, Correct still current.
  EXPECT_HAS(d[1], "\n| Find Entry Correct Remove\n");
  EXPECT_HAS(d[1], "0x20001000 Correct\n");
  EXPECT_HAS_NOT(d[1], "OK");
  // Correcting again: the same OK and Cancel, usable again.
  EXPECT_HAS(d[2], "- button 2130706433 22 30 1 8 0x0 OK\n");
  EXPECT_HAS(d[2], "- button 2130706434 22 40 1 8 0x0 Cancel\n");
  EXPECT_HAS_NOT(d[2], "Find");
  EXPECT_EQ(names(), "Aleph,Beta,Gamma");
}

TEST_F(KorsplModes, ClicksOnModeButtons) {
  screen();
  RunResult r;
  std::vector<std::string> d = dumps(
      // Entry's label: Entry becomes current and nothing runs; then
      // Correct's: current only; a second click on it runs it.
      "click 22 7\ndump out\nclick 22 13\ndump out\nclick 22 13\nkey enter\nline Aleph\n"
      "dump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_HAS(d[0], "0x20001000 Entry\n");
  EXPECT_HAS(d[0], "0x20000000 Find\n");
  EXPECT_HAS(d[0], "|    Name Alpha\n");
  EXPECT_HAS(d[1], "0x20001000 Correct\n");
  EXPECT_HAS(d[1], "0x20000000 Entry\n");
  EXPECT_HAS(d[1], "|    Name Alpha\n");
  EXPECT_HAS(d[2], "|    Name Aleph\n");
  EXPECT_EQ(names(), "Aleph,Beta,Gamma");
}

TEST_F(KorsplModes, ClickOnAFieldCorrectsFromThatField) {
  screen();
  RunResult r;
  // The click on the name field: the name is the first field entered.
  std::vector<std::string> d = dumps("key down\nclick 3 10\nline Bravo\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_HAS(d[0], "|    Code B\n");
  EXPECT_HAS(d[0], "|    Name Bravo\n");
  EXPECT_HAS(r.err, "cname - Alpha-numeric");
  EXPECT_HAS_NOT(r.err, "code - Alpha-numeric");
  EXPECT_EQ(names(), "Alpha,Bravo,Gamma");
}

TEST_F(KorsplModes, SingleModeRunsWithoutTheLoop) {
  screen(" ALLOWED correct");
  RunResult r;
  // No mode line; the keys go straight into the fields, and the run ends
  // with the mode.
  std::vector<std::string> d = dumps("dump out\nkey enter\nline Aleph\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_HAS_NOT(d[0], "Correct");
  EXPECT_HAS_NOT(d[0], "Find");
  EXPECT_HAS(d[0], "\n|                              OK        Cancel\n");
  EXPECT_HAS(r.err, "code - Alpha-numeric");
  EXPECT_EQ(names(), "Aleph,Beta,Gamma");
}

TEST_F(KorsplModes, FindForCurrencyStaysInCorrect) {
  screen(" FIND-FOR-CURRENCY STAY-IN-CORRECT");
  RunResult r;
  std::vector<std::string> d = dumps(
      // Correct asks for a key first: B; B is corrected, then C in turn.
      "text c\ndump out\nline B\ndump out\nkey enter\nline Bravo\ndump out\n"
      "key enter\nline Charlie\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 4u) << r.err;
  // The find: no mode line, no OK or Cancel yet.
  EXPECT_HAS_NOT(d[0], "Find");
  EXPECT_HAS_NOT(d[0], "OK");
  EXPECT_HAS(d[1], "|    Code B\n");
  EXPECT_HAS(d[1], "|    Name Beta\n");
  EXPECT_HAS(d[2], "|    Code C\n");
  EXPECT_HAS(d[2], "|    Name Gamma\n");
  EXPECT_HAS(d[2], "OK        Cancel\n");
  // Past C: "At end", and the mode loop again.
  EXPECT_HAS(r.err, "At end");
  EXPECT_HAS(d[3], "|    Name Charlie\n");
  EXPECT_HAS(d[3], "\n| Find Entry Correct Remove\n");
  EXPECT_EQ(names(), "Alpha,Bravo,Charlie");
}

TEST_F(KorsplModes, CustomisationAddsTwoModes) {
  screen();
  dir.write("scr.qvd",
            "screen main\n{\n"
            "mode\n{\nname = xray\ntext = X-&ray\nadd = true\n}\n"
            "mode\n{\ntext = Audit\nadd = true\n}\n"
            "}\n");
  extra_env = {{"KORQVDPATH", dir.path()}};
  RunResult r;
  std::vector<std::string> d = dumps("dump out\ntext r\ntext r\ndump out\ntext a\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_HAS(d[0], "\n| Find Entry Correct Remove X-ray Audit\n");
  EXPECT_HAS(d[0], " 22 27 1 5 0x20000000 X-&ray\n");
  EXPECT_HAS(d[0], " 22 33 1 5 0x20000000 Audit\n");
  // "r" marks Remove and X-ray: the second press moves on to X-ray.
  EXPECT_HAS(d[1], " 22 27 1 5 0x20001000 X-&ray\n");
  // "a" marks Audit alone and runs it; the record stays as it was.
  EXPECT_HAS(d[2], " 22 33 1 5 0x20001000 Audit\n");
  EXPECT_HAS(d[2], "|    Name Alpha\n");
  EXPECT_EQ(names(), "Alpha,Beta,Gamma");
}

TEST_F(KorsplModes, HelpKeyInAFindRunsTheFieldsBlock) {
  screen("",
         "ACCEPT code @ 3,10 PROMPT 'Code'\n"
         "  ON HELP-KEY\n"
         "    MESSAGE \"Codes run from A to C\"\n"
         "    RE-ENTER code\n"
         "  END-ON\n"
         "ACCEPT cname @ 4,10 PROMPT 'Name'\n");
  RunResult r;
  // Find, the help key on the code (its message box answered), and the
  // code entered again.
  std::vector<std::string> d = dumps("key enter\nkey f2\nkey enter\nline C\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_HAS(r.err, "Codes run from A to C");
  EXPECT_HAS(d[0], "|    Name Gamma\n");
}

// A FORM-ENTRY screen keeps its check box's enabled state in step with
// its WHEN while the fields before it are entered: Paid is usable once
// the kind is P.
TEST_F(KorsplModes, FormEntryFieldStatesFollowTheValuesEntered) {
  compile("form",
          "PROCEDURE main ALWAYS-SHOW\n"
          "DEFINE kind PIC X\nDEFINE paid PIC 9\nDEFINE note PIC X(8)\n"
          "DO scr\n"
          "END-PROCEDURE\n"
          "SCREEN scr FORM-ENTRY ALLOWED entry ALWAYS-SHOW\n"
          "CHECK-BOX paid @ 4,20 TITLE 'Paid' WHEN kind = \"P\"\n"
          "ACCEPT kind @ 6,20 PROMPT 'Kind'\n"
          "ACCEPT note @ 7,20 PROMPT 'Note'\n"
          "END-SCREEN\n");
  std::filesystem::remove(dir.file("out"));
  dir.write("keys", "dump out\nline P\ndump out\nkey esc\ntext y\n");
  RunResult r = run({"korspl", "form"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string out = kor_test::read_file(dir.file("out"));
  size_t second = out.find("=== window", 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_HAS(out.substr(0, second), " 3 19 1 8 0x1000000 Paid\n");
  EXPECT_HAS(out.substr(second), " 3 19 1 8 0x0 Paid\n");
}

}  // namespace

namespace {

// In a window 46 columns wide the mode line shares its row with the
// screen's OK and Cancel.  While "Confirm Remove?" is asked only OK and
// Cancel stand on that row, as during an entry or a correction; after Yes
// the mode line is back and the record is gone from the file.
TEST_F(KorsplModes, RemoveShowsOnlyOkAndCancelUnderItsConfirmation) {
  screen(" WINDOW @ 2,2 TO @ 10,47",
         "ACCEPT code @ 3,10 PROMPT 'Code'\nACCEPT cname @ 4,10 PROMPT 'Name'\nCONFIRM\nEND-CONFIRM\n");
  RunResult r;
  std::vector<std::string> d = dumps("text f\nline B\ntext r\ndump out\ntext y\ndump out\nkey esc\n", &r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The screen, the confirmation box over it, the screen after Yes.
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_HAS(d[0], "=== window 9x46 at 1,1");
  EXPECT_HAS(d[0], "|   Name Beta\n");
  EXPECT_HAS(d[0], "\n|             OK        Cancel\n");
  for (const char *mode : {"Find", "Entry", "Correct", "Remove"}) EXPECT_HAS_NOT(d[0], mode);
  EXPECT_HAS(d[1], ": Confirmation\n");
  EXPECT_HAS(d[1], "|Confirm Remove?");
  EXPECT_HAS(d[2], "\n| Find Entry Correct Remove\n");
  EXPECT_HAS_NOT(d[2], "OK");
  EXPECT_HAS_NOT(d[2], "Beta");
  RunResult listing = run({"btrdump", "cust.btr"});
  EXPECT_EQ(listing.exit_code, 0) << listing.out << listing.err;
  EXPECT_HAS(listing.out, "Alpha");
  EXPECT_HAS(listing.out, "Gamma");
  EXPECT_HAS_NOT(listing.out, "Beta");
}

}  // namespace
