// Fields end to end: korcmp writes the table, optdump reads the fields
// back, the data area of the file holds each field's initial value, and
// korspl runs a procedure whose parameters come from its command line and
// go back through the -p file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/optab/layout.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
namespace L = kor::optab;

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// googletest builds a new fixture object for each test, so src and tmp start afresh every time,
// while the static install_ is set up once and shared by the whole suite. A test must therefore
// leave the installation as it found it.
class FieldsEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { install_ = new kor_test::TestInstall; }
  static void TearDownTestSuite() {
    delete install_;
    install_ = nullptr;
  }

  // The working directory is src, so bare names such as "decl.op6" or "out.txt" in an argument
  // list resolve to the files that src.file() names. KORPATH points at the same directory.
  RunResult run(std::vector<std::string> argv) {
    kor_test::RunOptions o;
    o.cwd = src.path();
    o.env = {{"KORVEL", install_->root()}, {"TMPDIR", tmp.path()}, {"KORCMPINC", ""},
             {"KORPATH", src.path()}};
    return kor_test::run(argv, o);
  }
  // The caller has to check the exit code, since a failed compile comes back as an ordinary
  // result.
  RunResult korcmp(const std::string& name, const std::string& text) {
    src.write(name + ".spl", text);
    return run({"korcmp", "-l", "-n", name + ".spl"});
  }

  // optdump's line of each field: name -> "type 0x.... 'L' occurs n size n".
  std::map<std::string, std::string> dumped_fields(const std::string& table) {
    RunResult r = run({"optdump", table});
    // These are EXPECTs because an ASSERT can't be used in a function that returns a value; after
    // a failure the parse still runs on whatever was printed.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "check: sound")) << r.out;
    std::map<std::string, std::string> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      // A field line needs an '@', a quoted name and " type 0x"; other lines are passed over. The
      // name is what stands between the first two quotes, and the description is cut before "
      // storage", so tests don't depend on where a field was placed. A name that appears twice
      // keeps its last line.
      std::size_t q = line.find('"'), t = line.find(" type 0x");
      if (line.find('@') == std::string::npos || q == std::string::npos || t == std::string::npos)
        continue;
      std::string name = line.substr(q + 1, line.find('"', q + 1) - q - 1);
      std::string rest = line.substr(t + 1);
      out[name] = rest.substr(0, rest.find(" storage"));
    }
    return out;
  }

  static kor_test::TestInstall *install_;
  kor_test::TempDir src, tmp;
};

kor_test::TestInstall *FieldsEndToEnd::install_ = nullptr;

// The MODE condition mentions every field, the local h included, so each has a reference. Size is
// that of one element: g is 12 with occurs 4, not 48.
TEST_F(FieldsEndToEnd, WrittenTableHoldsEachDeclarationsTypeLetterAndSize) {
  RunResult r = korcmp("decl",
                       "DEFINE a PIC 9(5).99\n"
                       "DEFINE b TYPE ZONED PIC 9(3)\n"
                       "DEFINE c TYPE DATE\n"
                       "DEFINE d TYPE STRING\n"
                       "DEFINE e TYPE COLOUR\n"
                       "DEFINE f TYPE NUMERIC\n"
                       "DEFINE g PIC x(12) OCCURS 4\n"
                       "PROCEDURE main LOCAL h TYPE FLOAT\n"
                       "MODE chk WHEN a = 1 AND b = 2 AND c = 3 AND d = \"x\" AND e = 4 AND f = 5\n"
                       "  AND g[1] = \"y\" AND h = 6\n"
                       "END-PROCEDURE\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Looking up a name that optdump didn't list gives an empty string, so a lost field shows up as
  // a failed comparison and not as a crash.
  std::map<std::string, std::string> f = dumped_fields("decl.op6");
  EXPECT_EQ(f["a"], "type 0x20A2 'N' occurs 1 size 4");
  EXPECT_EQ(f["b"], "type 0x1060 'Z' occurs 1 size 3");
  EXPECT_EQ(f["c"], "type 0x2080 'D' occurs 1 size 2");
  EXPECT_EQ(f["d"], "type 0x0028 'S' occurs 1 size 40");
  EXPECT_EQ(f["e"], "type 0x20A0 'N' occurs 1 size 4");
  EXPECT_EQ(f["f"], "type 0x25C4 'N' occurs 1 size 8");
  EXPECT_EQ(f["g"], "type 0x000C 'A' occurs 4 size 12");
  EXPECT_EQ(f["h"], "type 0x45C4 'F' occurs 1 size 8");
}

TEST_F(FieldsEndToEnd, DataAreaOfTheFileHoldsBlanksZerosAndZonedZeros) {
  RunResult r = korcmp("data",
                       "DEFINE al PIC x(5) OCCURS 2\n"
                       "DEFINE bi PIC 9(7)\n"
                       "DEFINE zo TYPE ZONED PIC 9(4)\n"
                       "DEFINE st TYPE STRING PIC x(3)\n"
                       "DEFINE unused PIC x(9)\n"
                       "PROCEDURE main\n"
                       "MODE chk WHEN al[1] = \"x\" AND bi = 1 AND zo = 2 AND st = \"y\"\n"
                       "END-PROCEDURE\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "INFO  Defined field not referenced - 'unused'")) << r.out;
  std::string bytes = read_file(src.file("data.op6"));
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  // The header has to be accepted before the two lengths are read from it, as the table and every
  // offset below are built on them.
  ASSERT_EQ(L::check_header(p, bytes.size()), L::HeaderState::ok);
  std::uint32_t ops = L::get_raw(p, L::header::ops_length);
  std::uint32_t data = L::get_raw(p, L::header::data_length);
  // The file is the operations area followed directly by the data area, with nothing between or
  // after them.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(ops) + data);
  L::Table t(p, ops, data);
  std::map<std::string, std::string> held;
  t.walk(t.head(L::header::first_field), L::field::size, L::field::next, [&](const L::Rec& f) {
    std::uint32_t at = f.get(L::field::storage);
    // The whole array is taken, not one element: al is 5 * 2 = 10 bytes.
    std::uint32_t n = f.get(L::field::elem_size) * f.get(L::field::occurs);
    std::string name(t.text(f.get(L::field::name)));
    // Storage 0 marks a field that was given no place in the data area, so there are no bytes to
    // read.
    if (at == 0) {
      held[name] = "none";
      return;
    }
    // A failure here leaves only the lambda, so the walk goes on to the next field. The check
    // comes before substr, which would throw on a start past the end of the file.
    ASSERT_TRUE(t.data_fits(at, n)) << name;
    // Storage offsets count from the start of the data area, hence the operations length is added
    // to get a file position.
    held[name] = bytes.substr(ops + at, n);
  });
  EXPECT_EQ(held["al"], std::string(10, ' '));
  // The count constructor is needed for zero bytes, as a literal of NULs would turn into an empty
  // string.
  EXPECT_EQ(held["bi"], std::string(4, '\0'));
  EXPECT_EQ(held["zo"], "0000");
  EXPECT_EQ(held["st"], std::string(3, '\0'));
  EXPECT_EQ(held["unused"], "none");
}

// Each declaration breaks one rule, except the MODE line, which breaks two. The locals fail by
// their sum: 2 + 32000 + 32000 = 64002 bytes are taken before x3 asks for 2000 more.
TEST_F(FieldsEndToEnd, BadDeclarationsFailTheCompileWithoutATable) {
  RunResult r = korcmp("bad",
                       "DEFINE a PIC zzz,zz9.99\n"
                       "DEFINE c TYPE DATE PIC x(10)\n"
                       "DEFINE d PIC 9 OCCURS 40000\n"
                       "DEFINE e PIC x(4000) OCCURS 10\n"
                       "MODE m ICON 300 SECURITY 12\n"
                       "PROCEDURE main LOCAL x1 PIC x(2000) OCCURS 16 x2 PIC x(2000) OCCURS 16\n"
                       "  x3 PIC x(2000)\n"
                       "MODE chk WHEN x1[1] = \"a\" AND x2[1] = \"b\" AND x3 = \"c\"\n"
                       "END-PROCEDURE\n");
  EXPECT_EQ(r.exit_code, 1) << r.out;  // the line of the first error
  // The last entry has no line prefix, so it matches wherever the overflow is reported.
  const char *lines[] = {
      "bad.spl, line 1: ERROR  Invalid PICTURE string - 'zzz,zz9.99'",
      "bad.spl, line 2: ERROR  PICTURE & TYPE not compatible",
      "bad.spl, line 3: ERROR  Invalid field occurrence - '40000'",
      "bad.spl, line 4: ERROR  Storage allocation for field too large - 'x(4000)'",
      "bad.spl, line 5: ERROR  Numeric value invalid or out of range - '300'",
      "bad.spl, line 5: ERROR  Numeric value invalid or out of range - '12'",
      "ERROR  Local field data storage size overflow - 'x3'",
  };
  for (const char *l : lines) EXPECT_TRUE(contains(r.out, l)) << l << "\n" << r.out;
  // The seven expected texts all differ, so a total of seven also rules out any further error.
  EXPECT_TRUE(contains(r.out, "*** Errors found = 7")) << r.out;
  EXPECT_FALSE(std::ifstream(src.file("bad.op6")).good());
}

const char kEcho[] = "PROCEDURE echo PARAMETERS a PIC 9(3) b PIC x(5) RETURNING a b\nEND-PROCEDURE\n";

// korspl runs procedures once the executor is in; until then it says so.
TEST_F(FieldsEndToEnd, ParametersFromTheCommandLineAreReturnedInThePFile) {
  RunResult c = korcmp("echo", kEcho);
  ASSERT_EQ(c.exit_code, 0) << c.out;
  RunResult r = run({"korspl", "-b", "-p", "out.txt", "echo", "42", "abc"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Values come back one to a line in RETURNING order and without padding: "abc" stays three
  // characters though b is x(5).
  EXPECT_EQ(read_file(src.file("out.txt")), "42\nabc\n");
}

// The compile has to succeed first, so that the failure belongs to the run, where one argument is
// given for two parameters.
TEST_F(FieldsEndToEnd, MissingParameterEndsTheRun) {
  RunResult c = korcmp("echo", kEcho);
  ASSERT_EQ(c.exit_code, 0) << c.out;
  RunResult r = run({"korspl", "-b", "-p", "out.txt", "echo", "42"});
  EXPECT_NE(r.exit_code, 0);
  // Both streams are joined because the test doesn't fix which one carries the message.
  EXPECT_TRUE(contains(r.err + r.out, "Insufficient number of parameters passed to program"))
      << r.out << r.err;
}

}  // namespace
