// The catalog result sets over the channel: the column frames and row
// bytes of each set, the tables listed by name, range and type over one,
// two and three dictionaries, the columns with their SQL types, the row
// identifier, indexes, primary and foreign keys, the data types, the end
// of the rows, and the tables the permission table refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/dictionary/dictionary.h"
#include "tests/servers/odbc/dbperm_table.h"
#include "tests/servers/odbc/odbc_peer.h"

namespace kor_test::odbc {
namespace {

using Lines = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

class Catalog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inst = new OdbcInstall;
    ASSERT_TRUE(inst->with_passwords());
    std::string src = source_dir() + "/tests/servers/odbc/catalog/";
    inst->write("app/test.dict", read_file(source_dir() + "/tools/demo/orders.dict") +
                                     read_file(src + "more.dict"));
    inst->write("app/second.dict", read_file(src + "second.dict"));
    inst->write("app/third.dict", read_file(src + "third.dict"));
    for (const char *d : {"test", "second", "third"}) build(d);
    rename_object(inst->path("app/test"), "xwork", "~work");
    rename_object(inst->path("app/test"), "zlast", "\x7flast");
    // smith may read every table but secret.
    dbperm_test::write_dbperm(inst->path("sysinfo/DBPERM0"),
                              {{"smith", "*", 'G', "*"}, {"smith", "*", 'D', "secret"}});
  }
  static void TearDownTestSuite() {
    delete inst;
    inst = nullptr;
  }

  static void build(const std::string& dict) {
    RunOptions o;
    o.env = inst->env();
    o.cwd = inst->path("app");
    RunResult r = run({inst->path("bin/kordict-standin"), "build", dict + ".dict",
                       inst->path("app/" + dict)}, o);
    ASSERT_EQ(r.exit_code, 0) << dict << r.out << r.err;
  }
  // The object record of one name given another (a name the dictionary
  // builder would refuse).
  static void rename_object(const std::string& dict, const char *from, const char *to) {
    ASSERT_EQ(kor::open_dict_files(dict.c_str(), false), 0);
    kor::DictRec r(kor::dk_object);
    r.set_text("obj_name", from);
    ASSERT_EQ(kor::get_dict_object(0, r.data(), 1), 0);
    ASSERT_GE(kor::delete_dict_rec(kor::dk_object, 0, r.data()), 0);
    r.set_text("obj_name", to);
    ASSERT_GE(kor::insert_dict_rec(kor::dk_object, 0, r.data()), 0);
    kor::close_dictionaries();
  }

  // The dictionaries of a run: the test dictionary alone, or with DNO=2
  // the test dictionary first, then the second (and the third).
  static Env one() { return {{"KORDICT", inst->path("app/test")}}; }
  static Env two() {
    return {{"KORUSRDICT", inst->path("app/test")}, {"KORDICT", inst->path("app/second")}};
  }
  static Env three() {
    return {{"KORUSRDICT", inst->path("app/test")}, {"KORDISTDICT", inst->path("app/second")},
            {"KORDICT", inst->path("app/third")}};
  }

  // The replies to the commands after a connection.
  static Lines session(const std::string& commands, Env env = one(), const std::string& user = "smith") {
    bool several = env.size() > 1;
    std::string connection = "DSN=d;UID=" + user + ";PWD=" +
                             (user == "smith" ? kSmithPassword : kJonesPassword) +
                             ";DIR=" + inst->path("app") + (several ? ";DNO=2" : "");
    env.push_back({"TMPDIR", inst->path("app")});
    RunResult r = inst->driver("-n", connect_commands(connection) + commands + "frame 2 0\n", env);
    Lines got = lines_of(r.out);
    if (got.size() < 4 || got[1] != "reply 0 32 0" || got.back() != "exit 0") {
      ADD_FAILURE() << "not connected or not ended: " << r.out << r.err;
      return got;
    }
    return Lines(got.begin() + 2, got.end() - 2);
  }
  // The rows of one catalog request of a new statement (its reply and the
  // rows, without the column frames).
  static Lines rows(int code, const std::string& params, Env env = one()) {
    Lines got = session("frame 3 0\nframe " + std::to_string(code) + " 1 " + params +
                            "\ncolinfo 1\nrows 1 100\n",
                        std::move(env));
    Lines out;
    for (const std::string& l : got)
      if (l.rfind("row ", 0) == 0) out.push_back(l.substr(4));
    return out;
  }
  // The table names of a Tables request.
  static Lines table_names(const std::string& params, Env env = one()) {
    Lines out;
    for (const std::string& r : rows(10, params, std::move(env))) {
      size_t a = r.find('|', r.find('|') + 1) + 1;
      out.push_back(r.substr(a, r.find('|', a) - a));
    }
    return out;
  }

  static OdbcInstall *inst;
};
OdbcInstall *Catalog::inst = nullptr;

// The column frame a set's column must give: "reply 0 N LEN hex ...".
std::string column_frame(int n, int type, int size, int offset, char letter, const std::string& name) {
  char head[32];
  std::snprintf(head, sizeof head, "%04x%04x%04x%02x", type, size, offset, letter);
  std::string hex = head;
  for (unsigned char c : name) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return "reply 0 " + std::to_string(n) + " " + std::to_string(7 + name.size()) + " hex " + hex;
}

TEST_F(Catalog, TablesColumnFramesAndRowBytes) {
  Lines got = session("frame 3 0\nframe 10 1 ,,ab,\ncolinfo 1\nframe 8 1\nframe 8 1\n");
  Lines want = {"reply 0 1 0", "reply 0 5 0",
                column_frame(1, 1, 1, 0, 'A', "TABLE_QUALIFIER"),
                column_frame(2, 1, 1, 1, 'A', "TABLE_OWNER"),
                column_frame(3, 30, 30, 2, 'A', "TABLE_NAME"),
                column_frame(4, 6, 6, 32, 'A', "TABLE_TYPE"),
                column_frame(5, 40, 40, 38, 'A', "REMARKS"), "reply 0 0 0"};
  // Two NULs, "ab" padded to 30, "TABLE" and a NUL, the description padded to 40.
  std::string row = "0000" + std::string("6162") + std::string(56, '0') + "5441424c4500" +
                    "5461626c65206162" + std::string(64, '0');
  want.push_back("reply 0 0 78 hex " + row);
  want.push_back("reply -1 110 0");
  EXPECT_EQ(got, want);
}

TEST_F(Catalog, EverySetDescribesItsColumns) {
  struct Case {
    int code;
    int columns, row_length;
    std::string last;  // the last column's frame
  };
  const Case cases[] = {
      {12, 12, 146, column_frame(12, 40, 40, 106, 'A', "REMARKS")},
      {14, 8, 66, column_frame(8, 0x2080, 2, 64, 'N', "PSEUDO_COLUMN")},
      {15, 13, 89, column_frame(13, 1, 1, 88, 'A', "FILTER_CONDITION")},
      {16, 6, 73, column_frame(6, 1, 1, 72, 'A', "PK_NAME")},
      {17, 13, 148, column_frame(13, 1, 1, 147, 'A', "PK_NAME")},
      {18, 15, 65, column_frame(15, 0x2080, 2, 63, 'N', "MAXIMUM_SCALE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Parameters every set answers with a row: orders' first column, or
    // the type CHAR.
    std::string params = c.code == 17 ? ",,customers,,,invoices" : c.code == 14 ? ",,orders,R"
                                       : c.code == 18 ? "A" : ",,orders,";
    Lines got = session("frame 3 0\nframe " + std::to_string(c.code) + " 1 " + params +
                        "\ncolinfo 1\nframe 8 1\n");
    ASSERT_EQ(got.size(), size_t(c.columns) + 4) << ::testing::PrintToString(got);
    EXPECT_EQ(got[1], "reply 0 " + std::to_string(c.columns) + " 0");
    EXPECT_EQ(got[size_t(c.columns) + 1], c.last);
    EXPECT_EQ(got[size_t(c.columns) + 2], "reply 0 0 0");
    EXPECT_EQ(got.back().rfind("reply 0 0 " + std::to_string(c.row_length) + " hex ", 0), 0u)
        << got.back();
  }
}

TEST_F(Catalog, TablesByNameRangeAndType) {
  EXPECT_EQ(table_names(",,ab%,"), (Lines{"ab", "abc"}));
  EXPECT_EQ(table_names(",,ab,"), (Lines{"ab"}));
  EXPECT_EQ(table_names(",,cust%,"), (Lines{"cust_order", "customers"}));
  EXPECT_EQ(table_names(",,cust_order,"), (Lines{"cust_order"}));
  // Every table but ~work and the refused one, in name order: the names
  // beginning with '~' are passed over and the listing goes on.
  Lines all = {"ab", "abc", "batches", "cities", "cust_order", "customers", "invoices",
               "order_lines", "orders", "products", "\x7flast"};
  EXPECT_EQ(table_names(",,,"), all);
  EXPECT_EQ(table_names("%,%,%,%"), all);
  EXPECT_EQ(table_names(",,%,'TABLE'"), all);
  EXPECT_EQ(table_names(",,,table"), all);
  EXPECT_EQ(table_names(",,~work,"), Lines{});
  EXPECT_EQ(table_names(",,secret,"), Lines{});
  EXPECT_EQ(table_names(",,,VIEW"), Lines{});
  // The type is the text up to the next ','.
  EXPECT_EQ(table_names(",,,'VIEW','TABLE'"), Lines{});
  EXPECT_EQ(rows(10, ",,,%"), (Lines{"|||TABLE|"}));
  for (const char *nothing : {"%,,,", ",%,,", "x,,,", ",x,,"}) {
    SCOPED_TRACE(nothing);
    EXPECT_EQ(session(std::string("frame 3 0\nframe 10 1 ") + nothing + "\nframe 8 1\n"),
              (Lines{"reply 0 1 0", "reply 0 5 0", "reply -1 110 0"}));
  }
  EXPECT_EQ(rows(10, ",,customers,"), (Lines{"||customers|TABLE|Customers"}));
}

TEST_F(Catalog, TablesMergeTheOpenDictionaries) {
  EXPECT_EQ(rows(10, ",,cust%,", two()),
            (Lines{"||cust_order|TABLE|Orders by customer",
                   "||customers|TABLE|Customers of the branch"}));
  EXPECT_EQ(table_names(",,,", two()),
            (Lines{"ab", "abc", "batches", "cities", "cust_order", "customers", "invoices",
                   "order_lines", "orders", "products", "tally", "\x7flast"}));
  EXPECT_EQ(rows(10, ",,customers,", three()), (Lines{"||customers|TABLE|Customers of the zone"}));
  EXPECT_EQ(table_names(",,t%,", three()), (Lines{"tally"}));
  EXPECT_EQ(table_names(",,,", three()).back(), "\x7flast");
  EXPECT_EQ(table_names(",,z%,", three()), (Lines{"zones"}));
}

TEST_F(Catalog, ColumnsOfTablesWithTheirTypes) {
  EXPECT_EQ(rows(12, ",,cust_order,"),
            (Lines{"||cust_order|cust_no|4|INTEGER|8|4|0|0|0|Customer number",
                   "||cust_order|ord_no|4|INTEGER|8|4|0|0|0|Order number"}));
  EXPECT_EQ(rows(12, ",,customers,cust"),
            (Lines{"||customers|cust_no|4|INTEGER|8|4|0|0|0|Customer number",
                   "||customers|cust_name|1|CHAR|24|24|0|0|0|Customer name"}));
  EXPECT_EQ(rows(12, ",,customers,credit_limit"),
            (Lines{"||customers|credit_limit|8|DOUBLE|15|8|0|10|0|Credit limit"}));
  EXPECT_EQ(rows(12, ",,orders,ord_date"), (Lines{"||orders|ord_date|9|DATE|10|10|0|0|0|Order date"}));
  EXPECT_EQ(rows(12, ",,products,prod_no"),
            (Lines{"||products|prod_no|5|SMALLINT|4|2|0|0|0|Product number"}));
  EXPECT_EQ(rows(12, ",,ab,"),
            (Lines{"||ab|ab_no|5|SMALLINT|4|2|0|0|0|", "||ab|amt#1|8|DOUBLE|15|8|0|10|0|Amounts",
                   "||ab|amt#2|8|DOUBLE|15|8|0|10|0|Amounts",
                   "||ab|amt#3|8|DOUBLE|15|8|0|10|0|Amounts"}));
  Lines tally = rows(12, ",,tally,amt", two());
  ASSERT_EQ(tally.size(), 12u);
  EXPECT_EQ(tally[0], "||tally|amt#01|5|SMALLINT|4|2|0|0|0|");
  EXPECT_EQ(tally[11], "||tally|amt#12|5|SMALLINT|4|2|0|0|0|");
  // The fields come from the dictionary that holds the table.
  EXPECT_EQ(rows(12, ",,customers,", two()),
            (Lines{"||customers|cust_no|4|INTEGER|8|4|0|0|0|",
                   "||customers|cust_name|1|CHAR|24|24|0|0|0|"}));
  // Every table of a range, field by field.
  Lines both = rows(12, ",,ab%,%");
  ASSERT_EQ(both.size(), 6u);
  EXPECT_EQ(both[4], "||abc|ab_no|5|SMALLINT|4|2|0|0|0|");
  EXPECT_EQ(both[5], "||abc|note|1|CHAR|10|10|0|0|0|Note");
  EXPECT_EQ(rows(12, ",,secret,"), Lines{});
  EXPECT_EQ(rows(12, "x,,customers,"), Lines{});
}

TEST_F(Catalog, RowIdentifierAndIndexes) {
  EXPECT_EQ(rows(14, ",,orders,R"), (Lines{"2|ord_no|4|INTEGER|8|4|0|1"}));
  EXPECT_EQ(rows(14, ",,order_lines,R"),
            (Lines{"2|line_ord|4|INTEGER|8|4|0|1", "2|seq_no|5|SMALLINT|4|2|0|1"}));
  EXPECT_EQ(rows(14, ",,batches,R"), (Lines{"2|batch_no|5|SMALLINT|4|2|0|1"}));
  EXPECT_EQ(rows(14, ",,orders,X"), Lines{});
  EXPECT_EQ(rows(14, "x,,orders,R"), Lines{});
  EXPECT_EQ(rows(15, ",,orders,"),
            (Lines{"||orders|0||index_1|3|1|ord_no|A|0|0|", "||orders|1||index_2|3|1|ord_cust|A|0|0|",
                   "||orders|1||index_2|3|2|ord_date|D|0|0|"}));
  EXPECT_EQ(rows(15, ",,orders,U"), (Lines{"||orders|0||index_1|3|1|ord_no|A|0|0|"}));
  EXPECT_EQ(rows(15, ",,batches,U"), (Lines{"||batches|0||index_2|3|1|batch_no|A|0|0|"}));
  EXPECT_EQ(rows(15, ",,batches,"),
            (Lines{"||batches|1||index_1|3|1|note|A|0|0|", "||batches|0||index_2|3|1|batch_no|A|0|0|"}));
  EXPECT_EQ(rows(16, ",,order_lines"), (Lines{"||order_lines|line_ord|1|", "||order_lines|seq_no|2|"}));
  EXPECT_EQ(rows(16, "%,%,orders"), (Lines{"||orders|ord_no|1|"}));
  EXPECT_EQ(rows(16, ",,nosuch"), Lines{});
  EXPECT_EQ(rows(17, ",,customers,,,invoices"), (Lines{"||customers|cust_no|||invoices|cust_no|1|0|0||"}));
  EXPECT_EQ(rows(17, ",,customers,,,orders"), Lines{});
  EXPECT_EQ(rows(17, ",,customers,,,"), Lines{});
  EXPECT_EQ(rows(17, ",,customers,,,secret"), Lines{});
  // The refused table gives status 0 and no rows in every set.
  for (int code : {14, 15, 16, 17}) {
    SCOPED_TRACE(code);
    std::string params = code == 17 ? ",,secret,,,invoices" : code == 14 ? ",,secret,R" : ",,secret,";
    Lines got = session("frame 3 0\nframe " + std::to_string(code) + " 1 " + params + "\nframe 8 1\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].rfind("reply 0 ", 0), 0u) << got[1];
    EXPECT_EQ(got[2], "reply -1 110 0");
  }
}

TEST_F(Catalog, DataTypes) {
  EXPECT_EQ(rows(18, "A"), (Lines{"CHAR|1|255|'|'||0|1|3|0|0|0|CHAR|0|0"}));
  EXPECT_EQ(rows(18, "S"), (Lines{"CHAR|1|255|'|'||0|1|3|0|0|0|CHAR|0|0"}));
  EXPECT_EQ(session("frame 3 0\nhex 18 1 01\ncolinfo 1\nrows 1 10\n").back(), "reply -1 110 0");
  Lines integer = session("frame 3 0\nhex 18 1 01\ncolinfo 1\nrows 1 10\n");
  ASSERT_GE(integer.size(), 2u);
  EXPECT_EQ(integer[integer.size() - 2], "row INTEGER|4|8||||0|1|3|0|0|0|INTEGER|0|0");
  Lines all = {"CHAR|1|255|'|'||0|1|3|0|0|0|CHAR|0|0",
               "DOUBLE|8|15||||0|1|3|0|0|0|DOUBLE|0|0",
               "INTEGER|4|8||||0|1|3|0|0|0|INTEGER|0|0",
               "SMALLINT|5|4||||0|1|3|0|0|0|SMALLINT|0|0",
               "DATE|9|10||||0|1|3|0|0|0|DATE|0|0",
               "TIME|10|8||||0|1|3|0|0|0|TIME|0|0",
               "TIMESTAMP|11|19||||0|1|3|0|0|0|TIMESTAMP|0|0"};
  EXPECT_EQ(rows(18, ""), all);
  Lines zero;
  for (const std::string& l : session("frame 3 0\nhex 18 1 00\ncolinfo 1\nrows 1 10\n"))
    if (l.rfind("row ", 0) == 0) zero.push_back(l.substr(4));
  EXPECT_EQ(zero, all);
  EXPECT_EQ(rows(18, "Q"), Lines{});
}

TEST_F(Catalog, RowsEndAndBelongToTheLastCatalogStatement) {
  // After the end, every further Fetch ends as well.
  EXPECT_EQ(session("frame 3 0\nframe 18 1 A\nframe 8 1\nframe 8 1\nframe 8 1\n"),
            (Lines{"reply 0 1 0", "reply 0 15 0",
                   "reply 0 0 65 hex 43484152000000000000000000000000000000000001000000ff2727"
                   "00000000010003000000000000434841520000000000000000000000000000000000000000",
                   "reply -1 110 0", "reply -1 110 0"}));
  // Statement 1's set is replaced by statement 2's: 1 has no rows, 2 has.
  Lines got = session("frame 3 0\nframe 3 0\nframe 18 1 A\nframe 18 2 N\nframe 8 1\nframe 8 2\nframe 8 2\n");
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[4], "reply -1 110 0");
  EXPECT_EQ(got[5].substr(0, 29), "reply 0 0 65 hex 444f55424c45");
  EXPECT_EQ(got[6], "reply -1 110 0");
  // A Fetch on another statement leaves the catalog statement's rows.
  got = session("frame 3 0\nframe 3 0\nframe 10 2 ,,ab%,\nframe 8 1\ncolinfo 2\nrows 2 5\n");
  EXPECT_EQ(Lines(got.end() - 3, got.end()),
            (Lines{"row ||ab|TABLE|Table ab", "row ||abc|TABLE|Table abc", "reply -1 110 0"}));
  // Execute of another statement forgets the set; a new request makes one.
  got = session("frame 3 0\nframe 3 0\nframe 10 1 ,,ab%,\nframe 8 1\nframe 7 2 SELECT x FROM nosuch\n"
                "frame 8 1\nframe 10 1 ,,ab,\nframe 8 1\n");
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[3].rfind("reply 0 0 78 hex 00006162", 0), 0u) << got[3];
  EXPECT_EQ(got[4], "reply -1 0 26 Table not defined - nosuch");
  EXPECT_EQ(got[5], "reply -1 110 0");
  EXPECT_EQ(got[6], "reply 0 5 0");
  EXPECT_EQ(got[7].rfind("reply 0 0 78 hex 00006162", 0), 0u) << got[7];
  // Close and Drop of the catalog statement end its rows.
  EXPECT_EQ(session("frame 3 0\nframe 10 1 ,,ab%,\nframe 4 1\nframe 8 1\nframe 5 1\nframe 8 1\n"),
            (Lines{"reply 0 1 0", "reply 0 5 0", "reply 0 0 0", "reply -1 110 0", "reply 0 0 0",
                   "reply -1 0 0"}));
}

TEST_F(Catalog, RandomCatalogRequestsEachGetOneReply) {
  Lines got = session("fuzz 7 20000 catalog\nframe 3 0\nframe 18 0\n", two());
  ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
  int count = 0, next = 0;
  ASSERT_EQ(std::sscanf(got[0].c_str(), "fuzz ok %d next %d", &count, &next), 2) << got[0];
  EXPECT_EQ(count, 20000);
  EXPECT_EQ(got[1], "reply 0 " + std::to_string(int16_t(next)) + " 0");
  EXPECT_EQ(got[2], "reply -1 0 0");  // no statement 0: the server still answers
}

}  // namespace
}  // namespace kor_test::odbc
