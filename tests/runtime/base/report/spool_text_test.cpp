// Text spool files: the head, the body's codes and runs, pages and the
// page count, numbered names, suspended reports, direct printing refused,
// screen reports and an unusable reports directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/runtime/base/report/report_fixture.h"
#include "tests/support/run.h"

using kor::report_desc;
using kor_test::read_file;

// Runs the program from outside to pin down the head byte by byte, once interactive and once in
// batch mode. The two heads differ in their first byte: a blank or a B in front of the title.
TEST(TextSpoolProbe, HeadBytesFromTheShell) {
  kor_test::TempDir d;
  mkdir(d.file("reports").c_str(), 0777);
  for (bool batch : {false, true}) {
    std::vector<std::string> argv{"korprobe", "report", "--title", "T", "--length", "66",
                                  "--width", "80"};
    if (batch) argv.push_back("--batch");
    argv.insert(argv.end(), {"--line", "x"});
    kor_test::RunOptions o;
    o.cwd = d.path();
    // With REPORTDIR empty the spool goes to the reports directory below the working directory,
    // which is why that directory is made first and cwd is set.
    o.env = {{"KORXMLREPORTS", "no"}, {"REPORTDIR", ""}};
    auto r = kor_test::run(argv, o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The program prints the path of the spool and a newline, which is cut off here.
    std::string path = r.out.substr(0, r.out.size() - 1);
    // The 11 extra characters are "/reports/#P"; the number after them is not compared.
    EXPECT_EQ(path.substr(0, d.path().size() + 11), d.path() + "/reports/#P");
    std::string expect = std::string(batch ? "B" : " ") + "T\n66,80\n0000000001\n\n" +
                         std::string(80, ' ') + "\n\fx\n";
    EXPECT_EQ(read_file(path), expect);
    unlink(path.c_str());
  }
}

// The tests here write through the report calls in this process and then read the closed file
// back. body() drops the head by searching for its line of 80 blanks and the form feed after it,
// so the comparisons cover just what the report itself wrote.
class TextSpool : public ReportTest {};

TEST_F(TextSpool, BodyCodes) {
  struct {
    const char *what;
    std::string text;
    int attr;
    // A run is a byte of 0x80 plus the count, followed by the character. A count stops at 127, so
    // 200 letters become 0xFF (127) and 0xC9 (73). A lone byte above 0x7F is written as a run of
    // one, or it would read as a count. Code 1 sets attributes, code 2 a font as 0x40 plus its
    // number, and code 3 precedes a control byte. The literals are split because a hex escape
    // would swallow a following "a".
    std::string body;
  } cases[] = {
      {"200 equal letters", std::string(200, 'a'), 0, "\xFF" "a" "\xC9" "a\n"},
      {"a lone byte above 0x7F", "\xE9", 0, "\x81\xE9\n"},
      {"a control byte", "\x05", 0, "\x03\x05\n"},
      {"bold", "ab", kor::RA_BOLD, "\x01\x82" "ab\x01\x80\n"},
      {"font 3 underlined", "x", 3 | kor::RA_UNDERLINE, "\x02\x43\x01\x81x\x02\x40\x01\x80\n"},
      {"drawing codes are not compressed", "\x10\x10", kor::RA_ALTCHAR,
       "\x01\xC0\x10\x10\x01\x80\n"},
      {"trailing blanks are cut", "ab   ", 0, "ab\n"},
  };
  for (auto& c : cases) {
    report_desc r;
    // The width of 220 leaves room for the 200 letters; place() cuts text at the report's width.
    open(r, false, 66, 220);
    line(r, c.text, c.attr);
    std::string path = r.spool_name;
    kor::report_close(&r);
    EXPECT_EQ(body(read_file(path)), c.body) << c.what;
  }
}

TEST_F(TextSpool, LeftMarginAndDefaultFont) {
  report_desc r;
  r.left_margin = 3;
  r.default_font = 2;
  open(r, false);
  place(r, 1, "ab", 2);
  ASSERT_EQ(kor::report_line_out(&r), 0);
  ASSERT_EQ(kor::report_newlines(&r, 1), 0);
  std::string path = r.spool_name;
  kor::report_close(&r);
  // Font 2 is 0x42, and the margin of 3 is a run of three blanks, 0x83. The font is not switched
  // back at the end of the line, because 2 is the default here.
  EXPECT_EQ(body(read_file(path)), "\x02\x42\x01\x80\x83 ab\n");
}

TEST_F(TextSpool, PageBreaksAndThePageCount) {
  report_desc r;
  open(r, false);
  ASSERT_EQ(kor::report_page(&r, 0), 0);  // nothing printed yet: no form feed
  line(r, "one");
  for (int i = 0; i < 11; i++) ASSERT_EQ(kor::report_page(&r, 0), 0);
  std::string path = r.spool_name;
  // The break before any text does not count, so the page number is 1 + 11 = 12. The head, written
  // at the start, must carry this number after the close.
  EXPECT_EQ(r.page_number, 12);
  kor::report_close(&r);
  std::string file = read_file(path);
  EXPECT_EQ(file.substr(0, 20), " T\n66,80\n0000000012\n");
  EXPECT_EQ(body(file), "one\n" + std::string(11, '\f'));
}

TEST_F(TextSpool, PageCountsBeyond32767) {
  report_desc r;
  open(r, false);
  line(r, "x");
  for (int i = 0; i < 40000; i++) kor::report_page(&r, 0);
  std::string path = r.spool_name;
  // One more than the 40000 breaks, and past the range of a signed 16-bit number.
  EXPECT_EQ(r.page_number, 40001);
  kor::report_close(&r);
  // The count starts at byte 9, after the title line of 3 bytes and the geometry line of 6.
  EXPECT_EQ(read_file(path).substr(9, 10), "0000040001");
}

TEST_F(TextSpool, UndeclaredGeometryAndTheDefaultDepth) {
  struct {
    const char *env;
    // A setting of 10 or one that is not a number falls back to 60, while 11 is taken as it
    // stands.
    int depth;
  } cases[] = {{nullptr, 60}, {"10", 60}, {"11", 11}, {"abc", 60}, {"25", 25}};
  for (auto& c : cases) {
    kor::report_globals().default_depth = 0;  // a new process
    if (c.env) setenv("KORDEFDEPTH", c.env, 1); else unsetenv("KORDEFDEPTH");
    report_desc r;
    setenv("KORXMLREPORTS", "no", 1);
    ASSERT_EQ(kor::report_open(&r, ""), 0);
    EXPECT_EQ(r.body_depth, c.depth) << (c.env ? c.env : "unset");
    EXPECT_EQ(r.width, 132);
    std::string path = r.spool_name;
    kor::report_close(&r);
    EXPECT_EQ(read_file(path).substr(0, 8), " \n0,132\n");
  }
  setenv("KORDEFDEPTH", "40", 1);  // read once: the next report keeps 25
  report_desc r;
  ASSERT_EQ(kor::report_open(&r, ""), 0);
  EXPECT_EQ(r.body_depth, 25);
  kor::report_close(&r);
  report_desc paged;
  // A declared page length overrides the default depth: of 20 lines, 14 are left for the body.
  paged.page_length = 20;
  ASSERT_EQ(kor::report_open(&paged, ""), 0);
  EXPECT_EQ(paged.body_depth, 14);
  kor::report_close(&paged);
}

TEST_F(TextSpool, NumberedNames) {
  kor::set_clock(1700000567);  // start 56700
  std::string path;
  int fd = kor::create_numbered_spool(dir.path() + "/", false, path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(path, dir.file("#P56701"));
  // Text and XML names do not block each other: #P56701 exists, yet 56701.xml is still free. The
  // next text spool has to move on to 56702.
  fd = kor::create_numbered_spool(dir.path() + "/", true, path);  // an existing name is skipped
  close(fd);
  EXPECT_EQ(path, dir.file("56701.xml"));
  fd = kor::create_numbered_spool(dir.path() + "/", false, path);
  close(fd);
  EXPECT_EQ(path, dir.file("#P56702"));

  kor::set_clock(1700000999);  // start 99900: after 99999 comes 00000
  for (int n = 99901; n <= 99999; n++) dir.write("#P" + std::to_string(n), "");
  fd = kor::create_numbered_spool(dir.path() + "/", false, path);
  close(fd);
  EXPECT_EQ(path, dir.file("#P00000"));
}

TEST_F(TextSpool, EveryNumberTaken) {
  // A range of four numbers lets three files use it up, instead of a directory full of them.
  kor::report_globals().spool_numbers = 4;
  for (const char *n : {"#P00001", "#P00002", "#P00003"}) dir.write(n, "");
  report_desc r;
  setenv("KORXMLREPORTS", "no", 1);
  // Cleared first, so that the EEXIST checked below must come from the open.
  errno = 0;
  EXPECT_EQ(kor::report_open(&r, "T"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(services.screen.calls_of("display_message"),
            std::vector<std::string>{"display_message|*** Too many reports in directory"});
}

TEST_F(TextSpool, UnwritableReportDirectory) {
  dir.write("file", "x");
  // The path runs through a plain file, so creating a spool fails with ENOTDIR even for a user
  // whom permissions would not stop.
  setenv("REPORTDIR", dir.file("file/sub").c_str(), 1);
  for (bool xml : {false, true}) {
    report_desc r;
    setenv("KORXMLREPORTS", xml ? "spool" : "no", 1);
    errno = 0;
    EXPECT_EQ(kor::report_open(&r, "T"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    kor::report_close(&r);
  }
}

TEST_F(TextSpool, SuspendedReportAppendsByName) {
  report_desc a, b;
  open(a, false);
  line(a, "first");
  std::string a_path = a.spool_name;
  ASSERT_EQ(kor::report_suspend(&a), 0);
  open(b, false);  // likely given the descriptor number a had
  line(b, "other");
  // Opening the same descriptor again resumes its file. If the old descriptor number were used
  // instead, "second" could land in b's spool.
  ASSERT_EQ(kor::report_open(&a, "T"), 0);
  line(a, "second");
  kor::report_close(&a);
  std::string b_path = b.spool_name;
  kor::report_close(&b);
  std::string af = read_file(a_path);
  EXPECT_EQ(af.substr(0, 20), " T\n66,80\n0000000001\n");
  // The body holds the two lines and nothing between them, which shows that resuming wrote no
  // second head.
  EXPECT_EQ(body(af), "first\nsecond\n");
  EXPECT_EQ(body(read_file(b_path)), "other\n");
}

TEST_F(TextSpool, NamedOutputFileIsPlain) {
  report_desc r;
  r.spool_name = dir.file("out.txt");
  // A plain file gets no head and no runs, so the five z's stay as they are. The three drawing
  // codes are replaced by the printable characters *, | and -.
  r.flags = kor::RF_PLAIN;
  open(r, false);
  line(r, std::string("a\x1b\x19\x1c") + std::string(5, 'z'));
  kor::report_page(&r, 0);
  line(r, "b");
  kor::report_close(&r);
  EXPECT_EQ(read_file(dir.file("out.txt")), "a*|-zzzzz\n\fb\n");
}

TEST_F(TextSpool, DirectPrintingWithoutAPrinter) {
  struct {
    const char *what;
    bool allowed, batch;
    int answer;
    int rc;
    // The one screen call expected, or null when the report must spool without telling the user.
    const char *call;
  } cases[] = {
      {"answered No", true, false, 0, -1, "confirm_box|Spool Confirmation|Spool instead?"},
      {"answered Yes", true, false, 1, 0, "confirm_box|Spool Confirmation|Spool instead?"},
      {"batch mode", true, true, 0, 0, "message_line|Spooling instead!"},
      {"not the runtime engine", false, false, 0, 0, nullptr},
  };
  for (auto& c : cases) {
    services.screen.calls.clear();
    services.screen.confirms = {c.answer};
    services.screen.state().batch_mode = c.batch;
    kor::set_report_direct_printing(c.allowed);
    report_desc r;
    r.flags = kor::RF_DIRECT;
    r.printer_name = "lp1";
    setenv("KORXMLREPORTS", "no", 1);
    errno = 0;
    EXPECT_EQ(kor::report_open(&r, "T"), c.rc) << c.what;
    if (c.rc < 0) {
      EXPECT_EQ(errno, ENOENT) << c.what;
    }
    if (c.call)
      EXPECT_EQ(services.screen.calls, std::vector<std::string>{c.call}) << c.what;
    else
      EXPECT_TRUE(services.screen.calls.empty()) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(r.spool_name.substr(0, dir.path().size() + 3), dir.path() + "/#P") << c.what;
      // Once it spools instead, the report must stop counting as a direct one.
      EXPECT_FALSE(r.flags & kor::RF_DIRECT) << c.what;
    }
    kor::report_close(&r);
  }
  services.screen.state().batch_mode = false;
}

TEST_F(TextSpool, ScreenReportWaitsPerFullWindow) {
  auto& s = services.screen;
  s.init_root_window();
  // Of the 5 rows, 4 make up a page. Nine lines therefore wait after rows 4 and 8, and row 9
  // appears at the top of the window.
  kor::screen_window *w = s.new_window(nullptr, 0, 5, 40, 0, 0);
  kor::report_globals().report_window = w;
  s.keys = {0, 0, 0};
  report_desc r;
  setenv("KORXMLREPORTS", "no", 1);
  ASSERT_EQ(kor::report_open(&r, "T"), 0);
  EXPECT_EQ(r.page_length, 4);
  EXPECT_EQ(r.width, 40);
  for (int i = 1; i <= 9; i++) line(r, "row " + std::to_string(i));
  EXPECT_EQ(s.calls_of("wait_acknowledge").size(), 2u);
  auto *cells = static_cast<kor::cell_window *>(w);
  EXPECT_EQ(cells->cells[0].substr(0, 5), "row 9");
  kor::report_close(&r);
  // A report shown in a window has no spool file, so the name stays empty.
  EXPECT_EQ(r.spool_name, "");
}

TEST_F(TextSpool, FullPageReportComposesItsPage) {
  report_desc r;
  r.flags = kor::RF_FULL_PAGE;
  open(r, false, 5, 20);
  for (int page = 0; page < 2; page++) {
    kor::report_select_page_line(&r, 3);
    place(r, 2, "third");
    kor::report_select_page_line(&r, 1);
    place(r, 1, page ? "again" : "first");
    r.flags &= ~kor::RF_NOTHING_YET;  // as a PRINT into the page does
    // The second page is left open, so that the close has to write it.
    if (page == 0) {
      ASSERT_EQ(kor::report_page(&r, 0), 0);
    }
  }
  kor::report_select_page_line(&r, 9);  // outside the page: line 1
  place(r, 7, "+1");
  std::string path = r.spool_name;
  kor::report_close(&r);
  EXPECT_EQ(body(read_file(path)), "first\n\n third\n\fagain +1\n\n third\n");
}
