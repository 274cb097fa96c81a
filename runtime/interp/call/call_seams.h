// What CALL, COMMAND, QUERY and cd ask of the layers that own the file
// server's database handle, the reports' spool files and the debugger.
// Each default is what the run has without that layer: no server, no
// open spool file, no debugger state.  The owning layer installs its own.
#pragma once
#include <string>

namespace kor {

struct ProgFrame;

class CallSeams {
 public:
  virtual ~CallSeams() = default;

  // The file server.  The database handle's mark: 0 no handle, -1 a
  // temporary handle taken away for the call, else the handle's id.
  virtual bool server_connected() { return false; }
  virtual int server_change_dir(const std::string& path);  // 1, or 0 with errno
  virtual bool transaction_open() { return false; }
  virtual int take_db_handle() { return 0; }
  virtual void give_back_db_handle(int) {}
  // The server's database state read again and its notice shown: the
  // notice's answer (negative: the directory is refused).
  virtual int refresh_db_state() { return 0; }
  // The data directory the file layer resolves names against.
  virtual void set_data_directory(const std::string& program, const std::string& dir);

  // Reports: the program's active report's spool file closed.
  virtual void close_active_spool(ProgFrame&) {}

  // The debugger's state around a CALL.
  virtual void debug_save_state(ProgFrame&) {}
  virtual void debug_restore_state() {}
};

CallSeams& call_seams();
// Installs s (nullptr: the defaults); returns the one it replaces.
CallSeams *set_call_seams(CallSeams *s);

}  // namespace kor
