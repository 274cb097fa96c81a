// The file-server client before it is built: the mode is off, no server
// is connected; closing everything on a server that is not there succeeds.
#include "runtime/data/file_server.h"

namespace kor {

server_mode file_server_mode() { return server_mode::off; }

bool database_handle_open() { return false; }

int server_request(char, int op, uint32_t, int, void *, int, const key_desc *, int,
                   const unsigned char *, uint32_t) {
  if (op == op_close_all || op == op_reset) return 0;
  iserrno = st_server_lacks;
  return -1;
}

bool resolve_server_path(std::string&, uint32_t&) { return false; }

int begin_all_servers() { return 0; }
int commit_all_servers() { return 0; }
int abort_all_servers() { return 0; }
bool database_transaction_active() { return false; }

}  // namespace kor
