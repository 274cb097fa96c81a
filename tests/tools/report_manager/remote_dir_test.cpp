// A report directory on the file-server stand-in: the list, Show,
// Remove, Text File Create of an XML report, and paths kept inside the
// server's root.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/report_manager/list_screens_fixture.h"

namespace {

TEST_F(RemoteDirectory, TheListOfTheServersReports) {
  served("#P00001", "Sales", 1700000100);
  served("#P00002", "Stock", 1700000200);
  RunResult r = remote_run({"-h", "127.0.0.1:/x"}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = list_rows(dumps()[0]);
  ASSERT_EQ(rows.size(), 23u) << dumps()[0];
  EXPECT_EQ(rows[4], "     #P00001                   Nov 14 22:15    2 Sales");
  EXPECT_EQ(rows[5], "     #P00002                   Nov 14 22:16    2 Stock");
}

TEST_F(RemoteDirectory, OneReportShownAndRemoved) {
  served("#P00001", "Sales", 1700000100);
  RunResult r = remote_run({"-h", "127.0.0.1:/x"},
                           "dump dumps\ntext s\ndump dumps\nkey esc\ntext y\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  // Row 0: the host, a colon and the server's report directory.
  EXPECT_EQ(manager_rows(d[0])[0], std::string(70 - 16, ' ') + "127.0.0.1:/spool");
  EXPECT_EQ(rows_of(d[1], "Show")[1], "page one");
  EXPECT_FALSE(std::filesystem::exists(root + "/spool/#P00001"));
}

TEST_F(RemoteDirectory, NoPathLeavesTheRoot) {
  mkdir(dir.file("outside").c_str(), 0755);
  dir.write("outside/#P00001", text_spool("\fsecret\n"));
  start("/../outside");
  RunResult r = remote_run({"-h", "127.0.0.1:/x"}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Report Manager: Can't change to report directory '/../outside' (errno=2)\n");
  EXPECT_HAS_NOT(kor_test::read_file(dir.file("work/dumps")), "#P00001");
  EXPECT_TRUE(std::filesystem::exists(dir.file("outside/#P00001")));
}

TEST_F(RemoteDirectory, TextFileCreateOfAnXmlReport) {
  kor_test::RunOptions o;
  o.env = {{"REPORTDIR", root + "/spool"}, {"KORXMLREPORTS", "spool"}};
  RunResult w = kor_test::run({"korprobe", "report", "--title", "X & Y", "--line", "first <line>",
                               "--page", "--line", "page two"}, o);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  // Xtra, Text File Create, the name, the two flags kept, Accept, and
  // Enter on the box that says the file was made.
  std::string keys = "text x\nkey enter\ntext out.txt\nkey enter\nkey enter\nkey enter\n"
                     "key enter\nkey enter\nkey esc\nkey esc\n";
  RunResult r = remote_run({"-h", "127.0.0.1:/x"}, keys);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string remote_text = kor_test::read_file(dir.file("work/out.txt"));
  EXPECT_EQ(remote_text, "first <line>\n\npage two\n");
  EXPECT_HAS(r.err, "Report Manager: Text file '" + dir.file("work/out.txt") + "' created\n");
  EXPECT_HAS_NOT(r.err, "Report Manager: Now converting");
  // The same report in a local directory gives the same text.
  for (auto& e : std::filesystem::directory_iterator(root + "/spool"))
    std::filesystem::copy(e.path(), dir.file("reports") + "/" + e.path().filename().string());
  unlink(dir.file("work/out.txt").c_str());
  r = run_keys({}, keys);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(dir.file("work/out.txt")), remote_text);
  for (auto& e : std::filesystem::directory_iterator(dir.file("work")))
    EXPECT_EQ(e.path().filename().string().rfind("korprint", 0), std::string::npos)
        << "a copy left behind: " << e.path();
}

// An XML report of the server shown: the viewer gets a copy of our own,
// which is gone when the run has ended.
TEST_F(RemoteDirectory, ShowAnXmlReport) {
  kor_test::RunOptions o;
  o.env = {{"REPORTDIR", root + "/spool"}, {"KORXMLREPORTS", "spool"}};
  RunResult w = kor_test::run({"korprobe", "report", "--title", "Orders", "--line", "order line"}, o);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  // The desktop's opener: keeps what it was given.
  mkdir(dir.file("path").c_str(), 0755);
  dir.write("path/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir.file("opened") +
                                 "'\ncat \"$1\" > '" + dir.file("page.html") + "'\n");
  chmod(dir.file("path/xdg-open").c_str(), 0755);
  RunResult r = run_keys({"-h", "127.0.0.1:/x"}, "text s\nkey esc\nkey esc\n",
                         {{"KORSERVERPORT", std::to_string(server->port())},
                          {"PATH", dir.file("path") + ":/usr/bin:/bin"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string opened = kor_test::read_file(dir.file("opened"));
  ASSERT_FALSE(opened.empty()) << r.err;
  EXPECT_EQ(opened.rfind(dir.file("work/korprint"), 0), 0u) << opened;
  EXPECT_HAS(kor_test::read_file(dir.file("page.html")), "order line");
  // Nothing of it is left, and the server's report is as it was.
  EXPECT_FALSE(std::filesystem::exists(opened.substr(0, opened.rfind('/'))));
  for (auto& e : std::filesystem::directory_iterator(dir.file("work")))
    EXPECT_EQ(e.path().filename().string().rfind("korprint", 0), std::string::npos) << e.path();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/spool"),
                          std::filesystem::directory_iterator()), 2);
}

// An XML report of the server printed: the spooler gets the report's
// text from a copy of our own, removed afterwards; the report is marked.
TEST_F(RemoteDirectory, PrintAnXmlReport) {
  kor_test::RunOptions o;
  o.env = {{"REPORTDIR", root + "/spool"}, {"KORXMLREPORTS", "spool"}};
  RunResult w = kor_test::run({"korprobe", "report", "--title", "Orders", "--line", "order line"}, o);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  std::string name = std::filesystem::path(w.out.substr(0, w.out.find('\n'))).filename();
  mkdir(dir.file("lp").c_str(), 0755);
  RunResult r = run_keys({"-h", "127.0.0.1:/x"}, "text p\ntext n\nkey esc\nkey esc\n",
                         {{"KORSERVERPORT", std::to_string(server->port())},
                          {"LP_STANDIN_LOG", dir.file("lp")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Now printing " + name + " - Orders");
  EXPECT_HAS(kor_test::read_file(dir.file("lp/1.data")), "order line");
  EXPECT_FALSE(std::filesystem::exists(dir.file("lp/2.args")));
  EXPECT_HAS(kor_test::read_file(root + "/spool/" + name), "<printed>Y</printed>");
  for (auto& e : std::filesystem::directory_iterator(dir.file("work")))
    EXPECT_EQ(e.path().filename().string().rfind("korprint", 0), std::string::npos) << e.path();
}

}  // namespace
