// DISPLAY and the screen output statements end to end: programs compiled
// with korcmp and run by headless korspl with a key script (the screen
// dump's cells and objects), under -b (the batch log), and with a plain
// customisation file on KORQVDPATH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"

namespace {

using kor_test::RunResult;

struct Korspl : HeadlessKorspl {
  kor_test::TempDir qvd;

  void compile(const std::string& source) { HeadlessKorspl::compile("prog", source); }

  // Runs prog with the key script; the dump file's text.
  std::string shown(const std::string& keys, int want_exit = 0,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    dir.write("keys", keys);
    last = run({"korspl", "prog"}, env);
    EXPECT_EQ(last.exit_code, want_exit) << last.out << last.err;
    return kor_test::read_file(dir.file("out"));
  }
  RunResult last;
};

const char *const kShow =
    "PROCEDURE main ALWAYS-SHOW\n"
    "DEFINE d TYPE DATE\n"
    "DEFINE n PIC 9(5)\n"
    "SET n = 42\n"
    "SET d = {d '2026-12-17'}\n"
    "DISPLAY 'Name:' @ 3,2 BACKGROUND\n"
    "DISPLAY 'Name' @ 4,2 BACKGROUND\n"
    "DISPLAY 'First' @ 5,10 'Next'\n"
    "DISPLAY n @ 6,10\n"
    "DISPLAY d @ 7,10\n"
    "DISPLAY 1 / 0 @ 8,10 PICTURE 9999\n"
    "DISPLAY 'Ends here' @ 9,30 RIGHT-COORDINATE\n"
    "BOX @ 11,2 TO @ 15,20\n"
    "ACKNOWLEDGE 'one'\n"
    "ACKNOWLEDGE 'two'\n"
    "ACKNOWLEDGE 'three'\n"
    "MESSAGE 'done'\n"
    "END-PROCEDURE\n";

TEST_F(Korspl, DisplaysTextsBoxAndAcknowledgeWindow) {
  compile(kShow);
  std::string out = shown("dump out\nline y\ndump out\nkey enter\n");
  std::size_t second = out.find("===\n=== window 23x80");
  ASSERT_NE(second, std::string::npos) << out;
  // Answered once: the program went on after them.
  EXPECT_HAS_NOT(out.substr(second), "Acknowledge Window");
  EXPECT_HAS(out.substr(second), "|   done\n");
  out.resize(second);
  // Cells of the procedure's window (dump rows and columns are 0-based).
  EXPECT_HAS(out, "|\n|\n| Name:\n| Name\n|         FirstNext\n|            42\n");
  EXPECT_HAS(out, "|         ????\n");
  EXPECT_HAS(out, "|                     Ends here\n");
  EXPECT_HAS(out, "| +-----------------+\n| |                 |\n");
  // Objects: place, size and flags.
  EXPECT_HAS(out, "- text 0 2 1 1 5 0x20010 Name:\n");      // right-aligned background
  EXPECT_HAS(out, "- text 0 3 1 1 4 0x10 Name\n");          // left-aligned
  EXPECT_HAS(out, "- text 0 4 14 1 4 ");                    // follow-on: 10 + 5, 0-based
  EXPECT_HAS(out, "- text 0 7 9 1 4 0x20002 ????\n");       // 1/0 and the run goes on
  EXPECT_HAS(out, "- text 0 8 21 1 9 0x20002 Ends here\n"); // ends on column 30
  EXPECT_HAS(out, "- box 0 10 1 5 19 0x0 \n");
  // The date is centred, the number right-aligned.
  EXPECT_HAS(out, "- text 0 5 9 1 5 0x20002 ");
  EXPECT_HAS(out, " 0x4002 17-DEC-2026\n");
  // The three ACKNOWLEDGEs share one window.
  EXPECT_HAS(out, "=== window 9x44 at 7,18 flags 0x8: Acknowledge Window\n|\n|\n"
                  "|                    one\n|                    two\n|                   three\n"
                  "|\n|         Enter Y to acknowledge:\n");
  EXPECT_HAS(out, "- text 0 6 9 1 23 0x20010 Enter Y to acknowledge:\n");
}

TEST_F(Korspl, BatchLogHasTheTextsOnly) {
  compile(kShow);
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "prog"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.out, "\n Name:\n Name\n         FirstNext\n            42\n         17-DEC-2026\n");
  EXPECT_HAS(r.out, "\n         ????\n                     Ends here\n");
  EXPECT_HAS_NOT(r.out, "+--");
  EXPECT_HAS_NOT(r.out + r.err, "acknowledge");
  EXPECT_HAS_NOT(r.out, "three");
}

TEST_F(Korspl, CustomisationMovesAndSuppressesDisplays) {
  compile(kShow);
  qvd.write("prog.qvd",
            "procedure main\n{\n"
            "display\n{\norig_text = Name:\ncoordinate = 13,40\n}\n"
            "display\n{\norig_coordinate = 4,2\nsuppress = true\n}\n"
            "display\n{\norig_text = First\ntext = Changed\n}\n"
            "box\n{\norig_coordinate = 11,2\nsuppress = true\n}\n"
            "message\n{\norig_text = Enter Y to acknowledge:\ntext = Say Y:\n}\n"
            "}\n");
  std::string out = shown("dump out\nline y\n", 0, {{"KORQVDPATH", qvd.path()}});
  EXPECT_HAS(out, "- text 0 12 39 1 5 0x20010 Name:\n");
  EXPECT_HAS_NOT(out, " Name\n");
  EXPECT_HAS(out, "- text 0 4 9 1 7 0x2 Changed\n");
  EXPECT_HAS(out, "- text 0 4 16 1 4 ");  // the follow-on takes the new width
  EXPECT_HAS_NOT(out, "- box ");
  EXPECT_HAS(out, "Say Y:");
}

TEST_F(Korspl, AcknowledgeGivesUpAfterTwentyOtherAnswers) {
  compile("PROCEDURE main ALWAYS-SHOW\nACKNOWLEDGE 'x'\nDISPLAY 'after' @ 1,1\nMESSAGE 'end'\n"
          "END-PROCEDURE\n");
  std::string keys;
  for (int i = 0; i < 19; ++i) keys += "line n\n";
  std::string out = shown(keys + "dump out\nline n\ndump out\nkey enter\n");
  std::size_t second = out.find("===\n=== window 23x80");
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_HAS(out.substr(0, second), "Acknowledge Window");  // still there at the 20th
  EXPECT_HAS_NOT(out.substr(second), "Acknowledge Window");
  EXPECT_HAS(out.substr(second), "after");
}

TEST_F(Korspl, MessageModes) {
  compile("PROCEDURE main ALWAYS-SHOW\nMESSAGE 'plain'\nMESSAGE 'quiet' NO-BELL\n"
          "MESSAGE 'paused' NO-BELL PAUSE\nMESSAGE 'Saved'\nEND-PROCEDURE\n");
  qvd.write("prog.qvd", "procedure main\n{\nmessage\n{\norig_text = Saved\ntext = All saved\n}\n}\n");
  shown("key enter\nkey enter\nkey enter\nkey enter\n", 0, {{"KORQVDPATH", qvd.path()}});
  EXPECT_HAS(last.err, ": All saved\n");  // the message node's text
  EXPECT_HAS_NOT(last.err, ": Saved\n");
  EXPECT_HAS(last.err, ": plain\n");
  EXPECT_HAS(last.err, ": paused\n");
  EXPECT_HAS_NOT(last.err, ": quiet\n");  // the message line, not a box
  EXPECT_HAS(last.err, "quiet");
}

TEST_F(Korspl, ClearData) {
  compile("PROCEDURE main ALWAYS-SHOW\n"
          "DISPLAY 'Label:' @ 2,2 BACKGROUND\n"
          "DISPLAY 'Value' @ 2,10 DATA\n"
          "CLEAR DATA\n"
          "MESSAGE 'look'\n"
          "END-PROCEDURE\n");
  std::string out = shown("dump out\nkey enter\n");
  EXPECT_HAS(out, "- text 0 1 1 1 6 0x20010 Label:\n");
  EXPECT_HAS(out, "- text 0 1 9 1 5 0x2 \n");  // blanked, still there
}

TEST_F(Korspl, ClearRowsAndRectangles) {
  compile("PROCEDURE main ALWAYS-SHOW\n"
          "BOX @ 4,2 TO @ 5,4\n"
          "BOX @ 4,20 TO @ 5,40\n"
          "DISPLAY 'inside' @ 2,5 'across' @ 2,20\n"
          "DISPLAY 'inside2' @ 4,5 'across2' @ 4,20\n"
          "DISPLAY 'keep' @ 7,1\n"
          "CLEAR @ 2,1 TO @ 2,22 DATA\n"
          "CLEAR @ 4,1 TO @ 5,22 DATA\n"
          "MESSAGE 'one'\n"
          "CLEAR ABSOLUTE-COORDINATES LINE\n"
          "MESSAGE 'two'\n"
          "END-PROCEDURE\n");
  std::string out = shown("dump out\nkey enter\ndump out\nkey enter\n");
  std::size_t second = out.find("===\n=== window 23x80");
  ASSERT_NE(second, std::string::npos) << out;
  std::string first = out.substr(0, second);
  EXPECT_HAS_NOT(first, " inside\n");       // wholly inside the one-row rectangle
  EXPECT_HAS(first, " across\n");           // overlaps: kept by the one-row CLEAR DATA
  EXPECT_HAS_NOT(first, "inside2");
  EXPECT_HAS_NOT(first, "across2");         // several rows: what overlaps goes too
  EXPECT_HAS(first, " keep\n");
  EXPECT_HAS_NOT(first, "- box 0 3 1 ");    // a box wholly inside goes
  EXPECT_HAS(first, "- box 0 3 19 2 21 ");  // one that only overlaps stays
  std::string after = out.substr(second, out.find("=== window 4x", second) - second);
  EXPECT_HAS_NOT(after, "- text");  // rows 0 to 0: the whole window
}

TEST_F(Korspl, BoxesPicturesAndBoxCharacter) {
  compile("PROCEDURE main ALWAYS-SHOW\n"
          "BOX @ 2,2 TO @ 6,20 TITLE 'Old'\n"
          "BOX\n"
          "BOX-CHARACTER 65 @ 1,1\n"
          "DISPLAY BITMAP 'first.bmp' @ 8,2 TO @ 11,10\n"
          "DISPLAY BITMAP 'second.bmp' @ 8,2 TO @ 11,10\n"
          "MESSAGE 'look'\n"
          "END-PROCEDURE\n");
  qvd.write("prog.qvd", "procedure main\n{\nbox\n{\norig_coordinate = 2,2\ntitle = New\n}\n}\n");
  std::string out = shown("dump out\nkey enter\n", 0, {{"KORQVDPATH", qvd.path()}});
  EXPECT_HAS(out, "| +New--------------+\n");
  EXPECT_HAS(out, "- box 0 1 1 5 19 0x0 New\n");
  EXPECT_EQ(out.find("- box "), out.rfind("- box "));  // BOX alone adds none
  EXPECT_HAS(out, "- picture 0 7 1 4 9 0x0 second.bmp\n");
  EXPECT_HAS_NOT(out, "first.bmp");
  EXPECT_HAS_NOT(out, "|A");  // BOX-CHARACTER draws nothing
}

TEST_F(Korspl, PicturesAndTexts) {
  compile("PROCEDURE main ALWAYS-SHOW\n"
          "DEFINE n PIC 9(5)\n"
          "DEFINE p PIC X(10)\n"
          "DEFINE s PIC X(2000)\n"
          "SET n = 42\n"
          "SET p = 'zz((9'\n"
          "SET s = 'abc'\n"
          "DISPLAY n @ 2,2 PICTURE p\n"
          "DISPLAY n @ 3,2 PICTURE 9999\n"
          "DISPLAY n @ 4,2\n"
          "DISPLAY 'alpha' @ 5,2\n"
          "DISPLAY s @ 6,1\n"
          "DISPLAY 'outside' @ 30,1 'wide' @ 2,200\n"
          "DISPLAY 'twenty characters...' @ 8,71\n"
          "DISPLAY 'twenty characters...' @ 9,80 RIGHT-COORDINATE\n"
          "MESSAGE 'look'\n"
          "END-PROCEDURE\n");
  qvd.write("prog.qvd",
            "procedure main\n{\n"
            "display\n{\norig_coordinate = 3,2\npicture = 99.9\n}\n"
            "display\n{\norig_coordinate = 4,2\ntext = not a number\n}\n"
            "display\n{\norig_text = alpha\ntext = replaced\n}\n"
            "}\n");
  std::string out = shown("dump out\nkey enter\n", 0, {{"KORQVDPATH", qvd.path()}});
  EXPECT_HAS(out, "- text 0 1 1 1 5 0x20002    42\n");  // a bad picture: compiled type and width
  EXPECT_HAS(out, "- text 0 2 1 1 4 0x20002 42.0\n");   // the customised picture formats it
  EXPECT_HAS(out, "- text 0 3 1 1 5 0x20002    42\n");  // a text node leaves a number
  EXPECT_HAS(out, "- text 0 4 1 1 8 0x2 replaced\n");
  std::size_t at = out.find("- text 0 5 0 1 ");
  ASSERT_NE(at, std::string::npos) << out;
  std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_LE(line.size() - line.find(" abc") - 1, 1024u) << line.size();
  EXPECT_HAS_NOT(out, "outside");
  EXPECT_HAS_NOT(out, "wide");
  EXPECT_HAS(out, "- text 0 7 70 1 10 0x2 twenty characters...\n");  // cut to 10 at column 71
  EXPECT_HAS(out, "|                                                            twenty characters...\n");
  EXPECT_HAS(out, "- text 0 8 60 1 20 0x20002 twenty characters...\n");  // not cut: ends on 80
}

}  // namespace
