// The remote file-server client as the drivers see it: whether the
// file-server mode is on, and one driver call carried out on a server.
// Until the client is present the mode is off, every path is local, and
// a request for a server slot finds no server.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/data/file_driver.h"

namespace kor {

enum class server_mode { undecided, off, on };

server_mode file_server_mode();

// Whether a database handle is open (and not marked temporary): the plain
// files' hooks are called only then.
bool database_handle_open();

// One driver call on the server named by the flags' slot (server 0 when
// none); result and iserrno as the server answered.
int server_request(char letter, int op, uint32_t flags, int handle, void *buffer, int length,
                   const key_desc *keys, int key_no, const unsigned char *object,
                   uint32_t fields);

// A "host:path" name of a file on a server: true, with the server's
// slot put into the flags' flag_server_slot bits and the path replaced by
// the one on the server.  False (a local path, left as it is) while no
// file server is connected.
bool resolve_server_path(std::string& path, uint32_t& flags);

// The transactions on the additional file servers, begun, committed and
// aborted with the record manager's: 0, or the first server's failure.
int begin_all_servers();
int commit_all_servers();
int abort_all_servers();
// Whether the current database handle has a transaction in progress.
bool database_transaction_active();

}  // namespace kor
