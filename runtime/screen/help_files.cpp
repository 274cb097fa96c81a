// The on-line manuals: a help name placed in the manual directory (".chm"
// added to a name without extension) and opened with the desktop's
// opener; a missing file falls back to the main manual, then to a box
// saying the manuals are not installed.
#include <cstdlib>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/base/platform/registry.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/services.h"

namespace kor {

static constexpr size_t kPathMax = 260;

static std::string manual_directory;
static bool manual_directory_known = false;

const std::string& manual_dir() {
  if (!manual_directory_known) {
    char buf[kPathMax + 1];
    if (registry_get(kManualsKey, buf, sizeof buf) > 1) {
      manual_directory = buf;
    } else {
      manual_directory = install_dirs().root + "hvt/help";
    }
    while (manual_directory.size() > 1 && manual_directory.back() == '/')
      manual_directory.pop_back();
    manual_directory_known = true;
  }
  return manual_directory;
}

void reset_manual_dir() {
  manual_directory.clear();
  manual_directory_known = false;
}

static bool is_absolute(const std::string& name) {
  return name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
}

std::string help_file_path(const char *name) {
  std::string path = name && *name ? name : kMainManual;
  if (is_absolute(path)) {
    if (path.size() > kPathMax) path.resize(kPathMax);
  } else {
    path = manual_dir() + "/" + path;
  }
  size_t base = path.find_last_of('/');
  if (path.find('.', base == std::string::npos ? 0 : base) == std::string::npos) path += ".chm";
  return path;
}

// Always through the opener, so that an executable file is never run.
bool open_through_opener(const std::string& path) {
  const char *search = std::getenv("PATH");
  std::string opener;
  if (!find_on_path("xdg-open", search ? search : "", opener)) return false;
  return spawn_program(opener, {"xdg-open", path}) >= 0;
}

void open_help_file(const char *name, int) {
  std::string path = help_file_path(name);
  if (file_exists(path.c_str()) && open_through_opener(path)) return;
  std::string main = manual_dir() + "/" + kMainManual;
  if (file_exists(main.c_str()) && open_through_opener(main)) return;
  screen().message_box(kManualsTitle, kNoManuals);
}

void show_manual_topic(const char *name, int context) { open_help_file(name, context); }

}  // namespace kor
