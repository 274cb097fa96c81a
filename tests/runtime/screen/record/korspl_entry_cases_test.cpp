// The engine's cases end to end, each a screen over customer run by
// headless korspl from a key script: what the user is asked and told
// (standard error carries every box's "Title: text" and the message
// line) and what the file holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/runtime/screen/record/records_fixture.h"

namespace {

using namespace record_test;

TEST_F(KorsplRecords, CorrectWithoutACurrentRecordIsRefused) {
  empty_file();
  RunResult r = run_mode("correct", "key enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "You are not positioned on a current record");
  EXPECT_HAS_NOT(r.err, "Confirm?");
}

TEST_F(KorsplRecords, DuplicateKeyOnInsertIsShownAndNothingWritten) {
  set_up_file();
  RunResult r = run_mode("entry", "line C001\nline Jones\nline 1\ntext y\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Can't insert (File error 100 - Record already exists)");
  std::string dump = records();
  EXPECT_HAS(dump, "1 record\n");
  EXPECT_HAS(dump, "C001Smith     <e2><04><00><00>");
}

TEST_F(KorsplRecords, RemoveWithoutAConfirmDeletesAtOnce) {
  set_up_file();
  RunResult r = run_program(screen_program("remove", "", ""), "");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS_NOT(r.err, "Confirmation:");
  EXPECT_HAS(records(), "0 records");
}

// ENTRY from a record whose key is K7: the new record is blank (alpha
// fields blanks, BOOLEAN and ZONED fields '0's, numbers 0) but for K7 in
// its key field, though the record held other values before.
TEST_F(KorsplRecords, EntryStartsFromABlankRecordKeepingTheKey) {
  compile("prog",
          "OBJECT item TYPE INDEXED FILE \"item\" RECORD item_code PIC X(4) descr PIC X(6) note PIC X(4) "
          "flag TYPE BOOLEAN qty TYPE ZONED PIC 9(3) price PIC 9(3).99 END-RECORD KEY item_code UNIQUE\n"
          "PROCEDURE main\n"
          "OPEN item CREATE\n"
          "SET item_code = \"K7\"\n"
          "SET descr = \"junk\"\n"
          "SET note = \"junk\"\n"
          "SET flag = 1\n"
          "SET qty = 42\n"
          "SET price = 9.5\n"
          "DO items\n"
          "CLOSE item\n"
          "END-PROCEDURE\n"
          "SCREEN items PRIMARY item ALLOWED entry NO-OK-CANCEL\n"
          "ACCEPT descr @ 3,10 PROMPT 'Description'\n"
          "CONFIRM\nEND-CONFIRM\n"
          "END-SCREEN\n");
  dir.write("keys", "line Bolt\ntext y\nkey esc\n");
  RunResult r = run({"korspl", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string dump = records("item.btr");
  EXPECT_HAS(dump, "1 record\n");
  EXPECT_HAS(dump, "K7  Bolt      0000<00><00><00><00>");
}

// Escape on the second field of an ENTRY after typing into the first.
struct CancelCase {
  const char *name;
  const char *keys;
  const char *record;  // what the file holds, or nullptr for nothing
};

TEST_F(KorsplRecords, EscapeInEntryAfterAChangeAsks) {
  const CancelCase cases[] = {
      {"no resumes at the second field", "line C001\nkey esc\ntext n\nline Smith\nline 1\ntext y\nkey esc\n",
       "C001Smith     d<00><00><00>"},
      {"yes writes nothing", "line C001\nkey esc\ntext y\n", nullptr},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    empty_file();
    RunResult r = run_mode("entry", c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "Confirmation: Really cancel entry?");
    std::string dump = records();
    if (c.record) EXPECT_HAS(dump, c.record);
    else EXPECT_HAS(dump, "0 records");
  }
}

// On a window of 30 columns the Escape leaves at once: the next thing
// the user sees is the message after the DO, and nothing was written.
TEST_F(KorsplRecords, EscapeInANarrowWindowLeavesWithoutAsking) {
  empty_file();
  std::string program = screen_program("entry");
  program.replace(program.find("ALLOWED entry"), 13, "ALLOWED entry WINDOW @ 2,2 TO @ 10,31");
  program.replace(program.find("CLOSE customer\n"), 15, "CLOSE customer\nMESSAGE \"Left the screen\"\n");
  RunResult r = run_program(program, "line C001\nkey esc\ndump out\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS_NOT(r.err, "Really cancel entry?");
  std::string screen = kor_test::read_file(dir.file("out"));
  EXPECT_HAS(screen, "Left the screen");
  EXPECT_HAS(records(), "0 records");
}

// The screen's own OK and Cancel after the last field: Tab moves the
// focus between them, Up goes back to the field before the CONFIRM.
TEST_F(KorsplRecords, TabAndUpOnTheButtons) {
  struct Case {
    const char *name, *keys, *record;
  } cases[] = {
      {"tab to cancel", "key tab\nkey enter\n", nullptr},
      {"tab there and back to ok", "key tab\nkey tab\nkey enter\n", "C001Smith     <e2><04><00><00>"},
      {"up to the balance", "key up\nline 20\nkey enter\n", "C001Smith     <d0><07><00><00>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    empty_file();
    RunResult r = run_program(screen_program("entry", "", "CONFIRM\n", "", true),
                              std::string("line C001\nline Smith\nline 12.50\n") + c.keys + "key esc\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_HAS_NOT(r.err, "Confirmation: Confirm");
    std::string dump = records();
    if (c.record) {
      EXPECT_HAS(dump, "1 record\n");
      EXPECT_HAS(dump, c.record);
    } else {
      EXPECT_HAS(dump, "0 records");
    }
  }
}

// CONFIRM clauses in CORRECT and REMOVE: whether the user is asked, and
// the record afterwards.
struct ConfirmCase {
  const char *mode;
  const char *confirm;
  const char *keys;
  const char *asked;   // the box's text, or nullptr when nothing is asked
  const char *record;  // what the file holds, or nullptr for nothing
};

TEST_F(KorsplRecords, ConfirmClauses) {
  const ConfirmCase cases[] = {
      {"correct", "CONFIRM AUTOMATIC\n", "line C001\nline Jones\nkey f4\n", nullptr,
       "C001Jones     <e2><04><00><00>"},
      {"remove", "CONFIRM AUTOMATIC\n", "key enter\n", "Confirmation: Confirm Remove?", nullptr},
      {"correct", "CONFIRM WHEN 1 = 2\n", "line C001\nline Jones\nkey f4\n", nullptr,
       "C001Jones     <e2><04><00><00>"},
      // Going back is not allowed in REMOVE: Cancel asks again.
      {"remove", "CONFIRM\n", "text c\ntext n\n", "Confirmation: Confirm Remove?",
       "C001Smith     <e2><04><00><00>"},
      // Not confirming a CORRECT abandons it.
      {"correct", "CONFIRM\n", "line C001\nline Jones\nkey f4\ntext n\nkey enter\n",
       "Confirmation: Confirm?", "C001Smith     <e2><04><00><00>"},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.confirm);
    set_up_file();
    RunResult r = run_program(screen_program(c.mode, "", c.confirm), c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    if (c.asked) EXPECT_HAS(r.err, c.asked);
    else EXPECT_HAS_NOT(r.err, "Confirmation:");
    std::string dump = records();
    if (c.record) EXPECT_HAS(dump, c.record);
    else EXPECT_HAS(dump, "0 records");
  }
}

// Which of the CONFIRM's blocks runs: CONFIRMED after a write, NOT-
// CONFIRMED after No and after a write that failed.  (The Escape that
// leaves the next record abandons the mode, which runs NOT-CONFIRMED
// again: only the first block after the question counts.)
TEST_F(KorsplRecords, ConfirmedAndNotConfirmedBlocks) {
  const char *confirm =
      "CONFIRM\nCONFIRMED\n  MESSAGE \"Confirmed block\"\nNOT-CONFIRMED\n  MESSAGE \"Not-confirmed block\"\n";
  struct Case {
    const char *name, *keys, *before, *ran, *record;
  } cases[] = {
      {"yes", "line C002\nline Jones\nline 1\ntext y\nkey enter\nkey esc\nkey enter\n",
       "Confirmation: Confirm Entry?", "Confirmed block", "C002Jones     d<00><00><00>"},
      {"no", "line C002\nline Jones\nline 1\ntext n\nkey enter\nkey esc\n", "Confirmation: Confirm Entry?",
       "Not-confirmed block", nullptr},
      {"failed insert", "line C001\nline Jones\nline 1\ntext y\nkey enter\nkey enter\nkey esc\n",
       "Can't insert (File error 100 - Record already exists)", "Not-confirmed block", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up_file();
    RunResult r = run_program(screen_program("entry", "", confirm), c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::size_t before = r.err.find(c.before);
    ASSERT_NE(before, std::string::npos) << r.err;
    std::size_t block = std::min(r.err.find(": Confirmed block", before), r.err.find(": Not-confirmed block", before));
    ASSERT_NE(block, std::string::npos) << r.err;
    EXPECT_EQ(r.err.compare(block + 2, std::strlen(c.ran), c.ran), 0) << r.err;
    std::string dump = records();
    EXPECT_HAS(dump, "C001Smith     <e2><04><00><00>");
    if (c.record) EXPECT_HAS(dump, c.record);
    else EXPECT_HAS(dump, "1 record\n");
  }
}

TEST_F(KorsplRecords, CancelAtTheBoxGoesBackToTheLastField) {
  empty_file();
  RunResult r = run_mode("entry", "line C001\nline Smith\nline 1\ndump out\ntext c\nline 2\ntext y\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Without a DEFAULT the box offers Yes, No and Cancel.
  std::string box = kor_test::read_file(dir.file("out"));
  box = box.substr(std::min(box.find(": Confirmation"), box.size()));
  EXPECT_HAS(box, "&Yes");
  EXPECT_HAS(box, "&No");
  EXPECT_HAS(box, "&Cancel");
  std::size_t first = r.err.find("Confirmation: Confirm Entry?");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Confirmation: Confirm Entry?", first + 1), std::string::npos) << r.err;
  EXPECT_HAS(records(), "C001Smith     <c8><00><00><00>");
}

TEST_F(KorsplRecords, PromptFormAsksOnTheScreen) {
  set_up_file();
  RunResult r = run_program(screen_program("correct", "", "CONFIRM @ 20,40\n"),
                            "line C001\nline Jones\nkey f4\ndump out\nline x\nkey enter\nline y\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string screen = kor_test::read_file(dir.file("out"));
  EXPECT_HAS(screen, " Confirm (Y/N)?");
  EXPECT_HAS(r.err, "Enter 'Y' to confirm, 'N' to cancel, or Up-Arrow");
  EXPECT_HAS(r.err, "Enter 'Y' or 'N' only");
  EXPECT_HAS(records(), "C001Jones     <e2><04><00><00>");
}

TEST_F(KorsplRecords, NoPromptWithAPositionIsAThreeColumnBox) {
  set_up_file();
  RunResult r = run_program(screen_program("remove", "", "CONFIRM @ 20,40 NO-PROMPT DEFAULT YES\n"),
                            "dump out\nline y\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string screen = kor_test::read_file(dir.file("out"));
  EXPECT_HAS(screen, "=== window 1x3 at 19,38\n");
  EXPECT_HAS_NOT(screen, "Confirm (Y/N)?");
  EXPECT_HAS(records(), "0 records");
}

TEST_F(KorsplRecords, PromptFormInABatchRunEndsIt) {
  set_up_file();
  compile("prog", screen_program("remove", "", "CONFIRM @ 20,40\n"));
  RunResult r = run({"korspl", "-b", "prog"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_HAS(r.out + r.err, "CONFIRM in batched program");
  EXPECT_HAS(records(), "C001Smith     <e2><04><00><00>");
}

// End on the second field jumps to the CONFIRM, which finds the third
// field's default refused by its list: entry goes back there, and the
// field must be entered again (leaving it with its default is refused).
TEST_F(KorsplRecords, FormEntryGoesBackToTheFieldWhoseDefaultFails) {
  empty_file();
  std::string program = screen_program("entry", "", "CONFIRM\n",
                                       "ACCEPT cust_code @ 3,10 PROMPT 'Code'\n"
                                       "ACCEPT cust_name @ 4,10 DEFAULT 'Smith'\n"
                                       "ACCEPT balance @ 5,10 DEFAULT 7 ALLOW 1 TO 5\n");
  program.replace(program.find("ALLOWED entry"), 13, "ALLOWED entry FORM-ENTRY");
  RunResult r = run_program(program, "line C001\nkey f4\nkey down\nkey enter\nline 3\ntext y\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "KORVEL-Ru: Allowed: 1.00 -> 5.00");
  EXPECT_HAS(records(), "C001Smith     ,<01><00><00>");
}

}  // namespace
