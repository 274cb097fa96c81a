// korsql's FORMAT EXCEL as users run it from an installation: the rows
// poked into a spreadsheet served by ddepeer-standin as the DDE service
// "Excel", the workbook reached, the program registered for ".xls"
// files started when no service answers, and the run going on without
// a sheet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dde_peer.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// The three occurrences of qty become cells of their own, so a row of item-name and qty fills
// columns c1 to c4.
const char *kDictionary =
    "field item-name A 10\nfield qty N 4 occurs 3\nfield item-no N 4\n"
    "object items type I file \"items\"\n  record item-no item-name qty\n  key unique item-no\n";

const char *kLoad =
    "PROCEDURE main\nOPEN items CREATE TRUNCATE PERMANENT\n"
    "SET item-no = 1\nSET item-name = \"Widget\"\nSET qty[1] = 5\nSET qty[2] = 12\n"
    "SET qty[3] = 300\nINSERT items\n"
    "SET item-no = 2\nSET item-name = \"Gadget Two\"\nSET qty[1] = 0\nSET qty[2] = 7\n"
    "SET qty[3] = 1\nINSERT items\nCLOSE items\nEND-PROCEDURE\n";

// The pokes of both rows.
const char *kPokes =
    "poke r1c1 Widget\\x00\npoke r1c2 5\\x00\npoke r1c3 12\\x00\npoke r1c4 300\\x00\n"
    "poke r2c1 Gadget Two\\x00\npoke r2c2 0\\x00\npoke r2c3 7\\x00\npoke r2c4 1\\x00\n";
// The peer's log writes some bytes as escapes: a NUL is the four characters \x00 and a backslash
// is \x5C. The doubled backslashes in these strings stand for that text, not for the bytes.
const char *kEnd = "execute [APP.MAXIMIZE()]\\x00\n";
const char *kSheet = "initiate Sheet1\nexecute [app.minimize()]\\x00\n";

// Each test gets its own directory with a dictionary and two loaded rows. It then starts a peer or
// leaves the service out, runs korsql and compares the peer's log with the expected conversation.
class Spreadsheet : public ::testing::Test {
 protected:
  static kor_test::TestInstall& inst() {
    // One installation serves all the tests; what a test changes lies in its own app directory.
    static kor_test::TestInstall shared;
    return shared;
  }
  void SetUp() override {
    mkdir(services().c_str(), 0700);
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()},    {"KORPATH", app.path()},
             {"TMPDIR", app.path()},       {"KORDICT", app.file("items")},
             {"KORUSRDICT", ""},           {"KORDISTDICT", ""},
             {"NETKORVEL", ""},            {"KORSERVER", ""},
             {"KORVEL_HEADLESS", "1"},     {"KORVEL_KEYS", "/dev/null"},
             {"KORDDEDIR", services()},    {"XDG_CONFIG_HOME", app.file("config")}};
    // The order matters: the dictionary is built before the load program is compiled against it,
    // and the compiled program then makes the rows that korsql reads.
    app.write("items.txt", kDictionary);
    RunResult r = kor_test::run(
        {inst().path("bin/kordict-standin"), "build", app.file("items.txt"), app.file("items")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    app.write("load.spl", kLoad);
    r = kor_test::run({inst().path("bin/korcmp"), "-l", "load.spl"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = kor_test::run({inst().path("bin/korspl"), "-b", "load"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  void TearDown() override {
    for (pid_t p : peers) {
      kill(p, SIGTERM);
      // The peers are children of the test, so they are waited for after the signal and leave no
      // zombies.
      waitpid(p, nullptr, 0);
    }
    std::string started = read_file(app.file("peer.pid"));
    // This peer was started by way of korsql and is no child of the test, so it is signalled but
    // not waited for. Without the check for an empty text atoi would give 0, and kill with pid 0
    // signals the test's own process group.
    if (!started.empty()) kill(std::atoi(started.c_str()), SIGTERM);
  }
  std::string services() const { return app.file("dde"); }
  std::string peer() const { return kor_test::build_bin() + "/ddepeer-standin"; }
  // The service "Excel" from the script; returns once it listens.
  void start_peer(const std::string& script) {
    app.write("peer.script", script);
    // The last part of the path is the service name that korsql asks for, in the directory passed
    // as KORDDEDIR.
    pid_t pid = kor_test::start_dde_peer(services() + "/Excel", app.file("peer.script"),
                                         app.file("peer.log"));
    ASSERT_GT(pid, 0) << "the peer never listened";
    peers.push_back(pid);
  }
  // What the peer was sent, without the ends of the conversations (they
  // are not answered, so they may still be on their way).
  std::string sent() const {
    std::istringstream in(read_file(app.file("peer.log")));
    std::string out;
    for (std::string line; std::getline(in, line);)
      if (line != "terminate") out += line + "\n";
    return out;
  }
  RunResult korsql(const std::string& format, kor_test::RunOptions run) {
    // The format argument follows the word excel as it stands, so a workbook name must bring its
    // own quotes.
    app.write("items.enq", "select item-name, qty\nfrom items\nformat is excel " + format + "\n");
    return kor_test::run({inst().path("bin/korsql"), "-b", "items"}, run);
  }
  RunResult korsql(const std::string& format) { return korsql(format, o); }

  kor_test::TempDir app;
  kor_test::RunOptions o;
  std::vector<pid_t> peers;
};

TEST_F(Spreadsheet, ANewWorkbookGetsTheRows) {
  start_peer("");
  RunResult r = korsql("");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The System conversation makes the workbook; the rows then go to a second conversation with
  // Sheet1, minimized before the pokes and maximized after them.
  EXPECT_EQ(sent(), std::string("initiate System\nexecute [NEW(5)]\\x00\n") + kSheet + kPokes + kEnd);
  EXPECT_NE(r.err.find("\n2 records extracted (from 2 records tested)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("*** Report Completed ***"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Excel"), std::string::npos) << r.err;
}

TEST_F(Spreadsheet, ANamedWorkbook) {
  // The script says which commands the peer refuses, and commands lists what korsql then tries in
  // turn: ACTIVATE with the file name alone, OPEN? with the full path, and NEW(5) last. The name
  // is cut after a slash or a backslash.
  struct Case {
    std::string workbook, script, commands;
    // False when NEW(5) is refused too: no Sheet1 conversation and no pokes are expected, and the
    // user is asked to open the sheet.
    bool sheet;
  } cases[] = {
      {"/data/sales.xls", "", "execute [ACTIVATE(\"sales.xls\")]\\x00\n", true},
      {"/data/sales.xls", "refuse [ACTIVATE\n",
       "execute [ACTIVATE(\"sales.xls\")]\\x00\nexecute [OPEN?(\"/data/sales.xls\")]\\x00\n", true},
      {"C:\\data\\sales.xls", "refuse [ACTIVATE\n",
       "execute [ACTIVATE(\"sales.xls\")]\\x00\nexecute [OPEN?(\"C:\\x5Cdata\\x5Csales.xls\")]\\x00\n",
       true},
      {"/data/sales.xls", "refuse [ACTIVATE\nrefuse [OPEN?\n",
       "execute [ACTIVATE(\"sales.xls\")]\\x00\nexecute [OPEN?(\"/data/sales.xls\")]\\x00\n"
       "execute [NEW(5)]\\x00\n",
       true},
      {"/data/sales.xls", "on execute refuse\n",
       "execute [ACTIVATE(\"sales.xls\")]\\x00\nexecute [OPEN?(\"/data/sales.xls\")]\\x00\n"
       "execute [NEW(5)]\\x00\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workbook + " / " + c.script);
    // The log of the case before must not be counted into this one.
    unlink(app.file("peer.log").c_str());
    start_peer(c.script);
    RunResult r = korsql("\"" + c.workbook + "\"");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string want = "initiate System\n" + c.commands;
    if (c.sheet) want += std::string(kSheet) + kPokes + kEnd;
    EXPECT_EQ(sent(), want);
    // The request to open the sheet must appear exactly when there is none, so both sides are
    // compared as truth values.
    EXPECT_EQ(r.err.find("Please open Excel Sheet1") != std::string::npos, !c.sheet) << r.err;
    EXPECT_NE(r.err.find("\n2 records extracted (from 2 records tested)\n"), std::string::npos) << r.err;
    // The next case listens under the same service name, so this peer has to be gone first. Taking
    // it off the list keeps TearDown from signalling a pid that has been reaped and may belong to
    // another process.
    kill(peers.back(), SIGTERM);
    waitpid(peers.back(), nullptr, 0);
    peers.pop_back();
  }
}

// No service answers: the open command registered for ".xls" files is
// started with its program and the workbook alone, then asked again (two
// seconds of the real clock: the keys come from standard input).
TEST_F(Spreadsheet, TheRegisteredProgramIsStarted) {
  // The blank in the name shows that the quoted program in the registered command is taken as one
  // word.
  std::string program = app.file("start peer");
  // The script notes its own path and arguments one per line, then its pid, and becomes the peer
  // through exec, which keeps that pid for TearDown. The redirections keep the long-lived peer
  // from holding the run's output open.
  app.write("start peer", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + app.file("started.args") +
                              "'\necho $$ > '" + app.file("peer.pid") + "'\nexec '" + peer() +
                              "' '" + services() + "/Excel' '" + app.file("peer.script") + "' '" +
                              app.file("peer.log") + "' </dev/null >/dev/null 2>&1\n");
  chmod(program.c_str(), 0700);
  app.write("peer.script", "");
  // The lookup goes from .xls to the class Sheet.8 and on to its shell\open\command. The value has
  // blanks in front and a -x behind the program, neither of which may reach the started program.
  app.write("config/korvel/registry.ini",
            "; KORVEL key store\n\n[HKEY_CLASSES_ROOT\\.xls]\n@=sz:Sheet.8\n\n"
            "[HKEY_CLASSES_ROOT\\Sheet.8]\n\n[HKEY_CLASSES_ROOT\\Sheet.8\\shell]\n\n"
            "[HKEY_CLASSES_ROOT\\Sheet.8\\shell\\open]\n\n"
            "[HKEY_CLASSES_ROOT\\Sheet.8\\shell\\open\\command]\n@=sz:  \"" +
                program + "\" -x\n");
  kor_test::RunOptions real_clock = o;
  // Changes the copy of the environment; o keeps /dev/null for its keys.
  for (auto& [name, value] : real_clock.env)
    if (name == "KORVEL_KEYS") value = "";
  RunResult r = korsql("\"/data/sales.xls\"", real_clock);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Two lines: the program and the workbook, without the -x.
  EXPECT_EQ(read_file(app.file("started.args")), program + "\n/data/sales.xls\n");
  // The program was given the workbook when it was started, so no ACTIVATE, OPEN? or NEW follows
  // and the run goes straight to the sheet.
  EXPECT_EQ(sent(), std::string("initiate System\n") + kSheet + kPokes + kEnd);
  EXPECT_EQ(r.err.find("Excel"), std::string::npos) << r.err;
}

TEST_F(Spreadsheet, NeitherServiceNorCommand) {
  // No peer listens and no registry file was written. The run must still count its records and end
  // with 0, with the failed start as a message.
  RunResult r = korsql("");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Can not start Excel"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n2 records extracted (from 2 records tested)\n"), std::string::npos) << r.err;
}

}  // namespace
