// Modes end to end: a record SCREEN with a PRIMARY over a keyed file of
// records A, B and C, compiled with korcmp and run by headless korspl.
// The screen dumps show the mode line, the record each key leads to and
// the message line; under -b the mode loop ends the run.
#include <gtest/gtest.h>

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
  void screen(const std::string& options = "") {
    compile("scr",
            "OBJECT cust TYPE INDEXED FILE \"cust\" RECORD code PIC X(4) cname PIC X(10) "
            "END-RECORD KEY code UNIQUE\n"
            "SCREEN main PRIMARY cust ALWAYS-SHOW" + options + "\n"
            "ACCEPT code @ 3,10 PROMPT 'Code'\n"
            "ACCEPT cname @ 4,10 PROMPT 'Name'\n"
            "END-SCREEN\n");
  }
  // Runs the screen with the key script; the dumps it wrote, one a string.
  std::vector<std::string> dumps(const std::string& keys, RunResult *result = nullptr) {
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
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

#define EXPECT_HAS(text, part) EXPECT_TRUE(has(text, part)) << "no \"" << (part) << "\" in\n" << (text)
#define EXPECT_HAS_NOT(text, part) EXPECT_FALSE(has(text, part)) << "\"" << (part) << "\" in\n" << (text)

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

}  // namespace
