// Key codes reach the program through one ring shared by the process.
// Front ends put what the user does into it (put_key, translate_key) and
// the waits take it out (get_key).  Beside the ring: the input state that
// tells producers what the running wait takes, the click record, and the
// pending-key word a field entry leaves for the next input.
#pragma once
#include <cstdint>

namespace kor {

// More key codes (screen.h has the common ones).
inline constexpr int KEY_HOT_MENU = -6;
inline constexpr int KEY_PRINT_REPORTS = -11;
inline constexpr int KEY_F6_UTILITY = -12;
inline constexpr int KEY_PROGRAM_INFO = -14;
inline constexpr int KEY_FIND = -16;
inline constexpr int KEY_MAIL = -18;
inline constexpr int KEY_FOCUS_MOVED = -19;
inline constexpr int KEY_DOUBLE_CLICK = -23;
inline constexpr int KEY_BUTTON = -26;
inline constexpr int KEY_SCROLL = -29;
inline constexpr int KEY_CTRL_HELP = -30;
inline constexpr int KEY_CUSTOMISER = -31;
inline constexpr int KEY_CLICK_CORRECT = -32;
inline constexpr int KEY_SHORTCUTS = -33;
inline constexpr int KEY_GO_START = -36;
inline constexpr int KEY_GO_END = -37;
inline constexpr int KEY_GRID_ROW = -39;
inline constexpr int KEY_GRID_DOUBLE = -40;
inline constexpr int KEY_FAVOURITES = -42;
inline constexpr int KEY_QUICK_LINKS = -44;
inline constexpr int KEY_QUICK_LINKS_ADMIN = -45;
inline constexpr int KEY_FUNCTION = 0x8000;   // | n for Fn passed to the program

// The ring: 100 slots, at most 99 pending codes.
inline constexpr int kKeyRingSlots = 100;

// input_mode bits.
enum : uint32_t {
  MODE_BUTTONS = 1, MODE_FIELD = 2, MODE_CHARS = 4, MODE_SPECIALS = 8, MODE_TYPING = 16,
};
inline constexpr uint32_t kModeKeyRead = 12, kModeButtonWait = 13, kModeFieldEntry = 26,
                          kModeCheckEntry = 31;
// input_events bits.
enum : uint32_t {
  EV_CLICKED = 1, EV_FIELD_END = 2, EV_CHAR = 4, EV_SPECIAL = 8, EV_FOCUS_IN = 0x10,
  EV_SKIPPED = 0x20, EV_INTERRUPTED = 0x8000,
};

// The pending-key word: flag bits, enable mask and the stored key.
enum : int16_t {
  PK_END = 1, PK_OK = 2, PK_DOWN = 4, PK_UP = 8, PK_LEFT = 0x10, PK_RIGHT = 0x20,
  PK_CLICK = 0x40, PK_BUTTON = 0x80, PK_BACK_TAB = 0x100, PK_OTHER = 0x200,
};

struct input_state {
  uint32_t input_mode = 0;
  uint32_t input_events = 0;
  uint32_t input_serial = 0;
  bool input_interrupted = false;
  // The click record: screen row and column, object id, scroll action.
  int32_t click_row = 0, click_column = 0;
  uint32_t click_id = 0;
  int32_t scroll_action = 0;
  // The pending key.
  int16_t pending_flags = 0;
  int16_t pending_mask = 0;
  int pending_key = 0;
  bool shift = false, ctrl = false;  // modifiers held, as the front end reports them
  // Set while a form field with a help routine of its own waits: the help
  // keys reach the program as -5.
  bool help_pass = false;
};
input_state& input();

// Empties the ring and resets the input state (start of a run, tests).
void reset_keys();
// Number of codes waiting in the ring.
int keys_waiting();
// The first waiting code without taking it; false when none.
bool peek_key(int& code);
// Takes the first waiting code; false when none.
bool take_key(int& code);

// Puts a code into the ring after the filtering of the running wait;
// 1 when queued, 0 when refused (refusals beep).
int put_key(int code, int repeat);
// The next code, pumping the front end while the ring is empty.
int get_key();
// Ends the running wait with -28.
void interrupt_input();

// Keys as the front end names them.
enum key_name {
  KN_NONE, KN_BREAK, KN_HOME, KN_END, KN_PAGE_UP, KN_PAGE_DOWN, KN_UP, KN_DOWN, KN_LEFT,
  KN_RIGHT, KN_INSERT, KN_DELETE, KN_CLEAR, KN_GO_END, KN_PRINT, KN_EXECUTE, KN_HELP,
  KN_F1,  // KN_F1 + n - 1 is Fn, up to F24
  KN_F24 = KN_F1 + 23,
};
// Control kinds of translate_key.
enum : int { KIND_WINDOW = 0, KIND_ONE_ROW = 1, KIND_KEY_KIND2 = 2, KIND_MULTI_ROW = 3 };

// Handles a key of a window or control: queues its code and gives 1 when
// the key was consumed, 0 when the control's own handling sees it too.
// The function-key mask is the current window's.
int translate_key(key_name key, int kind, int repeat);

// Writes a code straight into the ring, without the filtering of put_key
// and without recording (a macro played); false when the ring is full.
bool put_key_raw(int code);

// Keyboard macros (runtime/screen/hotkeys/key_macros.cpp): the player is
// asked first for F1..F16 while macros are defined (true when it took the
// key), and each queued code is handed to the recorder while one is being
// captured.
bool replay_key_macro(key_name key);
void record_macro_key(int code);
bool macro_capturing();

// The action of a hot key: the code to queue, or 0 when the action did
// all (runtime/screen/hotkeys/hot_keys.cpp).
int hot_key_action(int code);

}  // namespace kor
