// The compile loop and the dispatcher's own rows: what each word that
// cannot start a statement where it stands reports.
#include <string>

#include "compiler/dispatch/compile.h"
#include "tests/compiler/lexer/lex_fixture.h"

namespace {

using kor_test::CompilerTest;

// Feeds source text straight to the compile loop under the name t.spl and compares the messages it
// collects, mostly as one whole string, so an extra message fails as surely as a missing one. The
// lexer must be opened on the text before the loop starts. Reaching the error limit leaves the
// loop by an exception, which is caught and kept as a flag, so the messages given up to then can
// still be read.
class Dispatch : public CompilerTest {
 protected:
  std::string compile(const std::string& text) {
    kor::lex_open_text(text, "t.spl");
    try {
      kor::compile_program();
    } catch (const kor::CompileAbort&) {
      aborted = true;
    }
    return messages;
  }
};

// Every message begins with a newline, so expected texts can simply be joined in order.
std::string line(int n, const std::string& text) {
  return "\nt.spl, line " + std::to_string(n) + ": " + text;
}

TEST_F(Dispatch, EveryRowNamesAStatementWord) { EXPECT_EQ(kor::dispatch_rows_unknown(), 0); }

TEST_F(Dispatch, AnEmptySourceHasNoUnit) {
  // With no line to blame, the message carries only the file name, so line() does not fit here.
  EXPECT_EQ(compile(""), "\nt.spl, ERROR  No SCREEN, PROCEDURE or MENU defined");
  EXPECT_EQ(kor::diag.error_flag, -1);
}

TEST_F(Dispatch, WordsNoLongerSupportedOrIgnored) {
  EXPECT_EQ(compile("GO-TO there\nlabel here\nimage x y\n"),
            line(1, "ERROR  Statement no longer supported - 'go-to'") +
                line(2, "ERROR  Statement no longer supported - 'label'") +
                line(3, "WARNING  Statement ignored - 'image'"));
  // The ignored statement is a warning and is not counted.
  EXPECT_EQ(kor::diag.error_count, 2);
}

TEST_F(Dispatch, WhatIsNoStatementIsError1) {
  // Each is skipped to the next statement word.
  EXPECT_EQ(compile("x = 1 'text'\nthen 12\nend_loop\n"),
            line(1, "ERROR  Statement is invalid or not known - 'x'") +
                line(2, "ERROR  Statement is invalid or not known - 'then'") +
                line(3, "ERROR  Statement is invalid or not known - 'end_loop'"));
}

TEST_F(Dispatch, StrayWordsOfOtherStatements) {
  struct {
    const char *source;
    const char *error;
    const char *word;
  } cases[] = {
      {"end-if\n", "Incorrect nesting of conditional statements", "end-if"},
      {"ELSE\n", "Incorrect nesting of conditional statements", "else"},
      {"end-procedure\n", "Incorrect nesting of conditional statements", "end-procedure"},
      {"end-option\n", "Incorrect nesting of conditional statements", "end-option"},
      {"case 1\n", "SWITCH statement is not active", "case"},
      {"until x\n", "REPEAT statement is not active", "until"},
      {"before\n", "Command group invalid here", "before"},
      {"after\n", "Command group invalid here", "after"},
      {"detail\n", "Command group invalid here", "detail"},
  };
  for (const auto& c : cases) {
    // The test framework calls SetUp once per test, so it is repeated here to give each word a
    // fresh compiler. The messages are emptied as well, because the whole text is compared.
    SetUp();
    messages.clear();
    // Outside any unit the prologue refuses the statement as well.
    std::string w = std::string(" - '") + c.word + "'";
    EXPECT_EQ(compile(c.source), line(1, std::string("ERROR  ") + c.error + w) +
                                     line(1, "ERROR  No current SCREEN, MENU or PROCEDURE" + w))
        << c.source;
    EXPECT_EQ(kor::diag.error_count, 2) << c.source;
  }
}

TEST_F(Dispatch, ThePrologueSkipsToTheNextUnitWord) {
  compile("end-if\ngo-to a\nprocedure main\n");
  EXPECT_EQ(messages, line(1, "ERROR  Incorrect nesting of conditional statements - 'end-if'") +
                          line(1, "ERROR  No current SCREEN, MENU or PROCEDURE - 'end-if'"));
}

TEST_F(Dispatch, TheErrorLimitEndsTheCompile) {
  std::string src;
  for (int i = 0; i < 45; i++) src += "go_to x\n";
  compile(src);
  EXPECT_TRUE(aborted);
  EXPECT_NE(messages.find(line(41, "ERROR  Statement no longer supported - 'go_to'") +
                          "\nError limit exceeded - aborting"),
            std::string::npos);
  EXPECT_EQ(messages.find("line 42"), std::string::npos);
}

}  // namespace
