// f6-standin: the outside tool that the runtime's F6 key starts, given the
// main window's id in decimal (0 without a window).  It says which window
// it was started for and ends; an id that is not a decimal number is
// refused with its usage.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  const char *id = argc == 2 ? argv[1] : "";
  bool decimal = *id != '\0' && std::strspn(id, "0123456789") == std::strlen(id);
  if (!decimal) {
    std::fprintf(stderr, "usage: f6 WINDOW-ID\n");
    return 2;
  }
  std::fprintf(stderr, "F6 tool for window %s\n", id);
  return 0;
}
