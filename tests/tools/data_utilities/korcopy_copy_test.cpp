// Single copies that succeed: an object unloaded to a flat file of type
// E or P and loaded back, one object into another, the conversion of
// joined fields, progress and totals, duplicates and the reverse order.
#include <sys/stat.h>

#include <algorithm>

#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

// Runs whole korcopy commands on small customer files and judges them by exit code, window lines
// and the files they leave. The source comes before the destination on the command line, and a "-"
// in front of a name makes that side a flat file. In these runs exit code 0 is a full copy, 1 a
// copy that skipped duplicates, and 2 a run that was refused or hit a fatal error. Object files
// are compared through their dumped records, flat files byte for byte.
TEST_F(KorcopyTest, AnObjectUnloadsToTypeEAndTypePAndStaysAsItWas) {
  fill("cust", "12|Acme Trading|Glasgow|149.00\n7|Baker, \"B\" Ltd|Cardiff|-3.25\n");
  std::string before = records("cust.btr");
  CopyRun e = korcopy({"-b", "cust", "-", "c.txt"});
  EXPECT_EQ(e.exit_code, 0) << e.window();
  // The lines come out in customer number order, 7 before 12, although 12 was filled in first, and
  // each ends in CR LF.
  EXPECT_EQ(read_file(app.file("c.txt")), "7|Baker, \"B\" Ltd|Cardiff|-3.25\r\n12|Acme Trading|Glasgow|149.00\r\n");
  EXPECT_TRUE(e.shows("Source : cust")) << e.window();
  EXPECT_TRUE(e.shows("Destination (flat) : c.txt")) << e.window();
  EXPECT_TRUE(e.shows("Finished.")) << e.window();
  EXPECT_TRUE(e.shows("Total records copied to 'c.txt' = 2")) << e.window();
  CopyRun p = korcopy({"-b", "-p", "cust", "-", "c.csv"});
  EXPECT_EQ(p.exit_code, 0) << p.window();
  // Type P puts texts in quotes and doubles a quote inside them, while numbers stay bare.
  EXPECT_EQ(read_file(app.file("c.csv")),
            "7,\"Baker, \"\"B\"\" Ltd\",\"Cardiff\",-3.25\r\n12,\"Acme Trading\",\"Glasgow\",149.00\r\n");
  // Checked after both unloads, so neither may have changed the source.
  EXPECT_EQ(records("cust.btr"), before);
}

TEST_F(KorcopyTest, AFlatFileLoadsIntoAFreshObjectRecordForRecord) {
  fill("cust", customer_lines(1, 30));
  // An assertion, because the load below has nothing to read without this file.
  ASSERT_EQ(korcopy({"-b", "cust", "-", "c.txt"}).exit_code, 0);
  CopyRun r = korcopy({"-b", "-", "c.txt", "cust2"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_TRUE(r.shows("Source (flat) : c.txt")) << r.window();
  EXPECT_TRUE(r.shows("Destination : cust2")) << r.window();
  EXPECT_TRUE(r.shows("Total records copied to 'cust2' = 30")) << r.window();
  EXPECT_EQ(records("cust2.btr"), records("cust.btr"));
  // No .kc file may be left behind once the copy is done.
  EXPECT_TRUE(names_with(".kc").empty());
}

TEST_F(KorcopyTest, OneObjectIntoAnotherByFieldName) {
  fill("cust", customer_lines(1, 5));
  CopyRun r = korcopy({"-b", "cust", "cust2"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_EQ(records("cust2.btr"), records("cust.btr"));
}

// Progress after the first record (the clock of a headless run stands
// still, so no more often), the total, and no question for a fresh
// destination.
TEST_F(KorcopyTest, ProgressAndTotalOfALongerCopy) {
  app.write("many.txt", customer_lines(1, 250));
  CopyRun r = korcopy({"-", "many.txt", "cust"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_TRUE(r.shows("At record number.. 1")) << r.window();
  // The line for record 100 also begins with "At record number.. 1", so this check is what shows
  // that there was no second progress line.
  EXPECT_FALSE(r.shows("At record number.. 100")) << r.window();
  EXPECT_TRUE(r.shows("Total records copied to 'cust' = 250")) << r.window();
  EXPECT_NE(records("cust.btr").find("250 records"), std::string::npos);
}

TEST_F(KorcopyTest, BatchCopiesShowNoProgress) {
  app.write("many.txt", customer_lines(1, 3));
  CopyRun r = korcopy({"-b", "-", "many.txt", "cust"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_FALSE(r.shows("At record number..")) << r.window();
}

TEST_F(KorcopyTest, ADuplicateIsReportedWithItsKeyAndSkipped) {
  app.write("dup.txt", "12|First|Leeds|1.00\n13|Second|Leeds|2.00\n12|Third|York|3.00\n");
  CopyRun r = korcopy({"-b", "-", "dup.txt", "cust"});
  // The first 12 is kept and the later one skipped, so two of the three lines arrive. The copy
  // goes on to its end but exits with 1.
  EXPECT_EQ(r.exit_code, 1) << r.window();
  EXPECT_TRUE(r.shows("DUPLICATE: cust-no = 12")) << r.window();
  EXPECT_TRUE(r.shows("Total records copied to 'cust' = 2")) << r.window();
  EXPECT_TRUE(r.shows("1 duplicate record(s) not copied")) << r.window();
  std::string held = records("cust.btr");
  EXPECT_NE(held.find("First"), std::string::npos);
  EXPECT_EQ(held.find("Third"), std::string::npos);
}

TEST_F(KorcopyTest, ReverseReadsTheSourceFromItsLastRecord) {
  fill("cust", customer_lines(1, 3));
  CopyRun r = korcopy({"-b", "-r", "cust", "-", "back.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  // The source is read backwards by key, 3 to 1, and the flat file keeps that order.
  EXPECT_EQ(read_file(app.file("back.txt")),
            "3|Customer 3|City3|3.50\r\n2|Customer 2|City2|2.50\r\n1|Customer 1|City1|1.50\r\n");
}

TEST_F(KorcopyTest, MergeAddsToAnExistingDestinationWithoutAsking) {
  fill("cust", customer_lines(1, 3));
  app.write("more.txt", customer_lines(4, 5));
  // Run without -b, so it is -m that keeps the question away. Records 4 and 5 join the three
  // already there.
  CopyRun r = korcopy({"-m", "-", "more.txt", "cust"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_TRUE(r.shows("Total records copied to 'cust' = 2")) << r.window();
  EXPECT_NE(records("cust.btr").find("5 records"), std::string::npos);
  // The same merge runs twice: the first creates all.txt with 5 lines, the second appends the same
  // 5.
  ASSERT_EQ(korcopy({"-b", "-m", "cust", "-", "all.txt"}).exit_code, 0);
  ASSERT_EQ(korcopy({"-b", "-m", "cust", "-", "all.txt"}).exit_code, 0);
  // Merged onto a flat file: the lines appended after those it had.
  std::string all = read_file(app.file("all.txt"));
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 10) << all;
  // Equal halves show that the second run neither rewrote nor reordered the first one's lines.
  EXPECT_EQ(all.substr(all.size() / 2), all.substr(0, all.size() / 2));
}

// Both files hold customer 3, and customer 1 is only in the old destination, so the records left
// afterwards tell a merge from a truncation.
TEST_F(KorcopyTest, TheQuestionForAnExistingDestination) {
  fill("cust", customer_lines(1, 3));
  app.write("more.txt", customer_lines(3, 4));
  std::string before = records("cust.btr");
  // Escape: neither merge nor truncate.
  write_file(app.file("copy.keys"), "key esc\ndump " + app.file("window.dump") + "\nkey enter\n");
  // The scripted keys press Escape at the question, dump the window while the message is up, then
  // leave with Enter.
  kor_test::RunResult esc = kor_test::run({"korcopy", "-", "more.txt", "cust"}, options_keeping_keys());
  EXPECT_EQ(esc.exit_code, 2) << esc.err;
  EXPECT_TRUE(contains(last_window(read_file(app.file("window.dump"))),
                       "Destination file 'cust' remains unchanged."));
  EXPECT_EQ(records("cust.btr"), before);
  // Truncate (the second button): the file holds the source alone.
  std::remove(app.file("window.dump").c_str());
  write_file(app.file("copy.keys"), "key right\nkey enter\ndump " + app.file("window.dump") + "\nkey enter\n");
  kor_test::RunResult t = kor_test::run({"korcopy", "-", "more.txt", "cust"}, options_keeping_keys());
  EXPECT_EQ(t.exit_code, 0) << t.err;
  std::string held = records("cust.btr");
  // Customers 3 and 4 alone make 2 records; a merge would have kept customer 1 and held 4.
  EXPECT_NE(held.find("2 records"), std::string::npos) << held;
  EXPECT_EQ(held.find("Customer 1"), std::string::npos);
  EXPECT_NE(t.err.find("Merge the contents of the two files together"), std::string::npos) << t.err;
}

TEST_F(KorcopyTest, ARecordSizeTheRuntimeCannotHoldIsFatal) {
  set_record_size("big", 5000);
  CopyRun r = korcopy({"-b", "big", "-", "big.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.shows("Record size of 5000 for object 'big' is invalid")) << r.window();
  EXPECT_TRUE(r.shows("Fatal errors encountered, can't continue")) << r.window();
  // The size is refused before the destination is created, so no empty big.txt is left.
  EXPECT_TRUE(names_with("big.txt").empty());
}

TEST_F(KorcopyTest, AMergeSkipsTheDuplicatesInsideItsTransaction) {
  fill("cust", customer_lines(1, 3));
  app.write("more.txt", customer_lines(3, 4));
  CopyRun r = korcopy({"-b", "-m", "-", "more.txt", "cust"});
  // Customer 3 is already there and is skipped, and customer 4 is added. A duplicate must not undo
  // the rest of the transaction, so the file ends with 3 + 1 = 4 records.
  EXPECT_EQ(r.exit_code, 1) << r.window();
  EXPECT_TRUE(r.shows("DUPLICATE: cust-no = 3")) << r.window();
  EXPECT_TRUE(r.shows("Total records copied to 'cust' = 1")) << r.window();
  std::string held = records("cust.btr");
  EXPECT_NE(held.find("4 records"), std::string::npos) << held;
}

// More lines than a page: the window is cleared from row 3 and the copy
// goes on; the last page holds the end of the run.
TEST_F(KorcopyTest, LongOutputIsPaged) {
  std::string lines;
  // Fifteen copies of one line give 1 record and 14 duplicate messages, more than a page holds.
  for (int i = 1; i <= 15; i++) lines += customer_lines(1, 1);
  app.write("same.txt", lines);
  CopyRun r = korcopy({"-b", "-", "same.txt", "cust"});
  EXPECT_EQ(r.exit_code, 1) << r.window();
  EXPECT_TRUE(r.shows("Total records copied to 'cust' = 1")) << r.window();
  EXPECT_TRUE(r.shows("14 duplicate record(s) not copied")) << r.window();
  // Rows 0 to 2 stay; what was below them is gone.
  ASSERT_GE(r.rows.size(), 4u);
  EXPECT_EQ(r.rows[0].rfind("File Copy", 0), 0u) << r.window();
  EXPECT_EQ(r.rows[2], "Source (flat) : same.txt") << r.window();
  EXPECT_FALSE(r.shows("Destination : cust")) << r.window();
  // Of the 14 messages 5 stand on the last page; the other 9 went when the window was cleared.
  EXPECT_EQ(std::count(r.rows.begin(), r.rows.end(), "DUPLICATE: cust-no = 1"), 5) << r.window();
}

TEST_F(KorcopyTest, TheWriteDirectoryTakesTheDestination) {
  fill("cust", customer_lines(1, 2));
  ASSERT_EQ(mkdir(app.file("out").c_str(), 0755), 0);
  CopyRun r = korcopy({"-b", "-w", "out", "cust", "-", "c.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  // The total names the destination with its directory, although the command line gave only c.txt.
  EXPECT_TRUE(r.shows("Total records copied to 'out/c.txt' = 2")) << r.window();
  EXPECT_EQ(read_file(app.file("out/c.txt")), "1|Customer 1|City1|1.50\r\n2|Customer 2|City2|2.50\r\n");
  // The same directory as a full path, this time for an object's file.
  CopyRun o = korcopy({"-b", "-w", app.file("out"), "cust", "cust2"});
  EXPECT_EQ(o.exit_code, 0) << o.window();
  EXPECT_EQ(records("out/cust2.btr"), records("cust.btr"));
}

TEST_F(KorcopyTest, TheDictionaryNamedOnTheLine) {
  fill("cust", customer_lines(1, 2));
  kor_test::RunOptions o = options();
  o.env.push_back({"KORDICT", ""});
  // -d takes the dictionary's path without an extension, and the window's Dict line shows it in
  // the same form.
  CopyRun r = korcopy({"-b", "-d", app.file("copy"), "cust", "-", "c.txt"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_TRUE(r.shows("Dict: " + app.file("copy"))) << r.window();
}

// Child mode: the lines go to the output file, the window stays empty.
TEST_F(KorcopyTest, AChildWritesItsLinesToItsOutputFile) {
  fill("cust", customer_lines(1, 2));
  CopyRun r = korcopy({"-f", "child.out", "cust", "-", "c.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_FALSE(r.shows("Total records copied")) << r.window();
  std::string out = read_file(app.file("child.out"));
  // Anchored at the start of the file, so nothing may come before the Source line. The comparison
  // stops at the start time, which differs from run to run.
  EXPECT_EQ(out.rfind("Source : cust\nDestination (flat) : c.txt\n \nStart time: ", 0), 0u) << out;
  EXPECT_NE(out.find("\nFinished.\nTotal records copied to 'c.txt' = 2\nEnd time: "), std::string::npos) << out;
}

}  // namespace
}  // namespace korcopy_test
