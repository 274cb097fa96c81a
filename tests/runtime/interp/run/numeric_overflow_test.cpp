// Values too large for their storage: just inside and just outside every
// storage kind and width, the overflow report under strict numbers, and
// the stored bytes without it (the low digits or bytes, as a business
// program of such systems expects).  And the factorial loop into a
// 6-byte binary field through korcmp and korspl.
#include <cmath>

#include "runtime/base/values/storage.h"
#include "runtime/interp/run/termination.h"
#include "tests/runtime/interp/run/report_fixture.h"
#include "tests/support/run.h"

namespace report_test {

namespace {

using kor::type_word;

// Doubles are stored into fields of several storage kinds, at the limit and just past it, to check
// that storage_holds, the overflow hook and the stored bytes agree. The small builders pack a type
// word from the format, a sign flag, the integer digits shifted left by 5 and the decimals in the
// low bits: binary(8, true, 2) gives 6 << 5 | 2 = 194 beside its flags. Later tests follow an
// overflow into the fatal report, and then through a compiled program run as a separate process.
constexpr type_word binary(int digits, bool sign = false, int decimals = 0) {
  return type_word(kor::TW_BINARY | (sign ? kor::TW_SIGNED : 0) | (digits - decimals) << 5 | decimals);
}
constexpr type_word zoned(int digits, bool sign = false, int decimals = 0) {
  return type_word(kor::TW_ZONED | (sign ? kor::TW_SIGNED : 0) | (digits - decimals) << 5 | decimals);
}
constexpr type_word sortable(int digits, int decimals = 0) {
  return type_word(kor::TW_SORTABLE | kor::TW_SIGNED | (digits - decimals) << 5 | decimals);
}
constexpr type_word floating(int digits) { return type_word(kor::TW_FLOAT | digits << 5); }

int overflows = 0;
double last_overflow = 0;
void count_overflow(double v) {
  ++overflows;
  last_overflow = v;
}

TEST(StorageHolds, JustInsideAndJustOutsideEveryKindAndWidth) {
  struct Case {
    const char *what;
    type_word t;
    double inside, outside;
  };
  // For binary the bytes set the limit, not the digits: 9(2) takes 65535. S9(6)V99 is kept scaled
  // by 100, so 21474836.47 becomes 2147483647, the largest signed 4-byte value. Zoned S9(3)V9
  // refuses -999.96 because it rounds to 1000.0, a fourth integer digit. The 8-byte inside values
  // are the largest doubles below 2^64 and 2^63.
  const Case cases[] = {
      {"2-byte binary 9(2)", binary(2), 65535, 65536},
      {"2-byte binary S9(4)", binary(4, true), -32768, 32768},
      {"4-byte binary 9(8)", binary(8), 4294967295.0, 4294967296.0},
      {"4-byte binary S9(6)V99", binary(8, true, 2), 21474836.47, 21474836.48},
      {"6-byte binary 9(12)", binary(12), 281474976710655.0, 281474976710656.0},
      {"8-byte binary 9(18)", binary(18), 18446744073709549568.0, 18446744073709551616.0},
      {"8-byte binary S9(18)", binary(18, true), 9223372036854774784.0, 9223372036854775808.0},
      {"zoned 9(3)", zoned(3), 999, 1000},
      {"zoned S9(3)V9", zoned(4, true, 1), -999.9, -999.96},
      {"sortable 9(4), 3 bytes", sortable(4), 9999, 10000},
      {"sortable 9(3)V99, 3 pairs, carried", sortable(5, 2), 999999, 999999.5},
      {"4-byte float", floating(6), 3.0e38, 3.5e38},
      {"8-byte float", floating(15), 1e308, INFINITY},
  };
  kor::store_overflow_hook old = kor::set_store_overflow_hook(count_overflow);
  for (const Case& c : cases) {
    unsigned char buf[16] = {};
    overflows = 0;
    EXPECT_TRUE(kor::storage_holds(c.inside, c.t)) << c.what;
    kor::dbl_to_fld(&c.inside, c.t, buf);
    EXPECT_EQ(overflows, 0) << c.what;
    // Read back where a double and the reader keep every digit.
    double back = 0;
    kor::fld_to_dbl(buf, c.t, &back);
    // From 2^53 = 9007199254740992 on, neighbouring doubles lie more than 1 apart, and a 4-byte
    // float drops digits, so equality is asked of the other cases only.
    bool exact = std::fabs(c.inside) < 9007199254740992.0 && kor::tw_format(c.t) != kor::TW_FLOAT;
    if (exact) {
      EXPECT_EQ(back, c.inside) << c.what;
    }
    EXPECT_FALSE(kor::storage_holds(c.outside, c.t)) << c.what;
    kor::dbl_to_fld(&c.outside, c.t, buf);
    // The count was still 0 after the first store, so exactly 1 also shows that storage_holds
    // itself does not call the hook.
    EXPECT_EQ(overflows, 1) << c.what;
    EXPECT_EQ(last_overflow, c.outside) << c.what;
  }
  double nan = NAN;
  EXPECT_FALSE(kor::storage_holds(nan, binary(4)));
  EXPECT_TRUE(kor::storage_holds(1e300, 20));  // alpha holds anything
  kor::set_store_overflow_hook(old);
}

TEST(StorageHolds, WithoutTheHookTheLowBytesAndDigitsAreStored) {
  unsigned char buf[8] = {};
  double v = 150;  // a 2-byte binary 9(2) keeps 150 itself
  kor::dbl_to_fld(&v, binary(2), buf);
  double back = 0;
  kor::fld_to_dbl(buf, binary(2), &back);
  EXPECT_EQ(back, 150);
  // 17! lies between 2^48 and 2 * 2^48, so dropping the high bytes takes off 2^48 once and leaves
  // 74212451385344.
  v = 355687428096000.0;  // 17! into 6 bytes: its low 6 bytes
  kor::dbl_to_fld(&v, binary(12), buf);
  kor::fld_to_dbl(buf, binary(12), &back);
  EXPECT_EQ(back, 355687428096000.0 - 281474976710656.0);
  v = 12345;  // zoned 9(3): its low digits
  kor::dbl_to_fld(&v, zoned(3), buf);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 3), "345");
}

class Overflow : public ReportTest {};

TEST_F(Overflow, StrictNumbersReportTheValue) {
  load();
  kor::install_signals();
  unsigned char buf[8] = {};
  double v = 1e6;
  // 1000000 is past the 65535 of a 2-byte field, yet with the flag off the store must pass without
  // ending the run.
  kor::dbl_to_fld(&v, binary(4), buf);  // strict numbers off: no report
  EXPECT_EQ(error_log(), "");
  kor::regional().strict_numbers = true;
  cells.inputs = {"y"};
  Ended e = run([&] { kor::dbl_to_fld(&v, binary(4), buf); });
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(error_log().find("***  NUMERIC OVERFLOW  ***\nVALUE: 1000000\n"), std::string::npos)
      << error_log();
  // Both hooks are process-wide, so they are cleared here lest a later test's overflow or zero
  // divisor end in a report.
  kor::set_store_overflow_hook(nullptr);
  kor::eval_stack().on_divide_by_zero = nullptr;
}

// 16! fits a 6-byte binary PIC 9(12); 17! does not.
std::string factorial(int n) {
  // i is raised before the multiplication, so the loop multiplies by 2 up to n and stops with i
  // equal to n; for 16 that is 15 passes.
  return "PROCEDURE main RETURNING f PIC 9(12)\n"
         "DEFINE i PIC 9(2)\n"
         "SET f = 1\n"
         "SET i = 1\n"
         "WHILE i < " + std::to_string(n) + "\n"
         "  SET i += 1\n"
         "  SET f = f * i\n"
         "END-WHILE\n"
         "END-PROCEDURE\n";
}

TEST(OverflowRun, AFactorialLoopIntoSixBytes) {
  kor_test::TestInstall inst;
  kor_test::TempDir app;
  auto run = [&](const std::vector<std::string>& argv) {
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst.root()}, {"KORPATH", app.path()}, {"TMPDIR", app.path()},
             {"NETKORVEL", ""}, {"KORCMPINC", ""}};
    return kor_test::run(argv, o);
  };
  // Both programs are compiled while the user has level 9; the last run, at level 5, reuses f17 as
  // compiled here.
  for (int n : {16, 17}) {
    app.write("f" + std::to_string(n) + ".spl", factorial(n));
    auto r = run({"korcmp", "-l", "-n", "f" + std::to_string(n) + ".spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // The installation's user has security level 9: strict numbers.
  auto r = run({"korspl", "-b", "-p", app.file("r16"), "f16"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("r16")), "20922789888000\n");
  r = run({"korspl", "-b", "-p", app.file("r17"), "f17"});
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_NE(kor_test::read_file(inst.path("lib/error.log"))
                .find("***  NUMERIC OVERFLOW  ***\nFIELD: f\nVALUE: 355687428096000\n"),
            std::string::npos);
  // Below level 9, without strict numbers: the low 6 bytes of 17!.
  inst.write("lib/koruser", kor::login_name() + ":5::Test User:::a:::\n");
  r = run({"korspl", "-b", "-p", app.file("low"), "f17"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("low")), "74212451385344\n");
}

}  // namespace

}  // namespace report_test
