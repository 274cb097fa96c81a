// The choice of front end: the environment, the program's batch probe and
// a probe of the display before Qt would abort on it.
#include "gui/front_end/front_end.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/headless/headless.h"
#include "runtime/base/platform/settings.h"
#include "runtime/screen/record/record_entry.h"

#ifdef KOR_WITH_QT
#include <xcb/xcb.h>

#include "gui/qt/qt_bridge.h"
#endif

namespace kor::frontend {

static const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

front_end_kind choose_front_end(int argc, char **argv, batch_probe batch) {
#ifndef KOR_WITH_QT
  (void)argc, (void)argv, (void)batch;
  return front_end_kind::headless;
#else
  const char *headless = env("KORVEL_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return front_end_kind::headless;
  if (!env("DISPLAY") && !env("WAYLAND_DISPLAY") && !env("QT_QPA_PLATFORM"))
    return front_end_kind::headless;
  if (batch && batch(argc, argv)) return front_end_kind::headless;
  return front_end_kind::qt;
#endif
}

// A Wayland display: its socket in XDG_RUNTIME_DIR takes a connection.
static bool wayland_opens(const char *name) {
  std::string path = name[0] == '/' ? name : std::string(env("XDG_RUNTIME_DIR") ? env("XDG_RUNTIME_DIR") : "") + "/" + name;
  sockaddr_un a{};
  if (path.size() >= sizeof a.sun_path) return false;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

bool display_opens() {
  const char *platform = env("QT_QPA_PLATFORM");
  // A platform without a display server (offscreen, minimal, vnc...).
  if (platform && std::strncmp(platform, "xcb", 3) != 0 &&
      std::strncmp(platform, "wayland", 7) != 0)
    return true;
#ifdef KOR_WITH_QT
  bool want_x = !platform || std::strncmp(platform, "xcb", 3) == 0;
  if (want_x && env("DISPLAY")) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (ok) return true;
  }
#endif
  const char *wayland = env("WAYLAND_DISPLAY");
  return wayland && (!platform || std::strncmp(platform, "wayland", 7) == 0) && wayland_opens(wayland);
}

static const char *display_name() {
  if (env("DISPLAY")) return env("DISPLAY");
  if (env("WAYLAND_DISPLAY")) return env("WAYLAND_DISPLAY");
  return env("QT_QPA_PLATFORM");
}

front_end_kind install_front_end(int argc, char **argv, batch_probe batch) {
  load_workstation_settings();
  front_end_kind kind = choose_front_end(argc, argv, batch);
#ifdef KOR_WITH_QT
  if (kind == front_end_kind::qt) {
    if (display_opens()) {
      static int qt_argc = 1;  // Qt keeps its own view of the arguments
      static char *qt_argv[] = {argc > 0 ? argv[0] : const_cast<char *>("korvel"), nullptr};
      if (qt::install(qt_argc, qt_argv, gui_menu_tree())) return kind;
    }
    const char *program = argc > 0 ? argv[0] : "korvel";
    const char *slash = std::strrchr(program, '/');
    std::fprintf(stderr, "%s: cannot open the display %s; running without it\n",
                 slash ? slash + 1 : program, display_name());
    std::fflush(stderr);
    kind = front_end_kind::headless;
  }
#endif
  headless::install();
  return kind;
}

}  // namespace kor::frontend
