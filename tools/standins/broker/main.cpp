// broker-standin: the broker the integration server connects out to, as
// a test peer.  It listens on 127.0.0.1, prints "port N" once it listens,
// takes one connection ("connected"), prints every line it receives
// prefixed "< ", "closed" when the server closes, and sends what its
// standard input commands; it exits when its standard input closes.
//
//   broker-standin [--port N]        (N = 0: a free port; default 6800)
//
// Commands, one a line:
//   send TEXT      the text and LF          crlf TEXT   the text and CR LF
//   raw HEX        those bytes              big N       a call line of N characters
//   split N TEXT   the line in pieces of N bytes, 50 ms apart
//   pair A | B     two lines in one send    close       close the connection
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

int listener = -1, peer = -1;
bool peer_closed = false;
std::string received;

void say(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void send_bytes(const std::string& bytes) {
  if (peer < 0) return say("error: not connected");
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = send(peer, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return say("error: send failed");
    at += size_t(n);
  }
}

// The bytes of hex digit pairs; blanks between pairs are ignored.
std::string from_hex(const std::string& text) {
  std::string hex, out;
  for (char c : text)
    if (c != ' ') hex.push_back(c);
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// A line of n characters: "call " and a long procedure name (just x's
// below 6 characters).
std::string big_line(size_t n) {
  if (n < 6) return std::string(n, 'x');
  return "call " + std::string(n - 5, 'x');
}

void close_peer() {
  if (peer >= 0) close(peer);
  peer = -1;
}

void command(const std::string& line) {
  size_t sp = line.find(' ');
  std::string word = line.substr(0, sp);
  std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
  if (word == "send") return send_bytes(rest + "\n");
  if (word == "crlf") return send_bytes(rest + "\r\n");
  if (word == "raw") return send_bytes(from_hex(rest));
  if (word == "big") return send_bytes(big_line(std::strtoul(rest.c_str(), nullptr, 10)) + "\n");
  if (word == "pair") {
    size_t bar = rest.find(" | ");
    if (bar == std::string::npos) return say("error: pair A | B");
    return send_bytes(rest.substr(0, bar) + "\n" + rest.substr(bar + 3) + "\n");
  }
  if (word == "split") {
    size_t sp2 = rest.find(' ');
    size_t n = std::strtoul(rest.substr(0, sp2).c_str(), nullptr, 10);
    std::string text = (sp2 == std::string::npos ? "" : rest.substr(sp2 + 1)) + "\n";
    if (n == 0) n = 1;
    for (size_t at = 0; at < text.size(); at += n) {
      if (at) usleep(50 * 1000);
      send_bytes(text.substr(at, n));
    }
    return;
  }
  if (word == "close") return close_peer();
  say("error: unknown command " + word);
}

// Everything the server sent, line by line.
void take_received() {
  char buf[65536];
  ssize_t n = recv(peer, buf, sizeof buf, 0);
  if (n <= 0) {
    if (!received.empty()) say("< " + received);
    received.clear();
    close_peer();
    peer_closed = true;
    say("closed");
    return;
  }
  received.append(buf, size_t(n));
  for (size_t nl; (nl = received.find('\n')) != std::string::npos;) {
    say("< " + received.substr(0, nl));
    received.erase(0, nl + 1);
  }
}

int open_listener(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
    std::perror("broker-standin: listen");
    std::exit(2);
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  say("port " + std::to_string(ntohs(a.sin_port)));
  return fd;
}

}  // namespace

int main(int argc, char **argv) {
  int port = 6800;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: broker-standin [--port N]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  listener = open_listener(port);
  std::deque<std::string> waiting;  // commands read before the connection
  std::string input;
  bool input_open = true;
  for (;;) {
    if (peer >= 0)
      while (!waiting.empty()) {
        command(waiting.front());
        waiting.pop_front();
      }
    if (!input_open && (peer < 0 || waiting.empty())) break;
    pollfd p[3] = {{input_open ? 0 : -1, POLLIN, 0},
                   {peer < 0 && !peer_closed ? listener : -1, POLLIN, 0},
                   {peer, POLLIN, 0}};
    if (poll(p, 3, -1) < 0) continue;
    if (p[1].revents & POLLIN) {
      peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer >= 0) say("connected");
    }
    if (peer >= 0 && p[2].revents) take_received();
    if (p[0].revents) {
      char buf[65536];
      ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) input_open = false;
      else input.append(buf, size_t(n));
      for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
        waiting.push_back(input.substr(0, nl));
        input.erase(0, nl + 1);
      }
    }
  }
  close_peer();
  close(listener);
  return 0;
}
