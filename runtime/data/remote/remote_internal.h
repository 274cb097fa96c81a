// The client's own state: the server table, the request and reply
// buffers, and the pieces the connection, the requests and the session
// services share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/file_server.h"
#include "runtime/data/remote/wire.h"

namespace kor::remote {

inline constexpr int not_connected = -1, failed = -2;

struct Server {
  int socket = not_connected;
  std::string host;  // at most 39 characters
};

struct Client {
  Server servers[max_servers];
  std::string main_host;
  int level = 0;
  bool read_only = false;
  int read_only_word = 0;
  std::string notice;  // at most 60 characters
  std::vector<unsigned char> request, reply;
};
Client& client();

inline constexpr size_t host_name_max = 39, directory_max = 259, notice_max = 60;
inline constexpr int st_cannot_use_server = 125;
inline constexpr size_t file_status_bytes = 14;

// The name the system knows the host under (the host itself when none).
std::string canonical_name(const std::string& host);
// The number of connection attempts the last connect made.
int last_connect_attempts();
// The pause between connection attempts (the replaceable one), and the
// count of attempts (starting: back to 0; else one more).
void connect_pause(int seconds);
void note_connect_attempt(bool starting);

// The server of a flag word's slot bits (server 0 when none).
inline int slot_server(uint32_t flags) {
  uint32_t slot = (flags & flag_server_slot) >> 28;
  return slot ? int(slot) - 1 : 0;
}
inline uint32_t server_slot(int server) { return uint32_t(server + 1) << 28; }

// Ends the run after an I/O error report of text with the status.
[[noreturn]] void connection_failure(const char *text, int status);

// Sends one request to server s and reads its reply (none for type 21);
// the reply payload is left decoded in client().reply, its length in
// *got.  The header's result; iserrno holds the error word.
int exchange(int s, const wire::request_head& head, const unsigned char *payload, size_t n,
             size_t cap, size_t *got);

// A request 21 to server s, its socket closed and marked not connected.
int disconnect(int s);

}  // namespace kor::remote
