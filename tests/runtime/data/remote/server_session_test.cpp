// Transactions over three servers on 127.0.0.1, .2 and .3, the mapping
// of installation paths to the server's, the data directory, the
// terminal name and the database handle.
#include <filesystem>

#include "runtime/base/install/install.h"
#include "runtime/base/install/paths.h"
#include "tests/runtime/data/remote/remote_fixture.h"

namespace remote_test {
namespace {

namespace fs = std::filesystem;

class ThreeServers : public RemoteTest {
 protected:
  // Servers 0, 1 and 2 on one port, each with its own extra arguments.
  void start(const std::vector<std::vector<std::string>>& extra) {
    int port = 0;
    for (int i = 0; i < 3; i++) {
      std::string root = dir / ("root" + std::to_string(i));
      fs::create_directories(root);
      std::vector<std::string> args{"--root", root, "--log", log(i)};
      args.insert(args.end(), extra[size_t(i)].begin(), extra[size_t(i)].end());
      servers.push_back(std::make_unique<Standin>(args, "127.0.0." + std::to_string(i + 1), port));
      port = servers.back()->port();
    }
    use_port(port);
    for (int i = 0; i < 3; i++) {
      std::string path = "127.0.0." + std::to_string(i + 1) + ":file";
      ASSERT_EQ(resolve_server_number(path), i);
    }
  }
  std::string log(int i) { return dir / ("server" + std::to_string(i) + ".log"); }
  // The transaction requests a server received.
  std::vector<int> transaction_requests(int i) {
    std::vector<int> out;
    // Other requests in the log are passed over, so the expected lists hold transaction requests
    // alone, in the order they arrived.
    for (int t : request_types(log(i)))
      if (t == op_begin || t == op_commit || t == op_abort) out.push_back(t);
    return out;
  }
  void stop_all() {
    shutdown_file_services();
    for (auto& s : servers) s->stop();
  }
  std::vector<std::unique_ptr<Standin>> servers;
};

TEST_F(ThreeServers, ABeginThatFailsOnTheThirdAbortsTheFirstTwo) {
  // The third server answers its begin with error 77. It has no transaction to undo, so it gets no
  // abort, while the two that had begun each get one.
  start({{}, {}, {"--fail", "16:77"}});
  // The mode is still off after the paths were resolved, yet the begin below goes to all three
  // servers.
  EXPECT_EQ(file_server_mode(), server_mode::off);
  EXPECT_EQ(begin_all_servers(), -1);
  EXPECT_EQ(iserrno, 77);
  stop_all();
  EXPECT_EQ(transaction_requests(0), (std::vector<int>{op_begin, op_abort}));
  EXPECT_EQ(transaction_requests(1), (std::vector<int>{op_begin, op_abort}));
  EXPECT_EQ(transaction_requests(2), (std::vector<int>{op_begin}));
}

TEST_F(ThreeServers, ACommitReportsTheServerThatFailed) {
  // Only the middle server fails its commit. The third must still receive one, so the loop over
  // the servers may not stop at the first error, and the error reported at the end is still 88.
  start({{}, {"--fail", "17:88"}, {}});
  ASSERT_EQ(begin_all_servers(), 0);
  EXPECT_EQ(commit_all_servers(), -1);
  EXPECT_EQ(iserrno, 88);
  stop_all();
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(transaction_requests(i), (std::vector<int>{op_begin, op_commit})) << "server " << i;
}

TEST_F(ThreeServers, AnAbortReachesEveryServer) {
  start({{}, {}, {}});
  ASSERT_EQ(begin_all_servers(), 0);
  EXPECT_EQ(abort_all_servers(), 0);
  stop_all();
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(transaction_requests(i), (std::vector<int>{op_begin, op_abort})) << "server " << i;
}

using Session = RemoteTest;

TEST_F(Session, InstallationPathsMapToTheServersKorvel) {
  fs::create_directories(dir / "install");
  fs::create_directories(dir / "serverroot");
  setenv("KORVEL", (dir / "install").c_str(), 1);
  // Follows each change to KORVEL, here and at the end of the test, so that the installation
  // directories are worked out anew.
  reset_install_dirs();
  Standin server({"--root", dir / "serverroot"});
  use_port(server.port());
  setenv("KORSERVER", "127.0.0.1", 1);
  ASSERT_EQ(connect_server(""), 0);
  // The installation prefix is exchanged for the server's root and the backslash becomes a slash.
  // The last check shows that a path outside the installation has its backslashes turned as well.
  EXPECT_EQ(map_server_path(dir / "install/data\\cust", 0), dir / "serverroot/data/cust");
  EXPECT_EQ(map_server_path(dir / "installed/cust", 0), dir / "installed/cust")
      << "the directory must end at a separator";
  EXPECT_EQ(map_server_path("a\\b", 0), "a/b");
  shutdown_file_services();
  unsetenv("KORVEL");
  reset_install_dirs();
}

TEST_F(Session, AnUnfitKorvelAnswerLeavesTheLocalPath) {
  fs::create_directories(dir / "install");
  setenv("KORVEL", (dir / "install").c_str(), 1);
  reset_install_dirs();
  // Each read_request takes one request off the socket, so the script depends on the client's
  // order: the level check first, then the questions about the server's environment.
  RawPeer peer([](int fd) {
    read_handshake(fd);
    answer_word(fd, 0);
    if (read_request(fd) == op_check_level) answer(fd, 1);
    if (read_request(fd) == op_server_env) answer(fd, 0, {'/', 's', 0x01, 'x'});
    if (read_request(fd) == op_server_env) answer(fd, 0, std::vector<unsigned char>(259, 'a'));
    answer_rest(fd);
  });
  use_port(peer.port());
  setenv("KORSERVER", "127.0.0.1", 1);
  ASSERT_EQ(connect_server(""), 0);
  std::string local = dir / "install/f";
  EXPECT_EQ(map_server_path(local, 0), local) << "a control character";
  EXPECT_EQ(map_server_path(local, 0), local) << "past 259 characters";
  // Must come before the peer is destroyed: its destructor joins the script's thread, which stays
  // in answer_rest until the client resets or disconnects.
  shutdown_file_services();
  unsetenv("KORVEL");
  reset_install_dirs();
}

TEST_F(Session, DataDirectoryAndTerminalName) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  set_data_directory(nullptr, "/srv/data");
  EXPECT_EQ(current_data_directory(), "/srv/data");
  set_data_directory(nullptr, "relative");
  EXPECT_EQ(current_data_directory(), cwd) << "off the server a relative directory is the working one";
  set_data_directory(nullptr, "");
  EXPECT_EQ(current_data_directory(), "");
  // The name is cut to its first 29 characters, and a null pointer gives an empty name.
  set_tty_name("a-terminal-name-longer-than-twenty-nine");
  EXPECT_EQ(tty_name(), "a-terminal-name-longer-than-t");
  set_tty_name(nullptr);
  EXPECT_EQ(tty_name(), "");
}

TEST_F(Session, FreeingAHandleInATransactionSaysSo) {
  db_handle *a = new_db_handle("first");
  db_handle *b = new_db_handle("second");
  EXPECT_EQ(b->number, a->number + 1);
  EXPECT_EQ(current_db_handle(), b);
  EXPECT_TRUE(database_handle_open());
  b->in_transaction = true;
  // The -1 reports the open transaction, but the handle is given up all the same: there is no
  // current handle afterwards, and the older one does not take its place.
  EXPECT_EQ(free_database_handle(b), -1);
  EXPECT_EQ(services.screen.calls_of("display_message").back(),
            "display_message|.kor_db: ERROR, Transaction in progress!");
  EXPECT_EQ(current_db_handle(), nullptr);
  EXPECT_FALSE(database_handle_open());
  EXPECT_EQ(free_database_handle(a), 0);

  std::string temp = dir / "temp.db";
  { std::ofstream(temp) << "x"; }
  db_handle *t = new_db_handle(temp.c_str());
  t->temporary = true;
  EXPECT_FALSE(database_handle_open()) << "a temporary handle calls no hooks";
  // Freeing a temporary handle also deletes the file at the handle's path, which is why a real
  // file was written first.
  EXPECT_EQ(free_database_handle(t), 0);
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace remote_test
