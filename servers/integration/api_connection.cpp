// The broker connection: the scaled pauses (which serve signals and the
// main window's timers), the request line reader and the reply writer.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/base/os/alarm.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/gui.h"
#include "runtime/interp/run/prog_exit.h"
#include "servers/integration/api_service.h"

namespace kor {

namespace {

constexpr double kSelectSeconds = 3;  // one wait for the broker
constexpr double kPauseSeconds = 1;   // the pause after a wait without data
constexpr int kSendAttempts = 61;

double time_scale() {
  static double scale = [] {
    const char *v = std::getenv("KORAPI_TIME_SCALE");
    if (!v || !*v) return 1.0;
    char *end = nullptr;
    double d = std::strtod(v, &end);
    return end && *end == 0 && d > 0 && d <= 1 ? d : 1.0;
  }();
  return scale;
}

// Waits up to ms for fd (may be -1) to be ready for events, waking for a
// caught signal (its action runs here) and for the alarm.  1 ready, 0 not
// (time out), -1 error.
int wait_ready(int fd, short events, int64_t ms) {
  int64_t until = gui().clock_ms() + ms;
  for (;;) {
    dispatch_signals();
    gui().gui_idle_pump();
    int64_t left = until - gui().clock_ms();
    if (left <= 0) return 0;
    int64_t alarm = alarm_due_in_ms();
    int64_t wait = alarm >= 0 ? std::min(left, alarm) : left;
    // Held signals wait for their release: their pipe is not watched then.
    pollfd p[2] = {{signals_held() ? -1 : signal_wake_fd(), POLLIN, 0}, {fd, events, 0}};
    int n = poll(p, fd >= 0 ? 2 : 1, int(std::min<int64_t>(wait, 1 << 30)));
    if (n < 0 && errno != EINTR) return -1;
    if (n > 0 && fd >= 0 && p[1].revents) return (p[1].revents & POLLNVAL) ? -1 : 1;
  }
}

// Takes bytes from the receive buffer into the line up to LF; true when
// the line is complete.
bool consume(ApiService& s, std::string& line, bool& too_long) {
  int used = 0;
  bool done = false;
  while (used < s.buffered && !done) {
    unsigned char c = static_cast<unsigned char>(s.receive[used++]);
    if (c == '\r') continue;
    if (c == '\n') {
      done = true;
    } else if (!too_long) {
      line.push_back(c < 0x20 ? ' ' : char(c));
      if (line.size() >= size_t(kReceiveBufferSize)) too_long = true;
    }
  }
  std::memmove(s.receive, s.receive + used, size_t(s.buffered - used));
  s.buffered -= used;
  return done;
}

}  // namespace

int64_t scaled_ms(double seconds) {
  return std::max<int64_t>(1, std::llround(seconds * 1000 * time_scale()));
}

void api_pause(double seconds) { wait_ready(-1, 0, scaled_ms(seconds)); }

void api_sleep(int seconds) { wait_ready(-1, 0, int64_t(seconds) * 1000); }

int read_request_line(std::string& line, bool& too_long) {
  ApiService& s = api_service();
  line.clear();
  too_long = false;
  int waited = 0;  // nominal seconds
  for (;;) {
    if (consume(s, line, too_long)) return 0;
    if (s.shutting_down && waited >= s.shutdown_timeout) return -1;
    int r = wait_ready(s.connection, POLLIN, scaled_ms(kSelectSeconds));
    if (r < 0) return -1;
    if (r == 0) {
      waited += int(kSelectSeconds);
      api_pause(kPauseSeconds);
      continue;
    }
    ssize_t n = recv(s.connection, s.receive + s.buffered, size_t(kReceiveBufferSize - s.buffered),
                     MSG_DONTWAIT);
    if (n > 0) {
      s.buffered += int(n);
    } else if (n == 0) {
      return -1;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      waited += int(kSelectSeconds);
    } else {
      return -1;
    }
  }
}

int send_reply(const char *text, int length) {
  ApiService& s = api_service();
  int sent = 0, attempts = 0;
  while (sent < length) {
    if (wait_ready(s.connection, POLLOUT, scaled_ms(kSelectSeconds)) < 0) return -1;
    ssize_t n = send(s.connection, text + sent, size_t(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += int(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (++attempts >= kSendAttempts) return -1;
    api_pause(kPauseSeconds);
  }
  return 0;
}

void reply_clear() {
  ApiService& s = api_service();
  s.reply_length = 0;
  s.reply_overflow = false;
}

void reply_append(const char *text) {
  ApiService& s = api_service();
  size_t n = std::strlen(text);
  size_t room = size_t(kReplyBufferSize - 1 - s.reply_length);
  if (n > room) {
    n = room;
    s.reply_overflow = true;
  }
  std::memcpy(s.reply + s.reply_length, text, n);
  s.reply_length += int(n);
  s.reply[s.reply_length] = 0;
}

void send_reply_or_end() {
  ApiService& s = api_service();
  if (send_reply(s.reply, s.reply_length) != 0) prog_exit(-1);
}

}  // namespace kor
