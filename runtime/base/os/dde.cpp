// DDE conversations over local sockets.  A service counts only when its
// directory is the user's own with mode 0700 and the peer behind the
// socket runs as the user.  Every wait pumps the GUI, runs on the
// program's clock and ends when the program is asked to close.
#include "runtime/base/os/dde.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/base/os/dde_wire.h"
#include "runtime/base/os/os_text.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

constexpr int64_t kInitiateTimeoutMs = 90000;
// About 111 hours, so in practice an execute lasts until the peer answers or goes away, or the
// program is asked to close.
constexpr int64_t kExecuteTimeoutMs = 400000000;
constexpr int64_t kTransactionTimeoutMs = 90000;
// The longest one poll may block, which bounds how long the GUI goes without being pumped.
constexpr int kSliceMs = 10;

struct Conversation {
  int fd = -1;
  const void *owner = nullptr;
  std::string in;  // bytes received and not yet taken as a frame
};

// Conversation number n lives in slot n - 1, and a slot is free while its fd is -1.
std::array<Conversation, kDdeConversations> conversations;
bool started = false;
int last_error = 0;
const void *current_program = nullptr;

// Returns 0, the failure answer of the calls, so that a caller can record the error and return in
// one statement.
int fail(int error) {
  last_error = error;
  return 0;
}

// A text argument without trailing blanks, at most max characters.
std::string text_arg(const char *p, int length, size_t max) {
  // Blanks are trimmed before the cut, so a text that is cut may still end in a blank.
  std::string s = trim_trailing(arg_text(p, length), ' ');
  if (s.size() > max) s.resize(max);
  return s;
}

bool close_requested() { return screen().state().forced_escape != 0; }

// The user's own service directory, owner-only.
bool trusted_dir(const std::string& dir) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a suitable directory is refused as well.
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 0777) == 0700;
}

// Connects to the service's socket: the descriptor, or -1.
int connect_service(const std::string& service) {
  std::string dir = dde_wire::service_dir();
  if (dir.empty() || !dde_wire::valid_service_name(service) || !trusted_dir(dir)) return -1;
  std::string path = dir + "/" + service;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating NUL, which the copy below includes.
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so that send and recv in exchange return at once and the only waiting is done in
  // its short polls.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ucred peer{};
  socklen_t len = sizeof peer;
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

enum class Wait { kAnswer, kTimedOut, kPeerGone };

// Sends the frame and, when an answer is wanted, waits for it.
Wait exchange(Conversation& c, const std::string& out, bool want_answer, int64_t timeout_ms,
              char& kind, std::string& body) {
  // One deadline covers the sending and the wait for the answer together.
  int64_t deadline = gui().clock_ms() + timeout_ms;
  size_t sent = 0;
  for (;;) {
    if (sent < out.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that could
      // end the process. A partial send is carried on in the next round.
      ssize_t n = send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return Wait::kPeerGone;
    }
    if (sent == out.size() && !want_answer) return Wait::kAnswer;
    // The buffer is tried before polling, since one recv may bring a frame in pieces or more than
    // one frame.
    int got = dde_wire::take_frame(c.in, kind, body);
    if (got < 0) return Wait::kPeerGone;
    if (got > 0) return Wait::kAnswer;
    // POLLOUT is asked for only while bytes remain to be sent; an idle socket is nearly always
    // writable, and poll would return at once each time.
    pollfd p{c.fd, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, kSliceMs) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      // A recv of 0 means the peer closed its end.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Wait::kPeerGone;
      if (n > 0) c.in.append(buf, static_cast<size_t>(n));
      continue;
    }
    gui().gui_idle_pump();
    if (!signals_held()) dispatch_signals();
    // Tested after the pump and the signals, because either may bring the close request. The
    // caller sees such a request as a time-out.
    if (close_requested() || gui().clock_ms() >= deadline) return Wait::kTimedOut;
  }
}

// The conversation behind a number, when it is open and the current
// program's own.
Conversation *own(int number) {
  // A number that fails these tests yields null, and the callers then return 0 without changing
  // last_error.
  if (!started || number < 1 || number > kDdeConversations) return nullptr;
  Conversation& c = conversations[number - 1];
  if (c.fd < 0 || c.owner != current_program) return nullptr;
  return &c;
}

// One transaction answered by 'A': 1, or 0 with the error.
int transact(Conversation& c, const std::string& out, int64_t timeout_ms, int timeout_error) {
  char kind = 0;
  std::string body;
  switch (exchange(c, out, true, timeout_ms, kind, body)) {
    case Wait::kTimedOut: return fail(timeout_error);
    case Wait::kPeerGone: return fail(kDdePeerGone);
    case Wait::kAnswer: break;
  }
  // An answer of any kind but kAccepted counts as a refusal.
  return kind == dde_wire::kAccepted ? 1 : fail(kDdeNotProcessed);
}

void end_conversation(Conversation& c) {
  char kind;
  std::string body;
  // With a time-out of 0 the farewell gets one round at most unless input keeps arriving; the
  // result is ignored and the socket is closed either way.
  exchange(c, dde_wire::frame(dde_wire::kTerminate, ""), false, 0, kind, body);
  close(c.fd);
  // Frees the slot and drops unread bytes. It must come before the loop, or this conversation
  // would count as still open.
  c = Conversation{};
  for (const Conversation& other : conversations)
    if (other.fd >= 0) return;
  started = false;
}

}  // namespace

void dde_set_program(const void *program) { current_program = program; }

int dde_initiate(const char *service, int service_length, const char *topic, int topic_length) {
  int slot = 0;
  while (slot < kDdeConversations && conversations[slot].fd >= 0) ++slot;
  if (slot == kDdeConversations) return 0;
  started = true;
  std::string s = text_arg(service, service_length, 99);
  std::string t = text_arg(topic, topic_length, 99);
  if (s.empty() || t.empty()) return 0;
  // Built outside the table, so a failed attempt leaves the slot free.
  Conversation c;
  c.fd = connect_service(s);
  if (c.fd < 0) return fail(kDdeNoConversation);
  if (transact(c, dde_wire::frame(dde_wire::kInitiate, t), kInitiateTimeoutMs,
               kDdeNoConversation) == 0) {
    // Conversation has no destructor that closes the descriptor, so it is closed by hand here.
    close(c.fd);
    // Replaces what transact recorded: a refusal or a vanished peer also reads as
    // kDdeNoConversation.
    last_error = kDdeNoConversation;
    return 0;
  }
  c.owner = current_program;
  conversations[slot] = std::move(c);
  return slot + 1;
}

int dde_execute(int number, const char *command, int length) {
  Conversation *c = own(number);
  if (!c) return 0;
  std::string body = text_arg(command, length, 511);
  body += '\0';
  return transact(*c, dde_wire::frame(dde_wire::kExecute, body), kExecuteTimeoutMs,
                  kDdeExecTimeout);
}

int dde_poke(int number, const char *item, int item_length, const char *data, int data_length) {
  Conversation *c = own(number);
  if (!c) return 0;
  // Item and data travel in one body, each ended by a NUL: "A1" and "7" make the five bytes A, 1,
  // NUL, 7, NUL.
  std::string body = text_arg(item, item_length, 79);
  body += '\0';
  body += text_arg(data, data_length, 511);
  body += '\0';
  return transact(*c, dde_wire::frame(dde_wire::kPoke, body), kTransactionTimeoutMs,
                  kDdePokeTimeout);
}

int dde_request(int number, const char *item, int item_length, char *out, int size) {
  Conversation *c = own(number);
  if (!c || !out || size <= 0) return 0;
  char kind = 0;
  std::string value;
  std::string frame = dde_wire::frame(dde_wire::kRequest, text_arg(item, item_length, 79));
  switch (exchange(*c, frame, true, kTransactionTimeoutMs, kind, value)) {
    case Wait::kTimedOut: return fail(kDdeDataTimeout);
    case Wait::kPeerGone: return fail(kDdePeerGone);
    case Wait::kAnswer: break;
  }
  if (kind != dde_wire::kData) return fail(kDdeNotProcessed);
  // The value ends at its first NUL, or at the end of the body when it has none.
  size_t n = strnlen(value.data(), value.size());
  // The text must fit with its NUL: five characters need a size of 6. Otherwise out is untouched
  // and last_error stays as it was.
  if (n + 1 > static_cast<size_t>(size)) return 0;
  size_t k = 0;
  for (; k < n; ++k) {
    unsigned char ch = static_cast<unsigned char>(value[k]);
    // A tab becomes a blank and any other control character ends the text, so "a", tab, "b", CR,
    // LF is returned as "a b".
    if (ch == '\t') ch = ' ';
    else if (ch < 0x20) break;
    out[k] = static_cast<char>(ch);
  }
  out[k] = 0;
  return 1;
}

int dde_terminate(int number) {
  Conversation *c = own(number);
  if (!c) return 0;
  end_conversation(*c);
  return 1;
}

void dde_terminate_program() {
  // end_conversation resets the slot in place, so the loop can go on over the array. Conversations
  // of other programs stay open.
  for (Conversation& c : conversations)
    if (c.fd >= 0 && c.owner == current_program) end_conversation(c);
}

// A successful call does not clear the error, so it tells something only after a call that failed
// and recorded one.
int dde_last_error() { return last_error; }

}  // namespace kor
