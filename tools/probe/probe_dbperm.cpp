// korprobe dbperm: the SQL permission table's answer for a user, a
// database and a table, as the enquiry runner and the ODBC server get it,
// so that an administrator can check a table by hand.  A damaged table
// shows its message before the answer.
#include <cstdio>
#include <string>

#include "runtime/base/messages/messages.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "tools/probe/probe.h"

namespace {

// The message a table that cannot be defined shows (the enquiry
// runner's number for it).
const kor::msg_default probe_messages[] = {{21133, "Internal error defining"}};

void print_line(const std::string& text) { std::printf("%s\n", text.c_str()); }

}  // namespace

PROBE_COMMAND(cmd_dbperm, "dbperm",
              "USER DATABASE TABLE  granted or refused by sysinfo/DBPERM0 (empty: the "
              "login, the current database)") {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: korprobe dbperm USER DATABASE TABLE\n");
    return 255;
  }
  kor::set_program_messages(probe_messages, 1);
  kor::odbc::set_dbperm_report(print_line);
  int answer = kor::odbc::check_db_permission(args[0].c_str(), args[1].c_str(), args[2].c_str());
  std::printf("%s\n", answer < 0 ? "refused" : "granted");
  return answer < 0 ? 1 : 0;
}
