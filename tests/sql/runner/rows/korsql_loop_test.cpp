// korsql's record loop as users run it: enquiries over small files made
// by a 4GL load program, rows read back from -e and -l on standard
// output, and the summary the run shows at its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/sql/runner/korsql_env.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;

// Shops keyed on their number; sales keyed on (shop, seq), a shop of
// its own each; notes with an awkward text each; marks whose text and
// number hold the bytes 10 and 26.
const char *kDictionary =
    "field shop-no N 4\nfield shop-name A 12\n"
    "field sale-shop N 4\nfield seq N 4\nfield amount N 6\n"
    "field note-no N 4\nfield note A 10\nfield qty N 6\n"
    "object shops type I file \"shops\"\n  record shop-no shop-name\n  key unique shop-no\n"
    "object sales type I file \"sales\"\n  record sale-shop seq amount\n"
    "  key unique sale-shop seq\n"
    "object notes type I file \"notes\"\n  record note-no note qty\n  key unique note-no\n"
    "field mark-no N 4\nfield mark A 6\nfield code N 6\n"
    "object marks type I file \"marks\"\n  record mark-no mark code\n  key unique mark-no\n";

// Shops 1..6; shop n has n - 1 sales (shop 1 none) of amount 10 * seq;
// notes: a quote, all blanks, a plain word; marks: 1 is "a", 10, "b",
// 26, "c" with the code 2586 (0x0A1A), 2 is "plain" with the code 1.
const char *kLoad =
    "PROCEDURE main\n"
    "DEFINE i PIC 9(4)\n"
    "DEFINE j PIC 9(4)\n"
    "OPEN shops CREATE TRUNCATE PERMANENT\n"
    "OPEN sales CREATE TRUNCATE PERMANENT\n"
    "OPEN notes CREATE TRUNCATE PERMANENT\n"
    "SET i = 1\n"
    "WHILE i <= 6\n"
    "  SET shop-no = i\n"
    "  SET shop-name = \"Shop\"\n"
    "  INSERT shops\n"
    "  SET j = 1\n"
    "  WHILE j < i\n"
    "    SET sale-shop = i\n"
    "    SET seq = j\n"
    "    SET amount = 10 * j\n"
    "    INSERT sales\n"
    "    SET j = j + 1\n"
    "  END-WHILE\n"
    "  SET i = i + 1\n"
    "END-WHILE\n"
    "SET note-no = 1\nSET note = 'say \"hi\"'\nSET qty = 5\nINSERT notes\n"
    "SET note-no = 2\nSET note = \" \"\nSET qty = 123\nINSERT notes\n"
    "SET note-no = 3\nSET note = \"plain\"\nSET qty = 0\nINSERT notes\n"
    "OPEN marks CREATE TRUNCATE PERMANENT\n"
    "SET mark-no = 1\nSET mark = \"a b c\"\nSTRING mark REPLACING ascii_char(10) AT 2\n"
    "STRING mark REPLACING ascii_char(26) AT 4\nSET code = 2586\nINSERT marks\n"
    "SET mark-no = 2\nSET mark = \"plain\"\nSET code = 1\nINSERT marks\n"
    "CLOSE shops\nCLOSE sales\nCLOSE notes\nCLOSE marks\n"
    "END-PROCEDURE\n";

class KorsqlLoop : public ::testing::Test {
 protected:
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  static const kor_test::TempDir& app() {
    static kor_test::TempDir dir;
    static bool made = [] {
      kor_test::write_file(dir.file("shops.txt"), kDictionary);
      RunResult r = kor_test::run({inst().path("bin/kordict-standin"), "build",
                                   dir.file("shops.txt"), dir.file("shops")});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      kor_test::write_file(dir.file("load.spl"), kLoad);
      EXPECT_TRUE(kor_test::compile_and_run(inst(), env(dir), "load"));
      return true;
    }();
    (void)made;
    return dir;
  }
  static kor_test::RunOptions env(const kor_test::TempDir& dir) {
    return kor_test::korsql_env(inst(), dir, "shops");
  }
  static RunResult query(const std::string& option, const std::string& text) {
    kor_test::write_file(app().file("q.enq"), text);
    return kor_test::run({inst().path("bin/korsql"), option, "q"}, env(app()));
  }
};

RunResult KorsqlLoopRun(const std::string& option, const std::string& text);

struct LoopCase {
  const char *what;
  const char *option;
  const char *text;
  const char *rows;     // standard output, byte for byte
  const char *summary;  // the summary line
};

class KorsqlLoopAccess : public KorsqlLoop {
 public:
  using KorsqlLoop::query;
};
RunResult KorsqlLoopRun(const std::string& option, const std::string& text) {
  return KorsqlLoopAccess::query(option, text);
}

// Each case's rows and summary, with status 0.
template <std::size_t N>
void check_cases(const LoopCase (&cases)[N]) {
  for (const LoopCase& c : cases) {
    RunResult r = KorsqlLoopRun(c.option, c.text);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.rows) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(std::string("Query finished\n") + c.summary), std::string::npos)
        << c.what << "\n" << r.err;
  }
}

TEST_F(KorsqlLoop, RowsAndRecordsTested) {
  const LoopCase cases[] = {
      {"a join on a key: each shop positions its sales once, tested = joined rows", "-e",
       "select shop-no, seq, amount from shops, sales where sale-shop = shop-no and shop-no < 4\n",
       "2|1|10\r\n3|1|10\r\n3|2|20\r\n", "3 records extracted (from 3 records tested)"},
      {"an IN of two values on the key reads only those records", "-e",
       "select shop-no from shops where shop-no in (2, 5)\n", "2\r\n5\r\n",
       "2 records extracted (from 2 records tested)"},
      {"a range with two bounds", "-e", "select shop-no from shops where shop-no > 2 and shop-no <= 4\n",
       "3\r\n4\r\n", "2 records extracted (from 2 records tested)"},
      {"a second key part bound by a range under a join", "-e",
       "select shop-no, seq from shops, sales where sale-shop = shop-no and seq = 2\n",
       "3|2\r\n4|2\r\n5|2\r\n6|2\r\n", "4 records extracted (from 4 records tested)"},
      {"an OUTER object without matches gives the outer row, its join equal, zero amounts", "-e",
       "select shop-no, sale-shop, seq, amount from shops, outer sales\n"
       " where sale-shop = shop-no and shop-no < 3\n",
       "1|1|0|0\r\n2|2|1|10\r\n", "2 records extracted (from 2 records tested)"},
      {"a condition on no key is tested on every row", "-e",
       "select sale-shop, seq from sales where amount > 40 or seq = 1 and sale-shop = 3\n",
       "3|1\r\n6|5\r\n", "2 records extracted (from 15 records tested)"},
      {"a calculated column", "-e", "select shop-no, twice = shop-no * 2 + 1 from shops where shop-no = 3\n",
       "3|7\r\n", "1 record extracted (from 1 records tested)"},
      {"-c reads nothing", "-c", "select shop-no from shops\n", "",
       "0 records extracted (from 0 records tested)"},
  };
  check_cases(cases);
}

TEST_F(KorsqlLoop, GroupsAndAggregates) {
  const LoopCase cases[] = {
      {"one row per group with COUNT, SUM and AVERAGE", "-e",
       "select sale-shop, n = count(*), s = sum(amount), a = average(amount) from sales\n"
       " group by sale-shop\n",
       "2|1|10.000000|10.000000\r\n3|2|30.000000|15.000000\r\n4|3|60.000000|20.000000\r\n"
       "5|4|100.000000|25.000000\r\n6|5|150.000000|30.000000\r\n",
       "5 records extracted (from 15 records tested)"},
      {"HAVING COUNT > 1 drops the group of one", "-e",
       "select sale-shop, n = count(*) from sales group by sale-shop having count(*) > 1\n",
       "3|2\r\n4|3\r\n5|4\r\n6|5\r\n", "4 records extracted (from 15 records tested)"},
      {"without GROUP BY every row is one group; COUNT(DISTINCT) of a repeated value", "-e",
       "select n = count(distinct sale-shop), m = max(amount), l = min(amount) from sales\n",
       "5|50|10\r\n", "1 record extracted (from 15 records tested)"},
      {"MAX of alpha values is the last in collation", "-e", "select m = max(note) from notes\n",
       "say \"hi\"\r\n", "1 record extracted (from 3 records tested)"},
      {"ORDER BY a column descending, then another", "-e",
       "select sale-shop, seq from sales where seq > 3 order by seq desc, sale-shop\n",
       "6|5\r\n5|4\r\n6|4\r\n", "3 records extracted (from 15 records tested)"},
      {"DISTINCT with ORDER BY over all columns writes each row once", "-e",
       "select distinct seq from sales order by seq\n", "1\r\n2\r\n3\r\n4\r\n5\r\n",
       "5 records extracted (from 15 records tested)"},
      {"COUNT(DISTINCT f) over 1, 1, 2 gives 2", "-e",
       "select n = count(distinct seq) from sales where sale-shop > 3 and seq < 3 order by seq\n",
       "2\r\n", "1 record extracted (from 6 records tested)"},
      {"DISTINCT writes a repeated row once", "-e", "select distinct shop-name from shops\n",
       "Shop\r\n", "1 record extracted (from 6 records tested)"},
  };
  check_cases(cases);
}

TEST_F(KorsqlLoop, SubQueries) {
  const LoopCase cases[] = {
      {"x > ALL (1, 2, 3): true for 4, false for 3", "-e",
       "select shop-no from shops where shop-no > all (select seq from sales where sale-shop = 4)\n",
       "4\r\n5\r\n6\r\n", "3 records extracted (from 6 records tested)"},
      {"= ANY of the same: true for 1, 2 and 3", "-e",
       "select shop-no from shops where shop-no = any (select seq from sales where sale-shop = 4)\n",
       "1\r\n2\r\n3\r\n", "3 records extracted (from 6 records tested)"},
      {"IN is = ANY", "-e",
       "select shop-no from shops where shop-no in (select seq from sales where sale-shop = 4)\n",
       "1\r\n2\r\n3\r\n", "3 records extracted (from 6 records tested)"},
      {"NOT IN is <> ALL", "-e",
       "select shop-no from shops where shop-no not in (select seq from sales where sale-shop = 4)\n",
       "4\r\n5\r\n6\r\n", "3 records extracted (from 6 records tested)"},
      {"an EXISTS without rows is false", "-e",
       "select shop-no from shops where exists (select * from sales where seq > 9)\n", "",
       "0 records extracted (from 6 records tested)"},
      {"a single value", "-e",
       "select shop-no, n = (select count(*) from sales) from shops where shop-no = 2\n",
       "2|15\r\n", "1 record extracted (from 1 records tested)"},
  };
  check_cases(cases);
  RunResult r = query("-e", "select shop-no from shops where shop-no = (select seq from sales where sale-shop = 3)\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Sub-query returned 2 records, use ALL/ANY SELECT"), std::string::npos) << r.err;
}

// The bytes 10 and 26 in a sub-query's rows come back from its work file
// as they were written: the text and the number compare equal to the
// record's own, and the value lands unchanged in the extraction file.
TEST_F(KorsqlLoop, SubQueryWorkFileKeepsEveryByte) {
  const LoopCase cases[] = {
      {"IN over a text holding 10 and 26", "-e",
       "select mark-no from marks where mark in (select mark from marks where mark-no = 1)\n",
       "1\r\n", "1 record extracted (from 2 records tested)"},
      {"= over a number whose bytes are 10 and 26", "-e",
       "select mark-no, code from marks where code = (select code from marks where mark-no = 1)\n",
       "1|2586\r\n", "1 record extracted (from 2 records tested)"},
  };
  check_cases(cases);
  kor_test::write_file(app().file("x.enq"),
                       "select m = (select mark from marks where mark-no = 1) from marks where mark-no = 2\n");
  std::string kept = app().file("Sextract");
  std::remove(kept.c_str());
  RunResult r = kor_test::run({inst().path("bin/korsql"), "-x", "x"}, env(app()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = kor_test::read_file(kept);
  std::remove(kept.c_str());
  // The header and one column's descriptor, then the one record.
  ASSERT_EQ(bytes.size(), 12u + 160u + 6u) << r.err;
  EXPECT_EQ(bytes.substr(172), std::string("a\nb\x1a" "c ", 6));
}

// The text forms: quotes doubled in the comma form, numbers without
// their leading blanks, an all-blank text as one blank.
TEST_F(KorsqlLoop, TextRows) {
  RunResult r = query("-l", "select note-no, note, qty from notes\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1,\"say \"\"hi\"\"\",5\r\n2,\" \",123\r\n3,\"plain\",0\r\n") << r.err;
  r = query("-e", "select note-no, note, qty from notes\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1|say \"hi\"|5\r\n2| |123\r\n3|plain|0\r\n") << r.err;
}

}  // namespace
