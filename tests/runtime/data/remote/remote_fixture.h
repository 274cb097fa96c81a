// Helpers for the file-server client's tests: the stand-in server run as
// a child (its port read back, its log read as lines), a raw loopback
// peer that plays a scripted server, and a fresh client for each test
// with the connection pauses counted on the test clock.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/services/gui.h"
#include "runtime/data/file_server.h"
#include "runtime/data/remote/remote_internal.h"
#include "runtime/data/remote/wire.h"
#include "tests/runtime/data/driver_fixture.h"
#include "tests/support/install.h"

namespace remote_test {

using namespace kor;

// The stand-in, started with its arguments; stopped (its standard input
// closed) when the object goes.
class Standin {
 public:
  Standin(const std::vector<std::string>& args, const std::string& listen = "127.0.0.1",
          int port = 0) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::string prog = kor_test::build_bin() + "/korserver-standin";
    std::vector<std::string> argv{prog, "--listen", listen, "--port", std::to_string(port)};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char *> a;
      for (std::string& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      execv(prog.c_str(), a.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = atoi(line.c_str() + 5);
  }
  ~Standin() { stop(); }
  int port() const { return port_; }
  void stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void kill_now() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    stop();
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

inline std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

// The requests of a log, as "TYPE flags F key K length L".
inline std::vector<std::string> requests(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(path))
    if (l.rfind("request ", 0) == 0) out.push_back(l.substr(8));
  return out;
}
inline std::vector<int> request_types(const std::string& path) {
  std::vector<int> out;
  for (const std::string& r : requests(path)) out.push_back(atoi(r.c_str()));
  return out;
}

// A scripted server on 127.0.0.1 for one connection: the script gets the
// accepted socket.
class RawPeer {
 public:
  explicit RawPeer(std::function<void(int fd)> script) {
    lfd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lfd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(lfd_, 1);
    socklen_t n = sizeof a;
    getsockname(lfd_, reinterpret_cast<sockaddr *>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script] {
      int fd = accept(lfd_, nullptr, nullptr);
      if (fd >= 0) {
        script(fd);
        close(fd);
      }
    });
  }
  ~RawPeer() {
    shutdown(lfd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(lfd_);
  }
  int port() const { return port_; }

 private:
  int lfd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// What a raw peer reads: the handshake, up to the host name.
inline std::vector<unsigned char> read_handshake(int fd) {
  std::vector<unsigned char> all;
  auto take = [&](size_t n) {
    std::vector<unsigned char> b(n);
    if (n && !wire::recv_all(fd, b.data(), n)) return false;
    all.insert(all.end(), b.begin(), b.end());
    return true;
  };
  take(2);
  for (int part = 0; part < 3; part++) {
    if (!take(2)) break;
    take(wire::get16(all.data() + all.size() - 2));
  }
  return all;
}
inline void answer_word(int fd, uint16_t w) {
  unsigned char b[2];
  wire::put16(b, w);
  wire::send_all(fd, b, 2);
}
// Accepts and answers requests with the level (26) or a plain 0.
inline void answer(int fd, int16_t result, const std::vector<unsigned char>& payload = {},
                   int16_t error = 0) {
  unsigned char h[6];
  wire::pack(wire::reply_head{result, error, int16_t(payload.size())}, h);
  wire::send_all(fd, h, 6);
  if (!payload.empty()) wire::send_all(fd, payload.data(), payload.size());
}
// Reads one request (header and payload); its type, or -1 at the end.
inline int read_request(int fd) {
  unsigned char h[10];
  if (!wire::recv_all(fd, h, 10)) return -1;
  wire::request_head r = wire::unpack_request(h);
  size_t n = size_t(r.length < 0 ? -r.length : r.length);
  if (!wire::discard(fd, n)) return -1;
  return r.type;
}

// Answers every further request with 0 until the client disconnects.
inline void answer_rest(int fd) {
  for (int t; (t = read_request(fd)) >= 0 && t != op_reset;) answer(fd, 0);
}

inline int pauses = 0;
inline void counted_pause(int seconds) {
  pauses++;
  gui().gui_sleep(seconds);
}

// Each test: no server, the mode undecided, KORSERVER and its port unset,
// pauses counted.
class RemoteTest : public drv_test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    unsetenv("KORSERVER");
    unsetenv("KORSERVERPORT");
    forget_file_servers();
    pauses = 0;
    set_server_pause(counted_pause);
  }
  void TearDown() override {
    shutdown_file_services();
    forget_file_servers();
    set_server_pause(nullptr);
    unsetenv("KORSERVER");
    unsetenv("KORSERVERPORT");
    DriverTest::TearDown();
  }
  void use_port(int port) { setenv("KORSERVERPORT", std::to_string(port).c_str(), 1); }
  std::string log_path(const std::string& name = "server.log") { return dir / name; }
};

}  // namespace remote_test
