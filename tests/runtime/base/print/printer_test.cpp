// Printing text spool bytes: the spooler command and its arguments, the
// print queue, decoding into a printer's strings (checked in what lp got),
// page ranges, devices and their lock files.
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "runtime/base/print/printcap.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/services/gui.h"
#include "tests/runtime/base/print/print_fixture.h"

namespace {

class Printer : public PrintTest {
 public:
  void SetUp() override {
    PrintTest::SetUp();
    install.write("lib/printcap",
                  "dumb,\n"
                  "vt,\n\tacs=lXkYqZ-\x01xI,\n"
                  "rich,\n\tis1=<I>, rs1=<R%p4%d>, form=<F%p1%d/%p2%d/%p5%d>, ff=<FF>,\n"
                  "\tsgr=<%p1%d%p2%d%p3%d%p4%d%p5%d%p6%d%p7%d%p8%d%p9%d>, lf=<LF>\n"
                  "styled,\n\tbold=<B>, bold0=<b>, und=<U>, und0=<u>, font0=<f0>, font2=<f2>,\n");
    // In an lpr command $0 becomes the sysname, $1 the job file, $2 the number of copies and $$ a
    // plain dollar sign. Entry x printed twice over therefore runs lp with -dx, -n2 and the file
    // name.
    install.write("lib/printers",
                  "x,\n\tlpr=lp -d$0 -n$2 $1, sysname=x,\n"
                  "kept,\n\tlpr=lp -d$0 -n$2 $1, sysname=x, leave,\n"
                  "odd,\n\tlpr=lp $$x -d$0 $1, sysname=a b;rm -rf,\n"
                  "nolp,\n\tlpr=nolp -q $1,\n"
                  "empty,\n\tlpr=\" \",\n"
                  "queue,\n\tsysname=hp_queue,\n"
                  "noff,\n\tlpr=lp $1, no_ff,\n"
                  "vt,\n\tlpr=lp $1, type=vt,\n"
                  "rich,\n\tlpr=lp $1, type=rich,\n"
                  "styled,\n\tlpr=lp $1, type=styled,\n"
                  "dev,\n\tdev=" + dir.file("device") + ", lock=" + dir.file("device.lock") +
                      ",\n");
  }
};

TEST_F(Printer, SpoolerCommandGetsItsWordsAndTheFile) {
  ASSERT_EQ(print("X", "hello\n", 2), 0);
  std::string args = log(1, ".args");
  // The two options with their line ends take eight characters, and the ninth is the first of the
  // file's path. The next line cuts off those eight and the final line end to get the path.
  ASSERT_EQ(args.substr(0, 9), "-dx\n-n2\n" + std::string(dir.file("tmp/")).substr(0, 1));
  std::string file = args.substr(8, args.size() - 9);
  EXPECT_EQ(file.rfind(dir.file("tmp/"), 0), 0u) << file;
  EXPECT_EQ(log(1, ".data"), "hello\r\n\f");
  EXPECT_EQ(temp_files(), 0u) << "the job file is gone";

  ASSERT_EQ(print("kept", "a\n"), 0);
  EXPECT_EQ(log(2, ".args").substr(0, 8), "-dx\n-n1\n");
  EXPECT_EQ(temp_files(), 1u) << "leave keeps it";

  ASSERT_EQ(print("odd", "a\n"), 0);
  std::string odd = log(3, ".args");
  // The blank and the semicolon of the sysname arrive inside one argument, so filling in $0 does
  // not add words to the command. The count of three line ends below confirms three arguments.
  EXPECT_EQ(odd.rfind("$x\n-da b;rm -rf\n" + dir.file("tmp/"), 0), 0u) << odd;
  EXPECT_EQ(std::count(odd.begin(), odd.end(), '\n'), 3);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Printer, SpoolerFailures) {
  // The status shown is the raw wait status, with the exit code in the high byte: 3 * 256 is 768.
  // Each failure must still delete the job file.
  struct {
    const char *printer;
    const char *exit;
    const char *message;
  } cases[] = {
      {"x", "3", "Error printing file (status 768)"},
      {"nolp", nullptr, "Can't run line printer spooler 'nolp'"},
      {"empty", nullptr, "Empty printer spooler command line - can't print"},
  };
  for (auto& c : cases) {
    services.screen.calls.clear();
    if (c.exit) setenv("LP_STANDIN_EXIT", c.exit, 1);
    else unsetenv("LP_STANDIN_EXIT");
    EXPECT_EQ(print(c.printer, "a\n"), -1) << c.printer;
    EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.printer;
    EXPECT_EQ(temp_files(), 0u) << c.printer;
  }
  // Without the installation's lp nothing is found on the search path.
  unsetenv("LP_STANDIN_EXIT");
  // PATH points at an empty directory in this fixture, so no other lp can step in.
  unlink(install.path("bin/lp").c_str());
  services.screen.calls.clear();
  EXPECT_EQ(print("x", "a\n"), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Can't run line printer spooler 'lp'"});
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(Printer, PrintQueueGetsTheRawJob) {
  ASSERT_EQ(print("queue", "a\n"), 0);
  std::string args = log(1, ".args");
  // With a sysname and no lpr the command line is fixed: the queue name, the raw option, a title
  // and the file.
  EXPECT_EQ(args.rfind("-d\nhp_queue\n-o\nraw\n-t\nKORVEL report\n" + dir.file("tmp/"), 0), 0u)
      << args;
  EXPECT_EQ(log(1, ".data"), "a\r\n\f");
  EXPECT_EQ(temp_files(), 0u);
  setenv("LP_STANDIN_EXIT", "1", 1);
  EXPECT_EQ(print("queue", "a\n"), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Error printing file (status 256)"});
}

// The second byte carries the complete set of attributes, not a change, so attr(0) switches off
// whatever was on.
std::string attr(unsigned char bits) { return std::string("\x01") + char(kor::SA_BASE | bits); }

TEST_F(Printer, Decoding) {
  using kor::SA_BOLD;
  using kor::SA_UNDERLINE;
  // Without strings for it, bold is made by overprinting: after a carriage return the line is
  // repeated twice with blanks in place of the plain characters. Underline takes one such pass of
  // underscores. A byte from 0x80 up gives a count for the next one, so 0x85 and a dash make five
  // dashes. 0x03 passes the next byte through as it is, while 0x04 and the byte after it print
  // nothing.
  struct {
    const char *what;
    const char *printer;
    std::string bytes;
    std::string data;
    // With 0 pages end in form feeds unless the printer has no_ff. A length of 3 replaces them
    // with blank lines: one line of text and a page end give two more, and a page already full
    // gets none. With -2 the text breaks after every second line by count, and the last page is
    // filled up.
    int length = 0;
  } cases[] = {
      {"bold emulated", "x", "a " + attr(SA_BOLD) + "BC" + attr(0) + "d\n",
       "a BCd\r  BC \r  BC \r\n\f"},
      {"underline emulated", "x", attr(SA_UNDERLINE) + "ab" + attr(0) + "c\n",
       "abc\r__ \r\n\f"},
      {"both", "x", attr(SA_UNDERLINE | SA_BOLD) + "a\n", "a\ra\ra\r_\r\n\f"},
      {"repeat count before LF", "noff", "a\x83\nb\n", "a\r\n\r\n\r\nb\r\n"},
      {"repeated character, literal, 0x04 and CR", "noff",
       "\x85-\x81\xe9\x03\x01\x04Z\r\n", "-----\xe9\x01\r\n"},
      {"line drawing defaults", "noff", "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c\x1b\n",
       "+++++++++|--+\r\n"},
      {"line drawing from acs", "vt", "\x10\x11\x1a\x19\x12\n", "XYZI+\r\n\f"},
      {"strings for bold and underline", "styled",
       attr(SA_BOLD) + "a" + attr(SA_BOLD | SA_UNDERLINE) + "b" + attr(0) + "\n",
       "<f0><u><b><f0><B>a<f0><U>b<f0><u><b>\r\n\f<f0>"},
      {"font", "styled", "\x02\x43" + attr(0) + "a\n", "<f0><u><b><f2>a\r\n\f<f0>"},
      {"paged without form string", "noff", "a\n\x0c" "b\n", "a\r\n\r\n\r\nb\r\n", 3},
      {"page exactly full", "x", "a\nb\nc\n\x0c" "d\n", "a\r\nb\r\nc\r\nd\r\n\r\n\r\n", 3},
      {"lines per page without form feeds", "x", "a\nb\nc\n", "a\r\nb\r\nc\r\n\r\n", -2},
  };
  int run = 0;
  for (auto& c : cases) {
    // Stops at the first failure, since a job that did not reach lp would put the run numbers out
    // of step for the cases after it.
    ASSERT_EQ(print(c.printer, c.bytes, 1, c.length), 0) << c.what;
    std::string data = log(++run, ".data");
    EXPECT_EQ(data, c.data) << c.what;
  }
}

TEST_F(Printer, StringsOfAPrinterType) {
  ASSERT_EQ(print("rich", attr(kor::SA_BOLD) + "\x02\x41" + attr(kor::SA_UNDERLINE) + "a\n", 1, 66), 0);
  // Each attribute change sends all nine digits afresh. Bold sets the sixth; underline then sets
  // the first two and the sixth drops back to 0. The strings for lf and ff stand in place of CR LF
  // and the form feed.
  EXPECT_EQ(log(1, ".data"),
            "<I><F66/80/1><000000000>"  // open: is1, the form length, attributes off
            "<000001000><110000000>a<LF>"
            "<FF><000000000><R1>");
}

TEST_F(Printer, PageRange) {
  std::string bytes = "1\n\x0c" "2\n\x0c" "3\n\x0c" "4\n\x0c" "5\n\x0c";
  // Skipping two pages and printing two leaves pages 3 and 4. The calls are made one by one
  // because print() would return the -2 of printer_put, which here means the range is used up and
  // not that the job failed.
  ASSERT_EQ(kor::printer_open("x", 0, 80, 0, 2, 2, "", "", ""), 0);
  EXPECT_EQ(kor::printer_put(bytes.data(), static_cast<int>(bytes.size())), -2);
  EXPECT_EQ(kor::printer_put("6\n", 2), -2) << "exhausted";
  EXPECT_EQ(kor::printer_close(1), 0);
  EXPECT_EQ(log(1, ".data"), "3\r\n\f4\r\n\f");
}

TEST_F(Printer, FormsOverlayOnEveryPage) {
  kor_test::write_file(dir.file("overlay"), "==\r\n");
  ASSERT_EQ(kor::printer_open("x", 0, 80, 0, 0, 0, "", "", dir.file("overlay")), 0);
  ASSERT_EQ(kor::printer_put("a\n\x0c" "b\n", 6), 0);
  ASSERT_EQ(kor::printer_close(1), 0);
  // The overlay comes at the start and after each form feed, the last one included, so two pages
  // of text carry three copies.
  EXPECT_EQ(log(1, ".data"), "==\r\na\r\n\f==\r\nb\r\n\f==\r\n");
  services.screen.calls.clear();
  // A missing overlay does not stop the job: opening still succeeds, and the message appears once
  // although there are two pages.
  ASSERT_EQ(kor::printer_open("x", 0, 80, 0, 0, 0, "", "", dir.file("gone")), 0);
  ASSERT_EQ(kor::printer_put("a\n\x0c" "b\n", 6), 0);
  ASSERT_EQ(kor::printer_close(1), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"PRINTERS: can't open forms file '" +
                                                 dir.file("gone") + "' (errno=2)"});
}

TEST_F(Printer, DeviceInUse) {
  kor_test::write_file(dir.file("device"), "");
  kor_test::write_file(dir.file("device.lock"), "");
  auto& s = services.screen;
  // Batch mode: five waits of two seconds on the program clock, then give up.
  int64_t start = kor::gui().clock_ms();
  EXPECT_EQ(kor::printer_open("dev", 0, 80, 0, 0, 0, "", "", ""), -1);
  EXPECT_EQ(kor::gui().clock_ms() - start, 10000);
  EXPECT_EQ(s.calls_of("message_line"),
            std::vector<std::string>{"message_line|PRINTER dev (" + dir.file("device") +
                                     ") IS IN USE"});
  // Giving up must not remove a lock that this process did not create.
  EXPECT_EQ(access(dir.file("device.lock").c_str(), F_OK), 0) << "the other's lock stays";

  // Interactively the last row of the current window asks; N gives up.
  s.state().batch_mode = false;
  s.init_root_window();
  kor::screen_window *w = s.new_window(nullptr, 0, 24, 80, 0, 0);
  s.state().current_window = w;
  s.inputs = {"N"};
  EXPECT_EQ(kor::printer_open("dev", 0, 80, 0, 0, 0, "", "", ""), -1);
  std::string screen = s.window_text(w);
  // The text ends with a line end, so the search starts before it and finds the one that closes
  // the row above the last.
  std::string last = screen.substr(screen.rfind('\n', screen.size() - 2) + 1);
  EXPECT_EQ(last.rfind("PRINTER dev (" + dir.file("device") + ") IS IN USE RETRY (Y/N)?", 0),
            0u) << last;
  // Neither refused open may have written to the device.
  EXPECT_EQ(kor_test::read_file(dir.file("device")), "");

  // Once the lock is gone the device is written and the lock removed.
  unlink(dir.file("device.lock").c_str());
  ASSERT_EQ(print("dev", "a\n"), 0);
  EXPECT_EQ(kor_test::read_file(dir.file("device")), "a\r\n\f");
  EXPECT_NE(access(dir.file("device.lock").c_str(), F_OK), 0);
}

TEST_F(Printer, TwoProcessesNeverShareTheDevice) {
  kor_test::write_file(dir.file("device"), "");
  pid_t pids[2];
  for (int k = 0; k < 2; ++k) {
    pids[k] = fork();
    if (pids[k] == 0) {
      kor::set_gui(nullptr);  // waits take real time
      int rc = kor::printer_open("dev", 0, 80, 16, 0, 0, "", "", "");
      // Twenty writes with pauses of 20 ms hold the device for some 400 ms, which gives the other
      // process time to run into the lock.
      for (int i = 0; rc == 0 && i < 20; ++i) {
        std::string line = std::string(30, char('A' + k)) + "\n";
        rc = kor::printer_put(line.data(), static_cast<int>(line.size()));
        usleep(20000);
      }
      // As the child shares the temporary directory with its parent and sibling, it leaves through
      // _exit, without running destructors that would delete it.
      _exit(rc == 0 && kor::printer_close(1) == 0 ? 0 : 1);
    }
  }
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string out = kor_test::read_file(dir.file("device"));
  // A line is 30 letters with CR LF, 32 bytes; twenty of them and the closing form feed make 641
  // bytes for each process.
  ASSERT_EQ(out.size(), 2u * (20 * 32 + 1));
  size_t half = out.size() / 2;
  char first = out[0], second = out[half];
  EXPECT_NE(first, second);
  // Looks for the first byte that is neither the first writer's letter nor a line or page end. It
  // must lie exactly at the half, where the second job begins.
  EXPECT_EQ(out.find_first_not_of(std::string(1, first) + "\r\n\f"), half) << "not interleaved";
  EXPECT_NE(access(dir.file("device.lock").c_str(), F_OK), 0);
}

}  // namespace
