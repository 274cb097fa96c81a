// The SQL permission table and the database list, in-process: the
// decision rule over the four lists, the database of the working
// directory, and a damaged table refusing every table after one message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "tests/servers/odbc/dbperm_table.h"
#include "tests/support/install.h"

namespace {

using namespace kor::odbc;
using dbperm_test::write_dbperm;

// Checks the permission decisions and the database lookup by calling them in this process. The
// fixture builds a temporary installation, points KORVEL at it and makes an application directory
// the working directory, because the lookup finds the database by that path. The module remembers
// what it has read between calls, so dbperm_forget runs before and after each test and before a
// question that must see a changed database list. Messages go through capture into this vector,
// which lets a test count them.
std::vector<std::string> shown;
void capture(const std::string& text) { shown.push_back(text); }

class Dbperm : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    saved_cwd = getcwd(buf, sizeof buf) ? buf : "/";
    root = dir.path() + "/korvel/";
    std::filesystem::create_directories(root + "sysinfo");
    std::filesystem::create_directories(root + "lib");
    std::filesystem::create_directories(app());
    setenv("KORVEL", root.c_str(), 1);
    unsetenv("NETKORVEL");
    // Must come after the environment is set, so that directories worked out for an earlier test
    // are not used again.
    kor::reset_install_dirs();
    ASSERT_EQ(chdir(app().c_str()), 0);
    dbperm_forget();
    shown.clear();
    set_dbperm_report(capture);
  }
  void TearDown() override {
    dbperm_forget();
    set_dbperm_report(nullptr);
    // The process leaves the temporary directory before the dir member is destroyed with the
    // fixture.
    ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
  }
  std::string app() const { return dir.path() + "/apps/sales"; }
  std::string table_path() const { return root + "sysinfo/DBPERM0"; }
  void table(const std::vector<dbperm_entry>& entries) { write_dbperm(table_path(), entries); }
  void databases(const std::string& text) { kor_test::write_file(root + "lib/databases", text); }
  // A negative result is a refusal; zero and above count as granted.
  static std::string answer(const char *user, const char *db, const char *t) {
    return check_db_permission(user, db, t) < 0 ? "refused" : "granted";
  }

  kor_test::TempDir dir;
  std::string root, saved_cwd;
};

TEST_F(Dbperm, TheTableIsWhereTheIsamDriverNamesIt) {
  EXPECT_EQ(dbperm_path(), root + "sysinfo/DBPERM0");
  ASSERT_NE(dbperm_table(), nullptr);
  // The 69 bytes are 14 for the user, 14 for the database, 1 for the type, 30 for the object and
  // 10 blanks at the end.
  EXPECT_EQ(dbperm_table()->record_length, 69);
  EXPECT_EQ(dbperm_table()->keys->size(), 2u);
  table({{"clerk", "*", 'G', "cust*"}});
  EXPECT_TRUE(std::filesystem::exists(root + "sysinfo/DBPERM0.btr"));
}

TEST_F(Dbperm, AnExactNameOutranksAPrefix) {
  // The name customer matches both entries and the exact D decides; custard matches only the
  // prefix and takes its G.
  table({{"clerk", "*", 'G', "cust*"}, {"clerk", "*", 'D', "customer"}});
  EXPECT_EQ(answer("clerk", "", "customer"), "refused");
  EXPECT_EQ(answer("clerk", "", "custard"), "granted");
  EXPECT_EQ(open_dbperm(), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Dbperm, TheUsersOwnDatabaseListDecidesFirst) {
  // The first entry holds only for clerk in sales. For clerk in stores, and for another user in
  // sales, the entry for everyone grants.
  table({{"clerk", "sales", 'D', "*"}, {"*", "*", 'G', "*"}});
  for (const char *t : {"customer", "stock", "orders", "x"})
    EXPECT_EQ(answer("clerk", "sales", t), "refused") << t;
  EXPECT_EQ(answer("clerk", "stores", "stock"), "granted");
  EXPECT_EQ(answer("smith", "sales", "stock"), "granted");
}

TEST_F(Dbperm, EntriesThatMatchNothingRefuse) {
  table({{"clerk", "*", 'G', "cust*"}});
  EXPECT_EQ(answer("clerk", "", "stock"), "refused");
  EXPECT_EQ(answer("clerk", "", "customer"), "granted");
  // The name is shorter than the prefix cust, so it matches nothing and the list refuses.
  EXPECT_EQ(answer("clerk", "", "cus"), "refused");
}

TEST_F(Dbperm, NoEntriesForTheUserTheDatabaseOrEveryoneAllowEverything) {
  // Both entries belong to another user, so no list that applies to clerk holds anything, and that
  // grants. The last check shows that the table is in force for the user it names.
  table({{"smith", "stores", 'D', "*"}, {"smith", "*", 'D', "stock"}});
  for (const char *t : {"customer", "stock", "orders"}) {
    EXPECT_EQ(answer("clerk", "sales", t), "granted") << t;
    EXPECT_EQ(answer("clerk", "", t), "granted") << t;
  }
  EXPECT_EQ(answer("smith", "", "stock"), "refused");
}

TEST_F(Dbperm, AnEmptyTableAllowsEverything) {
  table({});
  EXPECT_EQ(answer("clerk", "sales", "stock"), "granted");
}

TEST_F(Dbperm, TheLongestPrefixDecidesAndOtherLettersDecideNothing) {
  // Small g and d count like the capitals. Q and X neither grant nor refuse, even when they are
  // the closest match, but they do not empty the list, so a name that only they match is refused.
  table({{"clerk", "*", 'D', "c*"},
         {"clerk", "*", 'g', "cust*"},
         {"clerk", "*", 'd', "cu*"},
         {"clerk", "*", 'Q', "orders"},
         {"clerk", "*", 'X', "stock*"}});
  EXPECT_EQ(answer("clerk", "", "customer"), "granted");  // cust* beats cu* and c*
  EXPECT_EQ(answer("clerk", "", "stockist"), "refused");  // X decides nothing
  EXPECT_EQ(answer("clerk", "", "cuddle"), "refused");    // cu*
  EXPECT_EQ(answer("clerk", "", "cat"), "refused");       // c*
  EXPECT_EQ(answer("clerk", "", "orders"), "refused");    // decides nothing, so the entries refuse
}

TEST_F(Dbperm, AnEmptyUserIsTheLoginName) {
  std::string me = kor::login_name();
  table({{me, "*", 'D', "stock"}});
  EXPECT_EQ(answer("", "", "stock"), "refused");
  // A null user and a null database act like empty ones.
  EXPECT_EQ(answer(nullptr, nullptr, "stock"), "refused");
  EXPECT_EQ(answer("clerk", "", "stock"), "granted");
}

TEST_F(Dbperm, ListsFollowTheUserAndDatabaseAsTheyChange) {
  // The lists are tried in this order: the user with the database, the user with any database,
  // everyone with the database, everyone with any database.
  table({{"clerk", "sales", 'D', "stock"},
         {"clerk", "*", 'G', "*"},
         {"smith", "*", 'D', "*"},
         {"*", "stores", 'D', "orders"}});
  EXPECT_EQ(answer("clerk", "sales", "stock"), "refused");
  EXPECT_EQ(answer("smith", "sales", "stock"), "refused");
  EXPECT_EQ(answer("clerk", "sales", "stock"), "refused");
  // Only the database changes here. The D for stock belongs to sales, so a list kept from the
  // question before would refuse, while the clerk's general G grants.
  EXPECT_EQ(answer("clerk", "stores", "stock"), "granted");
  EXPECT_EQ(answer("clerk", "stores", "orders"), "granted");  // list 2 before list 3
  EXPECT_EQ(answer("jones", "stores", "orders"), "refused");
  EXPECT_EQ(answer("jones", "stores", "stock"), "refused");   // list 3 holds an entry
  // There is no database list in this test, so an empty database stays empty, the entry for stores
  // does not apply and no list holds an entry.
  EXPECT_EQ(answer("jones", "", "stock"), "granted");
}

TEST_F(Dbperm, TheDatabaseOfTheWorkingDirectory) {
  struct Case {
    std::string line;
    std::string database;
  };
  const std::string here = app();
  // Blanks and line ends around the name and the path are dropped, but the path must then match
  // exactly: a slash at the end or other capitals give no database. Further fields are ignored and
  // the first matching line wins. A name of 20 letters is cut to 14, the width of the record's
  // field, and the line with 120 letters is passed over without spoiling the next one.
  const Case cases[] = {
      {"sales|" + here + " \n", "sales"},
      {"sales |" + here + "\t\r\n", "sales"},
      {"sales|" + here + "/\n", ""},
      {"sales|" + dir.path() + "/Apps/Sales\n", ""},
      {"sales|" + here + "|extra|fields\n", "sales"},
      {"other|/elsewhere\nsales|" + here + "\nlater|" + here + "\n", "sales"},
      {"abcdefghijklmnopqrst|" + here + "\n", "abcdefghijklmn"},
      {"no bar here\n", ""},
      {std::string(120, 'x') + "|" + here + "\nsales|" + here + "\n", "sales"},
  };
  for (const Case& c : cases) {
    databases(c.line);
    // The database is kept once read, so without this call the later cases would get the first
    // case's answer.
    dbperm_forget();
    EXPECT_EQ(current_database(), c.database) << c.line;
  }
  std::filesystem::remove(root + "lib/databases");
  dbperm_forget();
  EXPECT_EQ(current_database(), "");
}

TEST_F(Dbperm, TheDatabaseIsReadOnce) {
  databases("sales|" + app() + "\n");
  EXPECT_EQ(current_database(), "sales");
  // No dbperm_forget follows, so the new line must go unseen.
  databases("stores|" + app() + "\n");
  EXPECT_EQ(current_database(), "sales");
}

TEST_F(Dbperm, WithoutADatabaseOnlyTheUserAndEveryoneListsDecide) {
  // With no database known the two entries for sales are out of play: s* grants stock, and orders
  // matches nothing in the clerk's general list. Once the working directory is listed as sales,
  // the D for stock comes first and refuses.
  table({{"clerk", "sales", 'D', "stock"}, {"*", "sales", 'D', "*"}, {"clerk", "*", 'G', "s*"}});
  EXPECT_EQ(answer("clerk", nullptr, "stock"), "granted");
  EXPECT_EQ(answer("clerk", nullptr, "orders"), "refused");  // list 2 holds an entry
  dbperm_forget();
  databases("sales|" + app() + "\n");
  EXPECT_EQ(answer("clerk", nullptr, "stock"), "refused");
  EXPECT_EQ(answer("clerk", "", "stock"), "refused");
}

TEST_F(Dbperm, NoTableMeansNoRestrictions) {
  // The return value tells three states apart: 1 for no table, 0 for an open one and -1 for a
  // damaged one.
  EXPECT_EQ(open_dbperm(), 1);
  EXPECT_EQ(answer("clerk", "sales", "stock"), "granted");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(dbperm_damage(), "");
}

TEST_F(Dbperm, GarbageRefusesEverythingAfterOneMessage) {
  kor_test::write_file(table_path() + ".btr", std::string(4096, '\x5a') + "not a table");
  EXPECT_EQ(answer("clerk", "", "stock"), "refused");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(" error "), std::string::npos) << shown[0];
  EXPECT_EQ(dbperm_damage(), shown[0]);
  // A sound table put in its place later is not tried again.
  std::filesystem::remove(table_path() + ".btr");
  // An empty table would allow everything, so the refusals below can only come from the damage
  // remembered earlier.
  table({});
  EXPECT_EQ(answer("clerk", "", "stock"), "refused");
  EXPECT_EQ(answer("*", "*", "anything"), "refused");
  EXPECT_EQ(open_dbperm(), -1);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Dbperm, AnotherRecordLengthRefusesEverything) {
  dbperm_test::write_other_table(table_path());
  EXPECT_EQ(answer("clerk", "", "stock"), "refused");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "File error 105 - File definition incorrect or corrupt");
  // A second question is refused as well but adds no second message.
  EXPECT_EQ(answer("clerk", "", "customer"), "refused");
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Dbperm, AnEntryIsWrittenAndReadInItsFields) {
  // Starts as zero bytes, so the blanks expected below show that put_dbperm_entry pads the fields
  // and fills the end of the record.
  std::vector<unsigned char> rec(size_t(dbperm_table()->record_length), 0);
  put_dbperm_entry(rec.data(), {"clerk", "sales", 'G', "customer"});
  std::string bytes(rec.begin(), rec.end());
  EXPECT_EQ(bytes, "clerk         sales         Gcustomer                      " + std::string(10, ' '));
  // Reading drops the padding again: the 14 bytes of the user come back as the five letters of
  // clerk.
  dbperm_entry e = get_dbperm_entry(rec.data());
  EXPECT_EQ(e.user, "clerk");
  EXPECT_EQ(e.database, "sales");
  EXPECT_EQ(e.type, 'G');
  EXPECT_EQ(e.object, "customer");
}

}  // namespace
