// The session around the file servers: transactions on the additional
// servers, the main server's read-only flag and notice, the data
// directory, the terminal name, the database handle and the shutdown at
// the end of a run.
#include <unistd.h>

#include <cstring>

#include "runtime/base/install/paths.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/btrieve.h"
#include "runtime/data/remote/remote_internal.h"

namespace kor {

using namespace remote;

namespace {

// Runs whole-session operations over the max_servers connection slots held by client(). Requests
// to one slot go through on_server; a failure is a negative result with its reason in iserrno.
// Transactions fan out over the connected slots, get_server_info stores the main server's flag and
// notice in the client for the two getters, and the database handle functions share current_raw
// and handle_counter. shutdown_file_services sends its resets before it disconnects, because they
// need the sockets, whereas forget_file_servers drops the connections and the session state
// without sending anything.
int on_server(int s, int op, void *buffer = nullptr, int length = 0) {
  return server_request('I', op, server_slot(s), 0, buffer, length, nullptr, 0, nullptr, 0);
}

// In mode on, slot 0 is the main server and the transaction loops start at 1. In any other mode
// slot 0 takes part like the rest.
int first_additional() { return the_server_mode == server_mode::on ? 1 : 0; }

bool connected(int s) { return client().servers[s].socket >= 0; }

// Commit or abort on every connected server; the last failure stands.
int finish_all(int op) {
  // A success does not clear an earlier failure: if slot 1 fails and slot 2 succeeds, slot 1's
  // result is returned. The loop goes on after a failure, so the remaining connected servers still
  // get the request.
  int result = 0, status = 0;
  for (int s = first_additional(); s < max_servers; s++) {
    if (!connected(s)) continue;
    int r = on_server(s, op);
    if (r < 0) {
      result = r;
      status = iserrno;
    }
  }
  // Requests made after the failure can change iserrno, so the status belonging to the returned
  // result is put back.
  if (result < 0) iserrno = status;
  return result;
}

std::string tty;
db_handle *current_raw = nullptr;
int handle_counter = 0;

}  // namespace

int begin_all_servers() {
  for (int s = first_additional(); s < max_servers; s++) {
    if (!connected(s)) continue;
    int r = on_server(s, op_begin);
    if (r >= 0) continue;
    // The aborts below are requests too and can overwrite iserrno, while the caller needs the
    // reason for the failed begin.
    int status = iserrno;
    // Only the slots before s have begun. If slot 3 fails in mode on, slots 1 and 2 are aborted;
    // slot 3 and those after it have nothing to undo.
    for (int t = first_additional(); t < s; t++)
      if (connected(t)) on_server(t, op_abort);
    iserrno = status;
    return r;
  }
  return 0;
}

int commit_all_servers() { return finish_all(op_commit); }
int abort_all_servers() { return finish_all(op_abort); }

int get_server_info() {
  Client& c = client();
  // Cleared first, so that a failed request or a session without a main server leaves 0 and an
  // empty notice, not the values of an earlier call. The result is 0 in these cases as well.
  c.read_only_word = 0;
  c.notice.clear();
  if (the_server_mode == server_mode::on) {
    unsigned char info[514] = {};
    if (on_server(0, op_server_info, info, int(sizeof info)) >= 0) {
      c.read_only_word = wire::get16(info);
      const char *n = reinterpret_cast<const char *>(info + 2);
      // The reply holds the flag word in bytes 0 and 1 and the text from byte 2. The length is
      // bounded by notice_max in case no zero byte ends the text.
      c.notice.assign(n, strnlen(n, notice_max));
    }
  }
  c.read_only = c.read_only_word != 0;
  return 0;
}

int server_read_only_flag() { return client().read_only_word; }
std::string server_notice() { return client().notice; }

int set_data_directory(const char *, const char *directory) {
  std::string& d = current_data_directory();
  if (!directory || !*directory) {
    d.clear();
    return 0;
  }
  if (the_server_mode == server_mode::on || directory[0] == '/' || directory[0] == '\\') {
    d = std::string(directory).substr(0, directory_max);
    return 0;
  }
  char cwd[4096];
  d = getcwd(cwd, sizeof cwd) ? std::string(cwd).substr(0, directory_max) : "";
  return 0;
}

void set_tty_name(const char *name) { tty = name ? std::string(name).substr(0, 29) : ""; }
const std::string& tty_name() { return tty; }

db_handle *new_db_handle(const char *name) {
  db_handle *h = new db_handle;
  h->name = name ? name : "";
  // The first handle gets number 1, and a number is not used again after its handle is freed.
  h->number = ++handle_counter;
  current_raw = h;
  return h;
}

int free_database_handle(db_handle *h) {
  if (!h) return 0;
  int result = 0;
  // An open transaction gives a message and -1, but the handle is closed and deleted all the same.
  // The caller must not use h again after either result.
  if (h->in_transaction) {
    ScreenServices& s = screen();
    s.display_message_fmt("%s: ERROR, Transaction in progress!", ".kor_db");
    s.flush_message_line();
    result = -1;
  }
  if (h->fd >= 0) close(h->fd);
  h->fd = -1;
  if (h->temporary && !h->name.empty()) unlink(h->name.c_str());
  // Without this, current_raw would point at freed memory and the queries below would read it.
  if (h == current_raw) current_raw = nullptr;
  delete h;
  return result;
}

db_handle *current_db_handle() { return current_raw; }

void set_current_db_handle(db_handle *h) { current_raw = h; }

// A temporary handle does not count as open here, yet database_transaction_active still reports a
// transaction on it.
bool database_handle_open() { return current_raw && !current_raw->temporary; }

bool database_transaction_active() { return current_raw && current_raw->in_transaction; }

void shutdown_file_services() {
  // No result is checked, so a failing step does not keep the later ones from running.
  btrieve_driver(op_close_all, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  btrieve_driver(op_reset, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  server_request('I', op_reset, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  for (int s = 0; s < max_servers; s++)
    if (connected(s)) disconnect(s);
}

void winsock_cleanup() {}
void after_child_hook() {}
void database_exit_hook() {}

void forget_file_servers() {
  Client& c = client();
  for (Server& s : c.servers) {
    if (s.socket >= 0) close(s.socket);
    s = Server{};
  }
  c.main_host.clear();
  c.level = 0;
  the_server_mode = server_mode::undecided;
  c.read_only = false;
  c.read_only_word = 0;
  c.notice.clear();
}

}  // namespace kor
