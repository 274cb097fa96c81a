// korspl against the file-server stand-in: a program's OPEN ... CREATE
// makes its file under the server's root and the end of the run closes
// and disconnects; a server of a level it cannot use ends the run with
// the connection report and 255.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "runtime/data/objects/objects.h"
#include "tests/runtime/data/remote/remote_fixture.h"
#include "tests/runtime/data/objects/open_create_program.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

struct ServerRun {
  kor_test::TestInstall inst;
  kor_test::TempDir app;

  explicit ServerRun() {
    kor_test::write_open_create_program(app.file("prog.op6"));
    // The run names its files by the data directory's absolute path; the
    // server finds that path under its root.
    std::filesystem::create_directories(app.file("root") + app.path());
  }
  kor_test::RunResult run(int port) {
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst.root()}, {"KORPATH", app.path()}, {"NETKORVEL", ""},
             {"KORRUNSTATS", ""}, {"KORSERVER", "127.0.0.1"},
             {"KORSERVERPORT", std::to_string(port)}};
    return kor_test::run({"korspl", "-b", "prog"}, o);
  }
};

TEST(KorsplServer, TheProgramsFileLivesOnTheServer) {
  ServerRun s;
  remote_test::Standin server({"--root", s.app.file("root"), "--log", s.app.file("server.log")});
  kor_test::RunResult r = s.run(server.port());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  server.stop();
  struct stat st;
  EXPECT_EQ(stat((s.app.file("root") + s.app.file("cust.btr")).c_str(), &st), 0) << r.out << r.err;
  EXPECT_NE(stat(s.app.file("cust.btr").c_str(), &st), 0);
  std::vector<std::string> log = remote_test::requests(s.app.file("server.log"));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(atoi(log[0].c_str()), kor::op_check_level);
  // Each driver's close of every file goes with its letter (I first).
  auto close_all = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("15 ", 0) == 0; });
  ASSERT_NE(close_all, log.end());
  EXPECT_NE(close_all->find(" flags 73 "), std::string::npos) << *close_all;
  EXPECT_EQ(atoi(log.back().c_str()), kor::op_reset);
}

TEST(KorsplServer, AServerOfTheWrongLevelEndsTheRun) {
  ServerRun s;
  remote_test::Standin server({"--root", s.app.file("root"), "--level", "7"});
  kor_test::RunResult r = s.run(server.port());
  EXPECT_EQ(r.exit_code, 255);
  std::string all = r.out + r.err;
  EXPECT_NE(all.find("SERVER 127.0.0.1 CONNECTION (CHECK SERVER LEVEL)"), std::string::npos) << all;
  EXPECT_NE(all.find("Server does not provide functionality required"), std::string::npos) << all;
}

}  // namespace
