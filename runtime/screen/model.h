// The character-screen model: a tree of windows, each holding a list of
// display objects (fields, texts, buttons, boxes, regions, pictures, grids
// and their columns, radio buttons and check boxes).  The model is plain
// records over process-wide state; a front end renders it and is reached
// only through the GUI bridge (runtime/screen/bridge.h).  Places and sizes
// are character cells relative to the owning window.  A null window
// argument always means the default window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/services/screen.h"

namespace kor {

struct display_object;

// The screen the model lays windows on, and the limits of any window.
inline constexpr int kScreenRows = 24;
inline constexpr int kScreenColumns = 80;
inline constexpr int kWindowLimit = 255;

// A window of the model.  The callers' view (size, place, output cursor,
// flags) is the base; the rest is the model's and the front end's.
struct model_window : screen_window {
  model_window *parent = nullptr;
  model_window *next_sibling = nullptr;
  model_window *first_child = nullptr;    // newest child
  display_object *oldest = nullptr;       // tail of the object list
  display_object *focus = nullptr;        // the front end's current object
  display_object *newest = nullptr;       // head of the object list
  double dwidth = 0, dheight = 0, dcolumn = 0, drow = 0;  // as given
  uint16_t foreground = 0, background = 0;
  std::string help_topic;
  int16_t placement = 0;                  // 0 by cells, 1..9 a keypad place
  int16_t origin_column = 0, origin_row = 0;
  int16_t pixel_width = 0, pixel_height = 0, pixel_x = 0, pixel_y = 0;
  uint32_t fkey_mask = 0;                 // bit n: F(n+1) comes as 0x8000|(n+1)
  void *gui_window = nullptr;             // the front end's window, null until shown
};

// Window flags, each bit once for the whole tree.
enum : uint32_t {
  WIN_NO_FRAME = 0x00000002,        // drawn in the main frame's client area
  WIN_TITLED = 0x00000008,          // framed window with a title
  WIN_SCROLL_BAR = 0x00000040,      // vertical scroll bar (rebuilds, widens the main window)
  WIN_SCROLL_BAR_ROOM = 0x00000080, // room kept for a scroll bar
  WIN_TWO_PANE = 0x00000100,        // two-pane dialog: region scrolling comes as -29
  WIN_SECOND_CELLS = 0x00000200,    // second (fixed-pitch) character-cell size
  WIN_MENU_BAR = 0x00000400,        // carries a menu bar; no default-button look
  WIN_DEFAULT = 0x00000800,         // default window and button dialogs
  WIN_MENU = 0x00001000,            // menu window (menu icon, menu tree)
  WIN_END_PASSES = 0x00002000,      // End (-3) is passed on, else taken as -4
  WIN_CLICK_CORRECT = 0x00004000,   // clicks on the current row / refused clicks: -32
  WIN_TREE_MENU = 0x00008000,       // menu-tree link without a hot-key-menu request
  WIN_GRID_POPUP = 0x00010000,      // grid column popup commands allowed
  WIN_SIZE_KEPT = 0x00020000,       // size kept in the key store
  WIN_KEEP_TYPED = 0x00040000,      // navigation keys and clicks keep the typed value
  WIN_CAN_QUICK_LINKS = 0x00080000, // the screen can have Quick Links
  WIN_HAS_QUICK_LINKS = 0x00100000, // the current record has Quick Links
  WIN_FULL = WF_FULL_SCREEN,        // 255 x 255 at 0,0, shown maximised
  WIN_FKEY_MASK = 0x00400000,       // a function-key mask is taken
  WIN_GRIDS_HOME = 0x04000000,      // grids scroll home at the next button wait
  WIN_ENDS_ESCAPE = 0x08000000,     // hiding or freeing it ends the forced escape
  WIN_HIDDEN = 0x40000000,          // hidden; the root always has it
};
static_assert(WIN_DEFAULT == WF_DEFAULT);

// Display flags, each bit once with the meaning every part gives it.
enum : uint32_t {
  DF_FRAME_MASK = 0x00000007,       // frame styles; a framed text
  DF_NO_FRAME = 0x00000008,
  DF_WINDOWLESS = 0x00000010,       // drawn on the window's own surface
  DF_ATTR_MASK = 0x000001e0,        // the four character attributes
  DF_ATTR1 = 0x00000020,            // opaque background
  DF_UNDERLINE = 0x00000040,
  DF_BOLD = 0x00000080,
  DF_STRETCH = 0x00000100,          // opaque background; a picture is stretched
  DF_ITALIC = 0x00000200,
  DF_BUTTON_STATE = 0x00000400,
  DF_CHECKED = 0x00000800,          // checked; default button; chosen item
  DF_CURRENT = 0x00001000,          // current item of a menu, button row or list
  DF_LOOSE = 0x00002000,            // cleared when partly inside; no by-id fallback
  DF_CENTRED = 0x00004000,
  DF_ON_GRID = 0x00008000,
  DF_RIGHT = 0x00020000,
  DF_BOTH_ALIGN = 0x00040000,
  DF_COLUMN_TOOLS = 0x00080000,     // column may be sorted, filtered, aggregated
  DF_LOOKUP = 0x00100000,           // active button; lookup button of a field
  DF_DATE_BUTTON = 0x00200000,      // date button; button image
  DF_HIDDEN = 0x00400000,
  DF_ANCHOR = 0x00800000,           // place by the column; never stored
  DF_DISABLED = 0x01000000,
  DF_FIXED_PITCH = 0x02000000,
  DF_PASSWORD = 0x04000000,         // BLANK: shown as a password
  DF_REGION_ROW = 0x08000000,       // stands on its region's current row
  DF_KEY_KIND2 = 0x10000000,        // key kind 2 in translate_key
  DF_OWNS_HELP = 0x20000000,        // the object owns its help line
};

// screen_object_type.
enum : uint8_t {
  OBJ_ANY = 0,
  OBJ_FIELD = 1,
  OBJ_TEXT = 2,
  OBJ_BUTTON = 3,
  OBJ_BOX = 4,
  OBJ_REGION = 5,
  OBJ_PICTURE = 7,
  OBJ_RESERVED = 8,      // reserved: no part of the model makes it
  OBJ_AREA = 9,          // cleared like a box; no screen operation makes it
  OBJ_GRID = 10,
  OBJ_GRID_COLUMN = 11,
  OBJ_RADIO = 12,
  OBJ_CHECK = 13,
};

// The identity masks under which two objects' flags agree.
inline constexpr uint32_t kFieldIdentityMask = 0x0703e200;
inline constexpr uint32_t kObjectIdentityMask = 0xd77fefff;

// The standard OK and Cancel buttons of data-entry screens.
inline constexpr uint32_t kOkButtonId = 0x7f000001;
inline constexpr uint32_t kCancelButtonId = 0x7f000002;

// A colour code passed to a change meaning "back to the default".
inline constexpr uint16_t kDefaultColour = 0x4000;

struct display_object {
  display_object *newer = nullptr, *older = nullptr;
  model_window *window = nullptr;
  uint32_t id = 0;
  int32_t owner_id = 0;                   // grid column: its grid's id
  int width = 0, height = 0, column = 0, row = 0;  // cells, 0..255
  double dwidth = 0, dheight = 0, dcolumn = 0, drow = 0;
  uint32_t flags = 0;
  // The auxiliary record: a button's pictures, a picture, or a scroll
  // region's column stops (4 zero bytes, the stop columns, a 0).
  std::vector<unsigned char> aux;
  void *pictures[5] = {};
  std::string help_line;
  uint16_t foreground = 0, background = 0;
  int16_t width_percent = 0;              // region or grid: its current row
  uint8_t type = 0;
  uint8_t picture_number = 0;             // button picture number
  int16_t pixel_width = 0, pixel_height = 0, pixel_x = 0, pixel_y = 0;
  int16_t font_slot = 0, layout_flags = 0;
  void *control = nullptr;                // the front end's control
};

// -1 when a is below b by more than 0.000001, 1 when above, else 0.
int compare_coords(double a, double b);

// The model's process-wide state.
struct screen_model {
  model_window *root = nullptr;
  model_window *default_window = nullptr;
  model_window *current = nullptr;   // has the focus
  model_window *active = nullptr;    // last made current
  bool root_missing = true;
  int row_limit = kWindowLimit, column_limit = kWindowLimit;
};
screen_model& model();
// The process-wide screen values (those of the installed screen services).
ScreenState& screen_state();
inline model_window *as_model(screen_window *w) { return static_cast<model_window *>(w); }

// Windows.
void init_root_window();
void free_root_window();
void set_screen_size_d(double rows, double columns);
void set_screen_size(int rows, int columns);
model_window *default_window(const char *title);
model_window *new_window_d(model_window *parent, uint32_t flags, double height, double width,
                           double row, double column);
model_window *new_window(model_window *parent, uint32_t flags, int height, int width, int row,
                         int column);
int show_window(model_window *w, const char *title);
void free_window(model_window *w);
void set_window_flags(model_window *w, int mode, uint32_t flags);
void set_window_help_topic(model_window *w, const char *program_path, const char *topic);
void set_current_window(model_window *w, int flag);
void set_fkey_mask(model_window *w, uint32_t mask);
void set_window_cursor(model_window *w, int row, int column);
void get_window_title(model_window *w, char *buffer, int size);
int restore_initial_view(model_window *w);
// The window, or the default window (made with an empty title).
model_window *window_or_default(model_window *w);

// Display objects.
display_object *new_display_object_d(uint8_t type, model_window *w, uint32_t id,
                                     uint32_t flags, double height, double width, double row,
                                     double column, int percent, uint16_t fg, uint16_t bg);
display_object *new_display_object(uint8_t type, model_window *w, uint32_t id, uint32_t flags,
                                   int height, int width, int row, int column);
display_object *new_display_object_full(uint8_t type, model_window *w, uint32_t id,
                                        uint32_t flags, int height, int width, int row,
                                        int column, int percent, uint16_t fg, uint16_t bg);
display_object *set_display_text(display_object *o, const char *text, int focus);
// Mode bits: 1 move, 2 clear the flags (else set), 4 pass the text even
// when it is unchanged.
display_object *change_display_object_d(display_object *o, int mode, uint32_t flags,
                                        double row, double column, uint16_t fg, uint16_t bg,
                                        const char *text);
display_object *change_display_object(display_object *o, int mode, uint32_t flags, int row,
                                      int column, const char *text);
display_object *change_display_object_coloured(display_object *o, int mode, uint32_t flags,
                                               int row, int column, uint16_t fg, uint16_t bg,
                                               const char *text);
void free_display_object(display_object *o, int mode);
void set_display_help(display_object *o, const char *help, bool copy);
void bring_to_front(display_object *o);
display_object *find_display_object_at(model_window *w, uint8_t type, uint32_t id, double row,
                                       double column, double height, double width,
                                       uint32_t flags);
display_object *find_display_object(model_window *w, uint8_t type, uint32_t id, int row,
                                    int column);
display_object *find_display_object_sized(model_window *w, uint8_t type, uint32_t id, int row,
                                          int column, int height, int width, uint32_t flags);
display_object *find_grid_column(model_window *w, uint32_t grid_id, int column);
void set_column_sort_mark(display_object *column, int mark);
int get_display_text(display_object *o, char *buffer, int size);
void *load_display_picture(const char *file);
void free_picture(void *picture);
// The width an object covers: its width, or that percentage of it.
double effective_width(const display_object *o);

// Output and clearing.
void print_text_at_d(model_window *w, uint32_t flags, double row, double column,
                     const char *text, double width, int percent, uint16_t fg, uint16_t bg);
void print_text_at(model_window *w, uint32_t flags, int row, int column, const char *text,
                   int width);
void print_at(model_window *w, uint32_t flags, int row, int column, const char *text);
int print_line_at(model_window *w, uint32_t flags, int row, int column, const char *text,
                  int length);
void clear_window(model_window *w);
void clear_window_area_d(model_window *w, double row, double column, double height,
                         double width, int mode, uint16_t fg, uint16_t bg);
void clear_window_area(model_window *w, int row, int column, int height, int width, int mode);
void clear_window_area_coloured(model_window *w, int row, int column, int height, int width,
                                int mode, uint16_t fg, uint16_t bg);
void scroll_window_lines(model_window *w, int first_row, int last_row, int direction);
void draw_box_d(model_window *w, const char *title, uint32_t flags, double row, double column,
                double height, double width, uint16_t fg, uint16_t bg);
void draw_box(model_window *w, uint32_t flags, int row, int column, int height, int width);
void draw_box_titled(model_window *w, const char *title, uint32_t flags, int row, int column,
                     int height, int width);

// The scroll-region and grid operations (runtime/screen/regions.cpp).
void set_region_current_row(model_window *w, display_object *o, int row);
void mark_region_row(model_window *w, display_object *o, int row, int set);
void set_region_scroll(model_window *w, display_object *o, int percent);
void scroll_region_rows(model_window *w, display_object *o, int from, int to, int remove);
void clear_region_rows(model_window *w, display_object *o, int from, int to);
void clear_column_map();
void mark_columns(int column, int width);
void save_column_stops(display_object *o);
// The column map entry of a screen column (0 free, 1 a start, 2 covered).
int column_map_entry(int column);

}  // namespace kor
