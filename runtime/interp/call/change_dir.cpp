// change_dir: the working directory changed here or on the file server,
// with the CWD variable kept in step; and the default seams.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/base/install/paths.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/call/call_seams.h"

namespace kor {

namespace {

CallSeams default_seams;
CallSeams *current_seams = nullptr;

}  // namespace

int CallSeams::server_change_dir(const std::string&) {
  errno = ENOTCONN;
  return 0;
}

void CallSeams::set_data_directory(const std::string&, const std::string& dir) {
  current_data_directory() = dir;
}

CallSeams& call_seams() { return current_seams ? *current_seams : default_seams; }

CallSeams *set_call_seams(CallSeams *s) {
  CallSeams *old = current_seams;
  current_seams = s;
  return old;
}

int change_dir(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return 0;
  }
  CallSeams& seams = call_seams();
  if (seams.server_connected()) {
    if (!seams.server_change_dir(path)) return 0;
  } else {
    current_data_directory().clear();
    if (chdir(path.c_str()) != 0) return 0;
  }
  if (std::getenv("CWD")) setenv("CWD", path.c_str(), 1);
  return 1;
}

}  // namespace kor
