// korsql -c as users run it: the extraction order the planner prints
// under -d for enquiries over the demo's files (loaded by the demo's own
// load program) and a chain of twelve objects, and the extraction file
// that -x keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"
#include "sql/runner/rows/extraction_file.h"
#include "tests/sql/runner/korsql_env.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// Twelve objects a0..a11, each keyed on its own number and holding the
// number of the next: a chain of joins.
std::string chain_objects() {
  // The fields come before the objects because the records and keys below name them. Field numbers
  // and object numbers match, so k3 is the key of a3 and also the second field of a2.
  std::string text;
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i);
    text += "field k" + n + " N 4\n";
  }
  for (int i = 0; i < 12; ++i) {
    // The index wraps to 0 for i = 11, but that value is never written: the i < 11 test below
    // drops the second field. So a3 gets "record k3 k4" and a11 gets just "record k11", which
    // leaves the chain open instead of a ring.
    std::string n = std::to_string(i), next = std::to_string((i + 1) % 12);
    text += "object a" + n + " type I file \"a" + n + "\"\n  record k" + n +
            (i < 11 ? " k" + next : std::string()) + "\n  key unique k" + n + "\n";
  }
  return text;
}

// The demo's dictionary, the chain, boxes with a tag and an array of
// three 2-byte numbers, and bigs with a 2000-byte text.
std::string dictionary_text() {
  // The label in the doc line comes back in KeptExtractionFileBytes as the text of box-tag's
  // entry, and the sizes of box-tag, qtys and big are worked into the numbers those last tests
  // expect. Change them together.
  return read_file(kor_test::source_dir() + "/tools/demo/orders.dict") + chain_objects() +
         "field box-tag A 10\nfield qtys N 4 occurs 3\nfield big A 2000\n"
         "object boxes type I file \"boxes\"\n  record box-tag qtys\n  key unique box-tag\n"
         "object bigs type I file \"bigs\"\n  record big\n  key unique big\n"
         "doc 5 box-tag 0 \"Box label\"\n";
}

// A program that creates the chain's twelve files, empty.
std::string make_chain_files() {
  // The files are opened in one loop and closed in another, so twelve are open at once. Neither
  // boxes nor bigs is created here; ObjectThatDoesNotOpen relies on boxes having no file.
  std::string text = "PROCEDURE main\n";
  for (int i = 0; i < 12; ++i) text += "OPEN a" + std::to_string(i) + " CREATE TRUNCATE PERMANENT\n";
  for (int i = 0; i < 12; ++i) text += "CLOSE a" + std::to_string(i) + "\n";
  return text + "END-PROCEDURE\n";
}

// Runs korsql as a child process and checks its exit code and what it writes to standard error.
// The installation and the application directory are shared by the tests of one process, so a test
// that leaves files there or changes them can affect the next one.
class KorsqlPlan : public ::testing::Test {
 protected:
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  // The application directory with the dictionary and the demo's load
  // (200 customers, 300 orders), made once for every test.
  static const kor_test::TempDir& app() {
    static kor_test::TempDir dir;
    // The lambda runs during the first call of app() and its result is kept in a static, so a
    // failed step is reported in the test that came first and is not tried again. The checks are
    // EXPECT because ASSERT returns void and would not compile in a lambda that returns bool.
    static bool made = [] {
      kor_test::write_file(dir.file("orders.txt"), dictionary_text());
      // The dictionary has to be built before anything is compiled: env() points KORDICT at the
      // "orders" path that this step is told to write.
      RunResult r = kor_test::run({inst().path("bin/kordict-standin"), "build",
                                   dir.file("orders.txt"), dir.file("orders")});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      kor_test::write_file(dir.file("load.spl"),
                           read_file(kor_test::source_dir() + "/tools/demo/load.spl"));
      // compile_and_run puts the program name last on the command line, but the load takes its
      // numbers after the name, so the two steps are written out here.
      r = kor_test::run({inst().path("bin/korcmp"), "-l", "load.spl"}, env(dir));
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      r = kor_test::run({inst().path("bin/korspl"), "-b", "-p", dir.file("load.txt"), "load",
                         "200", "40", "300", "0"},
                        env(dir));
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      kor_test::write_file(dir.file("chain.spl"), make_chain_files());
      EXPECT_TRUE(kor_test::compile_and_run(inst(), env(dir), "chain"));
      return true;
    }();
    (void)made;
    return dir;
  }
  // Takes the directory as a parameter instead of calling app(), because app() uses it while its
  // own static is still being initialised; entering app() again at that point is undefined. The
  // name "orders" must stay the same as the output name given to the dictionary build.
  static kor_test::RunOptions env(const kor_test::TempDir& dir) {
    return kor_test::korsql_env(inst(), dir, "orders");
  }
  // Each call overwrites q.enq, so a test that plans twice must check the first result before the
  // second call, or keep it, as the RunResult does. The enquiry is named without its extension and
  // is found because the run's working directory is the application directory.
  RunResult plan(const std::string& text) const {
    kor_test::write_file(app().file("q.enq"), text);
    return kor_test::run({inst().path("bin/korsql"), "-c", "-d", "q"}, env(app()));
  }
  // The plan's lines: from "File extraction order:" up to the run.
  static std::string plan_lines(const std::string& err) {
    // No heading gives an empty string, which then differs from the expected plan and fails the
    // comparison instead of throwing in substr.
    std::size_t at = err.find("File extraction order:");
    if (at == std::string::npos) return "";
    // The search begins at the newline before the marker, and the + 1 keeps that newline, so the
    // last plan line still ends in one as the expected texts do. If the marker is absent, the rest
    // of the output is returned.
    std::size_t end = err.find("\nProcessing Data...", at);
    return err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
};

TEST_F(KorsqlPlan, JoinOverTheDemosLoad) {
  RunResult r = plan("SELECT cust-name, ord-no FROM customers, orders WHERE ord-cust = cust-no\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The join binds ord-cust, which leads index 2 of orders, so that index is chosen over index 1;
  // ord-date, the next part of the same key, stays unbound. Joined fields are indented with four
  // spaces and the others with a tab, and the comparison depends on it.
  const std::string expected =
      "Recognised query\n\n\n"
      "File extraction order:\n"
      "1: customers (index 1)\n"
      "\tcust-no no join/range\n"
      "2: orders (index 2)\n"
      "    ord-cust joined to  customers.cust-no\n"
      "\tord-date no join/range\n";
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  // The load put 200 customers in, yet under -c the run is expected to report that it tested none.
  EXPECT_NE(r.err.find("Query finished\n0 records extracted (from 0 records tested)"),
            std::string::npos)
      << r.err;
}

// One row of the table below: the enquiry is run as it stands and the whole plan must match, while
// the description appears just in failure messages.
struct PlanCase {
  const char *what;
  const char *text;
  const char *plan;  // the lines from "File extraction order:"
};

TEST_F(KorsqlPlan, PlannerCases) {
  // Neighbouring rows often differ in one thing. Swapping the FROM order of the first enquiry
  // moves products to first place and reaches order-lines through index 2; adding ON INDEX changes
  // the heading; OPTIONAL puts products back in second place. Two equalities under OR print
  // "range", whereas a single one prints "range (equal)".
  const PlanCase cases[] = {
      {"the joined object comes second",
       "select prod-desc, qty from order-lines, products where line-prod = prod-no\n",
       "File extraction order:\n1: order-lines (index 1)\n\tline-ord no join/range\n"
       "\tseq-no no join/range\n2: products (index 1)\n"
       "    prod-no joined to  order-lines.line-prod\n"},
      {"the joined object comes second, the FROM order breaking the tie",
       "select prod-desc, qty from products, order-lines where line-prod = prod-no\n",
       "File extraction order:\n1: products (index 1)\n\tprod-no no join/range\n"
       "2: order-lines (index 2)\n    line-prod joined to  products.prod-no\n"},
      {"ON INDEX keeps the FROM order",
       "select prod-desc, qty from order-lines on index 1, products where line-prod = prod-no\n",
       "File extraction order: (using FROM order)\n1: order-lines (index 1)\n"
       "\tline-ord no join/range\n\tseq-no no join/range\n"
       "2: products (index 1)\n    prod-no joined to  order-lines.line-prod\n"},
      {"OPTIONAL is never placed first",
       "select prod-desc, qty from optional products, order-lines where line-prod = prod-no\n",
       "File extraction order:\n1: order-lines (index 1)\n\tline-ord no join/range\n"
       "\tseq-no no join/range\n2: products (index 1) optional/outer join\n"
       "    prod-no joined to  order-lines.line-prod\n"},
      {"k = 5 OR k = 7: two equality ranges",
       "select cust-name from customers where cust-no = 5 or cust-no = 7\n",
       "File extraction order:\n1: customers (index 1)\n\tcust-no range\n"},
      {"k >= 5 AND k < 9: one range",
       "select cust-name from customers where cust-no >= 5 and cust-no < 9\n",
       "File extraction order:\n1: customers (index 1)\n\tcust-no range\n"},
      {"one equality",
       "select cust-name from customers where cust-no = 5\n",
       "File extraction order:\n1: customers (index 1)\n\tcust-no range (equal)\n"},
      {"a join under OR binds nothing",
       "select cust-name, ord-no from customers, orders where ord-cust = cust-no or ord-no = 1\n",
       "File extraction order:\n1: customers (index 1)\n\tcust-no no join/range\n"
       "2: orders (index 1)\n\tord-no no join/range\n"},
      {"ORDER BY the leading key of the first object",
       "select cust-no, cust-name from customers order by cust-no\n",
       "File extraction order:\n1: customers (index 1)\n\tcust-no no join/range\n"
       "Extraction order performs sort\n"},
      {"ORDER BY the second index's key chooses it",
       "select city, cust-name from customers order by city, cust-name\n",
       "File extraction order:\n1: customers (index 2)\n\tcity no join/range\n"
       "\tcust-name no join/range\nExtraction order performs sort\n"},
      {"a LIKE beginning with '%' gives no range",
       "select cust-no from customers where city like \"%ds\"\n",
       "File extraction order:\n1: customers (index 1)\n\tcust-no no join/range\n"},
      {"a LIKE with a prefix gives a range",
       "select cust-no from customers where city like \"Le%\"\n",
       "File extraction order:\n1: customers (index 2)\n\tcity range\n\tcust-name no join/range\n"},
  };
  // EXPECT lets the remaining rows run after one fails.
  for (const PlanCase& c : cases) {
    RunResult r = plan(c.text);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(plan_lines(r.err), c.plan) << c.what << "\n" << r.err;
  }
}

// The lines the planner shows for an object after the first that no
// join binds: with a range of its own, or with neither.
TEST_F(KorsqlPlan, ObjectsNoJoinBinds) {
  // orders is named second but planned first, since its equality gives it a range while customers
  // has nothing to bind its key.
  RunResult r = plan("select cust-name, ord-no from customers, orders where ord-no = 5\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("\nNo key field join or range for object 'customers'\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1: orders (index 1)\n\tord-no range (equal)\n2: customers (index 1)\n"),
            std::string::npos)
      << r.err;
  // With cust-no > 10 customers has a range of its own, so the message no longer says "or range".
  // Neither wording contains the other, so the two searches cannot be confused.
  r = plan("select cust-name, ord-no from customers, orders\n where ord-no = 5 and cust-no > 10\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("\nNo key field join for object 'customers'\n"), std::string::npos) << r.err;
}

// Every kind of enquiry plans: sub-queries (a correlated one too), INSERT,
// UPDATE and DELETE; the work files are gone at the end.
TEST_F(KorsqlPlan, EveryKindOfEnquiryPlans) {
  const char *texts[] = {
      "select cust-no from customers where exists\n"
      " (select * from orders where ord-cust = customers.cust-no and ord-no > 3)\n",
      "select cust-no from customers where cust-no in (select ord-cust from orders)\n",
      "select cust-no, cust-name, n = (select count(*) from orders) from customers\n"
      " order by cust-name\n",
      "select city, tot = sum(balance) from customers group by city\n",
      "update customers set balance = balance * 1.1 where city = \"Leeds\"\n",
      "delete from orders where ord-no between 3 and 9\n",
      "insert into cities select city, \"north\" from customers\n",
  };
  for (const char *text : texts) {
    RunResult r = plan(text);
    EXPECT_EQ(r.exit_code, 0) << text << "\n" << r.err;
    // The text stops after the count, so what follows it may differ between kinds of enquiry.
    EXPECT_NE(r.err.find("Query finished\n0 records "), std::string::npos) << text << "\n" << r.err;
    // The match is case-sensitive and at the start of the name, so Sextract and Spreproc from the
    // -x test would not count as leftovers. TMPDIR and the working directory are both this
    // directory, and the listing does not go into subdirectories.
    for (const char *prefix : {"SE", "SS", "SP", "w1", "w2"}) {
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(app().path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) left.push_back(e.path().string());
      // left.front() is evaluated just when the check fails, and then the vector has an element.
      EXPECT_TRUE(left.empty()) << text << " left " << left.front();
    }
  }
}

// boxes has no file: nothing is planned or read, and the run goes on to
// its end.
TEST_F(KorsqlPlan, ObjectThatDoesNotOpen) {
  RunResult r = plan("select box-tag, cust-name from customers, boxes\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Recognised query"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("File extraction order:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Query finished"), std::string::npos) << r.err;
}

TEST_F(KorsqlPlan, TooManyJoinCandidates) {
  // One condition plus forty repeats makes 41 joins between the same two fields. Repeats are
  // enough to reach the error, which must come before a plan is printed.
  std::string where = "ord-cust = cust-no";
  for (int i = 1; i < 41; ++i) where += "\n and ord-cust = cust-no";
  RunResult r = plan("select ord-no from customers, orders where " + where + "\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Too many field joins"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("File extraction order:"), std::string::npos) << r.err;
}

// Twelve objects would give 4.8e8 orders: the search stops at its bound
// and says so (bench/sql/plan_orders_bench.cpp times it).
TEST_F(KorsqlPlan, TwelveObjectsStopAtTheSearchBound) {
  // Builds "a0, a1, ..., a11" and eleven conditions from "a0.k1 = a1.k1" to "a10.k11 = a11.k11".
  // The object names are needed because each of k1 to k11 belongs to two objects.
  std::string from, where;
  for (int i = 0; i < 12; ++i) {
    from += (i ? ", a" : "a") + std::to_string(i);
    if (i < 11) where += std::string(i ? " and " : "") + "a" + std::to_string(i) + ".k" +
                         std::to_string(i + 1) + " = a" + std::to_string(i + 1) + ".k" +
                         std::to_string(i + 1);
  }
  RunResult r = plan("select a0.k0 from " + from + " where " + where + "\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Extraction order search stopped after 362880 orders"), std::string::npos)
      << r.err;
  // Stopping the search is not an error: the run still exits with 0 and prints a plan, with a0
  // first.
  EXPECT_NE(r.err.find("1: a0 (index 1)"), std::string::npos) << r.err;
}

TEST_F(KorsqlPlan, KeptExtractionFileBytes) {
  kor_test::write_file(app().file("x.enq"), "select box-tag, qtys from boxes\n");
  std::string kept = app().file("Sextract");
  // Removing an old copy first means that the bytes read below can come from this run alone.
  std::remove(kept.c_str());
  RunResult r = kor_test::run({inst().path("bin/korsql"), "-c", "-x", "x"}, env(app()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = read_file(kept);
  std::remove(kept.c_str());
  std::remove(app().file("Spreproc").c_str());
  using namespace kor::sql;
  extraction_header h;
  h.xh_count = 2;
  // Ten bytes of box-tag and three numbers of 2 bytes each: 10 + 3 * 2 = 16.
  h.xh_reclen = 16;
  // Room for the header and one entry for each of the two columns, with no records after them,
  // since boxes has no file to read. The buffer starts as zeros and the encoders write into it in
  // place.
  std::string want(kExtractionHeaderSize + 2 * kExtractFieldSize, '\0');
  auto *p = reinterpret_cast<unsigned char *>(want.data());
  encode_extraction_header(h, p);
  encode_extract_field(make_extract_field("box-tag", 1, 10, 10, 'A', 'A', 0, "Box label"),
                       p + kExtractionHeaderSize);
  // The 10 near the end is where qtys begins in the record, straight after box-tag at 0. Its label
  // is empty because the dictionary text has no doc line for it.
  encode_extract_field(make_extract_field("qtys", 3, kor::make_type_word(kor::TW_BINARY, false, 4, 0),
                                          2, 'N', 'N', 10, ""),
                       p + kExtractionHeaderSize + kExtractFieldSize);
  // A literal size, so that a change to the header or entry constants is caught here even if both
  // sides of the comparison below moved together.
  EXPECT_EQ(want.size(), 332u);  // the records start here
  EXPECT_EQ(bytes, want);
}

TEST_F(KorsqlPlan, OutputRowTooLong) {
  std::string columns;
  // Seventeen columns of the same 2000-byte field, each under its own name from c0 to c16, give 17
  // * 2000 = 34000, the length the error message must show.
  for (int i = 0; i < 17; ++i) columns += (i ? ",\n c" : "c") + std::to_string(i) + " = big";
  kor_test::write_file(app().file("q.enq"), "select " + columns + "\n from bigs\n");
  RunResult r = kor_test::run({inst().path("bin/korsql"), "-c", "q"}, env(app()));
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("*** MISCELLANEOUS ERROR ***\nOutput row too long 34000"), std::string::npos)
      << r.err;
}

}  // namespace
