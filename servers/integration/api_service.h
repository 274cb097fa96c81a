// The integration server's state (one per process) and the pieces of its
// service: start-up (api_server_main), the request loop, the line reader
// and the reply writer, the commands, and the time scale of its pauses.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kor {

inline constexpr const char *kApiProgramName = "korapi";
inline constexpr int kReceiveBufferSize = 16384;  // a request is at most 16383 characters
inline constexpr int kReplyBufferSize = 32787;    // of which 32786 are used
inline constexpr int kVersionMax = 15;            // the negotiated version's capacity

// An API procedure of the loaded program: its proc_record and name.
struct ApiProcedure {
  uint32_t proc = 0;
  std::string name;
};

struct ApiService {
  std::string dataset;         // -a, empty when not given
  bool verbose = false;        // -v
  int close_hook_switch = 0;   // -x
  std::string host;            // the broker
  int port = 0;
  int shutdown_timeout = 0;    // seconds
  std::string program;         // the matching service's program, as written
  std::string data_dir_name;   // the working directory's last component, lower-cased
  int connection = -1;
  char *reply = nullptr;       // kReplyBufferSize bytes
  int reply_length = 0;
  bool reply_overflow = false;
  char *receive = nullptr;     // kReceiveBufferSize bytes
  int buffered = 0;            // bytes in receive, from its start
  volatile int shutting_down = 0;
  volatile int call_running = 0;
  int16_t request_state = 0;   // 0 idle, 1 loading / who / call, 2 api-server-init
  std::string version = "1.0"; // negotiated, at most kVersionMax characters
  std::vector<ApiProcedure> procedures;  // most recently called first
};
ApiService& api_service();

// korapi's main routine: the runtime engine's start-up with -a, -v and
// -x, batch operation and service mode, then api_server_main.
int api_runtime_main(int argc, char **argv);
// The service from its configuration to the end of the request loop;
// ends the process through prog_exit.
[[noreturn]] void api_server_main();
// The termination handler: SIGTERM (15), the close hook and the alarm (0).
void api_terminate(int sig);

// The request loop (preparation included); its result.
int api_request_loop();

// One request line into line (CR dropped, control characters as blanks);
// too_long when it held 16384 characters or more.  0, or -1 when the
// connection closed or failed, or the shutdown wait ran out.
int read_request_line(std::string& line, bool& too_long);
// The whole text to the broker; 0, or -1.
int send_reply(const char *text, int length);
// Appends to the reply buffer; what does not fit sets the overflow flag.
void reply_append(const char *text);
void reply_clear();
// Sends the reply buffer; a failure ends the program with -1.
void send_reply_or_end();

// The API procedures of the loaded program, in program order.
void collect_api_procedures();
// The call command.
void api_call_command(const char *args);

// Runs f under the server's restart point: false when the program ended
// inside it (it came back to the point, the run's state put back).
bool run_guarded(const std::function<void()>& f);
// Sends a fixed text; a failure ends the program with -1.
void answer(const char *text);
// The end of a request served under the restart point (who, call): the
// request state back to idle; the reply made the fatal-error line after a
// program end, the overflow line after an overflow, the program status
// when empty; the call-running flag cleared; the reply sent.
void send_served_reply(bool fatal);

// Pauses, in nominal seconds, scaled by KORAPI_TIME_SCALE (0 < scale <= 1,
// default 1): the milliseconds a nominal pause lasts.
int64_t scaled_ms(double seconds);
// A pause that serves signals and the main window's timers.
void api_pause(double seconds);
// The program's sleep (not scaled), serving the same.
void api_sleep(int seconds);

}  // namespace kor
