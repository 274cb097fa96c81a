// korsql's option words read in-process: what each word sets, the
// enquiry and its arguments, and the words that give the usage text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "sql/runner/run/options.h"
#include "sql/runner/run/sql_messages.h"

namespace {

using kor::sql::SqlOptions;
using Words = std::vector<std::string>;

// The letters an option set has switched on, in the order of the table.
std::string letters(const SqlOptions& o) {
  // The tests below rely on this fixed order, not the order the words came in: -rb reads back as
  // "br", so an expected string must be written in table order.
  std::string s;
  if (o.batch) s += 'b';
  if (o.check_only) s += 'c';
  if (o.verbose) s += 'd';
  if (o.external) s += 'e';
  if (o.lotus) s += 'l';
  if (o.no_submit) s += 'n';
  if (o.print) s += 'p';
  if (o.spool) s += 'r';
  if (o.screen) s += 's';
  if (o.keep_files) s += 'x';
  // html holds the letter given, h or H, and is zero when there was none, so it can be added as it
  // stands and comes last.
  if (o.html) s += o.html;
  return s;
}

// Most capitals here act as their small letters, but -E and -L are refused in the usage test
// below. The first word left after the options and the words they take is the enquiry; from there
// on even "-x" is an argument.
TEST(SqlOptions, LettersEnquiryAndArguments) {
  struct Case {
    Words words;
    std::string letters, enquiry;
    Words args;
  } cases[] = {
      {{"-dn", "rep"}, "dn", "rep", {}},
      {{"-d", "-n", "rep", "a"}, "dn", "rep", {"a"}},
      {{"-BCNPRSX", "rep"}, "bcnprsx", "rep", {}},
      {{"-D", "rep"}, "d", "rep", {}},
      {{"-de", "rep"}, "e", "rep", {}},          // -d is ignored with -e
      {{"-l", "-d", "rep"}, "l", "rep", {}},     // and with -l
      {{"-b", "2", "rep"}, "b", "rep", {}},      // the digits after -b are skipped
      {{"-b", "", "rep"}, "b", "rep", {}},       // so is an empty word
      {{"-b", "rep", "2"}, "b", "rep", {"2"}},
      {{"-rb", "0042", "rep", "-x"}, "br", "rep", {"-x"}},  // options end at the enquiry
      {{"-", "rep"}, "", "rep", {}},
      {{"rep", "$1", ""}, "", "rep", {"$1", ""}},
      {{"rep", "-f"}, "", "rep", {"-f"}},
      {{"dir/sub/rep.enq"}, "", "dir/sub/rep.enq", {}},
  };
  for (const Case& c : cases) {
    // A new option set for each row, so that no letter carries over from the row before. A refused
    // row ends the test, because the values checked after it would mean nothing.
    SqlOptions o;
    ASSERT_TRUE(kor::sql::parse_sql_options(c.words, o)) << testing::PrintToString(c.words);
    EXPECT_EQ(letters(o), c.letters) << testing::PrintToString(c.words);
    EXPECT_EQ(o.enquiry, c.enquiry) << testing::PrintToString(c.words);
    EXPECT_EQ(o.args, c.args) << testing::PrintToString(c.words);
  }
}

TEST(SqlOptions, NamesTakenByTheirLetters) {
  // What -f names depends on what came before it: after -h it is the HTML format file, and
  // report_name stays empty.
  SqlOptions o;
  ASSERT_TRUE(kor::sql::parse_sql_options({"-h", "out.htm", "-f", "fmt.ini", "rep", "a", "b"}, o));
  EXPECT_EQ(o.html, 'h');
  EXPECT_EQ(o.html_file, "out.htm");
  EXPECT_EQ(o.html_format, "fmt.ini");
  EXPECT_EQ(o.report_name, "");
  EXPECT_EQ(o.enquiry, "rep");
  EXPECT_EQ(o.args, (Words{"a", "b"}));

  // Here -f comes before -H, so its word is the report name, even with a space in it. Grouped as
  // -sf, it still takes the next word.
  SqlOptions f;
  ASSERT_TRUE(kor::sql::parse_sql_options({"-sf", "Sales report", "-H", "o.htm", "q"}, f));
  EXPECT_EQ(f.report_name, "Sales report");
  EXPECT_EQ(f.html, 'H');
  EXPECT_EQ(f.html_file, "o.htm");
  EXPECT_EQ(f.html_format, "");
  EXPECT_EQ(f.enquiry, "q");
  EXPECT_TRUE(f.screen);
}

TEST(SqlOptions, WordsThatGiveTheUsage) {
  // Rows fail for an unknown letter, a missing name after -f or -h, or no enquiry. In {"-b", "2"}
  // the 2 is skipped as the digits after -b, which leaves no enquiry.
  const Words refused[] = {
      {"-q", "rep"}, {"-E", "rep"}, {"-L", "rep"}, {"-f"}, {"-b", "2"},
      {"-b"},        {},            {"-h"},        {"-h", "out.htm", "-f"},
      {"-dn"},       {""},
  };
  for (const Words& w : refused) {
    SqlOptions o;
    EXPECT_FALSE(kor::sql::parse_sql_options(w, o)) << testing::PrintToString(w);
  }
}

TEST(SqlOptions, WhatTheOptionsSwitchOff) {
  // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion can't be used in a function that
  // returns a value.
  auto parsed = [](const Words& w) {
    SqlOptions o;
    EXPECT_TRUE(kor::sql::parse_sql_options(w, o));
    return o;
  };
  EXPECT_TRUE(kor::sql::has_message_window(parsed({"-b", "rep"})));
  EXPECT_FALSE(kor::sql::has_message_window(parsed({"-e", "rep"})));
  EXPECT_FALSE(kor::sql::has_message_window(parsed({"-h", "o.htm", "rep"})));
  EXPECT_FALSE(kor::sql::no_final_wait(parsed({"-rs", "rep"})));
  for (const char *w : {"-b", "-p", "-e", "-l"})
    EXPECT_TRUE(kor::sql::no_final_wait(parsed({w, "rep"}))) << w;
  // -r, -p and -d together leave submission allowed; each word in the loop below forbids it by
  // itself.
  EXPECT_TRUE(kor::sql::submission_allowed(parsed({"-rpd", "rep"})));
  for (const char *w : {"-b", "-c", "-e", "-l", "-n", "-s", "-x"})
    EXPECT_FALSE(kor::sql::submission_allowed(parsed({w, "rep"}))) << w;
  EXPECT_FALSE(kor::sql::submission_allowed(parsed({"-H", "o.htm", "rep"})));
}

TEST(SqlOptions, UsageLines) {
  kor::sql::install_sql_messages();
  EXPECT_EQ(kor::sql::sql_usage_lines("korsql"),
            (Words{"Usage: korsql [-elsrdcb] file.enq [args]",
                   "Usage: korsql [-elsrdcb] [-[H|h] output-file-name] file.enq [args]",
                   "Usage: korsql [-elsrdcb] [-[H|h] output-file-name] [-f html_format_file] "
                   "file.enq [args]"}));
}

}  // namespace
