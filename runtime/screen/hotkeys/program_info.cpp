// The program-information window (F9): who runs what, the program's
// version and the runtime's release; a level-9 user may enter the
// debugger from it, with a first command.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/release.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/text/param_list.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/io.h"

namespace kor {

namespace {

// Collects the facts about the user, the running program and the current screen into one
// program_info, then draws them as labelled rows in a window. Collecting and drawing are separate,
// so the drawing works from any filled program_info, and the program and screen flags decide which
// groups of rows appear. Closing the window ends the matter for users below level 9; others answer
// a question that may start the debugger once the window is gone.
constexpr uint32_t kHeading = 0x90, kLabel = 0x20010, kNote = 0x80;
constexpr int kValueColumn = 12, kAnswerMax = 199, kVersionMax = 199;
constexpr const char *kNoWindow = "Can't allocate window";
constexpr const char *kHeaderMark = "$Header:";

std::string header_text(const ProgFrame& p, optab::Field f) {
  return std::string(p.table.text(p.table.head(f)));
}

// The first VERSION-NUMBER text of the program, or none.
bool first_version(const ProgFrame& p, std::string& out) {
  // Entry 0 means the program has no version list, which program_version_text then shows as
  // "Unknown".
  uint32_t entry = p.table.head(optab::header::version_list);
  if (!entry) return false;
  out = std::string(p.table.text(p.table.rec(entry, optab::version_entry::size)
                                     .get(optab::version_entry::text)));
  return true;
}

std::string version_of(const ProgFrame& p) {
  std::string first;
  bool has = first_version(p, first);
  // These strings own the text that the pointers below refer to, so they must live until
  // program_version_text returns.
  std::string v[3] = {header_text(p, optab::header::dict1_version),
                      header_text(p, optab::header::dict2_version),
                      header_text(p, optab::header::dict3_version)};
  const char *dicts[3] = {v[0].c_str(), v[1].c_str(), v[2].c_str()};
  return program_version_text(has ? first.c_str() : nullptr, dicts,
                              uint16_t(p.table.head(optab::header::flags)));
}

// Whether any entry of the screen's customisation carries a filter.
bool has_filter(const unsigned char *custom) {
  // The frame holds the customisation as plain bytes; a null one counts as having no filter.
  const custom_list *list = reinterpret_cast<const custom_list *>(custom);
  for (const custom_node *n = list ? list->first : nullptr; n; n = n->next)
    if (!n->filter.empty()) return true;
  return false;
}

void screen_rows(program_info& info, const ScreenFrame& f) {
  // A frame without a program of its own uses the current one. If that is not loaded or the frame
  // has no procedure, info.screen stays false and the whole screen group is left out.
  ProgFrame *p = f.program ? f.program : current_program();
  if (!p || !p->loaded() || !f.proc) return;
  info.screen = true;
  optab::Rec proc = p->table.rec(f.proc, optab::proc::size);
  info.screen_name = p->table.name(proc.get(optab::proc::name));
  info.customised = f.customisation != nullptr;
  info.custom_filter = info.customised && has_filter(f.customisation);
  uint32_t primary = proc.get(optab::proc::primary);
  if (primary) {
    info.primary = p->table.name(p->table.rec(primary, optab::object::size).get(optab::object::name));
    // object_file_name is given only the object, so the screen's program is made current for the
    // call and the former one is put back afterwards.
    ProgFrame *was = current_program();
    set_program(p);
    info.file = object_file_name(primary);
    set_program(was);
  }
  info.version = version_of(*p);
}

std::string time_text(long long now) { return time_24(now); }

// Moves r on to the next row, which is why a note beside the value just printed goes to r - 1.
void row(model_window *w, int& r, const char *label, const std::string& value) {
  print_at(w, kLabel, r, 2, label);
  print_at(w, 0, r, kValueColumn, value.c_str());
  ++r;
}

// Values start at column 12, so adding 14 leaves two blanks after the name. A name of 30
// characters puts the note at column 44; up to 26 characters it stands at 40.
void note(model_window *w, int r, size_t name_length, const char *text) {
  print_at(w, kNote, r, std::max<int>(40, int(name_length) + 14), text);
}

// The level-9 question; the answer, "N" when left as it was.
std::string debugger_answer(model_window *w) {
  print_at(w, kLabel, w->height - 1, 29, get_msg(10053));
  // Preset to "N", so leaving the field unchanged declines the debugger; a negative result from
  // the field declines too, whatever was typed.
  char answer[kAnswerMax + 1] = "N";
  int r = input_field(w, 0, w->height - 1, 73, answer, kAnswerMax, 0, 1, 4);
  if (r < 0) return "N";
  return answer;
}

}  // namespace

std::string program_version_text(const char *version, const char *dict_versions[3],
                                 uint16_t header_flags) {
  std::string out;
  if (!version) {
    out = "Unknown";
  } else if (std::strncmp(version, kHeaderMark, std::strlen(kHeaderMark)) == 0) {
    // For "$Header: a.p,v 7.3 x" the text after the comma is "v 7.3 x"; dropping the v and the
    // blanks and stopping at the next blank leaves "7.3". Without a comma the version is empty.
    const char *comma = std::strchr(version, ',');
    const char *at = comma ? comma + 1 : "";
    if (*at == 'v') ++at;
    while (*at == ' ') ++at;
    out.assign(at, std::strcspn(at, " "));
  } else {
    out = std::string(version).substr(0, kVersionMax);
  }
  auto has = [&](int i) { return dict_versions && dict_versions[i] && *dict_versions[i]; };
  // The third version alone does not open the brackets. Both slashes are printed even around
  // missing parts, so "a", none, "c" gives " (a//c)".
  if (has(0) || has(1)) {
    out += " (";
    if (has(0)) out += dict_versions[0];
    out += "/";
    if (has(1)) out += dict_versions[1];
    out += "/";
    if (has(2)) out += dict_versions[2];
    out += ")";
  }
  out += " - ";
  out += header_flags & 0x4000 ? "Customer Local Version" : "Unknown Source of Release";
  return out;
}

// Prints on the window's cursor row, which the caller must set beforehand.
void print_param_list(model_window *w, const std::vector<std::string>& params) {
  print_at(w, 0, w->cursor_row, kValueColumn, format_param_list(params, 299).c_str());
}

program_info current_program_info() {
  program_info info;
  info.user = user_profile().login.empty() ? login_name() : user_profile().login;
  info.security_level = user_profile().security_level;
  info.now = clock_now();
  // The path and parameters come from the run frame, but the customisation file below comes from
  // the current program, which may be a different frame.
  ProgFrame *run = run_frame();
  if (run && run->loaded()) {
    info.program = true;
    char cwd[4096];
    info.cwd = getcwd(cwd, sizeof cwd) ? cwd : "";
    info.program_path = run->path;
    info.params = run->params;
    ProgFrame *p = current_program();
    if (p && !p->custom_path.empty() && p->custom_lists) info.custom_file = p->custom_path;
  }
  if (ScreenFrame *f = screen_top()) screen_rows(info, *f);
  const help_state_t& h = help_state();
  // The field help has at hand comes first; the saved one is used only when there is none.
  if (h.has_field) info.field = h.field.name;
  else if (h.has_saved) info.field = h.saved.name;
  return info;
}

void show_program_info() { show_program_info_of(current_program_info()); }

void show_program_info_of(const program_info& info) {
  ScreenFrame *f = screen_top();
  // Without a screen frame, or with a frame that has no window, the new window gets no parent.
  model_window *parent = f && f->window ? as_model(f->window) : nullptr;
  model_window *w = new_window(parent, 0x808, 17, 78, 5, 1);
  if (!w) {
    display_message(kNoWindow);
    return;
  }
  show_window(w, get_msg(10054));
  print_at(w, kHeading, 0, 1, kProductBanner + 4);
  int r = 2;
  row(w, r, "USER    :", info.user);
  if (info.program) {
    row(w, r, "CWD     :", info.cwd);
    row(w, r, "PROGRAM :", info.program_path);
    print_at(w, kLabel, r, 2, "PARAMS  :");
    // print_param_list takes its row from here, so this must be set before the call.
    w->cursor_row = r++;
    print_param_list(w, info.params);
  }
  if (info.screen) {
    row(w, r, "SCREEN  :", info.screen_name);
    if (info.customised)
      note(w, r - 1, info.screen_name.size(), get_msg(info.custom_filter ? 10103 : 10077));
    row(w, r, "PRIMARY :", info.primary);
    if (info.user_sort) note(w, r - 1, info.primary.size(), get_msg(10045));
    row(w, r, "FILE    :", info.file);
    row(w, r, "FIELD   :", info.field);
    row(w, r, "VERSION :", info.version);
  }
  row(w, r, "4GL     :", std::string(kReleaseBanner + 5) + "  (BTRIEVE Version)");
  if (!info.custom_file.empty()) row(w, r, "QVD FILE:", info.custom_file);
  row(w, r, "TIME    :", time_text(info.now));
  std::string answer;
  // Below level 9 the answer stays empty, and the test after the window closes then returns.
  if (info.security_level < 9)
    wait_acknowledge(w);
  else
    answer = debugger_answer(w);
  // The window is freed and the screen flushed before the debugger can start, so it does not run
  // with this window still open.
  free_window(w);
  screen().flush_screen();
  if (answer.empty() || !(answer[0] == 'Y' || answer[0] == 'y' || answer[0] == ';')) return;
  // "Y" or a lone ";" enters the debugger with no first command. With ";x" the whole answer is
  // passed on, semicolon included.
  bool command = answer[0] == ';' && answer.size() > 1;
  run_hooks().debug_command_loop(command ? answer.c_str() : nullptr);
}

}  // namespace kor
