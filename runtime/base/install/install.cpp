// Working out the installation directories (local and network).
#include "runtime/base/install/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "runtime/base/install/env_alerts.h"

namespace kor {

// Finds where the installation lives and keeps the answer for the process. work_out_install_dirs
// takes the local root from KORVEL or else from the program's path, then network_root accepts or
// refuses NETKORVEL. install_dirs fills one shared holder on first use, so later changes to the
// variables count only after reset_install_dirs. Working out the directories can itself change the
// environment, as a refused NETKORVEL is emptied.
static const char kNotNetwork[] =
    "The NETKORVEL environment does not point to a\n"
    "network directory.  This setting will be ignored!";

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string root_from_program(const std::string& program_path) {
  auto last = program_path.rfind('/');
  // "/opt/korvel/bin/edit" is cut to "/opt/korvel" and gives "/opt/korvel/". A separator at
  // position 0 is handled here because last - 1 would wrap round and search the whole path.
  if (last == std::string::npos || last == 0) return "/korvel/";
  auto before = program_path.rfind('/', last - 1);
  if (before == std::string::npos) return "/korvel/";
  return with_slash(program_path.substr(0, before));
}

std::string program_file() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error, so a full buffer counts as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
  buf.resize(static_cast<size_t>(n));
  return buf;
}

static bool same_directory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  // Device and inode identify the directory, so a symbolic link or another spelling of the local
  // root is recognised too.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

static bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The network installation: NETKORVEL naming an existing directory other
// than the local installation.  Anything else clears the variable.
static std::optional<std::string> network_root(const std::string& root) {
  const char *net = std::getenv("NETKORVEL");
  if (!net || !*net) return std::nullopt;
  std::string dir = with_slash(net);
  if (!is_directory(dir)) {
    setenv("NETKORVEL", "", 1);
    return std::nullopt;
  }
  if (same_directory(dir, root)) {
    env_warning_box("KORVEL", kNotNetwork);
    // Emptied so that the warning does not come again after reset_install_dirs.
    setenv("NETKORVEL", "", 1);
    return std::nullopt;
  }
  return dir;
}

InstallDirs work_out_install_dirs(const std::string& program_path) {
  InstallDirs d;
  const char *korvel = std::getenv("KORVEL");
  d.root = (korvel && *korvel) ? with_slash(korvel) : root_from_program(program_path);
  d.bin = d.root + "bin/";
  d.lib = d.root + "lib/";
  auto net = network_root(d.root);
  d.network = net.has_value();
  d.net_root = net ? *net : d.root;
  d.net_lib = d.net_root + "lib/";
  return d;
}

static std::optional<InstallDirs>& dirs_holder() {
  static std::optional<InstallDirs> dirs;
  return dirs;
}

void init_install_dirs() {
  auto& dirs = dirs_holder();
  if (!dirs) dirs = work_out_install_dirs(program_file());
}

const InstallDirs& install_dirs() {
  init_install_dirs();
  return *dirs_holder();
}

// References obtained from install_dirs() before this call must not be used afterwards.
void reset_install_dirs() { dirs_holder().reset(); }

}  // namespace kor
