// Broken declarations never crash or hang the compiler, and nothing of
// one program's fields (the name cache, the list's end) reaches the next.
#include <string>

#include "compiler/output/ops_area.h"
#include "tests/compiler/fields/fields_fixture.h"

namespace {

const char kSource[] =
    "DEFINE a PIC 9(5).99 ROUNDED b TYPE ZONED PIC 9(3) OCCURS 4 TIMES\n"
    "DEFINE c PIC x(20) UPPER-CASE DB-COLUMN-NAME \"C\" DRILL-BACK \"d\" d LIKE c\n"
    "MODE post PROCESS REMOVE PROMPT \"Post\" HELP \"H\" WHEN a > 1 ICON 3 SECURITY 2\n"
    "PROCEDURE echo PARAMETERS ARE FIELD p PIC 9(3) q PIC x(5) RETURNING p q LOCAL r TYPE DATE\n"
    "MODE chk WHEN p = 1 AND q = \"x\" AND b[2] = 3 AND r = 0 AND c = d\n"
    "END-PROCEDURE\n";

class Robust : public kor_test::ProgramTest {
 protected:
  // The operations area byte for byte, and the data of each program
  // field (the bytes the data area skips to align storage are left out).
  std::string areas() {
    std::string out(reinterpret_cast<const char *>(kor::op_start()), kor::op_break());
    for (const kor_test::FieldSeen& f : program_fields())
      out += "|" + f.name + "=" + data(f.storage, f.size * static_cast<std::size_t>(f.occurs));
    return out;
  }
};

TEST_F(Robust, EveryPrefixOfTheSourceCompilesWithoutCrashing) {
  std::string src = kSource;
  for (std::size_t n = 0; n <= src.size(); ++n) {
    compile(src.substr(0, n));
    EXPECT_FALSE(aborted) << n;
  }
  compile(src);
  EXPECT_EQ(errors(), 0) << messages;
}

TEST_F(Robust, EveryWordDroppedInTurnCompilesWithoutCrashing) {
  std::string src = kSource;
  for (std::size_t at = 0; at < src.size();) {
    std::size_t end = src.find_first_of(" \n", at);
    if (end == std::string::npos) break;
    compile(src.substr(0, at) + src.substr(end + 1));
    EXPECT_FALSE(aborted) << src.substr(at, end - at);
    at = end + 1;
  }
}

TEST_F(Robust, AFailedProgramLeavesNothingForTheNext) {
  std::string good = kSource;
  compile(good);
  ASSERT_EQ(errors(), 0) << messages;
  std::string alone = areas();
  // A program with more fields than the cache holds and an error.
  std::string bad;
  for (int i = 0; i < 30; ++i) bad += "DEFINE z" + std::to_string(i) + " PIC x(3)\n";
  bad += "PROCEDURE main\nMODE m WHEN z1 = \"a\" AND z29 = 1\nEND-PROCEDURE\n";
  compile(bad);
  EXPECT_GE(errors(), 1);
  compile(good);
  ASSERT_EQ(errors(), 0) << messages;
  EXPECT_EQ(areas(), alone);
}

}  // namespace
