// The ODBC server's entry: batch mode, the trace file, the options and
// the channel, the connection and the request loop, and the exit routine.
#include "servers/odbc/backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/dictionary/dictionary.h"
#include "servers/odbc/channel.h"
#include "servers/odbc/connect.h"
#include "servers/odbc/guard.h"
#include "servers/odbc/messages.h"
#include "servers/odbc/query_services.h"
#include "servers/odbc/passwords.h"
#include "servers/odbc/requests.h"
#include "servers/odbc/trace.h"

namespace kor::odbc {

namespace {

int dictionary_state = 0;

[[noreturn]] void start_failure(int title, int text) {
  warning_box(title, get_msg(text));
  tidy_up(-1);
}

[[noreturn]] void usage_error() { start_failure(MSG_SERVER_TITLE, MSG_BAD_PARAMETERS); }

bool is(const char *arg, const char *a, const char *b = nullptr) {
  return std::strcmp(arg, a) == 0 || (b && std::strcmp(arg, b) == 0);
}

// A decimal descriptor number; 0 for a text that is not one.
int handle_number(const char *text) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  return int(v);
}

// Steps 3 to 5: the option and the channel's objects.
void open_channel_objects(int argc, char **argv) {
  const char *option = argc >= 2 ? argv[1] : "";
  int opened;
  if (is(option, "-b", "-B") && argc == 6) {
    int h[4];
    for (int i = 0; i < 4; ++i)
      if ((h[i] = handle_number(argv[2 + i])) == 0) usage_error();
    opened = open_inherited_channel(h[0], h[1], h[2], h[3]);
  } else if (is(option, "-n", "-N") && argc == 6) {
    opened = open_named_channel(argv[2], argv[3], argv[4], argv[5]);
  } else if (is(option, "-x") && argc == 2) {
    opened = open_named_channel(kFixedSem2, kFixedSem3, kFixedSem1, kFixedArea);
  } else {
    usage_error();
  }
  if (opened != 0) start_failure(MSG_BACKEND_TITLE, MSG_NO_CHANNEL);
}

}  // namespace

int& dictionary_open_state() { return dictionary_state; }

void warning_box(int title_message, const char *text) {
  std::string line = std::string(get_msg(title_message)) + ": " + (text ? text : "") + "\n";
  const char *log = std::getenv("KORBATCHLOG");
  int fd = -1;
  if (log && *log) fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  ssize_t written = write(fd >= 0 ? fd : STDERR_FILENO, line.data(), line.size());
  (void)written;
  if (fd >= 0) close(fd);
}

void tidy_up(int ret) {
  if (dictionary_state == 1 && protected_active()) {
    trace("In tidy_up/open_dict,ret=%d)\n", ret);
    dictionary_state = -1;
    throw protected_return{};
  }
  trace("Exit (pid=%d,ret=%d)\n", int(getpid()), ret);
  close_trace();
  if (ret != 0 && *error_text()) warning_box(MSG_ERROR_TITLE, error_text());
  close_channel();
  close_dictionaries();
  std::fflush(nullptr);
  std::exit(ret);
}

int backend_main(int argc, char **argv) {
  install_messages();
  screen().state().batch_mode = true;
  init_install_dirs();
  install_fatal_reports();
  install_query_services();
  if (argc >= 2 && is(argv[1], "-p")) {
    if (argc != 3) usage_error();
    return set_password(argv[2]);
  }
  watch_driver(int(getppid()));
  if (open_trace() != 0) start_failure(MSG_BACKEND_TITLE, MSG_NO_TRACE);
  open_channel_objects(argc, argv);
  if (map_channel() != 0) start_failure(MSG_BACKEND_TITLE, MSG_NO_MAPPING);
  connect_client();
  serve_requests();
  tidy_up(0);
}

}  // namespace kor::odbc
