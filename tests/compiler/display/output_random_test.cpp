// Random sources of output statements and their clauses, most of them
// wrong: each compiles or gives its diagnostics, never crashes, and a
// source that compiled cleanly leaves a table whose records all lie inside
// the operations area.
#include <cstdlib>
#include <random>

#include "tests/compiler/display/output_fixture.h"

namespace kor_test {
namespace {

// Phrases with a leading newline start a statement; the others are values and clauses that land
// behind whatever came before. Valid pieces in random order reach deeper into the clause code than
// random characters would.
const char *const kPhrases[] = {
    "\nDISPLAY", "\nPRINT", "\nBOX", "\nBOX-CHARACTER", "\nCLEAR", "\nREFRESH", "\nMESSAGE",
    "\nABORT", "\nACKNOWLEDGE", "\nREPORT", "\nSKIP", "\nNEED", "\nPAGE", "\nPAUSE",
    "\nDISPLAY BITMAP", "\nREPORT SECTION", "\nREPORT FINISHED", "\nSET n = 1",
    "i", "n", "amount", "s", "'text'", "1", "0", "300", "2.5", "n + 1", "@", "@ 1,1", "@ 5,300",
    "TO", "TO @ 9,9", "ON", "ON rep", "NAME rep", "COLOUR red", "COLOUR red ON blue", "COLOUR 3",
    "PICTURE zz9", "PICTURE x(3)", "BLANK-WHEN-ZERO", "BLANK-DECIMALS-WHEN-ZERO", "RIGHT",
    "CENTRE", "LEFT", "RIGHT-COORDINATE", "TAG 5", "TAG", "TITLE", "TITLE 'a' @ 2,2", "NO-TITLE",
    "SCALE 1.5", "FONT 3", "SECTION 'x'", "NO-NEWLINE", "NO", "NEW-LINE", "BOLD", "DATA", "PROMPT",
    "SUNKEN", "BACKGROUND", "LINE", "LINES", "DOUBLE", "NO-CROSS", "ABSOLUTE-COORDINATES",
    "NO-BELL", "PAUSE", "LENGTH 66", "DEPTH 70", "WIDTH 132", "FULL-PAGE", "FULL-XML", "NO-XML",
    "FILE 'f'", "TO-SCREEN", "DEFAULT FONT 2", "HIDDEN", "CAN-HIDE", "FINISHED", "IS", ",",
};

using OutputRandom = OutputTest;

TEST_F(OutputRandom, SourcesCompileOrFailCleanly) {
  unsigned seed = kor_test::fuzz_seed(20261217u);
  std::mt19937 rng(seed);
  // The upper bound is inclusive, hence the size less one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPhrases) - 1);
  std::uniform_int_distribution<int> length(1, 14);
  int clean_count = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string body;
    for (int n = length(rng); n > 0; --n) body += std::string(kPhrases[pick(rng)]) + " ";
    // One source in four is a screen: i = 0 and 8 give DATA-GRID, i = 4 gives REVIEW. Even rounds
    // compile with debug, so all the screens do, and so do the programs at i = 2, 6 and so on.
    std::string src = i % 4 == 0 ? screen(i % 8 ? "REVIEW OCCURS 3" : "DATA-GRID OCCURS 2", body)
                                 : program(body);
    compile_source(src, i % 2 == 0);
    // After an error the table is not checked; such a round passes by returning at all. Warnings
    // do not exclude a source.
    if (aborted || messages.find("ERROR") != std::string::npos) continue;
    clean_count++;
    std::string fault = L::verify(table());
    EXPECT_TRUE(fault.empty()) << fault << "\n" << src;
  }
  // Without at least one clean source the table check would never have run and the test would pass
  // empty.
  EXPECT_GT(clean_count, 0) << "seed " << seed;
}

}  // namespace
}  // namespace kor_test
