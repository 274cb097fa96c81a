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

class DbpermProbe : public ::testing::Test {
 protected:
  kor_test::RunResult probe(const std::string& user, const std::string& db, const std::string& table) {
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", ""}};
    return kor_test::run({inst.path("bin/korprobe"), "dbperm", user, db, table}, o);
  }
  std::string table_path() const { return inst.path("sysinfo/DBPERM0"); }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
};

TEST_F(DbpermProbe, GrantedAndRefused) {
  dbperm_test::write_dbperm(table_path(), {{"clerk", "*", 'G', "cust*"},
                                           {"clerk", "*", 'D', "customer"},
                                           {"clerk", "sales", 'D', "*"},
                                           {"*", "*", 'G', "*"}});
  struct Case {
    const char *user, *db, *table, *out;
    int code;
  } cases[] = {
      {"clerk", "", "customer", "refused\n", 1},
      {"clerk", "", "custard", "granted\n", 0},
      {"clerk", "sales", "custard", "refused\n", 1},
      {"smith", "sales", "stock", "granted\n", 0},
  };
  for (const Case& c : cases) {
    kor_test::RunResult r = probe(c.user, c.db, c.table);
    EXPECT_EQ(r.out, c.out) << c.user << " " << c.db << " " << c.table << r.err;
    EXPECT_EQ(r.exit_code, c.code);
  }
}

TEST_F(DbpermProbe, TheDatabaseComesFromTheListOfTheInstallation) {
  dbperm_test::write_dbperm(table_path(), {{"clerk", "sales", 'D', "*"}});
  EXPECT_EQ(probe("clerk", "", "stock").out, "granted\n");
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
  EXPECT_EQ(r.out, message + "\nrefused\n");

  std::filesystem::remove(table_path() + ".btr");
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
