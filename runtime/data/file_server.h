// The remote file-server client: up to seven servers that carry out
// driver calls on their own files over TCP, the file-server mode (on
// when the main server named by KORSERVER is connected), the mapping of
// local paths to server paths, transactions on the additional servers,
// and the session values around it (the server's database notice, the
// data directory, the terminal name and the database handle).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/data/file_driver.h"

namespace kor {

enum class server_mode { undecided, off, on };

// The mode of this run; every driver call reads it, so it is kept where
// a call reads it in line.
extern server_mode the_server_mode;
inline server_mode file_server_mode() { return the_server_mode; }

inline constexpr int max_servers = 7;

// Connects a server: spec is "host" or "host:directory", empty for the
// value of KORSERVER.  The server's number 0..6, or -1 (no KORSERVER:
// 10008 and the mode off; no free entry: 10009).  Any other failure is
// reported as an I/O error and ends the run.
int connect_server(const std::string& spec);

// One driver call on the server named by the flags' slot (server 0 when
// none); result and iserrno as the server answered.
int server_request(char letter, int op, uint32_t flags, int handle, void *buffer, int length,
                   const key_desc *keys, int key_no, const unsigned char *object,
                   uint32_t fields);

// A "host:path" name of a file on a server (a host of two characters or
// more): true, with the server's slot (number + 1) put into the flags'
// flag_server_slot bits and the path replaced by the rest after the
// colon.  False for a local path, left as it is.
bool resolve_server_path(std::string& path, uint32_t& flags);
// The same, giving the server's number (-1 for a local path).
int resolve_server_number(std::string& path);

// The path as the server sees it: the local installation directory
// replaced by the server's KORVEL, every backslash a slash.
std::string map_server_path(const std::string& path, int server);

// Transactions on the additional servers (the record-manager driver
// forwards its own to the main server).
int begin_all_servers();
int commit_all_servers();
int abort_all_servers();

// The main server's read-only flag and notice (request 24 in file-server
// mode; 0 and empty otherwise).  Result 0.
int get_server_info();
int server_read_only_flag();
std::string server_notice();
// The level word the last server answered (bit 0x2: it keeps ISAM files
// itself).
int server_level();

// The data directory relative paths are joined to.
int set_data_directory(const char *client, const char *directory);
// The terminal name, at most 29 characters.
void set_tty_name(const char *name);
const std::string& tty_name();

// The database handle: at most one is current.
struct db_handle {
  std::string name;
  int fd = -1;
  bool in_transaction = false;
  bool temporary = false;
  int number = 0;
};
db_handle *new_db_handle(const char *name);
int free_database_handle(db_handle *handle);
db_handle *current_db_handle();
void set_current_db_handle(db_handle *handle);
// Whether a database handle is current and not temporary: the plain
// files' hooks are called only then.
bool database_handle_open();
// Whether the current database handle has a transaction in progress.
bool database_transaction_active();

// At program exit: every driver's files closed and each server
// disconnected.
void shutdown_file_services();
// Nothing to clean up on Linux; the hooks after a child program and at
// the database stage of the exit do nothing.
void winsock_cleanup();
void after_child_hook();
void database_exit_hook();

// The pause between connection attempts (a second of the program's
// clock); tests put their own in place.  Returns the previous one.
using server_pause_fn = void (*)(int seconds);
server_pause_fn set_server_pause(server_pause_fn fn);

// Forgets every server (sockets closed) and the mode, as in a new
// process (tests).
void forget_file_servers();

}  // namespace kor
