// Random sources made of unit words, clauses, values and statement words:
// the compiler never crashes or hangs, and every source it compiles
// without errors gives a table that the loader's checks accept.
#include <cstdlib>
#include <random>
#include <string>

#include "compiler/driver/driver.h"
#include "compiler/output/writer.h"
#include "runtime/base/dates/clock.h"
#include "tests/compiler/units/unit_fixture.h"
#include "tests/support/install.h"

namespace {

namespace L = kor::optab;

// Whole clauses and statements, unit headers (with a number appended to
// the name) and loose words, which make most sources wrong.
const char *const kPhrases[] = {
    "\nSCREEN s", "\nMENU m", "\nPROCEDURE p", "\nAPI a", "\nPROCEDURE main",
    "\nPROCEDURE library-init", "\nEND", "\nEND-SCREEN", "\nBEFORE", "\nAFTER",
    "\nDETAIL", "\nPAUSE", "\nPAUSE", "\nPAUSE", "\nBREAK", "\nEND-IF",
    "\nEND-OPTION", "WINDOW", "WINDOW @ 20,70 TO @ 5,10", "WINDOW @ 2,2 TO @ 9,9 RELATIVE TO @ 3,3",
    "TITLE 'text'", "TITLE IS \"x\"", "COLOUR red", "COLOR red ON white", "REVIEW OCCURS 3 BY 2",
    "DATA-GRID OCCURS 4", "ALLOWED SEARCH entry", "ALLOWED find zap", "EXPORT", "EXPORT NO-OVERRIDE",
    "WINDOW-POSITION -1", "WINDOW-POSITION 3", "PROMPTS @ 3,4", "HELP KEY 'k'", "LOCAL x PIC x(5)",
    "PARAMETERS n PIC 9(3)", "RETURNING n", "TREE-MENU", "BUTTON-SIZE 7", "FORM-ENTRY",
    "NO-OK-CANCEL", "REVIEW-FROM-END", "START-ON-CURRENT-RECORD", "LEAVE-PARENT-SCREEN",
    "STOP-EXIT-ALL", "ALWAYS-SHOW", "FIND-FOR-CURRENCY", "PRIMARY cust", "WHEN 1 = 1",
    "SELECT a FROM b", "@", "TO", "1", "300", "2.5", "'t'", "OCCURS", "ON", "IS", "=", "main",
};

// The test builds each source from random phrases, compiles it, and sends those without errors
// through the writer and then through the loader's checks. The compiler state, clock and driver
// settings are shared with other tests in the process, so they are put back at the end.
class UnitsRandom : public kor_test::UnitTest {};

TEST_F(UnitsRandom, SourcesCompileOrFailCleanly) {
  unsigned seed = kor_test::fuzz_seed(20261216u);
  // All draws come from this one generator, so the same seed builds the same sources again.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPhrases) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  kor_test::TempDir dir;
  kor::set_clock(1700000000);
  kor::driver.program = "korcmp";
  kor::driver.source = "r.spl";
  kor::driver.op6_path = dir.file("r.op6");
  int clean = 0;
  for (int i = 0; i < 1500; ++i) {
    // Two sources in three open with a procedure header, so that more of the phrases after it land
    // inside a unit.
    std::string src = i % 3 ? "PROCEDURE main" : "";
    for (int n = length(rng); n > 0; --n) {
      std::string phrase = kPhrases[pick(rng)];
      src += phrase;
      // The countdown n differs for each phrase of a source, so appended names do not clash:
      // SCREEN s drawn at n = 5 and again at n = 2 gives s5 and s2. PROCEDURE main gets no number
      // and may repeat.
      if (phrase == "\nSCREEN s" || phrase == "\nMENU m" || phrase == "\nPROCEDURE p" ||
          phrase == "\nAPI a")
        src += std::to_string(n);
      src += " ";
    }
    // Every other source is compiled with debug on, which sorts the units and adds statement
    // headers.
    compile(src + "\n", i % 2 == 0);
    // Random sources are expected to fail often. Only a table built without errors may go on to
    // the writer.
    if (aborted || kor::diag.error_count != 0) continue;
    clean++;
    kor::compile_phase = kor::CompilePhase::writing;
    try {
      kor::write_optab();
    } catch (const kor::CompileAbort&) {
      ADD_FAILURE() << "writer failed on: " << src << messages;
    }
    kor::compile_phase = kor::CompilePhase::compiling;
    std::string b = kor_test::read_file(dir.file("r.op6"));
    const auto *p = reinterpret_cast<const unsigned char *>(b.data());
    // The header must be accepted before the two lengths are read from it.
    ASSERT_EQ(L::check_header(p, b.size()), L::HeaderState::ok) << src;
    L::Table t(p, L::get_raw(p, L::header::ops_length), L::get_raw(p, L::header::data_length));
    // The two areas must account for the whole file, with no byte missing or left over.
    ASSERT_EQ(t.ops_length() + t.data_length(), b.size()) << src;
    EXPECT_EQ(L::verify(t), "") << src;
  }
  kor::clear_clock();
  kor::driver = kor::DriverState();
  // Without this bound the test would also pass if every source failed to compile and nothing was
  // ever written.
  EXPECT_GT(clean, 20);  // the run did reach the writer
}

}  // namespace
