// The screen customiser: F7 starts the outside customiser program, found
// through the key store, on the current program, its customisation file,
// the current screen and the screen's modes.
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/base/platform/registry.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/io.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

constexpr const char *kCustomiserPath = "/HKEY_LOCAL_MACHINE/Software/KORVEL/KORSCR/Path_op6";
constexpr const char *kLaunchMessage = "/HKEY_CURRENT_USER/Software/KORVEL/KorScreen/LaunchMessage";
constexpr const char *kLaunchTitle = "Screen Customiser Launch";
constexpr const char *kLaunchNote =
    "NOTE: Changes made to a screen will not take effect until you exit back to the main menu.";
constexpr int kPathMax = 259, kLaunchMessageMax = 99;
// Modes the customiser is not told of: next, prev, next-scr, prev-scr, ~-show.
constexpr uint32_t kUnlistedModes = 0x11E0;
constexpr uint16_t kPromptForSearch = 0x0800;

// The names of the screen's modes the customiser may change, joined by ",".
std::string mode_names(const ScreenFrame& f) {
  const ot::Table& t = current_program()->table;
  bool all = proc_rec(f.proc).get(ot::proc::proc_flags) & kPromptForSearch;
  std::string names;
  for (uint32_t mode : f.modes) {
    ot::Rec m = table_rec(mode, ot::mode::size);
    std::string name = t.name(m.get(ot::mode::name));
    if ((!all && (m.get(ot::mode::flags) & kUnlistedModes)) || name == "~-custom") continue;
    if (!names.empty()) names += ',';
    names += name;
  }
  return names;
}

}  // namespace

int launch_screen_customiser() {
  ProgFrame *program = current_program();
  if (!program || !program->loaded()) return 0;
  char path[kPathMax + 1];
  if (registry_get(kCustomiserPath, path, sizeof path) <= 1) {
    screen().display_message_fmt("%s", get_msg(10079));
    screen().flush_message_line();
    return 0;
  }
  arg_vector argv = {path, program->path};
  if (!program->custom_path.empty()) {
    argv.push_back("-m");
    argv.push_back(program->custom_path);
  }
  ScreenFrame *f = screen_top();
  if (f && f->proc) {
    ot::Rec p = proc_rec(f->proc);
    argv.push_back("-s");
    argv.push_back(program->table.name(p.get(ot::proc::name)));
    if ((p.get(ot::proc::proc_flags) & ot::proc::kind_mask) == ot::proc::SCREEN) {
      std::string modes = mode_names(*f);
      if (!modes.empty()) {
        argv.push_back("-c");
        argv.push_back(modes);
      }
    }
  }
  char note[kLaunchMessageMax + 1] = "Y";
  if (registry_get(kLaunchMessage, note, sizeof note) <= 1) std::strcpy(note, "Y");
  if (note[0] != 'N' && note[0] != 'n') screen().message_box(kLaunchTitle, kLaunchNote);
  screen().flush_message_line();
  run_nowait(argv);
  return 0;
}

void install_screen_actions() { hot_key_hooks().screen_customiser = launch_screen_customiser; }

}  // namespace kor
