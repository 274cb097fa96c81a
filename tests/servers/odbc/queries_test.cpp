// SQL queries over the channel: the demo's data fetched through kordbc
// against the same SELECT run as a 4GL program by korspl, the column
// frames, the end of the rows, every failure a query can meet (each
// answered, the connection going on), statements side by side, and
// kordbc's memory over many Execute and Drop cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/servers/odbc/dbperm_table.h"
#include "tests/servers/odbc/odbc_peer.h"

namespace kor_test::odbc {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A separator at the end adds no empty part: "a|b;c|d;" split at ';' gives two rows, not three.
// For the same reason "a|" gives one cell, and an empty text gives none.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string p; std::getline(in, p, sep);) parts.push_back(p);
  return parts;
}

// Strips blanks only, at both ends, so that padded fields compare equal to unpadded ones. A text
// of nothing but blanks becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? "" : s.substr(start);
}

// Two decoded values are the same: equal texts, or equal numbers.
bool same_value(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char *ea = nullptr, *eb = nullptr;
  double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
  // Both texts must be numbers to their last character: "12.50" equals "12.5", but "12a" does not
  // equal "12". The tests for empty are needed because strtod turns "" into 0 with its end pointer
  // on the terminator, and "" would then equal "0".
  return !a.empty() && !b.empty() && *ea == 0 && *eb == 0 && std::fabs(x - y) < 1e-9;
}

// Holds one install with two applications: demo, with the loaded order data, and extra, with
// tables made for the odd cases. session() connects to one of them and the other helpers build on
// it: execute() runs a single query and odbc_rows() decodes its rows. The tests share this data,
// so a query that changed it would disturb the others.
class Queries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inst = new OdbcInstall;
    ASSERT_TRUE(inst->with_passwords());
    std::string src = source_dir() + "/tests/servers/odbc/queries/";
    inst->write("demo/orders.dict", read_file(source_dir() + "/tools/demo/orders.dict"));
    inst->write("demo/load.spl", read_file(source_dir() + "/tools/demo/load.spl"));
    for (const char *p : {"york", "totals", "products"})
      inst->write(std::string("demo/") + p + ".spl", read_file(src + p + ".spl"));
    inst->write("extra/extra.dict", read_file(src + "extra.dict"));
    inst->write("extra/fill.spl", read_file(src + "fill.spl"));
    // The order matters: the dictionary is built before the programs are compiled, and load runs
    // before any query reads the tables.
    build("demo", "orders", {"load", "york", "totals", "products"});
    ASSERT_EQ(run_in("demo", {"korspl", "-b", "-p", "load.txt", "load", "200", "40", "300", "0"}).exit_code, 0);
    build("extra", "extra", {"fill"});
    ASSERT_EQ(run_in("extra", {"korspl", "-b", "fill"}).exit_code, 0);
    // smith may read every table but secret.
    dbperm_test::write_dbperm(inst->path("sysinfo/DBPERM0"),
                              {{"smith", "*", 'G', "*"}, {"smith", "*", 'D', "secret"}});
  }
  static void TearDownTestSuite() {
    delete inst;
    inst = nullptr;
  }

  static std::vector<std::pair<std::string, std::string>> app_env(const std::string& app) {
    std::string dict = app == "demo" ? "orders" : "extra";
    // KORDICT names the dictionary by the same path without extension that build() writes to, so
    // the tools and kordbc open the same one.
    return {{"KORPATH", inst->path(app)}, {"KORDICT", inst->path(app + "/" + dict)},
            {"TMPDIR", inst->path(app)}};
  }
  static RunResult run_in(const std::string& app, std::vector<std::string> argv) {
    // Callers give the bare program name; it is replaced by the path in the install, so a program
    // of that name elsewhere on the machine is not run.
    argv[0] = inst->path("bin/" + argv[0]);
    RunOptions o;
    o.env = inst->env(app_env(app));
    o.cwd = inst->path(app);
    o.timeout_seconds = 120;
    return run(argv, o);
  }
  // Returns void because the ASSERT macros return from the function they stand in, and a compile
  // failure is reported with the compiler's own output.
  static void build(const std::string& app, const std::string& dict,
                    const std::vector<std::string>& programs) {
    RunResult r = run_in(app, {"kordict-standin", "build", dict + ".dict", inst->path(app + "/" + dict)});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const std::string& p : programs) {
      r = run_in(app, {"korcmp", "-l", p + ".spl"});
      ASSERT_EQ(r.exit_code, 0) << p << r.out << r.err;
    }
  }

  // The replies to the commands after a connection to the application.
  static std::vector<std::string> session(const std::string& app, const std::string& commands) {
    // DIR selects the application by its directory in the install, and app_env() gives the driver
    // the matching environment.
    std::string connection =
        std::string("DSN=d;UID=smith;PWD=") + kSmithPassword + ";DIR=" + inst->path(app);
    RunResult r = inst->driver("-n", connect_commands(connection) + commands + "frame 2 0\n",
                               app_env(app));
    std::vector<std::string> got = lines_of(r.out);
    EXPECT_GE(got.size(), 2u) << r.out << r.err;
    if (got.size() < 2 || got[1] != "reply 0 32 0") {
      ADD_FAILURE() << "not connected: " << r.out << r.err;
      return got;
    }
    EXPECT_EQ(got.back(), "exit 0") << r.out << r.err;
    // Drops two lines at the front, which belong to the connection, and two at the back, the reply
    // to the disconnect and "exit 0". A single "frame 3 0" prints five lines and returns one.
    return std::vector<std::string>(got.begin() + 2, got.end() - 2);
  }
  // The reply to one Execute of a new statement, with what follows it.
  static std::vector<std::string> execute(const std::string& app, const std::string& sql,
                                          const std::string& after = "") {
    // The connection is new, so the statement gets id 1 and the commands in after can name it.
    // Element 0 of the result answers New Statement, element 1 the Execute, and the rest belongs
    // to after.
    return session(app, "frame 3 0\nframe 7 1 " + sql + "\n" + after);
  }

  // The rows of a query, fetched over the channel and decoded.
  static Rows odbc_rows(const std::string& sql) {
    // Only lines that begin with "row " are kept. A refused query therefore gives an empty list
    // here, which the size check in expect_same_rows() turns into a failure.
    Rows rows;
    for (const std::string& l : execute("demo", sql, "colinfo 1\nrows 1 100000\n"))
      if (l.rfind("row ", 0) == 0) {
        std::vector<std::string> cells = split(l.substr(4), '|');
        for (std::string& c : cells) c = trimmed(c);
        rows.push_back(cells);
      }
    return rows;
  }
  // The rows a 4GL program of the demo returns ("a|b;c|d;").
  static Rows spl_rows(const std::string& program) {
    // The program's printed output goes to a file in the application directory, which is read back
    // once korspl has ended.
    RunResult r = run_in("demo", {"korspl", "-b", "-p", program + ".out", program});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    Rows rows;
    std::string text = read_file(inst->path("demo/" + program + ".out"));
    // Without this the newline after the last ';' would be split off as one more row.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    for (const std::string& row : split(text, ';')) {
      std::vector<std::string> cells = split(row, '|');
      for (std::string& c : cells) c = trimmed(c);
      rows.push_back(cells);
    }
    return rows;
  }
  static void expect_same_rows(const Rows& got, const Rows& want) {
    // Two empty results would compare equal and prove nothing, so the 4GL side has to return rows.
    ASSERT_FALSE(want.empty());
    auto first = [](const Rows& r) {
      std::string t;
      for (size_t i = 0; i < r.size() && i < 3; ++i) t += ::testing::PrintToString(r[i]) + "\n";
      return t;
    };
    // The sizes are asserted before any indexing, and the first three rows of each side are shown
    // on a mismatch.
    ASSERT_EQ(got.size(), want.size()) << first(got) << "--\n" << first(want);
    // Rows are matched by position, so a query without ORDER BY must also deliver them in the
    // order the 4GL program does.
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
      for (size_t c = 0; c < got[i].size(); ++c)
        EXPECT_TRUE(same_value(got[i][c], want[i][c]))
            << "row " << i << " column " << c << ": " << got[i][c] << " / " << want[i][c];
    }
  }
  static OdbcInstall *inst;
};
OdbcInstall *Queries::inst = nullptr;

// Also serves as the query of the memory test, which runs it once per cycle.
constexpr const char *kYork =
    "SELECT cust_no, cust_name, balance FROM customers WHERE city = 'York' ORDER BY cust_name";

TEST_F(Queries, RowsAreThoseTheSameSelectGivesIn4gl) {
  Rows york = spl_rows("york");
  expect_same_rows(odbc_rows(kYork), york);
  // The same SELECT in parentheses must be accepted and give the same rows.
  expect_same_rows(odbc_rows(std::string("(") + kYork + ")"), york);
  expect_same_rows(odbc_rows("SELECT ord_no, SUM(amount) FROM orders, order_lines "
                             "WHERE line_ord = ord_no AND status = 'S' GROUP BY ord_no"),
                   spl_rows("totals"));
  expect_same_rows(odbc_rows("SELECT * FROM products"), spl_rows("products"));
}

TEST_F(Queries, ColumnFramesDescribeTheDictionaryFields) {
  std::vector<std::string> got =
      execute("demo", "SELECT cust_no, cust_name FROM customers", "colinfo 1\n");
  // cust-no N 6: binary, 4 bytes at 0; cust-name A 24 at 4.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "reply 0 1 0", "reply 0 2 0",
                     "reply 0 1 14 hex 20c0000400004e637573745f6e6f",
                     "reply 0 2 16 hex 00180018000441637573745f6e616d65", "reply 0 0 0"}));
  got = execute("demo", "SELECT price * 2 FROM products", "colinfo 1\n");
  // Four lines: New Statement, Execute, one column frame and the final frame. The size is asserted
  // first because the lines are then read by index.
  ASSERT_EQ(got.size(), 4u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[1], "reply 0 1 0");
  // One column, a signed binary number of 3.2 digits, named Calc1.
  EXPECT_EQ(got[2], "reply 0 1 12 hex 24a2000400004e43616c6331");
  EXPECT_EQ(got[3], "reply 0 0 0");
  ASSERT_GE(got.size(), 4u);
}

TEST_F(Queries, AnArrayIsOneColumnPerElement) {
  std::vector<std::string> got = execute("extra", "SELECT qty FROM t12", "colinfo 1\nrows 1 5\n");
  // 17 lines: New Statement, Execute, twelve column frames, the final frame, one row and the end
  // of the rows.
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[1], "reply 0 12 0");
  for (int e = 1; e <= 12; ++e) {
    char want[80];
    // qty N 3: two bytes an element at offset 2 (e - 1); the name qty#NN.
    std::snprintf(want, sizeof want, "reply 0 %d 13 hex 20600002%04x4e71747923%02x%02x", e,
                  (e - 1) * 2, '0' + e / 10, '0' + e % 10);
    EXPECT_EQ(got[1 + e], want);
  }
  EXPECT_EQ(got[14], "reply 0 0 0");
  EXPECT_EQ(got[15], "row 10|20|30|40|50|60|70|80|90|100|110|120");
  EXPECT_EQ(got[16], "reply -1 110 0");  // past the last row
}

TEST_F(Queries, FailuresAreAnsweredAndTheConnectionGoesOn) {
  std::string wide;
  // Builds "w01, w02" and so on up to "w17", with a zero before the numbers below 10.
  for (int i = 1; i <= 17; ++i) wide += (i > 1 ? ", w" : "w") + std::string(i < 10 ? "0" : "") + std::to_string(i);
  struct Case {
    const char *app;
    std::string sql;
    // The third number of a failure is the length of its message, so the two change together:
    // "Table not defined - nosuch" has 26 characters. The refused UPDATE sends no text and has 0
    // there.
    std::string reply;
  };
  // In the last case the message names "words" and not "nonsense", because one word after a table
  // is taken as its alias, as in "customers x".
  const Case cases[] = {
      {"demo", "SELECT a FROM nosuch", "reply -1 0 26 Table not defined - nosuch"},
      {"demo", "SELECT * FROM customers x, orders x", "reply -1 0 26 Table name already defined"},
      {"extra", "SELECT big FROM ta, tb", "reply -1 0 22 Ambiguous column - big"},
      {"extra", "SELECT qty#13 FROM t12", "reply -1 0 24 Invalid subscript amount"},
      {"extra", "SELECT ta.big, tb.big FROM ta, tb", "reply -1 0 13 Row too large"},
      {"extra", "SELECT * FROM " + wide, "reply -1 0 18 Query is too large"},
      {"extra", "SELECT * FROM secret",
       "reply -1 0 52 You are not permitted access to this object - secret"},
      {"extra", "SELECT * FROM secret s",
       "reply -1 0 52 You are not permitted access to this object - secret"},
      // A translatable literal is an operation no query may run.
      {"extra", "SELECT translate 'abc' FROM t12", "reply -1 0 30 Internal error - unknown op=57"},
      {"demo", "SELECT cust_no FROM customers WHERE city = translate 'York'",
       "reply -1 0 30 Internal error - unknown op=57"},
      {"demo", "SELECT cust_no FROM customers WHERE balance > 0 OR cust_name = translate 'Ann'",
       "reply -1 0 30 Internal error - unknown op=57"},
      {"demo", "SELECT ord_no, SUM(amount) FROM orders, order_lines WHERE line_ord = ord_no "
               "GROUP BY ord_no HAVING MAX(status) = translate 'S'",
       "reply -1 0 30 Internal error - unknown op=57"},
      {"extra", "SELECT t12_no FROM t12 WHERE f5[ascii(translate 'A') - 64] = 1",
       "reply -1 0 30 Internal error - unknown op=57"},
      {"extra", "SELECT SUM(qty[ascii(translate 'A') - 64]) FROM t12",
       "reply -1 0 30 Internal error - unknown op=57"},
      {"demo", "UPDATE customers SET balance = 0", "reply -1 0 0"},
      {"demo", "SELECT cust_no FROM customers nonsense words",
       "reply -1 0 25 Table not defined - words"},
  };
  for (const Case& c : cases) {
    // A second Execute on the same statement follows each failure, to show that neither the
    // statement nor the connection was lost.
    std::vector<std::string> got = execute(c.app, c.sql, "frame 7 1 SELECT * FROM t12\n");
    ASSERT_EQ(got.size(), 3u) << c.sql;
    EXPECT_EQ(got[1], c.reply) << c.sql;
    // t12 belongs to the extra dictionary, so only there can the second query succeed; it reports
    // 18 columns, 12 of them the elements of qty. For demo only the number of replies is checked.
    if (std::string(c.app) == "extra") {
      EXPECT_EQ(got[2], "reply 0 18 0") << c.sql;  // served next
    }
  }
  // Execute without text and Execute on an id that was never given out fail with different
  // messages, and the Prepare after them is still answered.
  EXPECT_EQ(session("demo", "frame 3 0\nframe 7 1\nframe 7 99 SELECT * FROM products\nframe 6 1\n"),
            (std::vector<std::string>{"reply 0 1 0", "reply -1 0 19 No statement passed",
                                      "reply -1 0 31 Internal error - lost statement",
                                      "reply 0 0 0"}));
}

TEST_F(Queries, FailuresWhileRowsAreRead) {
  // cd is no function a query may call; a subscript of 0 is out of range.
  std::vector<std::string> got =
      execute("demo", "SELECT cust_no FROM customers WHERE cd('/') = 0", "frame 8 1\nframe 8 1\n");
  // The Execute itself succeeds with one column; the error appears at the Fetch that evaluates the
  // condition, and a second Fetch gives the same error rather than the end of the rows.
  EXPECT_EQ(got, (std::vector<std::string>{"reply 0 1 0", "reply 0 1 0",
                                           "reply -1 0 28 Function unknown - code = 10",
                                           "reply -1 0 28 Function unknown - code = 10"}));
  // With t12_no at 1 the subscript is 1 - 1 = 0, which is the f5[0] in the message.
  got = execute("extra", "SELECT t12_no FROM t12 WHERE f5[t12_no - 1] = 1", "frame 8 1\n");
  EXPECT_EQ(got, (std::vector<std::string>{"reply 0 1 0", "reply 0 1 0",
                                           "reply -1 0 26 Subscripting error - f5[0]"}));
}

// A query longer than a source line is read whole.
TEST_F(Queries, ALongQueryIsReadWhole) {
  std::string sql = "SELECT cust_no, cust_name FROM customers WHERE cust_no = 1001";
  // Each term adds 20 characters, so the query grows from 61 to 1261. The repeated 1003 matches
  // the same customer each time, which leaves two rows in all.
  for (int i = 0; i < 60; ++i) sql += "   OR cust_no = 1003";
  ASSERT_GT(sql.size(), 1000u);
  Rows rows = odbc_rows(sql);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "1001");
  EXPECT_EQ(rows[1][0], "1003");
}

TEST_F(Queries, AFailedExecuteLeavesNoQuery) {
  std::vector<std::string> got =
      execute("demo", "SELECT a FROM nosuch", "frame 8 1\ncolinfo 1\nframe 4 1\nframe 8 1\n");
  // After the failed Execute the statement still exists but holds no query: Fetch reports the end
  // of the rows, colinfo gets only the final frame, and Close succeeds without changing the next
  // Fetch.
  EXPECT_EQ(got, (std::vector<std::string>{"reply 0 1 0",
                                           "reply -1 0 26 Table not defined - nosuch",
                                           "reply -1 110 0", "reply 0 0 0", "reply 0 0 0",
                                           "reply -1 110 0"}));
}

TEST_F(Queries, TwoStatementsFetchedInTurnsGiveTheirOwnRows) {
  // The fetches alternate, so a position shared between the statements would skip or mix rows.
  // Statement 1 gives 1 and 2, statement 2 gives 101 and 102 (hex 0065 and 0066), and then each
  // reaches its own end.
  std::vector<std::string> got = session(
      "demo",
      "frame 3 0\nframe 3 0\n"
      "frame 7 1 SELECT ord_no FROM orders WHERE ord_no < 3\n"
      "frame 7 2 SELECT prod_no FROM products WHERE prod_no < 103\n"
      "frame 8 1\nframe 8 2\nframe 8 1\nframe 8 2\nframe 8 1\nframe 8 2\n"
      "frame 4 1\nframe 8 2\nframe 5 2\nframe 8 2\n");
  // The last replies tell the two states apart: closing statement 1 leaves statement 2 at its end,
  // code 110, while a Fetch after the Drop of statement 2 gets code 0 because the id is gone.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "reply 0 1 0", "reply 0 2 0", "reply 0 1 0", "reply 0 1 0",
                     "reply 0 0 4 hex 00000001", "reply 0 0 2 hex 0065",
                     "reply 0 0 4 hex 00000002", "reply 0 0 2 hex 0066",
                     "reply -1 110 0", "reply -1 110 0",
                     "reply 0 0 0", "reply -1 110 0", "reply 0 0 0", "reply -1 0 0"}));
}

// The compiled program, the object info, the frame and the query of a
// statement go with its Drop.
TEST_F(Queries, ExecuteAndDropCyclesKeepTheMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in quarantine, so resident memory
  // grows whatever the program does.
  GTEST_SKIP() << "resident memory is not the program's own under the sanitizer";
#endif
  // Writes New Statement, Execute, one Fetch and Drop for every id. The ids can be written in
  // advance because they keep rising after a Drop and are not reused, so each call must start
  // where the last one stopped: 1 to 50, then 51 to 1050.
  auto cycles = [](int first, int count) {
    std::string c;
    for (int id = first; id < first + count; ++id) {
      std::string n = std::to_string(id);
      c += "frame 3 0\nframe 7 " + n + " " + kYork + "\nframe 8 " + n + "\nframe 5 " + n + "\n";
    }
    return c;
  };
  // The first 50 cycles let the memory that is allocated once settle before the first reading, so
  // the difference covers the 1000 later cycles alone.
  std::vector<std::string> got = session("demo", cycles(1, 50) + "rss\n" + cycles(51, 1000) + "rss\n");
  std::vector<long> rss;
  int failed = 0;
  for (const std::string& l : got) {
    // Failures are counted because cycles that fail early would use little memory and let the test
    // pass for the wrong reason.
    if (l.rfind("rss ", 0) == 0) rss.push_back(std::atol(l.c_str() + 4));
    else if (l.rfind("reply -", 0) == 0) ++failed;
  }
  EXPECT_EQ(failed, 0);
  ASSERT_EQ(rss.size(), 2u);
  // atol gives 0 for text that is no number, so this catches a reading that did not work.
  EXPECT_GT(rss[0], 0);
  // The limit is 1024 KB over 1000 cycles, so a loss of somewhat more than 1 KB a cycle fails,
  // while small growth of the heap is allowed.
  EXPECT_LE(rss[1] - rss[0], 1024) << rss[0] << " KB, then " << rss[1] << " KB";
}

}  // namespace
}  // namespace kor_test::odbc
