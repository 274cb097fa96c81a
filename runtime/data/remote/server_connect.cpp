// Connecting a file server: the server table, the host and port, the
// attempts with their pauses, the handshake, the directory and the
// level check, and the ending of a run whose server connection failed.
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "runtime/base/install/user.h"
#include "runtime/base/services/gui.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/remote/remote_internal.h"
#include "runtime/data/remote/tcp_connect.h"

namespace kor {

namespace remote {

namespace {

void real_pause(int seconds) { gui().gui_sleep(seconds); }
// set_pause puts real_pause back when given null, so this pointer can be called without a check.
server_pause_fn pause_fn = real_pause;
int attempts_made = 0;
constexpr int connect_attempts = 21;

struct Failure {
  int server;
  const char *stage;
  int status;
};

// Callers fill in s.host first, and s.socket once a descriptor exists: the text names the host and
// the descriptor is closed here. After disconnect the socket is negative, so nothing is closed
// twice. The slot ends as failed, which keeps server_request from reconnecting server 0 on demand.
[[noreturn]] void fail_connection(const Failure& f) {
  Client& c = client();
  Server& s = c.servers[f.server];
  if (s.socket >= 0) close(s.socket);
  s.socket = failed;
  the_server_mode = server_mode::off;
  std::string text = "SERVER " + s.host + " CONNECTION (" + f.stage + ")";
  connection_failure(text.c_str(), f.status);
}

// The port: KORSERVERPORT, else the service "korserver"/tcp, else 6996.
uint16_t server_port() {
  const char *own = getenv("KORSERVERPORT");
  if (own && *own) {
    char *end = nullptr;
    long p = strtol(own, &end, 10);
    // The whole value must be a number from 1 to 65535: "7000x" and "70000" are passed over and
    // the service lookup decides.
    if (end && *end == 0 && p > 0 && p < 65536) return uint16_t(p);
  }
  if (servent *e = getservbyname(wire::service_name, "tcp")) return ntohs(uint16_t(e->s_port));
  return wire::default_port;
}

// The local host's name cut at its first full stop.
std::string short_host_name() {
  // Zero filled, with one byte kept back from gethostname, so a name cut short still ends in a
  // null.
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0) name[0] = 0;
  std::string h = name;
  return h.substr(0, h.find('.'));
}

void add_text(std::vector<unsigned char>& out, const std::string& s) {
  wire::add16(out, uint16_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// The handshake; 0 when accepted, else the refusal's error number (-1:
// the socket failed, errno set).
int handshake(int fd, bool main_connection) {
  std::vector<unsigned char> h;
  wire::add16(h, main_connection ? wire::main_word : wire::other_word);
  std::string login = login_name();
  if (login.empty()) login = "guest";
  add_text(h, login.substr(0, wire::login_max));
  add_text(h, std::string(wire::ident, wire::ident_length));
  add_text(h, short_host_name().substr(0, wire::host_max));
  if (!wire::send_all(fd, h.data(), h.size())) return -1;
  unsigned char word[2];
  if (!wire::recv_all(fd, word, 2)) return -1;
  return wire::get16(word);
}

// The upper flag bits are masked off so that s alone picks the server. Its socket must already be
// in the table.
int simple_request(int s, int type, uint32_t flags, void *buffer, int length) {
  return server_request('I', type, (flags & 0xFFFF) | server_slot(s), 0, buffer, length, nullptr,
                        0, nullptr, 0);
}

}  // namespace

std::string canonical_name(const std::string& host) {
  sockaddr_in a{};
  std::string c;
  return host_address(host, a, &c) && !c.empty() ? c : host;
}

int last_connect_attempts() { return attempts_made; }

void connect_pause(int seconds) { pause_fn(seconds); }

void note_connect_attempt(bool starting) { attempts_made = starting ? 0 : attempts_made + 1; }

server_pause_fn set_pause(server_pause_fn fn) {
  server_pause_fn old = pause_fn;
  pause_fn = fn ? fn : real_pause;
  return old;
}

void connection_failure(const char *text, int status) {
  iserrno = status;
  data_io_error(text, status);
}

}  // namespace remote

using namespace remote;

server_pause_fn set_server_pause(server_pause_fn fn) { return set_pause(fn); }

// Returns the slot taken, or -1 with iserrno set when KORSERVER is missing or the table is full.
// Failures after that end the run.
int connect_server(const std::string& given) {
  Client& c = client();
  std::string spec = given;
  bool main_spec = spec.empty();
  if (main_spec) {
    const char *env = getenv("KORSERVER");
    if (!env || !*env) {
      // With the mode off, resolve_server_number does not try the main server again for the next
      // path.
      the_server_mode = server_mode::off;
      iserrno = st_server_lacks;
      return -1;
    }
    spec = env;
  }
  // Both negative socket values count as free, so a failed slot can be taken again.
  int n = 0;
  while (n < max_servers && c.servers[n].socket >= 0) n++;
  if (n == max_servers) {
    iserrno = st_too_many_servers;
    return -1;
  }
  Server& s = c.servers[n];
  // "alpha:/data" gives host "alpha" and directory "/data"; without a colon the whole text is the
  // host and no CHDIR is sent.
  size_t colon = spec.find(':');
  std::string host = spec.substr(0, colon).substr(0, host_name_max);
  std::string directory =
      colon == std::string::npos ? "" : spec.substr(colon + 1).substr(0, directory_max);
  std::string canonical;
  sockaddr_in to{};
  bool known = host_address(host, to, &canonical);
  s.host = !canonical.empty() ? canonical.substr(0, host_name_max) : host;
  if (n == 0) c.main_host = s.host;
  if (!known) fail_connection({n, "connect", EHOSTUNREACH});
  to.sin_port = htons(server_port());
  int fd = tcp_connect_address(to, connect_attempts);
  if (fd < 0) fail_connection({n, "connect", errno ? errno : ECONNREFUSED});
  // Stored before the handshake so that fail_connection can close it and the requests below find
  // server n connected.
  s.socket = fd;
  int refused = handshake(fd, n == 0 && the_server_mode != server_mode::off);
  if (refused != 0) fail_connection({n, "user validation", refused < 0 ? errno : refused});
  if (!directory.empty()) {
    std::string d = directory;
    if (simple_request(n, op_chdir, 0, d.data(), int(d.size())) < 0) {
      // disconnect overwrites iserrno, so the error of the CHDIR is kept first.
      int e = iserrno;
      disconnect(n);
      fail_connection({n, "CHDIR", e});
    }
  }
  int level = simple_request(n, op_check_level, 3, nullptr, 0);
  c.level = level;
  // Levels 0 to 3 pass; 4 has a bit outside the mask and is refused. After a negative result
  // fail_connection does the closing.
  if (level < 0 || (level & ~0x3) != 0) {
    if (level >= 0) disconnect(n);
    fail_connection({n, "CHECK SERVER LEVEL", st_server_lacks});
  }
  // A mode that is already off stays off when a named server connects.
  if (the_server_mode == server_mode::undecided) the_server_mode = server_mode::on;
  return n;
}

}  // namespace kor
