// korcopy on the order application's dictionary and the data its batch
// load writes: customers unloaded to type E and type P files with the
// source untouched, and loaded back into a fresh object of the same
// fields record for record; the whole application unloaded and loaded
// back by the dictionary-driven runs, in this process and by children.
#include <sys/stat.h>

#include <algorithm>

#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

class DemoCopy : public KorcopyTest {
 protected:
  void SetUp() override {
    std::string demo = kor_test::source_dir() + "/tools/demo/";
    build_dictionary(read_file(demo + "orders.dict") + R"(object customers2 type I file "customers2"
  record cust-no cust-name city credit-limit balance
  key unique cust-no
  key dups city cust-name
)");
    write_file(app.file("load.spl"), read_file(demo + "load.spl"));
    kor_test::RunOptions o = options();
    o.env.push_back({"KORVEL_KEYS", ""});
    o.env.push_back({"KORVEL_HEADLESS", ""});
    kor_test::RunResult c = kor_test::run({"korcmp", "-l", "load.spl"}, o);
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
    kor_test::RunResult l = kor_test::run({"korspl", "-b", "-p", app.file("load.txt"), "load", "200", "40", "300", "0"}, o);
    ASSERT_EQ(l.exit_code, 0) << l.out << l.err;
  }
  kor_test::RunResult dump(const std::string& file) { return kor_test::run({"btrdump", app.file(file)}); }
  // The records of a keyed file by each of its keys, as btrdump lists them.
  std::string by_every_key(const std::string& file, int keys) {
    std::string all;
    for (int k = 0; k < keys; k++) {
      kor_test::RunResult r = kor_test::run({"btrdump", "-k", std::to_string(k), app.file(file)});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      all += r.out.substr(std::min(r.out.size(), r.out.find("records by key")));
    }
    return all;
  }
  struct AppFile {
    const char *file;
    int keys;
  };
  static constexpr AppFile app_files[] = {
      {"customers", 2}, {"cities", 1}, {"products", 1}, {"orders", 2}, {"lines", 2}};
  // Every file's records by every key.
  std::string listing() {
    std::string all;
    for (const AppFile& f : app_files) all += by_every_key(std::string(f.file) + ".btr", f.keys);
    return all;
  }
  void move_data_away() {
    mkdir(app.file("away").c_str(), 0755);
    for (const AppFile& f : app_files)
      for (const char *ending : {".btr", ".btr-lock"}) {
        std::string name = std::string(f.file) + ending;
        std::rename(app.file(name).c_str(), app.file("away/" + name).c_str());
      }
  }
};

TEST_F(DemoCopy, CustomersUnloadAndLoadBack) {
  std::string before = dump("customers.btr").out;
  ASSERT_NE(before.find("200 records"), std::string::npos) << before;

  CopyRun e = korcopy({"-b", "customers", "-", "c.txt"});
  EXPECT_EQ(e.exit_code, 0) << e.window();
  EXPECT_TRUE(e.shows("Total records copied to 'c.txt' = 200")) << e.window();
  std::string text = read_file(app.file("c.txt"));
  EXPECT_EQ(text.rfind("1001|Acme Trading|Glasgow|10000.00|", 0), 0u) << text.substr(0, 200);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);

  CopyRun p = korcopy({"-b", "-p", "customers", "-", "c.csv"});
  EXPECT_EQ(p.exit_code, 0) << p.window();
  EXPECT_EQ(read_file(app.file("c.csv")).rfind("1001,\"Acme Trading\",\"Glasgow\",10000.00,", 0), 0u);
  EXPECT_EQ(dump("customers.btr").out, before);

  CopyRun back = korcopy({"-b", "-", "c.txt", "customers2"});
  EXPECT_EQ(back.exit_code, 0) << back.window();
  EXPECT_EQ(records("customers2.btr"), records("customers.btr"));
  kor_test::RunResult check = kor_test::run({"btrdump", "-c", app.file("customers2.btr")});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

// The application unloaded by -x and loaded back by -l into files moved
// away: every file's records by every key as before, a customer whose
// name holds a comma, a double quote and leading blanks and whose balance
// is negative among them; the orders carry their dates.
TEST_F(DemoCopy, TheApplicationUnloadsAndLoadsBack) {
  app.write("odd.txt", "9001|  O\"Brien, Sons|Leeds|500.00|-12.34\n");
  CopyRun m = korcopy({"-b", "-m", "-", "odd.txt", "customers"});
  ASSERT_EQ(m.exit_code, 0) << m.window();
  std::string before = listing();
  ASSERT_NE(before.find("O\"Brien"), std::string::npos);

  CopyRun x = korcopy({"-x", "-b"});
  EXPECT_EQ(x.exit_code, 0) << x.window();
  std::vector<std::string> log = log_lines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"KORCOPY LOG FILE - UNLOADING DATA", "Dictionary " + app.file("copy"),
                                      "Directory " + app.path(), ""}));
  for (const char *f : {"customers.dif", "cities.dif", "products.dif", "orders.dif", "lines.dif"})
    EXPECT_TRUE(exists(f)) << f;
  EXPECT_NE(read_file(app.file("customers.dif")).find("9001,\"  O\"\"Brien, Sons\",\"Leeds\",500.00,-12.34\r\n"),
            std::string::npos);
  EXPECT_TRUE(has_line(log, "Total records copied to 'customers.dif' = 201"));

  move_data_away();
  CopyRun l = korcopy({"-l", "-b"});
  EXPECT_EQ(l.exit_code, 0) << l.window() << read_file(app.file("korcopy.log"));
  EXPECT_EQ(log_lines()[0], "KORCOPY LOG FILE - LOADING DATA");
  EXPECT_EQ(listing(), before);
}

// -x with a number of processes: a child korcopy per object, at most that
// many at once, each one's lines in the log, the same files as one
// process writes, no child file left.
TEST_F(DemoCopy, ChildrenUnloadAsOneProcessDoes) {
  ASSERT_EQ(korcopy({"-x", "-b"}).exit_code, 0);
  std::vector<std::string> names = {"customers.dif", "cities.dif", "products.dif", "orders.dif", "lines.dif"};
  std::vector<std::string> single;
  for (const std::string& n : names) single.push_back(read_file(app.file(n)));
  for (const std::string& n : names) std::remove(app.file(n).c_str());

  CopyRun r = korcopy({"-x", "-b", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  std::vector<std::string> log = log_lines();
  int running = 0, most = 0, started = 0;
  for (const std::string& line : log) {
    if (line.rfind("Invoking ", 0) == 0) {
      started++;
      most = std::max(most, ++running);
    }
    // A child's lines come in when it has ended; each begins with its object.
    if (line.rfind("Object : ", 0) == 0) running--;
  }
  EXPECT_EQ(started, 5);
  EXPECT_EQ(most, 3);
  EXPECT_EQ(running, 0);
  EXPECT_TRUE(has_line(log, "Invoking customers process ..."));
  EXPECT_TRUE(has_line(log, "Total records copied to 'customers.dif' = 200"));
  EXPECT_EQ(count_starting(log, "Elapsed time: "), 1);
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(read_file(app.file(names[i])), single[i]) << names[i];
  EXPECT_TRUE(names_with("korcopy_").empty());
}

TEST_F(DemoCopy, VerboseRunsSayWhereTheyAreAndWhichChildSpeaks) {
  // A write directory long enough that a child's lines pass 98 characters.
  std::string dir(90, 'w');
  ASSERT_EQ(mkdir(app.file(dir).c_str(), 0755), 0);
  CopyRun r = korcopy({"-x", "-b", "-v", "-w", dir, "2", "customers", "cities"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Now at: customers"));
  EXPECT_TRUE(has_line(log, "Invoked korcopy (0)"));
  EXPECT_TRUE(has_line(log, "Invoked korcopy (1)"));
  EXPECT_TRUE(has_line(log, "Output of korcopy (0):"));
  EXPECT_TRUE(has_line(log, "Output of korcopy (1):"));
  EXPECT_TRUE(has_line(log, "Total records copied to '" + dir + "/customers.dif' = 200"));
  EXPECT_TRUE(exists(dir + "/customers.dif"));
  EXPECT_TRUE(exists(dir + "/cities.dif"));
}

TEST_F(DemoCopy, AChildThatCannotStartIsAnError) {
  std::remove(inst.path("bin/korcopy").c_str());
  CopyRun r = korcopy({"-x", "-b", "2", "customers"});
  EXPECT_EQ(r.exit_code, 2) << r.window();
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Can't execute: " + inst.path("bin/korcopy") + " (errno=2)"));
  EXPECT_TRUE(has_line(log, "NOTE: Object not processed: customers"));
  EXPECT_FALSE(exists("customers.dif"));
  EXPECT_TRUE(names_with("korcopy_").empty());
}

}  // namespace
}  // namespace korcopy_test
