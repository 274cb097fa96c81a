// Random input for the readers (parse_date, parse_time, parse_date_time,
// parse_number, scan_picture) and the formatters (edit_mask, edit_value):
// answers stay in their ranges and no output passes its capacity.  Run it
// longer with KOR_FUZZ_ITERATIONS and another KOR_FUZZ_SEED.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/picture.h"
#include "tests/runtime/base/dates_fixture.h"

namespace {

using kor_test::RegionalTest;

// Unset and empty both give dflt; other text is read in base 10, so KOR_FUZZ_ITERATIONS=200000
// runs 200000 rounds.
long env_number(const char *name, long dflt) {
  const char *s = std::getenv(name);
  return s != nullptr && *s != '\0' ? std::strtol(s, nullptr, 10) : dflt;
}

// The test framework builds a new fixture for each test, so each one starts its generator from the
// same seed. A failure therefore repeats with that seed, whichever other tests run beside it.
class Fuzz : public RegionalTest {
 protected:
  std::mt19937_64 rng{static_cast<std::uint64_t>(env_number("KOR_FUZZ_SEED", 20260315))};
  long iterations = env_number("KOR_FUZZ_ITERATIONS", 50000);

  // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng() % n); }

  // A text of pieces the readers know, with random bytes between.
  std::string text(const char *const *pieces, std::size_t n_pieces) {
    std::string s;
    // Zero to seven parts, so the empty text is tried too.
    std::size_t parts = below(8);
    for (std::size_t i = 0; i < parts; ++i) {
      // About one part in six is a raw byte from 0 to 255, which includes NUL and bytes above 127.
      if (below(6) == 0)
        s += static_cast<char>(below(256));
      else
        s += pieces[below(n_pieces)];
    }
    return s;
  }

  double value() {
    switch (below(8)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return below(2) ? INFINITY : -INFINITY;
      // A 53-bit integer is scaled by 2 to a power from -1074 to 1025. That reaches from the
      // smallest subnormals to products too large for a double, which become infinity.
      case 2: return std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(below(2100)) - 1074);
      // Hundredths from 0 down to -999.99; a draw of 0 gives negative zero.
      case 3: return -static_cast<double>(rng() % 100000) / 100.0;
      case 4: return static_cast<double>(rng() % 70000);
      // Up to 4999999999, so part of the draws lie past the range of an unsigned 32-bit integer.
      case 5: return static_cast<double>(rng() % 5000000000ULL);
      case 6: return 0;
      // Whole numbers from -1e9 to 1e9 divided by 1 to 1e8, which gives up to eight decimals.
      default: return (static_cast<double>(rng() % 2000000001) - 1e9) / std::pow(10, below(9));
    }
  }

  // Runs at the start of a round, because a reader can use up a flag such as debit, and each round
  // needs its own mix.
  void shake_settings() {
    kor::RegionalSettings& rs = kor::regional();
    rs.decimal_point = below(2) ? '.' : ',';
    // The separator is derived from the point so that the two never coincide.
    rs.thousands_sep = rs.decimal_point == '.' ? ',' : '.';
    rs.date_format = "123"[below(3)];
    rs.date_sep = "-/. :x"[below(6)];
    // One round in four takes an offset from -32768 to 32767; the others use 0.
    rs.year_offset = below(4) == 0 ? static_cast<int>(below(65536)) - 32768 : 0;
    rs.currency = "$E\xa3"[below(3)];
    rs.strict_numbers = below(2) == 0;
    // Replaces one month name by zero to three equal letters, such as "kk" or nothing. Nothing
    // here puts the name back, so changed names pile up over the rounds of a test.
    if (below(4) == 0) rs.month_names[below(12)] = std::string(below(4), static_cast<char>('a' + below(26)));
    kor::set_reference_date(below(3) == 0 ? static_cast<kor::day_number>(below(65536)) : 0);
    kor::edit_flags().error = below(10) == 0;
    kor::edit_flags().plain_point = below(10) == 0;
    kor::edit_flags().debit = below(4) == 0;
  }
};

// Writes into a buffer guarded on both sides; checks the guards.
struct Guarded {
  // The largest cap a test may pass to intact(). The 32 extra bytes of the array are the two
  // guards of 16.
  static constexpr std::size_t kRoom = 2100;
  char bytes[kRoom + 32];
  Guarded() { std::memset(bytes, 0x5A, sizeof bytes); }
  char *out() { return bytes + 16; }
  // With a cap below kRoom the unused room counts as guard as well. For cap 5, bytes 0 to 15 and
  // everything from byte 21 on must still hold 0x5A.
  bool intact(std::size_t cap) const {
    for (std::size_t i = 0; i < 16; ++i)
      if (bytes[i] != 0x5A) return false;
    for (std::size_t i = 16 + cap; i < sizeof bytes; ++i)
      if (bytes[i] != 0x5A) return false;
    return true;
  }
};

const char *const kDatePieces[] = {"1", "12", "25", "2079", "1900", "99", "251226", "12252026", "/", "-",
                                   ".", ",", " ", "  ", "dec", "June", "ma", "sept", "\xc3\xa4", "x",
                                   "99999999999999999999", "0", ":", "am", "PM", "24", "60", "\0"};
const char *const kNumberPieces[] = {"1", "0", "123", "999999999", ".", ",", "-", "+", "$", "E", "CR", "dr",
                                     "c", " ", "x", "\xa3", "99999999999999999999"};
const char *const kPicturePieces[] = {"9", "z", "*", "$", "-", "s", "ss", "(", ")", "(5)", "(0)", "(99999)",
                                      "(1025)", ".", "v", "t", " ", ",", "/", ":", "b", "%", "cr", "dr",
                                      "dd", "mm", "mmm", "yy", "yyyy", "yyy", "hh", "am", "pm", "x",
                                      "x(30)", "9(18)", "\x9c", "\xa3", "d", "m", "y"};
const char kMaskChars[] = "9z*$-()cd.t, /:b%DMmYyHhISP\x01\x7f\xff";
const char kLetters[] = "NDJLTZPFB1XAS";

TEST_F(Fuzz, DateAndTimeReaders) {
  for (long i = 0; i < iterations; ++i) {
    shake_settings();
    std::string s = text(kDatePieces, std::size(kDatePieces));
    int d = kor::parse_date(s);
    // Negative answers are codes, down to -4; all others must fit a 16-bit day number.
    ASSERT_TRUE(d >= -4 && d <= 65535) << s << " " << d;
    int t = kor::parse_time(s);
    // 86399 is 23:59:59, the last second of a day, so pieces such as "24" and "60" must not push
    // the answer past it.
    ASSERT_TRUE(t >= -2 && t <= 86399) << s << " " << t;
    std::int64_t dt = kor::parse_date_time(s);
    // The bound is the last second of day 65535, counted from day 25567: 39968 * 86400 + 86399 =
    // 3453321599. That is past a signed 32-bit integer, hence the LL and the 64-bit result.
    ASSERT_TRUE(dt >= -4 && dt <= (65535LL - 25567) * 86400 + 86399) << s << " " << dt;
    // A text has at most seven pieces of up to 20 characters, so 12345 can't be a real position.
    // Finding it unchanged means the scan did not store one.
    std::size_t rest = 12345;
    int d2 = kor::date_text_scan(s, &rest);
    ASSERT_TRUE(d2 >= -4 && d2 <= 65535);
    if (rest != 12345) {
      ASSERT_LE(rest, s.size());
    }
  }
}

TEST_F(Fuzz, NumberReader) {
  for (long i = 0; i < iterations; ++i) {
    shake_settings();
    std::string s = text(kNumberPieces, std::size(kNumberPieces));
    double v = 0;
    kor::type_word tw = 0;
    int rc = kor::parse_number(s, &v, &tw);
    ASSERT_TRUE(rc == 0 || rc == -1);
    if (rc == 0) {
      ASSERT_TRUE(std::isfinite(v)) << s;
      ASSERT_LE(kor::tw_digits(tw), 18) << s;
      // Of the four bits under 0x7800 only 0x4000 may be set. The digit counts and the sign bit
      // 0x400 lie below the tested bits and may vary.
      ASSERT_EQ(tw & 0x7800, 0x4000) << s;
    }
  }
}

TEST_F(Fuzz, PicturesAndMasks) {
  for (long i = 0; i < iterations; ++i) {
    shake_settings();
    std::string s = text(kPicturePieces, std::size(kPicturePieces));
    kor::Picture pic;
    int rc = kor::scan_picture(s, pic);
    ASSERT_TRUE(rc >= -1 && rc <= 1);
    // The length and terminator are checked before the return code is looked at, so a refused
    // picture must leave its mask in order too.
    ASSERT_LE(pic.mask_len, kor::Picture::kMaxMask);
    ASSERT_EQ(pic.mask_text[pic.mask_len], '\0');
    if (rc < 0) continue;
    // TW_DATE and TW_SECONDS count as numeric but are left out of the limit of 18 digits.
    if (kor::tw_numeric(pic.type) && pic.type != kor::TW_DATE && pic.type != kor::TW_SECONDS) {
      ASSERT_LE(kor::tw_digits(pic.type), 18) << s;
    } else if (!kor::tw_numeric(pic.type)) {
      // Pieces such as "(1025)" and "(99999)" ask for more than this; an accepted picture must
      // still stay within 1023.
      ASSERT_LE(pic.type, 1023) << s;
    }
    Guarded g;
    // A third of the rounds get 0 to 11 bytes, so that the output has to be cut, even to nothing.
    std::size_t cap = below(3) == 0 ? below(12) : Guarded::kRoom;
    double v = value();
    // The - 1 keeps the closing NUL of kLetters out of the draw.
    std::size_t n = kor::edit_mask(g.out(), cap, &v, pic.type, pic.mask(), kLetters[below(sizeof kLetters - 1)]);
    ASSERT_LE(n, cap) << s;
    ASSERT_TRUE(g.intact(cap)) << s;
  }
}

TEST_F(Fuzz, FormattersOnAnyMaskTypeAndValue) {
  for (long i = 0; i < iterations; ++i) {
    shake_settings();
    std::string mask;
    for (std::size_t k = below(60); k > 0; --k) mask += kMaskChars[below(sizeof kMaskChars - 1)];
    kor::type_word tw = static_cast<kor::type_word>(rng());
    // Half the rounds keep only the low 11 bits and set 0x2000, so 0xABCD becomes 0x23CD. The
    // other half use whatever bits the generator gave.
    if (below(2)) tw = static_cast<kor::type_word>((tw & 0x07FF) | 0x2000);
    double v = value();
    char letter = kLetters[below(sizeof kLetters - 1)];
    Guarded g;
    std::size_t cap = below(3) == 0 ? below(12) : Guarded::kRoom;
    std::size_t n = kor::edit_mask(g.out(), cap, &v, tw, mask, letter);
    ASSERT_LE(n, cap);
    ASSERT_TRUE(g.intact(cap)) << mask;
    // v is a double of eight bytes, so a character width would read beyond it. AlphaValues tries
    // these letters with a real text and its length.
    if (letter == 'A' || letter == 'S' || letter == 'X') continue;  // those point at characters
    Guarded g2;
    n = kor::edit_value(g2.out(), cap, &v, tw, letter, 0);
    ASSERT_LE(n, cap);
    ASSERT_TRUE(g2.intact(cap));
    // The exact width is only due when there is room for it; a small cap may cut the number short.
    if (cap == Guarded::kRoom && letter == 'N' && kor::tw_numeric(tw)) {
      // Numbers always fill the width of their type word.
      int width = kor::tw_int_digits(tw) + (kor::tw_signed(tw) ? 1 : 0) + kor::tw_decimals(tw) +
                  (kor::tw_decimals(tw) > 0 ? 1 : 0);
      // Ten integer digits, a sign and two decimals make 10 + 1 + 2 + 1 = 14 characters. This
      // holds for NaN and infinity too, since v may be either.
      ASSERT_EQ(n, static_cast<std::size_t>(width)) << v << " 0x" << std::hex << tw;
    }
  }
}

TEST_F(Fuzz, AlphaValues) {
  for (long i = 0; i < iterations / 4; ++i) {
    std::string src;
    for (std::size_t k = below(80); k > 0; --k) src += static_cast<char>(below(256));
    kor::type_word width = static_cast<kor::type_word>(below(1100));
    Guarded g;
    // Half the caps are below 200 while widths run to 1099, so both limits get to decide the
    // length.
    std::size_t cap = below(2) ? below(200) : Guarded::kRoom;
    std::size_t n = kor::edit_value(g.out(), cap, src.data(), width, "ASX"[below(3)], src.size());
    // The length depends on width and cap, not on the source: width 300 with cap 120 gives 120,
    // even when src is empty.
    ASSERT_EQ(n, std::min<std::size_t>(width, cap));
    ASSERT_TRUE(g.intact(cap));
    // Control bytes from src must not come through. The cast matters where char is signed, as
    // bytes above 127 would compare as negative.
    for (std::size_t k = 0; k < n; ++k) ASSERT_GE(static_cast<unsigned char>(g.out()[k]), 32);
  }
}

}  // namespace
