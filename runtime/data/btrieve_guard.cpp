// The network guard: without a network installation, files on network
// file systems are refused, and the user is told why once.
#include <sys/stat.h>
#include <sys/vfs.h>

#include <string>

#include "runtime/base/services/screen.h"
#include "runtime/data/btrieve_internal.h"

namespace kor {

namespace {

// statfs f_type of the network file systems.
const unsigned long network_types[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x5346414F,  // AFS
    0x00C36400,  // Ceph
    0x01021997,  // 9P
    0x73757245,  // Coda
};

const char guard_text[] =
    "You are not permitted to access a network file without\nthe NETKORVEL environment set!";

// The nearest existing directory of a name ("." for a bare name).
std::string nearest_directory(const char *name) {
  std::string dir(name);
  for (;;) {
    size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return ".";
    dir.resize(slash == 0 ? 1 : slash);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    if (slash == 0) return "/";
  }
}

}  // namespace

bool network_file_system(long type) {
  for (unsigned long t : network_types)
    if ((unsigned long)(type) == t || (unsigned long)(uint32_t(type)) == t) return true;
  return false;
}

namespace btrieve {

bool guard_allows(const char *name) {
  Driver& d = driver();
  bool remote = (name[0] == '/' && name[1] == '/') || (name[0] == '\\' && name[1] == '\\');
  if (!remote) {
    std::string dir = nearest_directory(name);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && d.have_local_device && st.st_dev == d.local_device)
      return true;
    struct statfs fs;
    remote = ::statfs(dir.c_str(), &fs) == 0 && network_file_system(long(fs.f_type));
    if (!remote && ::stat(dir.c_str(), &st) == 0) {
      d.have_local_device = true;
      d.local_device = st.st_dev;
    }
  }
  if (!remote) return true;
  if (d.guard == guard_state::on) {
    d.guard = guard_state::on_warned;
    screen().message_box("KORVEL", guard_text);
  }
  return false;
}

}  // namespace btrieve

}  // namespace kor
