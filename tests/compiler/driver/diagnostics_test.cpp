// Diagnostics: the line format, the ".err" file, the error flag and count,
// the error limit, suppression, fatal errors and compact mode.
#include <string>

#include "tests/compiler/lexer/lex_fixture.h"
#include "tests/support/install.h"

namespace {

using kor_test::CompilerTest;

// Put the lexer on the n-th token of a text.
void read_tokens(const std::string& text, int n) {
  // The name carries a "." step and a "sub/.." pair; the messages expected in these tests show it
  // reduced to dir/t.spl.
  kor::lex_open_text(text, "dir/./sub/../t.spl");
  for (int i = 0; i < n; i++) kor::get_token();
}

TEST_F(CompilerTest, ErrorLineShowsFileLineClassTextAndToken) {
  read_tokens("\n\n  x\n", 1);
  EXPECT_EQ(kor::error_num(0), -1);
  EXPECT_EQ(messages, "\ndir/t.spl, line 3: ERROR  Syntax error - 'x'");
  EXPECT_EQ(kor::diag.error_flag, 3);
  EXPECT_EQ(kor::diag.error_count, 1);
}

TEST_F(CompilerTest, NameRowsShowTheLookedUpName) {
  read_tokens("cust\n", 1);
  // Message 15 quotes this looked-up name, not the current token, which is still cust.
  kor::diag.lookup_name = "customer";
  kor::error_num(15);
  EXPECT_EQ(messages, "\ndir/t.spl, line 1: ERROR  Object not defined in dictionary - 'customer'");
}

TEST_F(CompilerTest, NoLinePrefixAtLineZeroNoFilePrefixWithoutFile) {
  read_tokens("x\n", 2);  // the end: line 0
  kor::error_str("No SCREEN, PROCEDURE or MENU defined", "");
  // With the file name gone the rest of the line stays the same; a text argument is quoted after "
  // - ", and an empty one, as in the call above, adds nothing.
  kor::token.file_name.clear();
  kor::warning_str("Statement ignored", "image");
  kor::info_str("Custom include path:", "/inc");
  EXPECT_EQ(messages,
            "\ndir/t.spl, ERROR  No SCREEN, PROCEDURE or MENU defined"
            "\nWARNING  Statement ignored - 'image'"
            "\nINFO  Custom include path: - '/inc'");
  EXPECT_EQ(kor::diag.error_flag, -1);  // an error without a line
  EXPECT_EQ(kor::diag.error_count, 1);  // warnings and information are not counted
}

TEST_F(CompilerTest, AProgramWithAScannerOfItsOwnGivesTheToken) {
  read_tokens("x\n", 1);
  kor::set_diag_token_source([] { return kor::DiagToken{"/w/prog.pnt", "cust-no", 17}; });
  kor::error_num(65);
  // The text argument takes the place of the token cust-no, while file and line still come from
  // the installed function.
  kor::error_str("Error: Unknown clause", "title");
  // A null source brings the lexer's token back. The error count runs on through the change and
  // ends at 3.
  kor::set_diag_token_source(nullptr);
  kor::error_num(0);
  EXPECT_EQ(messages,
            "\n/w/prog.pnt, line 17: ERROR  Row/Column coordinates are mandatory - 'cust-no'"
            "\n/w/prog.pnt, line 17: ERROR  Error: Unknown clause - 'title'"
            "\ndir/t.spl, line 1: ERROR  Syntax error - 'x'");
  EXPECT_EQ(kor::diag.error_count, 3);
}

TEST_F(CompilerTest, TheFirstErrorsLineIsTheFlag) {
  read_tokens("a\nb\nc\n", 2);
  kor::error_num(5);
  kor::get_token();
  kor::error_num(5);
  EXPECT_EQ(kor::diag.error_flag, 2);
  EXPECT_EQ(kor::diag.error_count, 2);
}

TEST_F(CompilerTest, MessagesAreAppendedToTheErrFile) {
  kor_test::TempDir dir;
  std::string path = dir.file("t.err");
  // The existing text has no newline at its end. Messages can follow it directly because each one
  // starts with a newline of its own.
  kor_test::write_file(path, "\nkorpp's line");
  kor::diag.err_path = path;
  read_tokens("x\n", 1);
  kor::error_num(21);
  kor::warning_num(118);
  // Close before reading, so that the file is complete. The last newline expected below belongs to
  // no message, as messages bring just their leading one.
  kor::diag_close_err();
  EXPECT_EQ(kor_test::read_file(path),
            "\nkorpp's line"
            "\ndir/t.spl, line 1: ERROR  Invalid expression - 'x'"
            "\ndir/t.spl, line 1: WARNING  Both upper & lower case specified, last specified used"
            " - 'x'\n");
}

TEST_F(CompilerTest, TheFortyFirstErrorAbandonsTheFile) {
  read_tokens("x\n", 1);
  // None of these kErrorLimit errors may throw; the next one does, after its own line and the
  // closing text have been written.
  for (int i = 0; i < kor::kErrorLimit; i++) kor::error_num(0);
  EXPECT_THROW(kor::error_num(0), kor::CompileAbort);
  std::string tail = "\ndir/t.spl, line 1: ERROR  Syntax error - 'x'\nError limit exceeded - aborting";
  ASSERT_GE(messages.size(), tail.size());
  EXPECT_EQ(messages.substr(messages.size() - tail.size()), tail);
  // Reaching the limit keeps the line of the first error in the flag, unlike a fatal error, which
  // replaces it with -1.
  EXPECT_EQ(kor::diag.error_flag, 1);
}

TEST_F(CompilerTest, SuppressedWarningsAndInformation) {
  read_tokens("x\n", 1);
  kor::diag.suppress_info = true;
  kor::info_num(109);
  // A warning still passes when information is suppressed. Message 109 is one that quotes no
  // token.
  kor::warning_num(109);
  EXPECT_EQ(messages, "\ndir/t.spl, line 1: WARNING  Defined field not referenced");
  messages.clear();
  kor::diag.suppress_warnings = true;
  kor::warning_num(109);
  kor::warning_str("Statement ignored", "image");
  kor::info_str("Custom include path:", "/inc");
  EXPECT_EQ(messages, "");
  EXPECT_EQ(kor::diag.error_count, 0);
}

TEST_F(CompilerTest, AFatalErrorMakesTheFlagMinusOne) {
  read_tokens("a\nb\n", 2);
  kor::error_num(0);
  // The first error has set the flag to 2; the fatal report is written before the throw and
  // overwrites that value.
  EXPECT_THROW(kor::fatal_str("Operations area full", ""), kor::CompileAbort);
  EXPECT_EQ(messages,
            "\ndir/t.spl, line 2: ERROR  Syntax error - 'b'"
            "\ndir/t.spl, line 2: FATAL  Operations area full");
  EXPECT_EQ(kor::diag.error_flag, -1);
  EXPECT_EQ(kor::diag.error_count, 3);  // the error, the fatal one and the abandoning
}

TEST_F(CompilerTest, CompactModeOfHosts) {
  kor::diag.compact = true;
  read_tokens("x\n", 1);
  // Fifty errors go past the limit that stops a normal compile at the forty-first, and here none
  // of them throws.
  for (int i = 0; i < 50; i++) kor::error_num(22);
  kor::warning_str("Statement ignored", "");
  // Compact lines have no leading newline, no file or line and no quotes around the token, so the
  // second ERROR follows the first x directly.
  EXPECT_EQ(messages.substr(0, 30), "ERROR  Invalid operator - xERR");
  EXPECT_EQ(messages.substr(messages.size() - 26), "WARNING  Statement ignored");
  EXPECT_EQ(kor::diag.error_count, 50);
}

TEST_F(CompilerTest, AMessageLineIsCutTo511Bytes) {
  read_tokens("x\n", 1);
  kor::error_str("Too long", std::string(2000, 'y'));
  // The cut applies to the line without its leading newline, hence 1 + 511 bytes from a text of
  // 2000.
  EXPECT_EQ(messages.size(), 1u + 511u);
}

TEST_F(CompilerTest, CompilerExitOutsideACompileEndsTheRun) {
  kor::compile_phase = kor::CompilePhase::idle;
  try {
    kor::compiler_exit(-1);
    // Without this a call that returned normally would skip the handler, and the test would pass
    // unnoticed.
    FAIL();
  } catch (const kor::CompilerExit& e) {
    EXPECT_EQ(e.code, -1);
  }
  // While a file is in progress the same call abandons that file instead of the run, and the
  // exception carries the phase it was thrown in.
  kor::compile_phase = kor::CompilePhase::writing;
  try {
    kor::compiler_exit(-1);
    FAIL();
  } catch (const kor::CompileAbort& a) {
    EXPECT_EQ(a.phase, kor::CompilePhase::writing);
    EXPECT_EQ(kor::diag.error_flag, -1);
    EXPECT_EQ(kor::diag.error_count, 1);
  }
  // No phase is set in between, yet code 15 ends the whole run where -1 gave up one file.
  EXPECT_THROW(kor::compiler_exit(15), kor::CompilerExit);
}

}  // namespace
