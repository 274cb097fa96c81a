// Option buttons: a menu's choices and a screen's OPTION buttons laid out
// and drawn, text buttons and buttons made of picture files.
#include "runtime/screen/menu/menu.h"

namespace kor {

int display_menu_screen(uint32_t) { return 0; }
void display_option(uint32_t, int, int, const char *) {}
void display_button(int, int, int, int, const char *, int, int, uint32_t, int, int, int, uint16_t,
                    uint16_t, const char *, uint16_t) {}
void display_picture_button(int, int, int, int, const uint32_t[5], int, uint32_t, const char *,
                            const char *, int, int, uint16_t, uint16_t) {}
std::string picture_file(uint32_t) { return {}; }

}  // namespace kor
