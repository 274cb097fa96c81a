// The file-server client joined to the run: connecting at start, the
// database-state notice, the object layer's read-only and server-held
// state, and the shutdown of the file services at exit stage 3.
#include "runtime/data/file_server.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/run_hooks.h"

namespace kor {

namespace {

void connect_at_start() {
  connect_server("");
  note_server_state();
}

int db_state() {
  get_server_info();
  note_server_state();
  return server_read_only_flag();
}

std::string db_reason() { return server_notice(); }

// The pauses between connection attempts are the lock wait's: a real
// second in a run, whatever a test installs in its place.
void lock_wait_pause(int seconds) {
  lock_pause_fn current = set_lock_pause(nullptr);
  set_lock_pause(current);
  for (int i = 0; i < seconds; i++) current();
}

void file_services_at_exit() {
  shutdown_file_services();
  winsock_cleanup();
}

}  // namespace

void note_server_state() {
  ObjectState& st = object_state();
  st.server_read_only = server_read_only_flag() != 0;
  st.server_keeps_isam = (server_level() & 0x2) != 0;
}

void install_file_server() {
  RunHooks& h = run_hooks();
  h.connect_server = connect_at_start;
  h.server_db_state = db_state;
  h.server_db_reason = db_reason;
  set_server_pause(lock_wait_pause);
  add_cleanup_hook(cleanup_database, database_exit_hook);
  add_cleanup_hook(cleanup_file_services, file_services_at_exit);
}

}  // namespace kor
