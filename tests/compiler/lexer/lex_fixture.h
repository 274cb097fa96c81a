// In-process compiler tests: the diagnostics captured into a string, the
// lexer reading a text, and a fresh per-file state for each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lexer.h"
#include "compiler/driver/recovery.h"
#include "compiler/lexer/token_dump.h"

namespace kor_test {

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kor::diag_close_err();
    kor::diag = kor::DiagState();
    kor::lex_modes = kor::LexModes();
    kor::compile_phase = kor::CompilePhase::compiling;
    kor::set_diag_output([this](const std::string& s) { messages += s; });
  }
  void TearDown() override {
    kor::set_diag_output(nullptr);
    kor::compile_phase = kor::CompilePhase::idle;
    kor::lex_close();
  }
  // The token dump of a source text named t.spl; an abandoned file ends
  // the dump where it stopped.
  std::string dump(const std::string& text) {
    kor::lex_open_text(text, "t.spl");
    std::string out;
    try {
      out = kor::dump_tokens();
    } catch (const kor::CompileAbort&) {
      aborted = true;
    }
    return out;
  }
  std::string messages;
  bool aborted = false;
};

}  // namespace kor_test
