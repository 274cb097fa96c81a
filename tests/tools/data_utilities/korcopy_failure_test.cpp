// Copies that fail leave the destination exactly as it was: a source line
// that does not read, an abort by signal, a destination another program
// holds open, a value a flat file cannot hold.  No file of the copy stays
// behind, and the run ends with 2.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

class FailedCopy : public KorcopyTest {
 protected:
  // cust holding three customers, and its records as btrdump lists them.
  void SetUp() override {
    KorcopyTest::SetUp();
    fill("cust", customer_lines(101, 103));
    before = records("cust.btr");
  }
  void expect_unchanged(const CopyRun& r, const std::string& name = "cust") {
    EXPECT_EQ(r.exit_code, 2) << r.window();
    EXPECT_TRUE(r.shows("Destination file '" + name + "' remains unchanged.")) << r.window();
    EXPECT_FALSE(r.shows("Finished.")) << r.window();
    EXPECT_FALSE(r.shows("Total records copied")) << r.window();
    EXPECT_EQ(records("cust.btr"), before);
    EXPECT_TRUE(names_with(".kc").empty()) << names_with(".kc").front();
  }
  // 50 customers with a number that is none on line 40.
  void write_bad_source() {
    std::string lines = customer_lines(1, 39) + "40|Customer 40|City5|4x0.50\n" + customer_lines(41, 50);
    app.write("bad.txt", lines);
  }
  std::string before;
};

TEST_F(FailedCopy, ABadLineLeavesATruncatedDestinationAsItWas) {
  write_bad_source();
  CopyRun r = korcopy({"-b", "-t", "-", "bad.txt", "cust"});
  EXPECT_TRUE(r.shows("Error 105 encountered reading source file 'bad.txt' (line 40)")) << r.window();
  expect_unchanged(r);
}

TEST_F(FailedCopy, ABadLineLeavesAMergedDestinationAsItWas) {
  write_bad_source();
  CopyRun r = korcopy({"-b", "-m", "-", "bad.txt", "cust"});
  EXPECT_TRUE(r.shows("Error 105 encountered reading source file 'bad.txt' (line 40)")) << r.window();
  expect_unchanged(r);
}

TEST_F(FailedCopy, AMergeOntoAFlatFileIsCutBack) {
  ASSERT_EQ(korcopy({"-b", "cust", "-", "c.txt"}).exit_code, 0);
  std::string flat = read_file(app.file("c.txt"));
  // A fourth customer whose name type E cannot hold: three lines are
  // appended before its write fails.
  app.write("pipe.txt", "\"104\",\"Pipe | Ltd\",\"Leeds\",1.00\n");
  ASSERT_EQ(korcopy({"-b", "-p", "-m", "-", "pipe.txt", "cust"}).exit_code, 0);
  CopyRun r = korcopy({"-b", "-m", "cust", "-", "c.txt"});
  EXPECT_EQ(r.exit_code, 2) << r.window();
  EXPECT_TRUE(r.shows("PRIMARY KEY: cust-no = 104")) << r.window();
  EXPECT_TRUE(r.shows("Destination file 'c.txt' remains unchanged.")) << r.window();
  EXPECT_EQ(read_file(app.file("c.txt")), flat);
}

TEST_F(FailedCopy, LinesOfTheWrongShapeAreRefusedWithTheirNumbers) {
  struct Case {
    const char *name;
    std::string text;
    const char *said;
  } cases[] = {
      {"two fields for four", customer_lines(1, 2) + "3|Customer 3\n",
       "Error 105 encountered reading source file 'in.txt' (line 3)"},
      {"one field too many", "1|Customer 1|City1|1.50|surplus\n",
       "Error 105 encountered reading source file 'in.txt' (line 1)"},
      {"a line of 5000 characters", customer_lines(1, 4) + "5|" + std::string(5000, 'x') + "|City|1.00\n",
       "Error 132 encountered reading source file 'in.txt' (line 5)"},
  };
  for (const Case& c : cases) {
    app.write("in.txt", c.text);
    CopyRun r = korcopy({"-b", "-t", "-", "in.txt", "cust"});
    EXPECT_TRUE(r.shows(c.said)) << c.name << "\n" << r.window();
    expect_unchanged(r);
  }
}

TEST_F(FailedCopy, ATextAFlatFileCannotHoldIsRefusedWithItsKey) {
  app.write("pipe.txt", "\"9\",\"Pipe | Ltd\",\"Leeds\",1.00\n");
  ASSERT_EQ(korcopy({"-b", "-p", "-m", "-", "pipe.txt", "cust"}).exit_code, 0);
  CopyRun r = korcopy({"-b", "cust", "-", "out.txt"});
  EXPECT_EQ(r.exit_code, 2) << r.window();
  EXPECT_TRUE(r.shows("Error encountered writing to file 'out.txt'")) << r.window();
  EXPECT_TRUE(r.shows("PRIMARY KEY: cust-no = 9")) << r.window();
  EXPECT_TRUE(r.shows("Destination file 'out.txt' remains unchanged.")) << r.window();
  EXPECT_TRUE(names_with("out.txt").empty());
  // As type P the text is quoted and the copy goes through.
  CopyRun p = korcopy({"-b", "-p", "cust", "-", "out.csv"});
  EXPECT_EQ(p.exit_code, 0) << p.window();
  EXPECT_NE(read_file(app.file("out.csv")).find("\"Pipe | Ltd\""), std::string::npos);
}

TEST_F(FailedCopy, ATruncateIsRefusedWhileAnotherProgramHoldsTheDestination) {
  app.write("new.txt", customer_lines(1, 5));
  std::string marker = app.file("held");
  kor_test::RunOptions hold;
  pid_t holder = -1;
  hold.on_start = [&](int pid) { holder = pid; };
  // The holder runs until it is killed: started without waiting for it.
  std::thread t([&] {
    kor_test::RunOptions o;
    o.timeout_seconds = 60;
    o.on_start = [&](int pid) { holder = pid; };
    kor_test::run({kor_test::build_bin() + "/lock_holder", app.file("cust.btr"), "hex:65000000", marker}, o);
  });
  struct stat st;
  for (int i = 0; i < 5000 && stat(marker.c_str(), &st) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stat(marker.c_str(), &st), 0) << "the holder did not start";
  CopyRun r = korcopy({"-b", "-t", "-", "new.txt", "cust"});
  kill(holder, SIGKILL);
  t.join();
  expect_unchanged(r);
  EXPECT_TRUE(r.shows("Error 85")) << r.window();
}

TEST_F(FailedCopy, AnAbortBySignalLeavesTheDestinationAsItWas) {
  app.write("many.txt", customer_lines(1, 20000));
  kor_test::RunOptions o = options();
  o.on_start = [&](int pid) {
    // Once the new file is there the copy is under way.
    for (int i = 0; i < 20000 && names_with(".kc").empty(); i++)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    kill(pid, SIGTERM);
  };
  CopyRun r = korcopy({"-b", "-t", "-", "many.txt", "cust"}, o);
  EXPECT_TRUE(r.shows("Aborted by signal 15")) << r.window();
  expect_unchanged(r);
}

// A destination that is there but is no record file is not taken for a
// missing one: without -t it stays; -t replaces it.
TEST_F(KorcopyTest, ADestinationThatDoesNotOpenIsKeptUnlessTruncated) {
  app.write("cust.btr", "not a record file");
  app.write("new.txt", customer_lines(1, 2));
  CopyRun r = korcopy({"-b", "-", "new.txt", "cust"});
  EXPECT_EQ(r.exit_code, 2) << r.window();
  EXPECT_TRUE(r.shows("Can't open/create destination file 'cust'")) << r.window();
  EXPECT_EQ(read_file(app.file("cust.btr")), "not a record file");
  CopyRun t = korcopy({"-b", "-t", "-", "new.txt", "cust"});
  EXPECT_EQ(t.exit_code, 0) << t.window();
  EXPECT_NE(records("cust.btr").find("2 records"), std::string::npos);
}

// An object the dictionary defines as a flat file reads as strictly as a
// file named on the command line, and takes objects' records as one.
TEST_F(FailedCopy, ADictionaryFlatObjectIsReadStrictly) {
  app.write("feed.txt", customer_lines(1, 1) + "2|Customer 2\n");
  CopyRun r = korcopy({"-b", "-t", "feed", "cust"});
  EXPECT_TRUE(r.shows("Error 105 encountered reading source file 'feed.txt' (line 2)")) << r.window();
  expect_unchanged(r);
  CopyRun out = korcopy({"-b", "-t", "cust", "feed"});
  EXPECT_EQ(out.exit_code, 0) << out.window();
  EXPECT_EQ(read_file(app.file("feed.txt")),
            "101|Customer 101|City3|101.50\r\n102|Customer 102|City4|102.50\r\n103|Customer 103|City5|103.50\r\n");
}

}  // namespace
}  // namespace korcopy_test
