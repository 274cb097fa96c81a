// korsql's record loop as users run it: enquiries over small files made
// by a 4GL load program, rows read back from -e and -l on standard
// output, and the summary the run shows at its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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
    "field note-no N 4\nfield note A 10\nfield qty N 6\nfield tags N 3 occurs 10\n"
    "field a-no N 6\nfield b-no N 6\nfield c-no N 6\n"
    "object shops type I file \"shops\"\n  record shop-no shop-name tags\n  key unique shop-no\n"
    "object sales type I file \"sales\"\n  record sale-shop seq amount\n"
    "  key unique sale-shop seq\n"
    "object notes type I file \"notes\"\n  record note-no note qty\n  key unique note-no\n"
    "field mark-no N 4\nfield mark A 6\nfield code N 6\n"
    "object marks type I file \"marks\"\n  record mark-no mark code\n  key unique mark-no\n"
    "object ranks type I file \"ranks\"\n  record note-no qty\n  key unique qty desc note-no\n"
    "object ta type I file \"ta\"\n  record a-no\n  key unique a-no\n"
    "object tb type I file \"tb\"\n  record b-no\n  key unique b-no\n"
    "object tc type I file \"tc\"\n  record c-no\n  key unique c-no\n";

// Shops 1..6, shop n tagged 10n + 1 .. 10n + 10; shop n has n - 1 sales
// (shop 1 none) of amount 10 * seq; notes: a quote, all blanks, a plain
// word; marks: 1 is "a", 10, "b", 26, "c" with the code 2586 (0x0A1A),
// 2 is "plain" with the code 1; ranks 1..10 of qty 10 * n on a
// descending key; ta, tb and tc 1..1000 each.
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
    "  SET j = 1\n"
    "  WHILE j <= 10\n"
    "    SET tags[j] = i * 10 + j\n"
    "    SET j = j + 1\n"
    "  END-WHILE\n"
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
    "OPEN ranks CREATE TRUNCATE PERMANENT\n"
    "SET i = 1\n"
    "WHILE i <= 10\n"
    "  SET note-no = i\n  SET qty = i * 10\n  INSERT ranks\n"
    "  SET i = i + 1\n"
    "END-WHILE\n"
    "OPEN ta CREATE TRUNCATE PERMANENT\nOPEN tb CREATE TRUNCATE PERMANENT\n"
    "OPEN tc CREATE TRUNCATE PERMANENT\n"
    "SET i = 1\n"
    "WHILE i <= 1000\n"
    "  SET a-no = i\n  INSERT ta\n  SET b-no = i\n  INSERT tb\n  SET c-no = i\n  INSERT tc\n"
    "  SET i = i + 1\n"
    "END-WHILE\n"
    "CLOSE shops\nCLOSE sales\nCLOSE notes\nCLOSE marks\nCLOSE ranks\nCLOSE ta\nCLOSE tb\nCLOSE tc\n"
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
  // q.enq run with the words before its name, in the message window
  // unless the words ask otherwise, the user's keys from a script.
  static RunResult query_keys(std::vector<std::string> words, const std::string& text,
                              const std::string& keys) {
    kor_test::write_file(app().file("q.enq"), text);
    kor_test::write_file(app().file("run.keys"), keys);
    kor_test::RunOptions o = keyed_env(app().file("run.keys"));
    words.insert(words.begin(), inst().path("bin/korsql"));
    words.push_back("q");
    return kor_test::run(words, o);
  }
  // The environment with the keys from the file ("": standard input).
  static kor_test::RunOptions keyed_env(const std::string& keys) {
    kor_test::RunOptions o = env(app());
    for (auto& [name, value] : o.env)
      if (name == "KORVEL_KEYS") value = keys;
    return o;
  }
};

// The text the first dump of a run shows at a row of its window, from
// the column on; "" when the row holds no text there.
std::string dumped_at(const std::string& err, int row, int column = 0) {
  std::size_t dump = err.find("=== window");
  if (dump == std::string::npos) return "";
  std::string tag = "\n- text 0 " + std::to_string(row) + " " + std::to_string(column) + " 1 ";
  std::size_t at = err.find(tag, dump);
  if (at == std::string::npos) return "";
  at = err.find(" 0x", at + tag.size());
  at = err.find(' ', at + 1) + 1;
  return err.substr(at, err.find('\n', at) - at);
}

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
      {"AVERAGE of 1, 2 and 6 is 3 (as the 8.6 number of its type)", "-e",
       "select a = average(note-no) from ranks where qty in (10, 20, 60)\n", "3.000000\r\n",
       "1 record extracted (from 3 records tested)"},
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
      {"a correlated EXISTS is rerun for every shop: those with sales", "-e",
       "select shop-no from shops where exists (select * from sales where sale-shop = shops.shop-no)\n",
       "2\r\n3\r\n4\r\n5\r\n6\r\n", "5 records extracted (from 6 records tested)"},
      {"a correlated NOT EXISTS: the shops without a sale above 30", "-e",
       "select shop-no from shops where not exists\n"
       " (select * from sales where sale-shop = shops.shop-no and amount > 30)\n",
       "1\r\n2\r\n3\r\n4\r\n", "4 records extracted (from 6 records tested)"},
      {"a correlated ALL, true for a shop without sales", "-e",
       "select shop-no from shops where shop-no * 10 - 11 > all\n"
       " (select amount from sales where sale-shop = shops.shop-no)\n",
       "1\r\n", "1 record extracted (from 6 records tested)"},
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

namespace {

TEST_F(KorsqlLoop, ArraySubscriptsAndBuiltInCalls) {
  const LoopCase cases[] = {
      {"a literal subscript and one computed per row", "-e",
       "select shop-no, t = tags[3], u = tags[shop-no] from shops where shop-no < 3\n",
       "1|13|11\r\n2|23|22\r\n", "2 records extracted (from 2 records tested)"},
      {"an element in WHERE", "-e", "select shop-no from shops where tags[10] = 40\n", "3\r\n",
       "1 record extracted (from 6 records tested)"},
      {"text built-ins", "-e",
       "select shop-no, l = string-length(shop-name), u = upper-case(shop-name),\n"
       " c = concat(shop-name, \"-x\") from shops where shop-no = 2\n",
       "2|4|SHOP|Shop        -x\r\n", "1 record extracted (from 1 records tested)"},
      {"numeric built-ins", "-e",
       "select shop-no, a = abs(0 - shop-no), s = square-root(shop-no * shop-no), i = integer(shop-no / 4)\n"
       " from shops where shop-no = 6\n",
       "6|6.000000|6.000000|1\r\n", "1 record extracted (from 1 records tested)"},
      {"batch() is 1 under -b", "-be", "select shop-no, b = batch() from shops where shop-no = 1\n",
       "1|1\r\n", "1 record extracted (from 1 records tested)"},
      {"and 0 without", "-e", "select shop-no, b = batch() from shops where shop-no = 1\n", "1|0\r\n",
       "1 record extracted (from 1 records tested)"},
      {"SIZE-OF a column of the select list", "-e",
       "select shop-no, shop-name, s = size-of(shop-name) from shops where shop-no = 1\n",
       "1|Shop|12\r\n", "1 record extracted (from 1 records tested)"},
  };
  check_cases(cases);
}

// Subscripts 0 and 11 of the 10 tags: the framed report in the message
// window, the field and the subscript as written, and 255.
TEST_F(KorsqlLoop, ASubscriptOutsideTheArray) {
  for (const auto& [subscript, value] : {std::pair{"shop-no - 1", "0"}, std::pair{"shop-no + 5", "11"}}) {
    RunResult r = query_keys({}, std::string("select shop-no, t = tags[") + subscript + "] from shops\n",
                             "dump\nkey enter\n");
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_EQ(dumped_at(r.err, 6, 1), "*** SUBSCRIPTING ERROR ***") << r.err;
    EXPECT_EQ(dumped_at(r.err, 8), "Field name      : tags") << r.err;
    EXPECT_EQ(dumped_at(r.err, 9), std::string("Subscript value : ") + value) << r.err;
    EXPECT_EQ(r.err.find("Query finished"), std::string::npos) << r.err;
  }
  // Under -e the report is on standard error, after the rows so far.
  RunResult r = query("-e", "select shop-no, t = tags[shop-no + 5] from shops\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_EQ(r.out, "1|16\r\n2|27\r\n3|38\r\n4|49\r\n5|60\r\n");
  EXPECT_NE(r.err.find("\n*** SUBSCRIPTING ERROR ***\nField name      : tags\nSubscript value : 11\n"),
            std::string::npos)
      << r.err;
}

// ranks holds qty 10 .. 100 on a key that runs from the highest qty down:
// its ranges are read in key order and only the records in them.
TEST_F(KorsqlLoop, RangesOnADescendingKey) {
  const LoopCase cases[] = {
      {"a range with two bounds", "-e", "select qty from ranks where qty > 25 and qty <= 70\n",
       "70\r\n60\r\n50\r\n40\r\n30\r\n", "5 records extracted (from 5 records tested)"},
      {"an IN of two values", "-e", "select qty from ranks where qty in (30, 80)\n", "80\r\n30\r\n",
       "2 records extracted (from 2 records tested)"},
      {"an equality", "-e", "select note-no from ranks where qty = 40\n", "4\r\n",
       "1 record extracted (from 1 records tested)"},
      {"two open ranges", "-e", "select qty from ranks where qty < 35 or qty >= 90\n",
       "100\r\n90\r\n30\r\n20\r\n10\r\n", "5 records extracted (from 5 records tested)"},
      {"a low bound only", "-e", "select qty from ranks where qty > 85\n", "100\r\n90\r\n",
       "2 records extracted (from 2 records tested)"},
      {"a high bound only", "-e", "select qty from ranks where qty < 20\n", "10\r\n",
       "1 record extracted (from 1 records tested)"},
  };
  check_cases(cases);
}

TEST_F(KorsqlLoop, TextFormatsAndTheirFile) {
  const std::string prn = app().file("q.prn"), txt = app().file("q.txt");
  const char *enquiry = "select note-no, note, qty from notes format ";
  unlink(prn.c_str());
  // -e keeps the rows on standard output in the pipe form; the format's
  // file is made but holds no row.
  RunResult r = query("-e", std::string(enquiry) + "lotus\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1|say \"hi\"|5\r\n2| |123\r\n3|plain|0\r\n");
  EXPECT_EQ(kor_test::read_file(prn), "");

  struct Case {
    const char *format, *file, *rows, *created;
  } cases[] = {
      {"csv", "q.prn", "1,\"say \"\"hi\"\"\",5\r\n2,\" \",123\r\n3,\"plain\",0\r\n", "Lotus format file 'q.prn' created"},
      {"prn", "q.prn", "1,\"say \"\"hi\"\"\",5\r\n2,\" \",123\r\n3,\"plain\",0\r\n", "Lotus format file 'q.prn' created"},
      {"external", "q.txt", "1|say \"hi\"|5\r\n2| |123\r\n3|plain|0\r\n", "External format file 'q.txt' created"},
  };
  for (const Case& c : cases) {
    r = query_keys({}, std::string(enquiry) + c.format + "\n", "dump\nkey enter\n");
    EXPECT_EQ(r.exit_code, 0) << c.format << r.err;
    EXPECT_EQ(r.out, "") << c.format;
    EXPECT_EQ(kor_test::read_file(app().file(c.file)), c.rows) << c.format;
    EXPECT_NE(r.err.find(std::string(" 0x0 ") + c.created + "\n"), std::string::npos) << c.format << r.err;
    EXPECT_EQ(r.err.find("Report Completed"), std::string::npos) << c.format << r.err;
  }
  // The -f name's file part names the file.
  r = query_keys({"-f", "sub/Sales.rep"}, std::string(enquiry) + "csv\n", "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(app().file("Sales.prn")), cases[0].rows);
  EXPECT_NE(r.err.find("Lotus format file 'Sales.prn' created"), std::string::npos) << r.err;

  // A link in its place is never written through.
  const std::string target = app().file("target");
  kor_test::write_file(target, "left alone\n");
  unlink(txt.c_str());
  ASSERT_EQ(symlink(target.c_str(), txt.c_str()), 0);
  r = query("-e", std::string(enquiry) + "external\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Can't create 'q.txt' (errno=40)"), std::string::npos) << r.err;
  EXPECT_EQ(kor_test::read_file(target), "left alone\n");
  unlink(txt.c_str());
}

// A record file damaged page by page: every run either gives all its
// records and 0 or ends with the I/O ERROR report naming READ and 255;
// never a shorter result reported as complete.
TEST_F(KorsqlLoop, ADamagedFileEndsWithTheIoErrorReport) {
  const std::string file = app().file("ta.btr");
  const std::string intact = kor_test::read_file(file);
  struct Restore {
    std::string path, bytes;
    ~Restore() { kor_test::write_file(path, bytes); }
  } restore{file, intact};
  constexpr std::size_t kPage = 4096;
  std::string all;
  for (int n = 1; n <= 1000; ++n) all += std::to_string(n) + "\r\n";
  int reported = 0;
  std::string first_failing;
  for (std::size_t page = 1; page * kPage < intact.size(); ++page) {
    std::string damaged = intact;
    damaged.replace(page * kPage + 16, 64, std::string(64, '\xff'));
    kor_test::write_file(file, damaged);
    RunResult r = query("-e", "select a-no from ta\n");
    if (r.exit_code == 0) {
      EXPECT_EQ(r.out, all) << "page " << page;
      continue;
    }
    ++reported;
    if (first_failing.empty()) first_failing = damaged;
    EXPECT_EQ(r.exit_code, 255) << "page " << page << r.err;
    EXPECT_NE(r.err.find("\n*** I/O ERROR ***\nOperation : READ\nObject    : ta\nFile      : "),
              std::string::npos)
        << "page " << page << r.err;
    EXPECT_EQ(r.err.find("Query finished"), std::string::npos) << "page " << page << r.err;
    EXPECT_LT(r.out.size(), all.size());
  }
  EXPECT_GT(reported, 0) << "no damage was noticed";
  // In the message window: the report's rows.
  kor_test::write_file(file, first_failing);
  RunResult r = query_keys({}, "select a-no from ta\n", "dump\nkey enter\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_EQ(dumped_at(r.err, 6), "*** I/O ERROR ***") << r.err;
  EXPECT_EQ(dumped_at(r.err, 8), "Operation : READ") << r.err;
  EXPECT_EQ(dumped_at(r.err, 9), "Object    : ta") << r.err;
  EXPECT_EQ(dumped_at(r.err, 10), "File      : " + app().file("ta")) << r.err;
  EXPECT_EQ(dumped_at(r.err, 12).substr(0, 12), "Status    : ") << r.err;
}

// SIGINT during a long join: the loop stops, the rows so far are written
// and counted, and the run ends as usual, 0 after the acknowledgement; a
// second SIGINT ends it with 2.
TEST_F(KorsqlLoop, TheQueryInterrupt) {
  const std::string kept = app().file("Sextract");
  for (bool second : {false, true}) {
    unlink(kept.c_str());
    unlink(app().file("Spreproc").c_str());
    kor_test::write_file(app().file("q.enq"), "select a-no, b-no, c-no from ta, tb, tc\n");
    kor_test::LiveRun run({inst().path("bin/korsql"), "-x", "q"}, keyed_env(""));
    ASSERT_TRUE(run.started());
    std::string err = run.read_until("Processing Data...");
    ASSERT_NE(err.find("Processing Data..."), std::string::npos) << err;
    ASSERT_TRUE(run.send(SIGINT));
    err += run.read_until("records tested)");
    EXPECT_NE(err.find("\nQuery interrupted with signal 2\n"), std::string::npos) << err;
    std::size_t at = err.find("\nQuery finished\n");
    ASSERT_NE(at, std::string::npos) << err;
    long rows = std::atol(err.c_str() + at + 16);
    EXPECT_GE(rows, 0) << err;  // none when it came before the first row
    EXPECT_LT(rows, 1000000000L) << err;
    EXPECT_NE(err.find(std::to_string(rows) + (rows == 1 ? " record" : " records") + " extracted (from " + std::to_string(rows) +
                       " records tested)"),
              std::string::npos)
        << err;
    // the extraction file holds exactly those rows: the header, three
    // descriptors and 12 bytes a row
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 12 + 3 * 160 + rows * 12);
    int status;
    // then the View or Spool question: Escape ends the run with 0 after
    // the last wait, a second SIGINT with 2
    if (second) {
      ASSERT_TRUE(run.send(SIGINT));
      status = run.end_with(0);
    } else {
      ASSERT_TRUE(run.type("key esc\nkey enter\n"));
      status = run.end_with(0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), second ? 2 : 0);
  }
  unlink(kept.c_str());
  unlink(app().file("Spreproc").c_str());
}

}  // namespace

namespace {

// The field built-ins read the column through korsql's field operand:
// the same answers as a 4GL program gives on the same dictionary field.
TEST_F(KorsqlLoop, FieldBuiltInsAsKorsplGivesThem) {
  const char *calls[] = {"size-of(tags)", "occurrence(tags)", "max-value(tags)", "min-value(tags)",
                         "smallest-increment(tags)", "sum-array(tags, 1, 3)"};
  std::string enquiry = "select shop-no, tags";
  std::string program =
      "PROCEDURE main RETURNING r1 PIC S9(6)V9(6) r2 PIC S9(6)V9(6) r3 PIC S9(6)V9(6)\n"
      "    r4 PIC S9(6)V9(6) r5 PIC S9(6)V9(6) r6 PIC S9(6)V9(6)\n"
      "OPEN shops\nGET shops KEY IS 2\n";
  int n = 0;
  for (const char *c : calls) {
    ++n;
    enquiry += std::string(", c") + std::to_string(n) + " = " + c;
    program += "SET r" + std::to_string(n) + " = " + c + "\n";
  }
  enquiry += " from shops where shop-no = 2\n";
  program += "CLOSE shops\nEND-PROCEDURE\n";
  kor_test::write_file(app().file("fields.spl"), program);
  ASSERT_TRUE(kor_test::compile_and_run(inst(), env(app()), "fields", {"-p", app().file("fields.out")}));
  // the numbers of a text, one after each separator
  auto numbers = [](const std::string& text, char separator) {
    std::vector<double> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, separator);) out.push_back(std::atof(item.c_str()));
    return out;
  };
  std::string text = kor_test::read_file(app().file("fields.out"));
  std::vector<double> by_korspl = numbers(text, '\n');
  RunResult r = query("-e", enquiry);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING  SUM-ARRAY not implemented for SELECT"), std::string::npos) << r.err;
  // shop 2, its ten tags, then the answers
  std::vector<double> by_korsql = numbers(r.out.substr(0, r.out.find('\r')), '|');
  ASSERT_EQ(by_korsql.size(), 11u + n) << r.out;
  EXPECT_EQ(by_korsql[1], 21);
  by_korsql.erase(by_korsql.begin(), by_korsql.begin() + 11);
  EXPECT_EQ(by_korsql, by_korspl) << r.out << text;
}

}  // namespace
