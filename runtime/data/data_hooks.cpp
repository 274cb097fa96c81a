// The hooks through which data access ends a run: the interpreter's
// reports once it has installed them, the plain fatal ending before.
#include "runtime/data/data_hooks.h"

#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/file_driver.h"

namespace kor {

namespace {
DataHooks hooks;
}

DataHooks set_data_hooks(const DataHooks& h) {
  DataHooks old = hooks;
  hooks = h;
  return old;
}

void data_exec_error(const char *text) {
  if (hooks.exec_error) hooks.exec_error(text);
  fatal_error(text);
}

void data_misc_error(const char *text) {
  if (hooks.misc_error) hooks.misc_error(text);
  fatal_error(text);
}

void data_prog_exit(int status) {
  if (hooks.prog_exit) hooks.prog_exit(status);
  end_program(status);
}

void data_io_error(const char *operation, int status) {
  if (hooks.io_error) hooks.io_error(operation, status);
  std::string text = std::string(operation) + ": " + io_error_text(status);
  fatal_error(text.c_str());
}

}  // namespace kor
