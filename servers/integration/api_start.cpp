// korapi's start-up: the service mode, its signals and close hook, the
// buffers, the configuration, the data directory, the service that runs
// the program, and the connection out to the broker; then the request
// loop and the end of the process.  Also the termination handler.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "runtime/base/install/paths.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/values/letter_case.h"
#include "runtime/data/file_server.h"
#include "runtime/data/remote/tcp_connect.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/run/termination.h"
#include "servers/integration/api_config.h"
#include "servers/integration/api_service.h"

namespace kor {

namespace {

constexpr int kConnectTries = 11;
constexpr double kShutdownAlarmSeconds = 60;
constexpr size_t kPathMax = 259;

// A start-up message, only with -v, on the standard error stream.
template <typename... Args>
void say(const char *format, Args... args) {
  if (!api_service().verbose) return;
  std::fprintf(stderr, format, kApiProgramName, args...);
  std::fflush(stderr);
}

[[noreturn]] void give_up() { prog_exit(-1); }

// The main window's close: as in every program while shutting down, else
// the service is asked to end.
void close_hook(int status) {
  if (api_service().shutting_down) close_request(status);
  api_terminate(0);
}

// A path expanded for comparison: variables replaced, made absolute
// against the working directory, normalised.
std::string comparable_path(const std::string& path) {
  std::string p = expand_path(path);
  if (!p.empty() && p[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  return normalise_path(p);
}

// Steps 3 to 7: the configuration, the broker, the data directory and the
// service of the program.
void read_configuration(ApiService& s) {
  const char *root = std::getenv("KORVEL");
  if (!root) {
    say("%s: 'KORVEL' environment variable not set\n");
    give_up();
  }
  std::string path = std::string(root) + "/lib/korapi.conf";
  dyn_array *lines = read_config_lines(path.c_str());
  if (!lines) {
    say("%s: '%s' file not found\n", path.c_str());
    give_up();
  }
  dataset_config *c = read_dataset_config(lines, s.dataset.c_str());
  free_config_lines(lines);
  if (!c) {
    say("%s: Unable to read the configuration from the '%s' file\n", path.c_str());
    give_up();
  }
  broker_settings b = service_broker_settings(c);
  s.host = b.host;
  s.port = b.port;
  s.shutdown_timeout = b.timeout_seconds;

  const char *env_dir = std::getenv("DATADIR");
  std::string dir = c->data_dir ? c->data_dir : env_dir ? env_dir : "";
  dir = dir.substr(0, kPathMax);
  if (!dir.empty()) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
      say("%s: The data set directory path '%s' does not exist.\n", dir.c_str());
    } else if (chdir(dir.c_str()) != 0) {
      say("%s: The data set directory path '%s' is invalid.\n", dir.c_str());
    } else if (ProgFrame *run = run_frame()) {
      // Relative names of the program resolve against the data set.
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) run->working_directory = cwd;
    }
  }

  const ProgFrame *run = run_frame();
  std::string wanted = run && !run->params.empty() ? run->params[0] : "";
  std::string wanted_path = comparable_path(wanted);
  bool found = false;
  for (int32_t i = 0; c->services && i < c->services->count && !found; ++i) {
    const service_entry *e = static_cast<const service_entry *>(array_item(c->services, i));
    if (!e->program || !*e->program) continue;
    if (text_equal_nocase(comparable_path(e->program).c_str(), wanted_path.c_str()) == 0) {
      s.program = std::string(e->program).substr(0, kPathMax);
      found = true;
    }
  }
  free_dataset_config(c);
  if (!found) {
    say("%s: Unable to locate (%s) in the configuration from the '%s' file\n", wanted.c_str(),
        path.c_str());
    give_up();
  }
}

// Step 8: the working directory's last component, lower-cased.
void name_data_directory(ApiService& s) {
  char cwd[4096] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  std::string d = cwd;
  size_t cut = d.find_last_of("/\\");
  if (cut != std::string::npos) d = d.substr(cut + 1);
  lower_str(d);
  s.data_dir_name = d.substr(0, kPathMax);
}

// Step 9: the broker, in up to 11 tries a second apart.
void connect_broker(ApiService& s) {
  for (int attempt = 1;; ++attempt) {
    int fd = tcp_connect(s.host, s.port, kApiProgramName, 1);
    if (fd >= 0) {
      s.connection = fd;
      return;
    }
    int error = fd == -2 ? EHOSTUNREACH : errno;
    say("%s: Server '%s:%d' connection error (%d)\n", s.host.c_str(), s.port, error);
    if (attempt == kConnectTries) break;
    api_pause(1);
  }
  say("%s: aborting\n");
  give_up();
}

}  // namespace

ApiService& api_service() {
  static ApiService s;
  return s;
}

void api_terminate(int sig) {
  ApiService& s = api_service();
  if (s.shutting_down || !s.call_running) {
    s.shutting_down = 1;
    prog_exit(sig);
  }
  s.shutting_down = 1;
  catch_signal(SIGTERM, api_terminate);
  alarm_handler_set(api_terminate);
  alarm_set_ms(scaled_ms(kShutdownAlarmSeconds));
}

void api_server_main() {
  ApiService& s = api_service();
  RunSettings& r = run_settings();
  r.service_mode = true;
  s.dataset = r.dataset;
  s.verbose = r.verbose;
  s.close_hook_switch = r.x_value;
  set_tty_name("<api>");
  run_hooks().install_signals();
  catch_signal(SIGTERM, api_terminate);
  uncatch_signal(SIGINT);
  signal(SIGINT, SIG_IGN);
  if (s.close_hook_switch == 0) set_close_request_hook(close_hook);
  // The program's sleep serves the service's signals and alarm; a call's
  // returned values go into the reply.
  run_hooks().sleep = api_sleep;
  run_hooks().service_reply = reply_append;

  s.reply = new (std::nothrow) char[kReplyBufferSize];
  s.receive = new (std::nothrow) char[kReceiveBufferSize];
  if (!s.reply || !s.receive) {
    say("%s: Can't create request and response buffers (errno=%d)\n", ENOMEM);
    give_up();
  }
  read_configuration(s);
  name_data_directory(s);
  connect_broker(s);
  int result = api_request_loop();
  if (s.close_hook_switch == 0) set_close_request_hook(close_request);
  prog_exit(result);
}

}  // namespace kor
