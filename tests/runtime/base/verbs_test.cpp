// The verb table and its lookup.
#include "runtime/base/verbs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor::find_verb;
using kor::verb_table;
using kor::VERB_TABLE_ROWS;

TEST(Verbs, EveryWordFindsItsOwnToken) {
  for (std::size_t i = 0; i < VERB_TABLE_ROWS; ++i) {
    SCOPED_TRACE(verb_table[i].word);
    // find_verb answers 0 for a word it does not know, so a row with token 0 could not be told
    // from a miss.
    EXPECT_NE(verb_table[i].token, 0u);
    EXPECT_EQ(find_verb(verb_table[i].word), verb_table[i].token);
  }
}

TEST(Verbs, TableIsSortedUnderTheLookupComparison) {
  // The loop runs one past the last counted row on purpose: verb_table[VERB_TABLE_ROWS] is the end
  // row, and it too must sort after the word before it. Requiring a strict increase also rules out
  // two rows that compare equal.
  for (std::size_t i = 1; i <= VERB_TABLE_ROWS; ++i) {
    SCOPED_TRACE(verb_table[i].word);
    EXPECT_GT(kor::verb_cmp(verb_table[i].word, verb_table[i - 1].word), 0)
        << "after " << verb_table[i - 1].word;
  }
  EXPECT_EQ(kor::check_verbs(), nullptr);
  EXPECT_STREQ(verb_table[VERB_TABLE_ROWS].word, "\x7f");
  EXPECT_EQ(verb_table[VERB_TABLE_ROWS].token, 0u);
}

TEST(Verbs, HyphenSpellingsFindTheUnderscoredWord) {
  // Every word with '_' inside is also found written with '-' in its place.
  int tried = 0;
  for (std::size_t i = 0; i < VERB_TABLE_ROWS; ++i) {
    std::string w = verb_table[i].word;
    // The search for '_' starts at position 1, because only an inner underscore may be written as
    // a hyphen; a leading '-' is compared as an ordinary character.
    if (w.size() < 2 || w.find('_', 1) == std::string::npos) continue;
    for (std::size_t p = 1; p < w.size(); ++p)
      if (w[p] == '_') w[p] = '-';
    SCOPED_TRACE(w);
    EXPECT_EQ(find_verb(w), verb_table[i].token);
    ++tried;
  }
  // Guards against the loop passing without having tested anything, for instance if the skip above
  // dropped every row.
  EXPECT_GT(tried, 300);
}

struct Lookup {
  const char *word;
  std::uint32_t token;
};

TEST(Verbs, KnownWords) {
  // A token packs class, attribute and code as 8, 8 and 16 bits: display is 0x300C049C, that is
  // 30/0C/049C. Spellings of one verb share a token, as add_month and add_months do, while check,
  // check_auth and check_box are distinct verbs despite the common prefix.
  const Lookup cases[] = {
      {"display", 0x300C049C},  {"add_months", 0x09120096}, {"add_month", 0x09120096},
      {"add-months", 0x09120096}, {"end_if", 0x306C0550},   {"end-if", 0x306C0550},
      {"endif", 0x306C0550},    {"aand", 0x08000064},       {"a_and", 0x08000064},
      {"back-to-detail", 0x3000017C}, {"and", 0x102000D2},  {"or", 0x10200C4E},
      {"like", 0x1224097E},     {"between", 0x100001B8},    {"in", 0x10200834},
      {"then", 0x226010E0},     {"else", 0x306C050A},       {"@", 0x10000320},
      {"!=", 0xBB8},            {"<>", 0xBB8},              {"=", 0x5E6},
      {"<=", 0x96A},            {"(", 0x942},               {"}", 0xE9C},
      {",", 0x2CB},             {"-", 0xA8C},               {"-=", 0xA96},
      {"api", 0x700000F5},      {"menu", 0x70000A6E},       {"proc", 0x70000D34},
      {"procedure", 0x70000D34}, {"screen", 0x70000EF6},    {"select", 0x36000F3C},
      {"translate", 0x1167},    {"locked-folder-icon", 0x0800081C},
      {"check_auth", 0x09120295}, {"check_authorisation", 0x09120295},
      {"check_authorization", 0x09120295}, {"check-auth", 0x09120295},
      {"check", 0x04000294},    {"check_box", 0x30000297},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(find_verb(c.word), c.token);
  }
}

TEST(Verbs, WordsNotInTheTable) {
  // These include near misses on both sides of a real word (displa, displays), a change of case,
  // and the end row's own word "\x7f", which must not count as a find.
  for (const char *w : {"no_such_word", "a_b", "", "displays", "displa", "zzz", "\x7f", "-display",
                        "_display", "DISPLAY", "check_aut", "x"}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(find_verb(w), 0u);
  }
}

// The arguments are not interchangeable: an underscore that only the second word has is forgiven
// (endif against end_if), but one that only the first word has is not (a_b against ab).
TEST(Verbs, Comparison) {
  EXPECT_EQ(kor::verb_cmp("a_b", "ab"), -1);  // a skipped '_' leaves the words unequal
  EXPECT_EQ(kor::verb_cmp("endif", "end_if"), 0);
  EXPECT_EQ(kor::verb_cmp("end-if", "end_if"), 0);
  EXPECT_LT(kor::verb_cmp("abc", "abd"), 0);
  EXPECT_GT(kor::verb_cmp("abd", "abc"), 0);
  EXPECT_GT(kor::verb_cmp("abc", "ab"), 0);
  EXPECT_LT(kor::verb_cmp("-x", "x"), 0);  // a leading '-' is a character of its own
}

TEST(Verbs, NameOfAToken) {
  // Where several words share a token, one name has to stand for all of them: "<>" and "!=" are
  // both 0xBB8, and the name given back is "!=".
  EXPECT_STREQ(kor::verb_name(find_verb("<>")), "!=");
  EXPECT_STREQ(kor::verb_name(find_verb("add_months")), "add_month");
  EXPECT_STREQ(kor::verb_name(0x0096), "add_month");  // the code alone
  EXPECT_STREQ(kor::verb_name(find_verb("end_api")), "end_api");
  EXPECT_STREQ(kor::verb_name(find_verb("enable_tool_bar")), "enable_tool_bar");
  EXPECT_EQ(kor::verb_name(0x0000FFFE), nullptr);
  // Code 0 belongs to the end row, so it must give no name rather than "\x7f".
  EXPECT_EQ(kor::verb_name(0), nullptr);
}

TEST(Verbs, NamedConstantsMatchTheTable) {
  EXPECT_EQ(kor::VERB_DISPLAY, find_verb("display"));
  EXPECT_EQ(kor::VERB_OP_LTGT, find_verb("<>"));
  EXPECT_EQ(kor::VERB_LOCKED_FOLDER_ICON, find_verb("locked-folder-icon"));
  EXPECT_EQ(kor::VERB_CHECK_AUTH, find_verb("check_authorization"));
  EXPECT_EQ(kor::verb_class(kor::VERB_SELECT), 0x36u);
  EXPECT_EQ(kor::verb_attr(kor::VERB_DISPLAY), 0x0Cu);
  EXPECT_EQ(kor::verb_code(kor::VERB_DISPLAY), 0x049Cu);
}

TEST(Verbs, ClassBits) {
  // Built-in functions carry 0x09, plain built-in names 0x08 alone.
  EXPECT_EQ(find_verb("abs") >> 24, 0x09u);
  EXPECT_EQ(find_verb("box_top") >> 24, 0x08u);
  // Rows are counted, not distinct tokens, so two spellings of one verb add two.
  int units = 0;
  for (std::size_t i = 0; i < VERB_TABLE_ROWS; ++i)
    if (verb_table[i].token & kor::VERB_CLASS_UNIT) ++units;
  EXPECT_EQ(units, 5);
}

// The generated table holds exactly the rows of its listing, in order.
TEST(Verbs, TableMatchesItsListing) {
  std::istringstream in(kor_test::read_file(kor_test::source_dir() + "/runtime/base/gen/verbs.list"));
  std::string line;
  std::size_t row = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string word = line.substr(0, line.find(' '));
    unsigned cls = 0, attr = 0, code = 0;
    // Scanning starts just behind the word, and the blank in the format skips the padding. A line
    // without the three hexadecimal parts stops the test here.
    ASSERT_EQ(std::sscanf(line.c_str() + word.size(), " %x/%x/%x", &cls, &attr, &code), 3) << line;
    // Checked before the row is used as an index, so a listing longer than the table fails instead
    // of reading past its end.
    ASSERT_LT(row, VERB_TABLE_ROWS);
    EXPECT_STREQ(verb_table[row].word, word.c_str());
    EXPECT_EQ(verb_table[row].token, cls << 24 | attr << 16 | code) << word;
    ++row;
  }
  // Catches the opposite case, a table with more rows than the listing.
  EXPECT_EQ(row, VERB_TABLE_ROWS);
}

}  // namespace

namespace {

TEST(Verbs, Probe) {
  // An unknown word is not an error for the command: a_b prints a plain 0 and the exit code stays
  // 0.
  auto r = kor_test::run({"korprobe", "verb", "display", "end-if", "a_b"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "display: 30/0C/049C\nend-if: 30/6C/0550\na_b: 0\n");
  r = kor_test::run({"korprobe", "check-verbs"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "none\n");
  r = kor_test::run({"korprobe", "verb-name", "0BB8"});
  EXPECT_EQ(r.out, "0BB8: !=\n");
}

}  // namespace
