// korprobe: dispatch a command to the file that registered it.
//   korprobe demo          run every command's demonstration
//   korprobe <cmd> args... one command
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tools/probe/probe.h"

namespace probe {

struct Command {
  const char *usage;
  Handler handler;
};

static std::map<std::string, Command>& commands() {
  static std::map<std::string, Command> table;
  return table;
}

Registrar::Registrar(const char *name, const char *usage, Handler h) {
  commands()[name] = Command{usage, h};
}

}  // namespace probe

static int usage() {
  std::fprintf(stderr, "usage: korprobe <command> [args...]\n");
  for (const auto& [name, c] : probe::commands())
    std::fprintf(stderr, "  %-12s %s\n", name.c_str(), c.usage);
  return 255;
}

// Every command named "demo-..." shows one area; "demo" runs them all.
static int run_demo() {
  std::printf("KORVEL-4GL runtime library probe\n");
  int rc = 0;
  for (const auto& [name, c] : probe::commands()) {
    if (name.rfind("demo-", 0) != 0) continue;
    std::printf("\n== %s\n", name.c_str() + 5);
    if (c.handler(probe::Args{}) != 0) rc = 1;
  }
  return rc;
}

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "demo") == 0) return run_demo();
  auto& table = probe::commands();
  auto it = table.find(argv[1]);
  if (it == table.end()) return usage();
  probe::Args args(argv + 2, argv + argc);
  return it->second.handler(args);
}
