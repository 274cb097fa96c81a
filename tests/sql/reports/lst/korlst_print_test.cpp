// korlst's listings as users get them, from a test installation over
// extraction files the tests write: the columns and titles, pages,
// unique values, breaks and totals, labels, the spool file, the HTML
// page in both forms with its format file, and the report window.
// Whole outputs are compared byte for byte with the files in expected/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sql/reports/enquiry_fixture.h"
#include "tests/sql/reports/extraction_fixture.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using kor_test::xtr_alpha;
using kor_test::xtr_binary;
using kor_test::xtr_number;
using kor_test::XtrColumn;

// Runs the built korlst as a separate process over a small enquiry and an extraction file, and
// checks the text it prints. A test first stores its records with data() or sales(), then calls
// listing(), page() or lines(), which write the layout into q.enq and start the program in the
// test's own directory. That order matters, because the run reads whatever t.xtr holds at that
// moment. Page tests pass the result through pre_lines(); with headings on, index 0 is the page
// heading, the title lines follow, then a blank line, then the data. Screen tests instead search
// the window dumps that a key script makes the run write to standard error.
std::string expected(const std::string &name) {
  return read_file(kor_test::source_dir() + "/tests/sql/reports/lst/expected/" + name);
}

// The lines of a -h page's preformatted block, each without the <BR>
// that ends the line before it.
std::vector<std::string> pre_lines(const std::string &page) {
  std::vector<std::string> lines;
  // A page without the block gives an empty vector, so callers assert the size, or that there is a
  // line at all, before they index into the result.
  std::size_t from = page.find("<PRE>\n");
  std::size_t to = page.find("</PRE>");
  if (from == std::string::npos || to == std::string::npos) return lines;
  // The text starts after the line that holds the FONT tag, so that line is not counted as a line
  // of the listing.
  from = page.find('\n', page.find("<FONT", from)) + 1;
  while (from < to) {
    std::size_t nl = page.find('\n', from);
    std::string line = page.substr(from, nl - from);
    if (line.rfind("<BR>", 0) == 0) line.erase(0, 4);
    lines.push_back(line);
    from = nl + 1;
  }
  return lines;
}

// Groups, amounts and a name: grp A 4, amount N 6.2 (4 bytes), cname A 10.
std::vector<XtrColumn> sales_columns() {
  // A record is 18 bytes: grp at 0, amount at 4, cname at 8. sale() must join its values in this
  // order and with these sizes, since the file carries no separators. The amount has four integer
  // digits and two decimals with a sign, and prints 8 wide.
  return {
      {"grp", 4, 4, 'A'}, {"amount", xtr_number(6, 2), 4, 'N'}, {"cname", 10, 10, 'A', 1, "Name"}};
}
// The amount is given in hundredths because the stored number has no decimal point: -250 is stored
// as FF FF FF 06 and prints as -2.50. Names longer than 10 characters are cut, shorter ones
// padded, which keeps the record length fixed.
std::string sale(const std::string &grp, long long cents, const std::string &name) {
  return xtr_alpha(grp, 4) + xtr_binary(cents, 4) + xtr_alpha(name, 10);
}

// Holds one directory per test with the fixed names q.enq, t.xtr and run.keys, so a second run in
// the same test replaces the input of the first. The helpers are const because they change files,
// not the fixture.
class KorlstPrint : public ::testing::Test {
 protected:
  // The function's static object is made on first use and then shared by the tests of this class,
  // so the installation is set up once. Tests must write into app and leave the installation as it
  // is.
  static kor_test::TestInstall &inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  // Rewrites run.keys on each call, so the script belongs to the next run; an empty string means a
  // run that gets no keys. The working directory is app, which lets the tests name their files
  // without a path.
  kor_test::RunOptions options(const std::string &keys, const std::string &xml = "no") const {
    app.write("run.keys", keys);
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()},
             {"TMPDIR", app.path()},
             {"KORVEL_HEADLESS", "1"},
             {"KORVEL_KEYS", app.file("run.keys")},
             {"KORXMLREPORTS", xml}};
    return o;
  }
  void data(const std::vector<XtrColumn> &columns, const std::vector<std::string> &records) const {
    kor_test::write_xtr(app.file("t.xtr"), columns, records);
  }
  void sales(const std::vector<std::string> &records) const { data(sales_columns(), records); }
  // The listing of the layout with the options before the files and the
  // output after them.
  RunResult listing(const std::string &layout, std::vector<std::string> words,
                    const std::string &keys = "", const std::string &xml = "no") const {
    app.write("q.enq", "select *\nfrom t\nformat is lst\n" + layout);
    words.insert(words.begin(), inst().path("bin/korlst"));
    // Finds where the two input files belong: behind the options, ahead of the output name. -f
    // takes two words, so its value is not mistaken for a file. With -h -f /x/y/rep out.htm the
    // index goes 1, 2, 4, and the command becomes korlst -h -f /x/y/rep q.enq t.xtr out.htm.
    std::size_t files = 1;
    while (files < words.size() && words[files][0] == '-') files += words[files] == "-f" ? 2 : 1;
    words.insert(words.begin() + static_cast<long>(files), {"q.enq", "t.xtr"});
    return kor_test::run(words, options(keys, xml));
  }
  // The -h page of a layout.
  std::string page(const std::string &layout, const std::string &format = "") const {
    std::vector<std::string> words = {"-h", "out.htm"};
    if (!format.empty()) {
      // The format file is the last argument, after the output name, and is passed just when there
      // is text for it.
      app.write("fmt.ini", format);
      words.push_back("fmt.ini");
    }
    RunResult r = listing(layout, words);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns a string.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(app.file("out.htm"));
  }
  std::vector<std::string> lines(const std::string &layout) const {
    return pre_lines(page(layout));
  }

  // gtest builds a new fixture object for each test, so no test sees files left by another.
  kor_test::TempDir app;
};

// Three columns of 10 leave 102 of the 132 positions, shared out as 25, 26, 26 and 25 blanks. The
// data therefore start at 25, 61 and 97, and a two letter title sits 4 further in, at 29, 65 and
// 101.
TEST_F(KorlstPrint, ThreeColumnsSpreadOverTheWidth) {
  data({{"aa", 10, 10, 'A'}, {"bb", 10, 10, 'A'}, {"cc", 10, 10, 'A'}},
       {xtr_alpha("first", 10) + xtr_alpha("second", 10) + xtr_alpha("third", 10)});
  std::vector<std::string> l = lines("");
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].find("KORVEL SQL/LST - q.enq"), (132u - 22u) / 2);
  // the titles centred over their data
  EXPECT_EQ(l[1], std::string(29, ' ') + "aa" + std::string(34, ' ') + "bb" + std::string(34, ' ') +
                      "cc");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3].find("first"), 25u);
  EXPECT_EQ(l[3].find("second"), 61u);
  EXPECT_EQ(l[3].find("third"), 97u);
}

// The name is split at its hyphens into words of 8, 7 and 6 letters, and the longest makes the
// column 8 wide. Centring rounds down: "account" has one blank to spare and starts at the left
// edge, "number" has two and moves in by one. With three title lines, the blank line is at 4 and
// the data at 5.
TEST_F(KorlstPrint, LongTitleFoldsOverThreeLines) {
  data({{"customer-account-number", 6, 6, 'A'}}, {xtr_alpha("C00042", 6)});
  std::vector<std::string> l = lines("");
  ASSERT_EQ(l.size(), 6u);
  std::size_t at = l[1].find("customer");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(l[1].substr(at), "customer");
  EXPECT_EQ(l[2].substr(at), "account");
  EXPECT_EQ(l[3].substr(at), " number");
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(l[5].substr(at + 1), "C00042");  // the data centred under the 8 wide title
}

TEST_F(KorlstPrint, LayoutsThatCannotBePrinted) {
  struct Case {
    std::vector<XtrColumn> columns;
    std::string layout;
    std::string err;
  };
  // The second case has 2046 bytes of data, which make 2048 with one blank between neighbouring
  // columns.
  const Case cases[] = {
      {{{"longer-name", 2, 2, 'A'}},
       "title line 9 \"x\"\n",
       "Error optimising field titles - aborting\n"},
      {{{"a", 1000, 1000, 'A'}, {"b", 1000, 1000, 'A'}, {"c", 46, 46, 'A'}},
       "",
       "Output line too large\n"},
  };
  for (const Case &c : cases) {
    // No column here repeats, so the sum of the sizes is the record length, and one string of that
    // many characters fills the whole record.
    int size = 0;
    for (const XtrColumn &col : c.columns) size += col.size;
    data(c.columns, {std::string(static_cast<std::size_t>(size), 'x')});
    RunResult r = listing(c.layout, {"-b", "out.lst"});
    EXPECT_EQ(r.exit_code, 255) << c.layout;
    EXPECT_EQ(r.err, c.err);
    // The output must not even be created. Both cases share the directory, so a file left by the
    // first would show up in the second as well.
    EXPECT_FALSE(access(app.file("out.lst").c_str(), F_OK) == 0) << "nothing is printed";
  }
}

// The columns need 10 + 1 + 10 + 1 + 10 = 32 positions where 20 are allowed. korlst answers with a
// message and still ends with 0, and the printed line keeps all three values, with "third"
// starting at 22. The test calls listing() itself because lines() would not hand back the message.
TEST_F(KorlstPrint, NarrowReportTruncatesColumns) {
  data({{"aa", 10, 10, 'A'}, {"bb", 10, 10, 'A'}, {"cc", 10, 10, 'A'}},
       {xtr_alpha("first", 10) + xtr_alpha("second", 10) + xtr_alpha("third", 10)});
  RunResult r = listing("report width 20\n", {"-h", "out.htm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "Report line truncated\n");
  std::vector<std::string> l = pre_lines(read_file(app.file("out.htm")));
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), "first      second     third");  // one blank apart, past the width
}

// Of the three records the first two share a group, so just the step from A to B starts a page.
TEST_F(KorlstPrint, NewPageOnChangeWithNumberedHeadings) {
  sales({sale("A", 100, "one"), sale("A", 200, "two"), sale("B", 300, "three")});
  RunResult r = listing("new page on grp\n", {"-b", "out.lst"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string spool = read_file(app.file("out.lst"));
  EXPECT_EQ(spool, expected("new_page.lst"));
  // the head's form feed and one page break
  EXPECT_EQ(std::count(spool.begin(), spool.end(), '\f'), 2);
}

// Enter leaves page 1, the dump then shows page 2, and Esc ends the run. The dump has to come
// between the two keys, or it would show a different page.
TEST_F(KorlstPrint, PageHeadingCarriesThePageNumber) {
  sales({sale("A", 100, "one"), sale("B", 300, "three")});
  RunResult r = listing("new page on grp\n", {}, "key enter\ndump\nkey esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string page2 = " Page    2";
  std::size_t dump = r.err.find("=== window");
  ASSERT_NE(dump, std::string::npos) << r.err;
  // The window's first row is the line after the "=== window" line, so the heading is cut out
  // between the next two line ends.
  std::size_t first = r.err.find('\n', dump) + 1;
  std::string heading = r.err.substr(first, r.err.find('\n', first) - first);
  ASSERT_EQ(heading.size(), 1u + 132u - 1u) << heading;  // "|" and the line, its last blank cut
  EXPECT_EQ(heading.substr(heading.size() - page2.size()), page2);
  EXPECT_NE(r.err.find("three", dump), std::string::npos);
  // Searching from the dump onwards shows that page 2 replaced the rows of page 1 and did not add
  // to them.
  EXPECT_EQ(r.err.find("one", dump), std::string::npos);
}

// Esc at the end of page 1 is a normal way out, so the exit code stays 0. The last check searches
// the whole of standard error, not just the dump, so that page 2 cannot have appeared anywhere in
// it.
TEST_F(KorlstPrint, RefusedPageEndsTheRun) {
  sales({sale("A", 100, "one"), sale("B", 300, "three")});
  RunResult r = listing("new page on grp\n", {}, "dump\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::size_t dump = r.err.find("=== window 23x132 at 0,0 flags 0x8: KORVEL SQL/LST - q.enq");
  ASSERT_NE(dump, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" Page    1\n", dump), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("grp", dump), std::string::npos);
  EXPECT_NE(r.err.find("one", dump), std::string::npos);
  EXPECT_EQ(r.err.find("three"), std::string::npos) << "page 2 is never shown";
}

// The report is 300 wide but the window has 255 columns. The page number must still end the
// visible heading line, so it cannot be placed by the report width.
TEST_F(KorlstPrint, WideReportOnTheScreen) {
  sales({sale("A", 100, "one")});
  RunResult r = listing("report width 300\n", {}, "dump\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("=== window 23x255 at 0,0 flags 0x8: KORVEL SQL/LST - q.enq"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" Page    1\n"), std::string::npos) << r.err;
}

// Without records there is no preformatted block at all, and pre_lines() would return nothing, so
// the raw page is compared. A total changes that: heading, title, blank line, rule and a total of
// 0.00 make five lines. The rule is 8 dashes, the printed width of amount: sign, four digits,
// point, two decimals.
TEST_F(KorlstPrint, EmptyExtractionFile) {
  sales({});
  RunResult r = listing("", {"-h", "out.htm"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(app.file("out.htm")),
            "<HTML>\n<HEAD>\n<TITLE>KORVEL SQL/LST - q.enq</TITLE>\n</HEAD>\n"
            "<BODY BGCOLOR=#FFFFFF>\n</BODY>\n</HTML>\n");
  // a total line brings the heading with it
  std::vector<std::string> l = lines("total on amount\n");
  ASSERT_EQ(l.size(), 5u) << testing::PrintToString(l);
  EXPECT_NE(l[1].find("amount"), std::string::npos);
  EXPECT_EQ(l[3].substr(l[3].find_first_not_of(' ')), "--------");
  EXPECT_EQ(l[4].substr(l[4].find_first_not_of(' ')), "0.00");
}

TEST_F(KorlstPrint, UniqueValuesOnTheFirstLineOfARun) {
  sales({sale("A", 100, "one"), sale("A", 200, "two"), sale("B", 300, "three"),
         sale("B", 400, "four")});
  // grp is put first so that the first character that is not blank tells whether it was printed:
  // on a repeated value the line must begin with the name. Amount is suppressed to leave those two
  // columns alone.
  std::vector<std::string> l = lines("unique grp\nfield order grp cname\nsuppress amount\n");
  ASSERT_EQ(l.size(), 7u);
  std::vector<std::string> details(l.begin() + 3, l.end());
  std::size_t grp = details[0].find('A');
  EXPECT_EQ(details[0].substr(grp, 1), "A");
  EXPECT_EQ(details[1].find_first_not_of(' '), details[1].find("two"));
  EXPECT_EQ(details[2].substr(grp, 1), "B");
  EXPECT_EQ(details[3].find_first_not_of(' '), details[3].find("four"));
}

// Group A adds up to 1.00 + 2.50 = 3.50 and group B to 3.00. Each group gives one line with its
// subtotal in the amount column, so the 1.00 of the first record must not appear in a cell of its
// own.
TEST_F(KorlstPrint, UniqueRecordShowsTheGroupSubtotalInBold) {
  sales({sale("A", 100, "one"), sale("A", 250, "two"), sale("B", 300, "three")});
  RunResult r =
      listing("unique record on grp\nsub_total on amount with breaks grp\nsuppress cname\n",
              {"-H", "out.htm"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string page = read_file(app.file("out.htm"));
  EXPECT_EQ(page, expected("unique_record.htm"));
  EXPECT_NE(page.find("<B>3.50</B>"), std::string::npos);
  EXPECT_NE(page.find("<B>3.00</B>"), std::string::npos);
  EXPECT_EQ(page.find(">1.00<"), std::string::npos) << "one line per group";
}

// The bounds 100 and 200 put 50.00, 150.00 and 250.00 into three different ranges. Each range
// therefore closes after one record, giving three lines each time: the value, the rule and a
// subtotal equal to the value.
TEST_F(KorlstPrint, SubtotalsWithinRanges) {
  sales({sale("A", 5000, "x"), sale("A", 15000, "y"), sale("A", 25000, "z")});
  std::vector<std::string> l = lines(
      "sort on amount\nsub_total on amount with breaks amount within 100 200\nsuppress grp "
      "cname\n");
  std::vector<std::string> values;
  // With the other two columns suppressed a line holds a single value, so cutting the leading
  // blanks is enough. A blank line here would make substr throw, as find_first_not_of then returns
  // npos.
  for (std::size_t i = 3; i < l.size(); ++i)
    values.push_back(l[i].substr(l[i].find_first_not_of(' ')));
  const std::vector<std::string> want = {"50.00",  "--------", "50.00",    "150.00", "--------",
                                         "150.00", "250.00",   "--------", "250.00"};
  EXPECT_EQ(values, want);
}

// The amounts add up to 1.50 + 2.75 = 4.25. Having no column to stand under, the total gets a line
// of its own after the ordinary totals, named by the field's title lines joined with a blank. The
// rule under qty is 5 dashes, for a sign and four digits.
TEST_F(KorlstPrint, SuppressedTotalUnderTheTotals) {
  data({{"qty", xtr_number(4), 2, 'N'}, {"amount", xtr_number(6, 2), 4, 'N'}},
       {xtr_binary(2, 2) + xtr_binary(150, 4), xtr_binary(3, 2) + xtr_binary(275, 4)});
  std::vector<std::string> l = lines(
      "total on qty\ntotal on amount\nsuppress amount\n"
      "field title amount \"Sum\" \"paid\"\n");
  // three heading lines: the title and the two of the suppressed field's
  ASSERT_EQ(l.size(), 9u) << testing::PrintToString(l);
  EXPECT_EQ(l[4].substr(l[4].find_first_not_of(' ')), "2");
  EXPECT_EQ(l[6].substr(l[6].find_first_not_of(' ')), "-----");
  EXPECT_EQ(l[7].substr(l[7].find_first_not_of(' ')), "5");
  EXPECT_EQ(l[8], "Total Sum paid =  4.25");
}

// "desc" applies to the amount alone: the two records of 3.00 come out with "four" before "three".
// The sum runs in printed order, not file order: 3.00, 6.00, 8.00, 9.00.
TEST_F(KorlstPrint, SortedWithARunningWorkField) {
  sales({sale("A", 100, "one"), sale("B", 300, "three"), sale("A", 200, "two"),
         sale("B", 300, "four")});
  std::vector<std::string> l = lines(
      "sort on desc amount cname\nset run += amount\nsuppress grp\n"
      "field order cname run amount\n");
  std::vector<std::string> rows;
  for (std::size_t i = 3; i < l.size(); ++i) {
    std::string row;
    // Splits the line at runs of blanks and joins the words with one blank, so the comparison does
    // not depend on column positions. After the last word, end is npos: substr takes the rest and
    // the next search ends the loop.
    for (std::size_t at = 0; (at = l[i].find_first_not_of(' ', at)) != std::string::npos;) {
      std::size_t end = l[i].find(' ', at);
      row += (row.empty() ? "" : " ") + l[i].substr(at, end - at);
      at = end;
    }
    rows.push_back(row);
  }
  // equal amounts in name order; the work field carries its sum on
  const std::vector<std::string> want = {"four 3.00 3.00", "three 6.00 3.00", "two 8.00 2.00",
                                         "one 9.00 1.00"};
  EXPECT_EQ(rows, want);
}

TEST_F(KorlstPrint, SetTotalAndSetSubtotalLines) {
  sales({sale("A", 100, "one"), sale("A", 300, "two"), sale("B", 500, "three")});
  std::vector<std::string> l = lines(
      "sub_total on amount with breaks grp\ntotal on amount\nsuppress cname\n"
      "set sub_total half = sub_total of amount / 2 with breaks grp\n"
      "set total twice = total of amount * 2\nfield title twice \"Twice\" \"all\"\n");
  // The calculated lines are picked out by their " = ", which the details, rules and ordinary
  // totals do not contain.
  std::vector<std::string> spans;
  for (const std::string &line : l)
    if (line.find(" = ") != std::string::npos) spans.push_back(line);
  // a quotient keeps the decimals the expression compiler gives it
  const std::vector<std::string> want = {"half =  2.0000", "half =  2.5000", "Twice all =  18.00"};
  EXPECT_EQ(spans, want) << testing::PrintToString(l);
}

TEST_F(KorlstPrint, NoHeadingsDelimitsTheValues) {
  sales({sale("A", 100, "one"), sale("B", -250, "two")});
  std::vector<std::string> l = lines("no headings\n");
  const std::vector<std::string> want = {"A   |    1.00|one       |", "B   |   -2.50|two       |"};
  EXPECT_EQ(l, want);
}

// Five records two across make three rows of two lines. The second label starts at position 40, so
// "Ann" is followed by 37 blanks and "Cy" by 38. The odd record at the end stands alone, with no
// blanks after it.
TEST_F(KorlstPrint, LabelsTwoAcross) {
  std::vector<std::string> records;
  for (const char *n : {"Ann", "Bob", "Cy", "Di", "Ed"}) records.push_back(sale("G", 100, n));
  sales(records);
  std::vector<std::string> l = lines(
      "label line 1 cname\nlabel line 2 \"grp \" grp\n"
      "label width 40 repeating 2\n");
  const std::vector<std::string> want = {"Ann" + std::string(37, ' ') + "Bob",
                                         "grp G" + std::string(35, ' ') + "grp G",
                                         "Cy" + std::string(38, ' ') + "Di",
                                         "grp G" + std::string(35, ' ') + "grp G",
                                         "Ed",
                                         "grp G"};
  EXPECT_EQ(l, want);
}

TEST_F(KorlstPrint, TextSpoolFile) {
  sales({sale("A", 100, "A<B & C"), sale("B", -250, "plain")});
  // Writing a file below reports/ makes the directory that the spool file goes into.
  app.write("reports/.keep", "");
  RunResult r = listing("total on amount\n", {"-b", "-f", "/x/y/rep", "reports/#P00007"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(app.file("reports/#P00007")), expected("spool.lst"));
}

// An enquiry of the enquiry runner printed from what korsql -x keeps:
// sorted by the runner, a work field summed over the records, a total.
TEST_F(KorlstPrint, SpoolOfAnEnquiry) {
  // The order is fixed: load_shops() returns the options with the dictionary added, and both
  // korsql and korlst must run with those. Sorted downwards the amounts are 40, 12.5, 7.25 and 3,
  // so the work field runs 40, 52.5, 59.75, 62.75, and the last figure is also the total.
  kor_test::RunOptions o = kor_test::load_shops(
      inst(), app, options(""),
      {{1, "North", "12.5"}, {2, "South", "7.25"}, {3, "East", "40"}, {4, "West", "3"}});
  kor_test::extract_shops(inst(), app, o,
                          "select shop-no, shop-name, amount\nfrom shops\nformat is lst\n"
                          "sort on desc amount\ntotal on amount\nset running += amount\n");
  // Started directly, since listing() would put its own q.enq and t.xtr on the command line.
  RunResult r =
      kor_test::run({inst().path("bin/korlst"), "-b", "Spreproc", "Sextract", "shops.lst"}, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(app.file("shops.lst")), expected("enquiry.lst"));
}

// With KORXMLREPORTS set to yes, the batch output is XML, with a style sheet of the same base name
// beside it. Text searches check the content, xmllint that the document is well formed, and
// xsltproc that the two files work together. The padding of the stored name is not carried into
// the element.
TEST_F(KorlstPrint, XmlReportWithItsStyleSheet) {
  sales({sale("A", 100, "A<B & C"), sale("B", -250, "plain")});
  RunResult r = listing("total on amount\n", {"-b", "out.xml"}, "", "yes");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string xml = read_file(app.file("out.xml"));
  EXPECT_NE(xml.find("<title>KORVEL SQL/LST - q.enq</title>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<width>132</width>"), std::string::npos);
  // the field with a link text carries its link
  EXPECT_NE(xml.find("<cname><text>A&lt;B &amp; C</text></cname>"), std::string::npos) << xml;
  RunResult lint = kor_test::run({"/usr/bin/xmllint", "--noout", app.file("out.xml")});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
  RunResult xslt = kor_test::run({"/usr/bin/xsltproc", app.file("out.xsl"), app.file("out.xml")});
  EXPECT_EQ(xslt.exit_code, 0) << xslt.err;
  EXPECT_NE(xslt.out.find("plain"), std::string::npos);
}

TEST_F(KorlstPrint, PreformattedPage) {
  sales({sale("A", 100, "A<B & C"), sale("B", -250, "plain")});
  RunResult r = listing("total on amount\n", {"-h", "-f", "/x/y/rep", "out.htm"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(app.file("out.htm")), expected("page.htm"));
  // a line is cut at 256 characters
  data({{"wide", 300, 300, 'A'}}, {std::string(300, 'w')});
  for (const std::string &line : lines("")) EXPECT_LE(line.size(), 256u);
}

TEST_F(KorlstPrint, TablePage) {
  sales({sale("A", 100, "A<B & C"), sale("B", -250, "plain")});
  RunResult r = listing("total on amount\n", {"-H", "out.htm"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string page = read_file(app.file("out.htm"));
  EXPECT_EQ(page, expected("table.htm"));
  // Unlike the XML report, a table cell keeps the blanks that follow the value.
  EXPECT_NE(page.find("<TD><P ALIGN= LEFT><FONT FACE=  Verdana[,Helvetica[,Arial]] COLOR=#000000 "
                      "SIZE=0   >A&lt;B &amp; C    </FONT></P></TD>"),
            std::string::npos);
  std::size_t from = 0;
  // A row's cells all stand on the line after its TR tag, and that line must stay within 2048
  // characters. Moving on by 5 steps over the tag and its line end, so the search goes forward.
  while ((from = page.find("<TR>\n", from)) != std::string::npos) {
    from += 5;
    EXPECT_LE(page.find('\n', from) - from, 2048u);
  }
}

TEST_F(KorlstPrint, FormatFile) {
  sales({sale("A", 100, "x")});
  struct Case {
    std::string format;
    std::vector<std::string> shown;
  };
  // The heading tag runs against the size: 5 gives H1, 0 gives H6, and 9 is held at H1. Keys count
  // in either case, a carriage return at the line end is accepted, quotes are taken off, and what
  // follows a value is dropped, so "3x" gives 3. The font name is set to the right in a fixed
  // width, hence the blanks before Arial.
  const Case cases[] = {
      {"", {"<BODY BGCOLOR=#FFFFFF>\n", "BGCOLOR= #00FFFF >", "<H4>\n"}},
      {"heading_size=5\n", {"<H1>\n", "</H1>\n"}},
      {"HEADING_SIZE=0\n", {"<H6>\n"}},
      {"heading_size=9\r\n", {"<H1>\n"}},
      {"TABLE_COLOR=\"#102030\"\npage_color=red\n", {"BGCOLOR= #102030 >", "<BODY BGCOLOR=red>"}},
      {"table_font=Arial\ntable_size=3x\ntable_text_color=\"#FF0000\" set\n",
       {"FACE=                        Arial COLOR=#FF0000 SIZE=3"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words = {"-H", "out.htm"};
    if (!c.format.empty()) {
      app.write("fmt.ini", c.format);
      words.push_back("fmt.ini");
    }
    RunResult r = listing("", words);
    ASSERT_EQ(r.exit_code, 0) << c.format << r.err;
    std::string page = read_file(app.file("out.htm"));
    for (const std::string &s : c.shown)
      EXPECT_NE(page.find(s), std::string::npos) << c.format << s;
    // The end of the page is compared from the back, so nothing may follow the closing tags.
    std::string end = "</TABLE>\n</CENTER>\n</BODY>\n</HTML>\n";
    EXPECT_EQ(page.substr(page.size() - end.size()), end);
  }
}

// An empty line is refused just like a misspelt key, and the message repeats the line as it
// stands, so for the empty one it ends after the two dashes. The valid lines before and after it
// do not rescue the run.
TEST_F(KorlstPrint, FormatFileWithAnUnknownLine) {
  sales({sale("A", 100, "x")});
  for (const std::string &line : {std::string(""), std::string("table_colour=#000000")}) {
    app.write("fmt.ini", "page_color=#FFFFFF\n" + line + "\ntable_size=2\n");
    RunResult r = listing("", {"-h", "out.htm", "fmt.ini"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "Unsupported attribute format--" + line + "\n");
  }
}

}  // namespace
