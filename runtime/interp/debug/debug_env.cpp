// The debugger's state, each program's environment, the debug window with
// its message rows, the seams that put the debugger behind the executor,
// the run and CALL, and the help window.
#include <algorithm>
#include <map>

#include "runtime/interp/call/call_seams.h"
#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/debug/debugger.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/screen/model.h"

namespace kor {

namespace {

// Keeps one debugger environment per running program, keyed by its frame, beside a single
// process-wide DebugState that holds the stepping and the debug window. An environment is made by
// debug_env(true) and lives until debug_release, which the cleanup hook reaches through
// release_current. The executor comes in through g_seams to ask about breakpoints and stepping and
// to open the command loop. A change to breakpoints or step mode has to be followed by
// debug_rearm, which recomputes g_debug_armed from both. DebugCallSeams sits on top of the earlier
// CALL seams and carries the stepping across a CALL.
std::map<const ProgFrame *, DebugEnv>& envs() {
  static std::map<const ProgFrame *, DebugEnv> m;
  return m;
}

constexpr const char *kWindowTitle = "KORVEL-4GL Interactive Debugging Facility";

}  // namespace

DebugState& dbg() {
  static DebugState s;
  return s;
}

// The pointer leads into a std::map node, so it stays good while other programs' environments come
// and go, until this program's own entry is erased.
DebugEnv *find_debug_env(const ProgFrame *p) {
  auto it = envs().find(p);
  return it == envs().end() ? nullptr : &it->second;
}

DebugEnv *debug_env(bool create) {
  ProgFrame *p = current_program();
  if (!p) return nullptr;
  if (DebugEnv *e = find_debug_env(p)) return e;
  if (!create) return nullptr;
  // A new environment turns single stepping on, so creating one is not a neutral lookup; callers
  // that only want to ask pass create as false.
  DebugEnv& e = envs()[p];
  e.program = p;
  dbg().step_mode = 1;
  debug_rearm();
  return &e;
}

void debug_rearm() {
  bool armed = dbg().step_mode != 0;
  // Breakpoints of every environment count, not just the current program's, so a caller's
  // breakpoint keeps the flag up while a called program runs.
  for (const auto& [program, env] : envs()) armed = armed || !env.breakpoints.empty();
  g_debug_armed = armed;
}

void debug_release(ProgFrame& p) {
  DebugEnv *e = find_debug_env(&p);
  if (!e) return;
  // The trace file goes first because its handle lives in the environment that the erase destroys.
  // Rearming comes last, since the erased breakpoints may have been the only ones.
  trace_file_close(*e);
  envs().erase(&p);
  debug_rearm();
}

KeepCurrentWindow::KeepCurrentWindow() : current_(model().current) {}
KeepCurrentWindow::~KeepCurrentWindow() { model().current = static_cast<model_window *>(current_); }

screen_window *debug_parent_window() {
  if (screen_window *root = screen().state().root_window) return root;
  return model().root;
}

screen_window *debug_window() {
  DebugState& d = dbg();
  if (d.window) return d.window;
  ScreenServices& s = screen();
  screen_window *root = debug_parent_window();
  // With a 24-row root the window's position works out as 19; a root shorter than 5 rows gives 0
  // instead of a negative row.
  int rows = root ? root->height : s.state().screen_rows;
  KeepCurrentWindow keep;
  screen_window *w = s.new_window(root, 0x18, 5, 60, std::max(0, rows - 5), 10);
  if (!w) {
    s.message_line("Can't create debug window");
    prog_exit(-1);
  }
  if (s.show_window(w, kWindowTitle) < 0) {
    s.message_line("Can't activate debug window");
    s.free_window(w);
    prog_exit(-1);
  }
  // Stored only once the window is shown, so later calls reuse a window that was fully set up.
  d.window = w;
  return w;
}

void debug_free_window() {
  DebugState& d = dbg();
  if (!d.window) return;
  screen().free_window(d.window);
  d.window = nullptr;
}

void debug_message(const std::string& text) {
  screen_window *w = debug_window();
  ScreenServices& s = screen();
  int last = w->height - 1;
  // For a height of 5, last is 4: rows 0 to 3 scroll and the new text goes on row 3, leaving row 4
  // untouched. The text is cut to one less than the width.
  if (last >= 2) s.scroll_window_lines(w, 0, last - 1, 1);
  s.clear_window_area(w, last - 1, 0, 1, w->width, 0);
  std::string t = text.substr(0, static_cast<size_t>(std::max(0, w->width - 1)));
  s.print_at(w, 0, last - 1, 0, t.c_str());
  s.refresh_window(w);
}

namespace {

// The executor's question at every statement header.
bool seam_is_breakpoint(uint32_t proc, uint32_t op, int) {
  DebugEnv *e = debug_env(false);
  if (!e) return false;
  for (auto it = e->breakpoints.begin(); it != e->breakpoints.end(); ++it) {
    if (it->proc != proc || it->stmt != op) continue;
    if (it->temporary) {
      DebugState& d = dbg();
      d.listed_proc = proc;
      d.current_stmt = op;
      d.step_count = 0;
      // The erase ends the iterator's life, so the function returns without going on with the
      // loop. The flag is recomputed because this may have been the last breakpoint.
      e->breakpoints.erase(it);
      debug_rearm();
    }
    return true;
  }
  return false;
}

bool seam_step_mode() { return dbg().step_mode != 0; }
void seam_command_loop(uint32_t op, int) { debug_command_loop(op, nullptr); }

DebugSeams g_seams{seam_is_breakpoint, seam_step_mode, seam_command_loop};

void hook_help() { debug_help_window(); }
void hook_loop(const char *first) { debug_command_loop(0, first); }

void release_current() {
  if (ProgFrame *p = current_program()) debug_release(*p);
}

class DebugCallSeams : public CallSeams {
 public:
  explicit DebugCallSeams(CallSeams *below) : below_(below) {}
  bool server_connected() override { return below_ ? below_->server_connected() : false; }
  int server_change_dir(const std::string& path) override {
    return below_ ? below_->server_change_dir(path) : CallSeams::server_change_dir(path);
  }
  bool transaction_open() override { return below_ ? below_->transaction_open() : false; }
  int take_db_handle() override { return below_ ? below_->take_db_handle() : 0; }
  void give_back_db_handle(int h) override {
    if (below_) below_->give_back_db_handle(h);
  }
  int refresh_db_state() override { return below_ ? below_->refresh_db_state() : 0; }
  void set_data_directory(const std::string& program, const std::string& dir) override {
    if (below_) below_->set_data_directory(program, dir);
    else CallSeams::set_data_directory(program, dir);
  }
  void close_active_spool(ProgFrame& p) override {
    if (below_) below_->close_active_spool(p);
  }
  // The calling program's stepping kept in its environment, the called
  // program started in the same stepping.
  void debug_save_state(ProgFrame& p) override {
    DebugState& d = dbg();
    DebugEnv *e = find_debug_env(&p);
    if (!e) return;
    e->saved_step_mode = d.step_mode;
    e->saved_stmt = d.current_stmt;
    e->saved_proc = d.listed_proc;
    e->saved_number = d.stmt_number;
    // Calls can nest, so callers are stacked and the latest one saved is the first restored.
    stack_.push_back(&p);
  }
  void debug_restore_state() override {
    if (stack_.empty()) return;
    ProgFrame *p = stack_.back();
    stack_.pop_back();
    DebugEnv *e = find_debug_env(p);
    if (!e) return;
    DebugState& d = dbg();
    d.step_mode = e->saved_step_mode;
    d.current_stmt = e->saved_stmt;
    d.listed_proc = e->saved_proc;
    d.stmt_number = e->saved_number;
    // An open trace or a watch needs every statement examined, so bit 0x2 is added to whatever was
    // saved: 0 becomes 2, 1 becomes 3.
    if (e->trace || !e->watches.empty()) d.step_mode |= 0x2;
    debug_rearm();
  }

 private:
  CallSeams *below_;
  std::vector<ProgFrame *> stack_;
};

}  // namespace

void install_debugger() {
  debug_seams() = &g_seams;
  run_hooks().debug_help_window = hook_help;
  run_hooks().debug_command_loop = hook_loop;
  run_hooks().debug_fatal_entry = debug_fatal_entry;
  static DebugCallSeams *seams = nullptr;
  // The wrapper is built once; a second install would otherwise put another wrapper on top of the
  // first.
  if (!seams) {
    seams = new DebugCallSeams(set_call_seams(nullptr));
    set_call_seams(seams);
  }
  add_cleanup_hook(cleanup_program, release_current);
}

}  // namespace kor
