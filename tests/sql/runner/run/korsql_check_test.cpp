// korsql -c as users run it: enquiries against the demo dictionary (with
// an object of arrays beside it) checked from a test installation,
// headless; the exit code, the diagnostics on standard error and in the
// ".err" file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/servers/odbc/dbperm_table.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// The demo's dictionary and an object whose fields are arrays.
std::string dictionary_text() {
  // The adjacent literals join at compile time and are then appended straight after the last byte
  // of the demo file, so that file has to end with a newline or the first added field would run
  // into its last line. The 12-element monthly field is what the array cases below rely on, both
  // the ones that parse and "Can't reference entire array here".
  return read_file(kor_test::source_dir() + "/tools/demo/orders.dict") +
         "field bud-no N 4 doc \"Budget\"\n"
         "field monthly N 7.2 occurs 12 doc \"Monthly amount\"\n"
         "object budgets type I file \"budgets\" doc \"Budgets\"\n"
         "  record bud-no monthly\n"
         "  key unique bud-no\n";
}

// The installation and the built dictionary are static and shared by the tests of one process,
// because they are only read. Whatever a run writes goes to the per-object directories. A test
// that has to change the installation makes its own, as ARefusedObject does.
class KorsqlCheck : public ::testing::Test {
 protected:
  // The local static is built on first use and kept until the process ends, so a filtered run that
  // never calls this pays nothing for it.
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  // Builds the dictionary on the first call and returns the same path afterwards. The directory is
  // a static declared before the path, since the initialiser uses it, and it has to outlive every
  // run that is handed the path through KORDICT.
  static const std::string& dictionary() {
    static kor_test::TempDir dir;
    static std::string path = [] {
      std::string text = dir.file("orders.txt");
      kor_test::write_file(text, dictionary_text());
      // The builder gets the text file and an output name without an extension, and that same bare
      // name is what KORDICT later receives.
      kor_test::RunResult r =
          kor_test::run({inst().path("bin/kordict-standin"), "build", text, dir.file("orders")});
      // A non-fatal check is needed here, because the lambda returns a string and a fatal
      // assertion can only return from a void function. The initialiser runs once, so a failed
      // build is reported only in the test that called first, while later tests still receive the
      // path.
      EXPECT_EQ(r.exit_code, 0) << r.err;
      return dir.file("orders");
    }();
    return path;
  }
  // Writes the key script as well as describing the run, so each call replaces the script of the
  // previous one. An empty string leaves an empty script for enquiries that ask nothing. It can be
  // const because only files on disk change, not the members.
  kor_test::RunOptions options(const std::string& keys) const {
    app.write("run.keys", keys);
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()},  {"KORPATH", app.path()},   {"TMPDIR", tmp.path()},
             {"KORDICT", dictionary()},  {"KORUSRDICT", ""},         {"KORDISTDICT", ""},
             {"NETKORVEL", ""},          {"KORSERVER", ""},          {"KORVEL_HEADLESS", "1"},
             {"KORVEL_KEYS", app.file("run.keys")}};
    return o;
  }
  // The enquiry is named "q" without its extension and is found through the working directory set
  // in options(). Each call overwrites q.enq, so a test reads q.err before it calls this again.
  RunResult check(const std::string& text, const std::string& keys = "") const {
    app.write("q.enq", text);
    return kor_test::run({inst().path("bin/korsql"), "-c", "q"}, options(keys));
  }
  std::string diagnostic(int line, const std::string& text) const {
    return app.file("q.enq") + ", line " + std::to_string(line) + ": " + text;
  }

  // googletest makes a new fixture object for each test, so these directories start empty for each
  // test. Several checks inside one test do share them.
  kor_test::TempDir app, tmp;
};

struct Case {
  const char *text;
  int exit_code;
  const char *message;  // a diagnostic ("ERROR  ..." or "WARNING  ..."), or a text shown
  int line;             // the diagnostic's line; 0: a text on its own
};

// A diagnostic with a line has to appear twice, in the captured standard error and in the text of
// q.err that the caller has already read. The enquiry is added to each failure message because
// many cases share one test.
void expect_case(const KorsqlCheck& t, const Case& c, const RunResult& r, const std::string& err,
                 const std::string& expected) {
  EXPECT_EQ(r.exit_code, c.exit_code) << c.text << "\n" << r.err;
  EXPECT_NE(r.err.find(expected), std::string::npos) << c.text << "\n" << r.err;
  if (c.exit_code > 0 && c.line > 0) {
    EXPECT_NE(err.find(expected), std::string::npos) << c.text << "\n" << err;
  }
  (void)t;
}

TEST_F(KorsqlCheck, EnquiriesThatParse) {
  // Some of these mirror a mistake in the next test. Free text after a heading is accepted with
  // format lst but refused with lotus, and monthly[3] * 2 parses while monthly + 1 on the whole
  // array does not.
  const char *texts[] = {
      "select cust-no, cust-name from customers where balance > 100\n",
      "select * from customers\n",
      "select * from customers order by city desc, cust-no\n",
      "select c.* from c = customers group by c.city\n",
      "select c.cust-name, o.ord-no from c = customers, o = orders where c.cust-no = o.ord-cust\n",
      "select distinct city from customers order by city desc\n",
      "select city, tot = sum(balance), count(*) from customers group by city\n"
      "  having sum(balance) > 1000\n",
      "select cust-no from customers where exists (select * from orders where ord-cust = customers.cust-no)\n",
      "select cust-no from customers where cust-no in (select ord-cust from orders)\n",
      "select cust-no from customers where cust-no not in {1, 2, 3}\n",
      "select cust-no from customers where balance > all (select amount from order-lines)\n",
      "select cust-no, n = (select count(*) from orders) from customers\n",
      "select cust-name, size-of(cust-name) from customers\n",
      "select cust-no from customers format lst\n  heading \"Customers\" anything at all\n",
      "select cust-no from customers format is excel \"My sheet\"\n",
      "select bud-no, monthly from budgets\n",
      "select bud-no, monthly[3] * 2 from budgets\n",
      "select count(distinct city) from customers\n",
      "select cust-no from customers on index 2\n",
      "select cust-no from customers on index city cust-name\n",
      "update customers set balance = balance * 1.1 where city = \"Leeds\"\n",
      "delete from orders where status = \"S\"\n",
      "insert into cities select city, \"north\" from customers\n",
      "insert into products (prod-no prod-desc) select cust-no, cust-name from customers\n",
      "select cust-no from customers where cust-name like \"A%\" and not balance between 1 and 5\n",
  };
  for (const char *text : texts) {
    RunResult r = check(text);
    EXPECT_EQ(r.exit_code, 0) << text << "\n" << r.err;
    // Exit code 0 is not enough to show that the enquiry parsed: a run left with Escape at an
    // input prompt also ends with 0, but without this text.
    EXPECT_NE(r.err.find("Recognised query"), std::string::npos) << text << "\n" << r.err;
  }
}

TEST_F(KorsqlCheck, MistakesWithTheirLines) {
  const Case cases[] = {
      {"select * cust-name from customers\n", 1,
       "ERROR  No other selections allowed - 'cust-name'", 1},
      {"select cust-no from customers\ninto x\n", 2, "ERROR  Unknown text after query - 'into'", 2},
      {"select cust-no from customers\nunion select ord-no from orders\n", 2,
       "ERROR  Statement is invalid or not known - 'union'", 2},
      {"select cust-no from customers format lotus\nheading \"x\"\n", 2,
       "ERROR  Unknown text after query - 'heading'", 2},
      {"select cust-no from customers format pdf\n", 1, "ERROR  Unknown report format - 'pdf'", 1},
      {"select cust-no from customers format excel 12\n", 1,
       "ERROR  Invalid Excel sheet name - '12'", 1},
      {"select customers.cust-no from customers\nwhere cust-no > 1\n", 2,
       "ERROR  All references must have all or no object prefixes", 2},
      {"insert into products (prod-no prod-desc price)\nselect cust-no, cust-name from customers\n",
       2, "ERROR  Incorrect number of SELECTed fields", 2},
      {"insert into products (prod-no prod-desc)\nselect cust-name, cust-no from customers\n", 2,
       "ERROR  INSERTed field incompatible with SELECTed value - 'prod-no'", 2},
      {"select bud-no,\n monthly + 1 from budgets\n", 2,
       "ERROR  Can't reference entire array here - 'monthly'", 2},
      {"select\ncount(cust-no) from customers\n", 2,
       "ERROR  Invalid parameter list for function", 2},
      {"select sum(distinct\nbalance + credit-limit) from customers\n", 2,
       "ERROR  DISTINCT only applies to fields", 2},
      {"select cust-no from customers\nwhere sum(balance) > 1\n", 2,
       "ERROR  Aggregate functions invalid here", 2},
      {"select sum(\nmax(balance)) from customers\n", 2,
       "ERROR  Aggregate functions cannot be nested", 2},
      {"select cust-no from customers where\n(select ord-no from orders)\n", 2,
       "ERROR  EXISTS required", 2},
      {"select cust-no from customers where cust-no = any\n5\n", 2,
       "ERROR  SELECT statement expected", 2},
      {"select cust-no from customers where cust-no = (select ord-cust from orders)\n+ 1\n", 2,
       "ERROR  Illegal use of SELECT statement", 2},
      {"select cust-no\n, size-of(cust-name) from customers\n", 2,
       "ERROR  Field not in SELECT list - 'cust-name'", 2},
      {"select cust-no from customers where cust-no in\n(select ord-cust, ord-no from orders)\n", 2,
       "ERROR  Sub-query must only SELECT one field", 2},
      {"select cust-no\nfrom nothing\n", 2, "ERROR  Object not defined in dictionary", 2},
      {"select cust-no from customers\ngroup by cust-no, city\n", 2,
       "ERROR  Field not in SELECT list - 'city'", 2},
      {"select cust-no from customers where cust-no in (select ord-cust from orders\norder by "
       "ord-cust)\n",
       2, "ERROR  Invalid clause", 2},
      {"select x.cust-no\nfrom customers\n", 2, "ERROR  Object not declared in FROM clause - 'x'", 2},
      {"select cust-no from customers\nwhere cust-name = 1\n", 2,
       "ERROR  Mixed numeric and alpha operands in expression", 2},
      {"select a.cust-no = 1 from customers\n", 1, "ERROR  Object prefix not allowed", 1},
      {"select cust-no from customers where cust-no > 1\nwhere cust-no < 5\n", 2,
       "ERROR  Duplicate or incompatible clause", 2},
      {"select cust-no, cust-no from customers\n", 1, "ERROR  Field already selected", 1},
      {"select city, sum(balance) from customers group by city\nhaving city = \"x\"\n", 2,
       "ERROR  HAVING may only contain aggregates and literals", 2},
      {"select cust-no from customers\nwhere cust-no = sub-string(input \"x\", 1, 2)\n", 2,
       "ERROR  INPUT not allowed here", 2},
      {"select cust-no from customers where cust-no = 1\nand exists exists (select * from "
       "orders)\n",
       2, "ERROR  Duplicate or incompatible clause", 2},
      {"select cust-no,\nsmith from customers\n", 2, "ERROR  Field not defined - 'smith'", 2},
      {"select cust-no from customers on index 7\n", 1, "ERROR  No such index for object", 1},
      {"update customers set balance\n= \"x\"\n", 2,
       "ERROR  Mixed numeric and alpha operands in expression", 2},
      {"insert into cities\nvalues (1)\n", 2, "ERROR  VALUES clause not implemented", 2},
      {"select cust-no from customers where cust-no = input\n\"Number\"\n"
       "and cust-name = upper-case(input \"Name\")\n",
       3, "ERROR  INPUT not allowed here", 3},
      {"select cust-no from customers\nwhere exists cust-no = 1\n", 2,
       "ERROR  SELECT statement expected", 2},
  };
  for (const Case& c : cases) {
    RunResult r = check(c.text);
    // Read inside the loop, straight after its own run, because the next case uses the same file
    // name.
    std::string err = read_file(app.file("q.err"));
    std::string expected = c.line ? diagnostic(c.line, c.message) : c.message;
    if (c.line == 0) {
      EXPECT_NE(r.exit_code, 0) << c.text << "\n" << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << "\n" << r.err;
      continue;
    }
    expect_case(*this, c, r, err, expected);
  }
}

}  // namespace

namespace {

// The first two cases differ only in the ORDER BY list. With GROUP BY city, cust-name, ordering by
// cust-name, city warns, while ordering by city alone, the leading part of the group list, does
// not.
TEST_F(KorsqlCheck, WarningsLeaveTheExitCodeAlone) {
  struct Case {
    const char *text;
    const char *warning;  // null: none
  } cases[] = {
      {"select city, cust-name from customers\ngroup by city, cust-name order by cust-name, city\n",
       "WARNING  GROUP BY and ORDER BY lists are different"},
      {"select city, cust-name from customers group by city, cust-name order by city\n", nullptr},
      {"select monthly, sum-array(monthly, 1, 12) from budgets\n",
       "WARNING  SUM-ARRAY not implemented for SELECT"},
  };
  for (const Case& c : cases) {
    RunResult r = check(c.text);
    EXPECT_EQ(r.exit_code, 0) << c.text << r.err;
    EXPECT_NE(r.err.find("Recognised query"), std::string::npos) << c.text << r.err;
    if (c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.text << r.err;
    } else {
      // Searches for the bare word, so a warning of another kind would fail the case too.
      EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << c.text << r.err;
    }
  }
}

// This ends with 255 and not with the line of the mistake, which would be 2. The message is
// therefore looked for without a file and line in front.
TEST_F(KorsqlCheck, AnUnknownFunctionWordEndsTheRun) {
  RunResult r = check("select cust-no,\ncheck-authorisation(1, 2) from customers\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Function not implemented - 'check-authorisation'"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Recognised query"), std::string::npos) << r.err;
}

TEST_F(KorsqlCheck, FortyOneErrorsEndTheCheck) {
  std::string text = "select cust-no";
  for (int i = 0; i < 45; ++i) text += ",\nnone" + std::to_string(i);
  text += "\nfrom customers\n";
  RunResult r = check(text);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find(diagnostic(42, "ERROR  Field not defined - 'none40'")), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Error limit exceeded - aborting"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("none41"), std::string::npos) << r.err;
  std::string err = read_file(app.file("q.err"));
  EXPECT_NE(err.find(diagnostic(2, "ERROR  Field not defined - 'none0'")), std::string::npos);
  EXPECT_NE(err.find("Error limit exceeded - aborting"), std::string::npos) << err;
}

TEST_F(KorsqlCheck, ARefusedObject) {
  // A separate installation, because the permission file is written into its sysinfo directory and
  // would otherwise affect the other tests that use the shared one.
  kor_test::TestInstall own;
  dbperm_test::write_dbperm(own.path("sysinfo/DBPERM0"),
                            {{kor::login_name(), "*", 'D', "orders"},
                             {kor::login_name(), "*", 'G', "*"}});
  app.write("q.enq", "select cust-no from customers,\norders\n");
  kor_test::RunOptions o = options("");
  // options() has put the shared root into KORVEL, so it is replaced here to match the program
  // started below. check() cannot be used for this run, since it starts the shared installation's
  // program.
  for (auto& [name, value] : o.env)
    if (name == "KORVEL") value = own.root();
  RunResult r = kor_test::run({own.path("bin/korsql"), "-c", "q"}, o);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find(diagnostic(2, "ERROR  You are not permitted access to this object - "
                                     "'orders'")),
            std::string::npos)
      << r.err;
}

// The texts of a window dump's rows, by row.
std::vector<std::string> dump_rows(const std::string& err) {
  std::vector<std::string> rows;
  // A match begins at the newline before a row, so the row itself starts at at + 1. Searching
  // again from at + 1 leaves the newline that closes this row available as the start of the next
  // match, and adjacent rows are all found. A last row without a newline is taken up to the end of
  // the text.
  for (std::size_t at = err.find("\n- text 0 "); at != std::string::npos;
       at = err.find("\n- text 0 ", at + 1))
    rows.push_back(err.substr(at + 1, err.find('\n', at + 1) - at - 1));
  return rows;
}

TEST_F(KorsqlCheck, InputValuesAskedBeforeTheCheckEnds) {
  const char *text = "select ord-no from orders where ord-date > input date \"Since\"\n";
  // A bad date, then an empty answer, then Escape.
  RunResult r = check(text, "line 32/13/99\nline \ndump\nkey esc\n");
  // Escape leaves the questions without counting as an error, so only the absent "Recognised
  // query" tells this run from a completed check.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Invalid date - format is DD/MM/YY"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Recognised query"), std::string::npos) << r.err;
  // The script dumps the window once, after two answers, and three prompt rows are expected in it:
  // the first question, the one repeated after the bad date and the one repeated after the empty
  // answer.
  int prompts = 0;
  for (const std::string& row : dump_rows(r.err))
    if (row.find("Since?") != std::string::npos) {
      ++prompts;
      // the prompt ends just before the entry field at column 38
      EXPECT_NE(row.find(" 31 "), std::string::npos) << row;
    }
  EXPECT_EQ(prompts, 3) << r.err;
  // A good answer ends the questions.
  r = check(text, "line 01/02/99\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Recognised query"), std::string::npos) << r.err;
}

}  // namespace
