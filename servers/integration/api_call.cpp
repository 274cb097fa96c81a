// The call command.  The api procedure list comes with the procedure
// calls themselves; until then it is empty, so every call names a
// procedure that is not found.
#include <cstring>

#include "runtime/interp/run/prog_exit.h"
#include "servers/integration/api_service.h"

namespace kor {

namespace {

constexpr const char *kNotFound = "status=-1,message=\"Called function not found\"\n";

}  // namespace

void api_call_command(const char *) {
  if (send_reply(kNotFound, int(std::strlen(kNotFound))) != 0) prog_exit(-1);
}

}  // namespace kor
