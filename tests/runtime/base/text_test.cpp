// Letter case and the wildcard matcher.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/values/letter_case.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/text/wildcard.h"
#include "tests/support/run.h"

namespace {

TEST(LetterCase, SingleByte) {
  std::string s = "abc";
  EXPECT_EQ(kor::upper_str(s), 1);
  EXPECT_EQ(s, "ABC");
  EXPECT_EQ(kor::upper_str(s), 0);
  EXPECT_EQ(kor::lower_str(s), 1);
  EXPECT_EQ(s, "abc");
  char c[] = "Mixed 123 \xe9t\xc9";
  EXPECT_EQ(kor::upper_str(c), 1);
  EXPECT_STREQ(c, "MIXED 123 \xe9T\xc9");  // only ASCII letters change
  char empty[] = "";
  EXPECT_EQ(kor::lower_str(empty), 0);
}

TEST(LetterCase, DoubleByte) {
  char saved = kor::regional().char_mode;
  kor::regional().char_mode = 'D';
  char s[] = "\x82\x61\x62";
  EXPECT_EQ(kor::upper_str(s), 1);
  EXPECT_STREQ(s, "\x82\x61\x42");  // the byte after 0x82 belongs to its character
  char t[] = "a\x82";
  EXPECT_EQ(kor::upper_str(t), 1);  // a lead byte at the end stays as it is
  EXPECT_STREQ(t, "A\x82");
  std::string u("\x82" "A" "B", 3);
  EXPECT_EQ(kor::lower_str(u), 1);
  EXPECT_EQ(u, "\x82" "Ab");
  for (char single : {'S', 'M'}) {  // M is UTF-8 only for XML reports
    kor::regional().char_mode = single;
    char v[] = "\x82\x61";
    EXPECT_EQ(kor::upper_str(v), 1);
    EXPECT_STREQ(v, "\x82\x41") << single;
  }
  kor::regional().char_mode = saved;
}

struct Match {
  const char *subject;
  const char *pattern;
  int result;
};

TEST(Wildcard, Matches) {
  const Match cases[] = {
      {"report.spl", "*.spl", 0},       // a leading '*' is a plain character
      {"report.spl", "?*\\.spl$", 1},
      {"aab", "^ab", 0},
      {"report.spl", "\\.spl", 7},
      {"report.spl", "^spl", 0},
      {"abc", "[a-b]c", 2},
      {"abc", "[~a]", 2},
      {"", "?*", 0},                     // an empty subject matches nothing
      {"x", "^", 1},                     // the anchor alone
      {"x", "~x", 1},                    // '~' anchors too
      {"ax", "~x", 0},
      {"abc", "c$", 3},
      {"abc", "b$", 0},
      {"ab\ncd", "b$", 2},               // '$' at a newline
      {"ab\ncd", "a?*d", 0},             // '?' does not cross a newline
      {"a.b.spl", "^?*\\.spl$", 1},      // the run gives back until the rest matches
      {"my.report.spl", "?*\\.spl", 1},
      {"xb", "a*b", 2},
      {"aaab", "a*b", 1},
      {"ABC", "abc", 0},                 // case matters
      {"a*b", "a\\*b", 1},
      {"a]b", "[\\]]", 2},
      {"m-z", "[-]", 2},
      {"q", "[a-", 0},                   // an unclosed set matches nothing
      {"abcabd", "ab[d]", 4},
      {"aaa", "a**", 0},                 // the second '*' is a plain character
      {"aa*", "a**", 1},
      {"x", "", 1},
      {"abcdef", "?*f$", 1},
      {"hello", "l*o", 3},
      {"zzz", "[~z]*$", 0},              // tried at the characters only, not after the last
  };
  for (const auto& c : cases)
    EXPECT_EQ(kor::pattern_match(c.subject, c.pattern), c.result)
        << "'" << c.subject << "' ~ '" << c.pattern << "'";
}

TEST(Wildcard, LongSubjectsStayFast) {
  // Many repeats against a subject that never matches: linear, not exponential.
  std::string subject(20000, 'a');
  EXPECT_EQ(kor::pattern_match(subject, "?*?*?*?*?*?*?*?*b"), 0);
  EXPECT_EQ(kor::pattern_match(subject + "b", "?*?*?*?*b$"), 1);
}

}  // namespace

namespace {

TEST(Wildcard, Probe) {
  auto r = kor_test::run({"korprobe", "match", "report.spl", "?*\\.spl$"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");
  r = kor_test::run({"korprobe", "case", "upper", "abc"});
  EXPECT_EQ(r.out, "ABC (1)\n");
}

}  // namespace
