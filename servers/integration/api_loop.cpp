// The request loop: preparing the program (loading it and running its
// "api-server-init"), then reading, dispatching and answering requests;
// and the commands who, check-compatible, terminate and ping.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/data/file_server.h"
#include "runtime/data/remote/tcp_connect.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/report_data.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/optab/layout.h"
#include "servers/integration/api_params.h"
#include "servers/integration/api_service.h"
#include "servers/integration/text/pair_list.h"
#include "servers/integration/text/text_cursor.h"

namespace kor {

namespace ot = optab;

namespace {

// Prepares the program once, then serves one request line at a time until the connection ends, a
// terminate arrives or the service shuts down. A preparation failure is not reported at once but
// kept and sent when a request comes in. Fixed answers go straight to the connection through
// answer, while who and call build their text in the shared reply buffer and finish with
// send_served_reply. Work that may end the program runs inside run_guarded, so such an end becomes
// a false result and the loop can go on. request_state marks how far the guarded work has come.
constexpr const char *kInitProcedure = "api-server-init";
constexpr int kHostMax = 1023;
constexpr double kInitFailureWait = 10;
constexpr double kTerminatePause = 3;

constexpr const char *kCouldNotLoad = "status=-1,message=\"Could not load API program\"\n";
constexpr const char *kInitFailed = "status=-1,message=\"api-server-init failed\"\n";
constexpr const char *kTooLong = "status=-1,message=\"Request too long\"\n";
constexpr const char *kShuttingDown = "status=-1,message=\"API service shutting down\"\n";
constexpr const char *kUnknownCommand = "status=-1,message=\"Unknown command\"\n";
constexpr const char *kFatal = "status=-1,message=\"Fatal application error\"\n";
constexpr const char *kOverflow = "status=-1,message=\"Return buffer overflow\"\n";
constexpr const char *kInvalidCheck = "status=-1,message=\"Invalid 'check-compatible' command\"\n";
constexpr const char *kNoVersion =
    "status=-1,message=\"No 'check-compatible' version specified\"\n";
constexpr const char *kUnsupported = "status=-1,message=\"Unsupported NAX server version\"\n";
constexpr const char *kOk = "status=0\n";

// The first procedure of the program named "api-server-init" (0: none).
uint32_t init_procedure() {
  ProgFrame *p = current_program();
  uint32_t found = 0;
  p->table.walk(p->table.head(ot::header::first_proc), ot::proc::size, ot::proc::next,
                [&](const ot::Rec& r) {
                  // The walk carries on after a match, so this test is what keeps the first one.
                  if (found) return;
                  std::string name = p->table.name(r.get(ot::proc::name)).substr(0, kApiNameMax);
                  // Both names are cut to kApiNameMax, so the comparison holds even if that limit
                  // is shorter than the constant.
                  if (name == std::string(kInitProcedure).substr(0, kApiNameMax)) found = r.offset();
                });
  return found;
}

// Loads the program and runs its initialisation, under the server's
// restart point; the init failure code (0, 1 or 2).
int prepare_program() {
  ApiService& s = api_service();
  int failure = 0;
  s.request_state = 1;
  bool whole = run_guarded([&] {
    ProgFrame *run = run_frame();
    if (load_program(run->params[0], false, true) < 0) {
      failure = 1;
      return;
    }
    collect_api_procedures();
    // The state doubles as the failure code: if the run is cut short, the value read after
    // run_guarded is 1 for the load phase and 2 for the initialisation. It must therefore change
    // only once loading is done.
    s.request_state = 2;
    if (uint32_t init = init_procedure()) {
      run_hooks().do_procedure(init);
      // The initialisation can also fail by returning normally with a negative exit status, which
      // run_guarded does not notice.
      if (exit_status() < 0) failure = 2;
      report_data().close_all_objects(false);
    }
  });
  if (!whole) failure = s.request_state;
  s.request_state = 0;
  return failure;
}

void append_item(const char *name, const std::string& value) {
  // The name argument carries the comma, the equals sign and the opening quote, as in ",host=\"",
  // so leaving out an empty value leaves out the whole item and the list stays well formed.
  if (value.empty()) return;
  reply_append(name);
  reply_append(value.c_str());
  reply_append("\"");
}

void who_command() {
  ApiService& s = api_service();
  reply_clear();
  s.request_state = 1;
  bool fatal = !run_guarded([&] {
    reply_append("status=0 (type=\"service\"");
    reply_append(",version=\"");
    reply_append("1.1");
    reply_append("\"");
    char host[kHostMax + 1] = "";
    // When the host name cannot be had the buffer is emptied, and append_item then omits the item.
    if (get_host_name(host, sizeof host) != 0) host[0] = 0;
    append_item(",host=\"", host);
    append_item(",name=\"", s.dataset);
    append_item(",data-dir=\"", s.data_dir_name);
    append_item(",program=\"", s.program);
    reply_append(")\n");
  });
  send_served_reply(fatal);
}

// The version item of a check-compatible list: 1 found (stored), 0 none,
// -1 out of memory.
int negotiate_version(const char *list) {
  pair_list *items = pair_list_new();
  if (!items) return -1;
  pair_list_parse(items, list);
  int found = 0;
  // The first version item with a value wins; one with an empty value is passed over and the
  // search goes on. The text is stored before anyone checks that it is supported, so an
  // unsupported version is kept too.
  for (int32_t i = 0; i < pair_list_count(items) && !found; ++i) {
    const name_value *p = pair_list_at(items, i);
    text_buf *base = name_base(text_chars(&p->name));
    bool is_version = base && base->length > 0 && text_equal_nocase(base->chars, "version") == 0;
    text_free(base);
    if (is_version && p->value.length > 0) {
      api_service().version = std::string(p->value.chars).substr(0, kVersionMax);
      found = 1;
    }
  }
  pair_list_free(items);
  return found;
}

void check_compatible_command(const char *args) {
  text_cursor *c = cursor_new(args);
  if (!c) prog_exit(-1);
  char first = cursor_skip_blanks(c);
  std::string inside;
  bool formed = false;
  if (first == '(') {
    int32_t open = c->position;
    if (cursor_find_close(c, ')') == 1) {
      formed = true;
      // Both positions are those of the brackets, and the text between them is kept:
      // "(version=1.1)" has them at 0 and 12, which gives 11 characters. Whatever follows the
      // closing bracket is ignored.
      inside.assign(c->text.chars + open + 1, size_t(c->position - open - 1));
    }
  }
  cursor_free(c);
  if (!formed) return answer(kInvalidCheck);
  int found = negotiate_version(inside.c_str());
  if (found < 0) prog_exit(-1);
  if (found == 0) return answer(kNoVersion);
  const std::string& v = api_service().version;
  answer(v == "1.1" || v == "1.0" ? kOk : kUnsupported);
}

void terminate_command() {
  // A client that negotiated version 1.0 gets neither the pause nor an answer. The loop ends all
  // the same, because dispatch returns false after this call.
  if (api_service().version == "1.0") return;
  api_pause(kTerminatePause);
  answer(kOk);
}

// An empty word is taken as equal to any command word.
bool word_is(const std::string& word, const char *command) {
  if (word.empty()) return true;
  return strcasecmp(word.c_str(), command) == 0;
}

// Dispatches one request; false after terminate.
bool dispatch(std::string& line) {
  // Leading blanks are skipped and the first blank after the word is dropped; further blanks stay
  // in the arguments for the command to skip. "  call  f" gives the word "call" and the arguments
  // " f".
  size_t from = line.find_first_not_of(' ');
  if (from == std::string::npos) from = line.size();
  size_t blank = line.find(' ', from);
  std::string word = line.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
  std::string args = blank == std::string::npos ? "" : line.substr(blank + 1);
  // "call" is tested first, so a line without any word, which word_is matches to everything, is
  // handled as a call.
  if (word_is(word, "call")) {
    api_call_command(args.c_str());
  } else if (word_is(word, "who")) {
    who_command();
  } else if (word_is(word, "check-compatible") || word_is(word, "check_compatible")) {
    check_compatible_command(args.c_str());
  } else if (word_is(word, "terminate")) {
    terminate_command();
    return false;
  } else if (word_is(word, "ping")) {
    answer(kOk);
  } else {
    answer(kUnknownCommand);
  }
  return true;
}

}  // namespace

void answer(const char *text) {
  if (send_reply(text, int(std::strlen(text))) != 0) prog_exit(-1);
}

void send_served_reply(bool fatal) {
  ApiService& s = api_service();
  s.request_state = 0;
  // The order sets the priority. A fatal end or an overflow discards what the buffer holds, since
  // that text is incomplete. A call that wrote nothing is answered with its exit status, for
  // example "status=0".
  if (fatal) {
    reply_clear();
    reply_append(kFatal);
  } else if (s.reply_overflow) {
    reply_clear();
    reply_append(kOverflow);
  } else if (s.reply_length == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "status=%d\n", int(exit_status()));
    reply_append(text);
  }
  s.call_running = 0;
  send_reply_or_end();
}

bool run_guarded(const std::function<void()>& f) {
  // The restart point lives as long as f runs. A restart aimed at another point is thrown on to
  // its owner, and exceptions of other types pass through uncaught.
  RestartPoint point(nullptr);
  try {
    f();
  } catch (const RunRestart& r) {
    if (!point.owns(r)) throw;
    point.resume();
    return false;
  }
  return true;
}

int api_request_loop() {
  ApiService& s = api_service();
  int result = 0;
  int failure = prepare_program();
  std::string line;
  bool too_long = false;
  // A closed connection, a read error or an expired shutdown wait ends the loop here without
  // changing result, so it stays 0 if nothing had failed before.
  while (read_request_line(line, too_long) == 0) {
    if (failure) {
      const char *text = failure == 1 ? kCouldNotLoad : kInitFailed;
      send_reply(text, int(std::strlen(text)));
      api_pause(kInitFailureWait);
      result = -1;
    } else if (too_long) {
      // The oversized line has been read to its end and its excess dropped, so the next read
      // starts at a fresh request and the session can continue.
      answer(kTooLong);
      continue;
    } else if (s.shutting_down) {
      // A request that arrives during shutdown is answered but not run, and the result becomes 15.
      answer(kShuttingDown);
      result = 15;
      break;
    }
    if (!dispatch(line)) break;
  }
  close(s.connection);
  s.connection = -1;
  winsock_cleanup();
  return result;
}

}  // namespace kor
