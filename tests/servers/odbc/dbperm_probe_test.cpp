// korprobe dbperm as an administrator runs it from an installation: the
// answer for a user, a database and a table, and a damaged table's
// message before its answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/servers/odbc/dbperm_table.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

// Runs korprobe dbperm as a separate process against a temporary installation and compares its
// output and exit code. A test writes the permission table, or a damaged file in its place, and
// then asks through probe. Since each probe is a new process, a change to the table or the
// database list counts from the next call. The working directory is a second temporary directory,
// which the database list can name.
class DbpermProbe : public ::testing::Test {
 protected:
  kor_test::RunResult probe(const std::string& user, const std::string& db, const std::string& table) {
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", ""}};
    return kor_test::run({inst.path("bin/korprobe"), "dbperm", user, db, table}, o);
  }
  // The name without its extension, as write_dbperm takes it; code that touches the file itself
  // adds .btr.
  std::string table_path() const { return inst.path("sysinfo/DBPERM0"); }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
};

// The four cases an administrator checks first, each with its table.
TEST_F(DbpermProbe, GrantedAndRefused) {
  struct Check {
    const char *db, *table, *out;
  };
  struct Case {
    std::vector<dbperm_test::dbperm_entry> entries;
    std::vector<Check> checks;
  } cases[] = {
      {{{"clerk", "*", 'G', "cust*"}, {"clerk", "*", 'D', "customer"}},
       {{"", "customer", "refused\n"}, {"", "custard", "granted\n"}}},
      {{{"clerk", "sales", 'D', "*"}, {"*", "*", 'G', "*"}},
       {{"sales", "customer", "refused\n"}, {"sales", "stock", "refused\n"}, {"stores", "stock", "granted\n"}}},
      {{{"clerk", "*", 'G', "cust*"}}, {{"", "stock", "refused\n"}, {"", "customer", "granted\n"}}},
      {{{"smith", "*", 'D', "*"}, {"smith", "sales", 'D', "*"}},
       {{"", "stock", "granted\n"}, {"sales", "customer", "granted\n"}}},
  };
  for (const Case& c : cases) {
    // Takes away the table of the case before, so its entries cannot decide this one; a missing
    // file is no error here.
    std::filesystem::remove(table_path() + ".btr");
    dbperm_test::write_dbperm(table_path(), c.entries);
    for (const Check& k : c.checks) {
      kor_test::RunResult r = probe("clerk", k.db, k.table);
      EXPECT_EQ(r.out, k.out) << k.db << " " << k.table << r.err;
      EXPECT_EQ(r.exit_code, std::string(k.out) == "granted\n" ? 0 : 1);
    }
  }
}

TEST_F(DbpermProbe, TheDatabaseComesFromTheListOfTheInstallation) {
  dbperm_test::write_dbperm(table_path(), {{"clerk", "sales", 'D', "*"}});
  EXPECT_EQ(probe("clerk", "", "stock").out, "granted\n");
  // The table's one entry refuses the database sales. An empty database grants until this line
  // maps the working directory to sales, and then the same question is refused.
  inst.write("lib/databases", "sales|" + app.path() + "\n");
  EXPECT_EQ(probe("clerk", "", "stock").out, "refused\n");
}

TEST_F(DbpermProbe, NoTableGrants) {
  kor_test::RunResult r = probe("clerk", "sales", "stock");
  EXPECT_EQ(r.out, "granted\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DbpermProbe, ADamagedTableShowsItsMessageAndRefuses) {
  kor_test::write_file(table_path() + ".btr", std::string(2048, '#'));
  kor_test::RunResult r = probe("clerk", "", "stock");
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_NE(r.out.find('\n'), std::string::npos) << r.out;
  std::string message = r.out.substr(0, r.out.find('\n'));
  EXPECT_NE(message.find(" error "), std::string::npos) << r.out;
  // The message is cut from the output itself, so this pins the layout: one message line, then the
  // answer, and nothing else.
  EXPECT_EQ(r.out, message + "\nrefused\n");

  std::filesystem::remove(table_path() + ".btr");
  // A keyed table whose records have 70 bytes, where the permission definition has 69.
  dbperm_test::write_other_table(table_path());
  r = probe("clerk", "", "stock");
  EXPECT_EQ(r.out, "File error 105 - File definition incorrect or corrupt\nrefused\n");
}

TEST_F(DbpermProbe, WrongWordsGiveTheUsage) {
  kor_test::RunOptions o;
  o.env = {{"KORVEL", inst.root()}};
  kor_test::RunResult r = kor_test::run({inst.path("bin/korprobe"), "dbperm", "clerk"}, o);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "usage: korprobe dbperm USER DATABASE TABLE\n");
}

}  // namespace
