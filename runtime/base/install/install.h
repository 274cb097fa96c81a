// The installation directories: where the programs, the configuration
// files and the message texts of this installation live.
#pragma once
#include <string>

namespace kor {

// Every directory ends in '/'.
struct InstallDirs {
  std::string root;      // KORVEL, else two levels above the program file
  std::string bin;       // root + "bin/"
  std::string lib;       // root + "lib/"
  std::string net_root;  // NETKORVEL when it is the network installation, else root
  std::string net_lib;   // net_root + "lib/"
  bool network = false;  // a network installation is in force
};

// Works the directories out from KORVEL, NETKORVEL and the program's own
// path.  A NETKORVEL naming no existing directory is cleared in the
// environment; one naming the local installation itself is cleared with a
// warning.  Uncached: install_dirs() is what callers use.
InstallDirs work_out_install_dirs(const std::string& program_path);

// The directories of this process, worked out on first need and kept.
const InstallDirs& install_dirs();
void init_install_dirs();

// Forget the directories so that the next install_dirs() works them out
// again (tests, and a program that has changed KORVEL).
void reset_install_dirs();

// The path of the running program (/proc/self/exe), or "" when unknown.
std::string program_file();

// The installation directory for a program path: the path cut at its
// last separator and once more, with '/' added; "/korvel/" when the path
// has fewer than two separators.
std::string root_from_program(const std::string& program_path);

// A directory path with '/' added when it does not end in one.
std::string with_slash(std::string dir);

}  // namespace kor
