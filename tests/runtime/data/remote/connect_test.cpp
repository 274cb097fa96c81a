// Connecting file servers: the handshake as a raw peer sees it, the
// directory and level requests in the stand-in's log, and the runs that
// end because a server refused, answered a level it cannot serve, or was
// not there.
#include <chrono>
#include <filesystem>

#include "runtime/base/install/user.h"
#include "tests/runtime/data/remote/remote_fixture.h"

namespace remote_test {
namespace {

using bytes = std::vector<unsigned char>;

// Gives the host name up to its first dot: "box.example" becomes "box". A name without a dot stays
// whole, since find then returns npos and substr takes everything. The zeroed buffer and the size
// less one keep the text terminated even when the name fills it.
std::string short_host() {
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  std::string h = name;
  return h.substr(0, h.find('.'));
}

// Builds the handshake byte by byte: the word, then login, identification and host, each preceded
// by a 16-bit length. The identification's length is written out as 0x00, 0x06. A host "box" ends
// the message with 00 03 'b' 'o' 'x'.
bytes expected_handshake(uint16_t word) {
  bytes out;
  wire::add16(out, word);
  std::string login = login_name();
  wire::add16(out, uint16_t(login.size()));
  out.insert(out.end(), login.begin(), login.end());
  bytes ident{0x00, 0x06, 'K', 'O', 'R', 'V', 'E', 'L'};
  out.insert(out.end(), ident.begin(), ident.end());
  std::string host = short_host();
  wire::add16(out, uint16_t(host.size()));
  out.insert(out.end(), host.begin(), host.end());
  return out;
}

// A peer that accepts the handshake and answers the level check with 1;
// what it read of the handshake and the request types after it.
struct Capture {
  bytes handshake;
  std::vector<int> types;
};
// The returned function keeps a reference to c, so the Capture must outlive the peer. The tests
// therefore declare it before the block that holds the RawPeer and look at it after that block has
// closed.
std::function<void(int)> accepting(Capture& c) {
  return [&c](int fd) {
    c.handshake = read_handshake(fd);
    answer_word(fd, 0);
    // A negative type from read_request ends the loop. A reset is recorded but gets no answer;
    // other requests are answered with 0, except the level check, which gets 1.
    for (int t; (t = read_request(fd)) >= 0;) {
      c.types.push_back(t);
      if (t != op_reset) answer(fd, t == op_check_level ? 1 : 0);
    }
  };
}

using Handshake = RemoteTest;

TEST_F(Handshake, MainServerSendsItsWordLoginIdentificationAndHost) {
  Capture cap;
  {
    RawPeer peer(accepting(cap));
    use_port(peer.port());
    setenv("KORSERVER", "127.0.0.1", 1);
    EXPECT_EQ(connect_server(""), 0);
    EXPECT_EQ(file_server_mode(), server_mode::on);
    shutdown_file_services();
  }
  EXPECT_EQ(cap.handshake, expected_handshake(6996));
  // 6996 is 0x1B54, and the high byte goes first. Checking the literal bytes keeps the test from
  // depending on wire::add16 alone, which also built the expected message.
  EXPECT_EQ(bytes(cap.handshake.begin(), cap.handshake.begin() + 2), (bytes{0x1B, 0x54}));
  // The level check, the close of every file and the disconnect.
  EXPECT_EQ(cap.types, (std::vector<int>{op_check_level, op_close_all, op_reset}));
}

TEST_F(Handshake, HostPartWithoutKorserverIsAnotherConnection) {
  Capture cap;
  {
    RawPeer peer(accepting(cap));
    use_port(peer.port());
    // Resolving strips the host and colon from the path, connects to that host and puts the
    // server's slot into flags. The file server mode stays off, because no main server was
    // connected.
    std::string path = "127.0.0.1:orders/cust";
    uint32_t flags = 0;
    EXPECT_TRUE(resolve_server_path(path, flags));
    EXPECT_EQ(path, "orders/cust");
    EXPECT_EQ(flags & flag_server_slot, 0x10000000u) << "server 0 in slot 1";
    EXPECT_EQ(file_server_mode(), server_mode::off);
    std::string again = "127.0.0.1:other";
    EXPECT_EQ(resolve_server_number(again), 0) << "the same host is not connected twice";
    // A colon alone does not make a server path: the drive letter in "c:/local" is no host. Both
    // names are refused, and the drive path is checked to be unchanged.
    std::string drive = "c:/local", plain = "local/file";
    EXPECT_FALSE(resolve_server_path(drive, flags));
    EXPECT_FALSE(resolve_server_path(plain, flags));
    EXPECT_EQ(drive, "c:/local");
    shutdown_file_services();
  }
  // A connection made through a path's host part opens with 6997, where the main server's opens
  // with 6996; the rest of the handshake is the same.
  EXPECT_EQ(cap.handshake, expected_handshake(6997));
}

class Connect : public RemoteTest {
 protected:
  std::string data_root() {
    std::filesystem::create_directories(dir / "root/data");
    return dir / "root";
  }
  // The text of the I/O error report the run ended with.
  std::string ended_with(const std::function<void()>& f) {
    // The end of the run arrives here as a ProgramEnded exception, so a test can go on and look at
    // it. The exit code is kept, and the last recorded display_message call is returned without
    // its first 16 characters, the length of that name and one character more.
    try {
      f();
    } catch (const kor_test::ProgramEnded& e) {
      exit_code = e.code;
      std::vector<std::string> m = services.screen.calls_of("display_message");
      return m.empty() ? "" : m.back().substr(16);
    }
    // Reached when f returns normally. The text matches none of the expected reports, so the
    // caller's comparison fails with a readable reason.
    return "(the run went on)";
  }
  int exit_code = 0;
};

TEST_F(Connect, DirectoryAndLevelFollowTheHandshake) {
  Standin server({"--root", data_root(), "--log", log_path()});
  use_port(server.port());
  setenv("KORSERVER", "127.0.0.1:/data", 1);
  ASSERT_EQ(connect_server(""), 0);
  EXPECT_EQ(server_level(), 1);
  shutdown_file_services();
  server.stop();
  std::vector<std::string> log = lines_of(log_path());
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "handshake 6996 " + login_name() + " KORVEL " + short_host());
  // The directory request comes before the level check. Its length 6 is one more than the five
  // characters of "/data".
  EXPECT_EQ(log[1], "request 19 handle 0 flags 0 key 0 length 6");
  EXPECT_EQ(log[2], "  text \"/data\"");
  EXPECT_EQ(log[3], "request 26 handle 0 flags 3 key 0 length 0");
}

// Level 1 is accepted in the test above; 7 is 4 + 2 + 1, so it has that bit and two others, and
// the connection is given up.
TEST_F(Connect, ALevelWithOtherBitsEndsTheRun) {
  Standin server({"--root", data_root(), "--log", log_path(), "--level", "7"});
  use_port(server.port());
  setenv("KORSERVER", "127.0.0.1", 1);
  std::string text = ended_with([] { connect_server(""); });
  EXPECT_EQ(text,
            "SERVER 127.0.0.1 CONNECTION (CHECK SERVER LEVEL): KORVEL error 10008 - Server does not "
            "provide functionality required");
  EXPECT_EQ(exit_code, -1);
  server.stop();
  // The refused connection is still reset, but no close of files is sent before it, unlike at a
  // normal shutdown.
  EXPECT_EQ(request_types(log_path()), (std::vector<int>{op_check_level, op_reset}));
  EXPECT_EQ(file_server_mode(), server_mode::off);
}

TEST_F(Connect, ARefusedLoginEndsTheRun) {
  Standin server({"--root", data_root(), "--user", "somebody-else"});
  use_port(server.port());
  setenv("KORSERVER", "127.0.0.1", 1);
  std::string text = ended_with([] { connect_server(""); });
  // rfind with position 0 tests for a prefix; the rest of the message is left open. The same form
  // is used for the refused connect below.
  EXPECT_EQ(text.rfind("SERVER 127.0.0.1 CONNECTION (user validation): ", 0), 0u) << text;
  EXPECT_EQ(iserrno, 13);
  EXPECT_EQ(exit_code, -1);
}

TEST_F(Connect, NobodyListeningTakesTwentyOneAttemptsAndTwelvePauses) {
  int port;
  {
    // The peer serves to obtain a port number. Once its block has closed, nobody listens there and
    // a connect is refused.
    RawPeer closed([](int) {});
    port = closed.port();
  }
  use_port(port);
  setenv("KORSERVER", "127.0.0.1", 1);
  // The counted pause replaces the real one: it counts in pauses, and the interface clock moves on
  // by 12000 ms, which is 1000 for each of the 12 pauses. The real time must stay under 5 seconds,
  // which twelve pauses of a real second would exceed.
  set_server_pause(counted_pause);
  int64_t before = gui().clock_ms();
  auto start = std::chrono::steady_clock::now();
  std::string text = ended_with([] { connect_server(""); });
  double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(text.rfind("SERVER 127.0.0.1 CONNECTION (connect): ", 0), 0u) << text;
  EXPECT_EQ(iserrno, ECONNREFUSED);
  EXPECT_EQ(remote::last_connect_attempts(), 21);
  EXPECT_EQ(pauses, 12);
  EXPECT_EQ(gui().clock_ms() - before, 12000);
  EXPECT_LT(real, 5.0);
  EXPECT_EQ(exit_code, -1);
}

TEST_F(Connect, NoKorserverLeavesTheModeOff) {
  EXPECT_EQ(connect_server(""), -1);
  EXPECT_EQ(iserrno, st_server_lacks);
  EXPECT_EQ(file_server_mode(), server_mode::off);
  // A call for a server that is not connected is refused, not lost.
  char buf[8];
  // The slot is part of the flags: 0x10000000 stands for server 0 in the test above, so 0x40000000
  // is slot 4. Nothing is connected there, and the call returns -1 instead of ending the run.
  EXPECT_EQ(server_request('I', op_getcwd, 0x40000000, 0, buf, 8, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, 125);
  EXPECT_STREQ(io_error_text(125), "File error 125 - Cannot use network file server");
  // Server 0 is tried as the main server: there is none.
  EXPECT_EQ(server_request('I', op_getcwd, 0, 0, buf, 8, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, st_server_lacks);
}

}  // namespace
}  // namespace remote_test
