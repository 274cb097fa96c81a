// Children: a CALL run by a second korspl, an enquiry run by korsql, a
// command.  The system's own programs are started by absolute path from
// the installation's bin/ with argument vectors; only COMMAND runs a
// command line.  A child's exit code becomes the exit status; a child
// korspl hands its RETURNING values back through a private file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/run_options.h"

namespace kor {

namespace ot = optab;
namespace cr = optab::command_record;

namespace {

void show(const char *format, const std::string& name, int n = 0) {
  char text[kFormatBufferSize];
  std::snprintf(text, sizeof text, format, name.c_str(), n);
  screen().display_message(text);
}

// The return-parameters file: made empty, owner-only, by this process;
// removed on every way out but the one that reads it.
struct ReturnFile {
  std::string path;
  ~ReturnFile() {
    if (!path.empty()) unlink(path.c_str());
  }
  bool make() { return temp_file_create("", "", true, path, "Ret") == 0; }
  void handed_over() { path.clear(); }
};

// The .op6 of a program along KORPATH, or "".
std::string table_on_path(const std::string& name) {
  std::string found;
  if (find_in_path(found, with_extension(name, ".op6"), 0) < 0) return "";
  struct stat st;
  return stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? found : "";
}

// The arguments before the name.
arg_vector fixed_arguments(int kind, uint16_t flags, ReturnFile *ret) {
  const InstallDirs& dirs = install_dirs();
  bool batch = run_settings().batch;
  if (kind == 63) {
    arg_vector v = {dirs.bin + "korspl"};
    if (ret) v.insert(v.end(), {"-p", ret->path});
    if (int t = regional().timeout_minutes) v.insert(v.end(), {"-t", std::to_string(t)});
    if (batch) v.push_back("-b");
    ProgFrame *run = run_frame();
    if (run && !run->title.empty()) v.insert(v.end(), {"-d", run->title});
    return v;
  }
  if (kind == 64) {
    arg_vector v = {dirs.bin + "korsql"};
    if (flags & (CALL_SPOOL | CALL_NO_PAUSE))
      v.push_back(std::string("-") + (flags & CALL_SPOOL ? "r" : "") + (flags & CALL_NO_PAUSE ? "p" : ""));
    if (batch) v.push_back("-b");
    return v;
  }
  return {};
}

// A failed change ends the run; the return file goes first.
void change_to(const std::string& dir, ReturnFile& ret) {
  if (change_dir(dir)) return;
  if (!ret.path.empty()) unlink(ret.path.c_str());
  ret.handed_over();
  misc_error("CAN'T CHDIR TO '%s'", dir.c_str());
}

// Start the child: its status (exit code << 8 | signal), -1 when it could
// not be started; 0 for a child not waited for.
int start_child(const arg_vector& argv, uint16_t flags, int kind) {
  if (flags & CALL_NO_WAIT) return spawn_program(argv[0], argv) < 0 ? -1 : 0;
  ScreenServices& s = screen();
  hold_signals();
  s.suspend_screen();
  int status = kind == 62 && !(flags & CALL_NO_XTERM) ? run_in_terminal(argv[0], argv)
                                                      : run_and_wait(argv[0], argv);
  release_signals();
  return status;
}

}  // namespace

int run_child(int kind, uint32_t record, uint32_t branch) {
  ScreenServices& s = screen();
  s.flush_message_line();
  exit_status() = -2;
  const ot::Table& t = current_program()->table;
  ot::Rec cmd = t.rec(record, cr::size);
  uint16_t flags = static_cast<uint16_t>(cmd.get(cr::flags));
  // A child not waited for cannot hand values back.
  uint32_t returns = kind == 63 && !(flags & CALL_NO_WAIT) ? cmd.get(cr::returning) : 0;
  ReturnFile ret;
  if (returns && !ret.make()) return 0;
  arg_vector argv = fixed_arguments(kind, flags, returns ? &ret : nullptr);

  uint32_t home = cmd.get(cr::home);
  if (home) change_to(expression_text(home), ret);
  std::string name = expression_text(cmd.get(cr::name));
  std::string run_dir = run_frame() ? run_frame()->working_directory : std::string();
  auto change_back = [&] {
    if (home && !(flags & CALL_BATCH)) change_to(run_dir, ret);
  };
  if (kind == 63 && branch) {
    std::string found = table_on_path(name);
    if (found.empty()) {
      change_back();
      return 0;
    }
    name = found;
  }
  arg_vector params;
  add_parameter_texts(cmd.get(cr::args), parameter_limit(cmd.get(cr::max_params)), true, params);
  if (kind == 62) {
    argv = command_vector(name, params);
  } else {
    argv.push_back(name);
    argv.insert(argv.end(), params.begin(), params.end());
  }

  int status = start_child(argv, flags, kind);
  if (!(flags & (CALL_NO_WAIT | CALL_NO_REFRESH))) s.resume_screen(1);
  change_back();

  int sig = status & 0xFF;
  bool ok = false;
  if (status == 0) {
    ok = true;
  } else if (status == -1) {
    show("Can't execute '%s'", name);
  } else if (flags & CALL_BATCH) {
    if (!branch) show("Error executing batch program '%s'", std::string("bin/korbatch"));
  } else if (kind == 63 && sig) {
    if (!branch) show("Error executing 4GL program '%s'", name);
  } else if (kind == 64) {
    s.state().pending_acknowledge = true;
    s.flush_message_line();
    if (!branch) show("Error executing QUERY '%s'", name);
  } else if (sig) {
    show("'%s' terminated with signal %d", name, sig & 0x7F);
    exit_status() = -1;
  } else {
    ok = true;
  }
  if (!ok) return 0;
  exit_status() = static_cast<int16_t>((status >> 8) & 0xFF);
  if (returns) {
    std::string path = ret.path;
    ret.handed_over();
    load_return_values(returns, nullptr, &path);
  }
  return 1;
}

}  // namespace kor
