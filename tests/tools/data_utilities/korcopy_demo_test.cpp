// korcopy on the order application's dictionary and the data its batch
// load writes: customers unloaded to type E and type P files with the
// source untouched, and loaded back into a fresh object of the same
// fields record for record.
#include <algorithm>

#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

// Copies the order application's customers out to flat files and back into a second object. The
// setup adds that object to the application's dictionary, compiles the load program and runs it,
// so the test starts from data written by a real batch program. The unloads must leave the
// source's dump unchanged, and the reloaded object must hold the same records.
class DemoCopy : public KorcopyTest {
 protected:
  void SetUp() override {
    std::string demo = kor_test::source_dir() + "/tools/demo/";
    // customers2 is appended to the dictionary text and uses the fields already defined there.
    build_dictionary(read_file(demo + "orders.dict") + R"(object customers2 type I file "customers2"
  record cust-no cust-name city credit-limit balance
  key unique cust-no
  key dups city cust-name
)");
    write_file(app.file("load.spl"), read_file(demo + "load.spl"));
    kor_test::RunOptions o = options();
    o.env.push_back({"KORVEL_KEYS", ""});
    o.env.push_back({"KORVEL_HEADLESS", ""});
    // The load program has to compile before it can run, so a failure in either step ends the
    // setup with its output.
    kor_test::RunResult c = kor_test::run({"korcmp", "-l", "load.spl"}, o);
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
    kor_test::RunResult l = kor_test::run({"korspl", "-b", "-p", app.file("load.txt"), "load", "200", "40", "300", "0"}, o);
    ASSERT_EQ(l.exit_code, 0) << l.out << l.err;
  }
  kor_test::RunResult dump(const std::string& file) { return kor_test::run({"btrdump", app.file(file)}); }
};

TEST_F(DemoCopy, CustomersUnloadAndLoadBack) {
  std::string before = dump("customers.btr").out;
  // The load's first number, 200, is the count of customers expected here and in the totals below.
  ASSERT_NE(before.find("200 records"), std::string::npos) << before;

  CopyRun e = korcopy({"-b", "customers", "-", "c.txt"});
  EXPECT_EQ(e.exit_code, 0) << e.window();
  EXPECT_TRUE(e.shows("Total records copied to 'c.txt' = 200")) << e.window();
  std::string text = read_file(app.file("c.txt"));
  // The comparison stops before the balance, the last field.
  EXPECT_EQ(text.rfind("1001|Acme Trading|Glasgow|10000.00|", 0), 0u) << text.substr(0, 200);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);

  CopyRun p = korcopy({"-b", "-p", "customers", "-", "c.csv"});
  EXPECT_EQ(p.exit_code, 0) << p.window();
  EXPECT_EQ(read_file(app.file("c.csv")).rfind("1001,\"Acme Trading\",\"Glasgow\",10000.00,", 0), 0u);
  // Compared after both the type E and the type P unload.
  EXPECT_EQ(dump("customers.btr").out, before);

  CopyRun back = korcopy({"-b", "-", "c.txt", "customers2"});
  EXPECT_EQ(back.exit_code, 0) << back.window();
  EXPECT_EQ(records("customers2.btr"), records("customers.btr"));
  // Equal records do not prove a sound file, so btrdump also checks the new one with -c.
  kor_test::RunResult check = kor_test::run({"btrdump", "-c", app.file("customers2.btr")});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace korcopy_test
