// The module's entry and the display probe made before Qt would abort on
// a display it cannot open (xcb_connect; a Wayland display's socket).
#include "gui/qt/module_entry.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/qt/qt_bridge.h"

namespace kor::qt {

static const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// A Wayland display: its socket in XDG_RUNTIME_DIR takes a connection.
static bool wayland_opens(const char *name) {
  const char *dir = env("XDG_RUNTIME_DIR");
  std::string path = name[0] == '/' ? name : std::string(dir ? dir : "") + "/" + name;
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

static bool platform_is(const char *platform, const char *name) {
  return platform && std::strncmp(platform, name, std::strlen(name)) == 0;
}

bool display_opens() {
  const char *platform = env("QT_QPA_PLATFORM");
  if (platform && !platform_is(platform, "xcb") && !platform_is(platform, "wayland")) return true;
  if ((!platform || platform_is(platform, "xcb")) && env("DISPLAY")) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (ok) return true;
  }
  const char *wayland = env("WAYLAND_DISPLAY");
  return wayland && (!platform || platform_is(platform, "wayland")) && wayland_opens(wayland);
}

}  // namespace kor::qt

extern "C" int kor_qt_front_end(int *argc, char **argv, int mode) {
  if (!kor::qt::display_opens()) return 0;
  return kor::qt::install(*argc, argv, mode != 0) ? 1 : 0;
}
