// korprobe: a developer's probe that tries the runtime library's routines
// from the shell.  Each source file registers its own commands.
#pragma once
#include <string>
#include <vector>

namespace probe {

using Args = std::vector<std::string>;
using Handler = int (*)(const Args& args);

struct Registrar {
  Registrar(const char *name, const char *usage, Handler h);
};

}  // namespace probe

#define PROBE_COMMAND(ident, name, usage) \
  static int ident(const probe::Args& args); \
  static probe::Registrar ident##_reg(name, usage, ident); \
  static int ident(const probe::Args& args)
