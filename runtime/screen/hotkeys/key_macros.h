// Keyboard macros: the workstation's list of macros (the settings' key
// macros, loaded at start-up), the capture that records every queued code
// while it runs, the player of Shift, Ctrl and Ctrl+Shift with F1-F16, and
// what the Keyboard Macros dialog does with them: the 36 keys it lists, the
// shown text of a macro, storing and deleting a macro with its value in
// the key store (runtime/screen/hotkeys/key_macros.cpp).  The player and
// the recorder are called by the key translation (runtime/screen/keys.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/platform/settings.h"

namespace kor {

// The dialog's texts; every box is titled "KORVEL".
inline constexpr const char *kMacroCaptureStarted =
    "To finish capturing the keyboard macro you must select the Keyboard Macros menu option "
    "within the Settings menu again.";
inline constexpr const char *kMacroCaptureFinished = "Keyboard macro capture finished.";
inline constexpr const char *kMacroCaptureCancelled = "Keyboard Macro Capture Cancelled!";
inline constexpr const char *kMacroNoRegistryKey = "Can't create/open settings registry key";
inline constexpr const char *kMacroNoMemory = "Can't allocate memory!";

// The capture: the target is 0 when none runs, else the dialog position
// of the key + 1.
struct macro_capture_state {
  int target = 0;
  std::vector<int16_t> codes;
};
macro_capture_state& macro_capture();
// Ends a running capture with its warning.
void cancel_macro_capture();
// Forget the capture (tests).
void reset_macro_capture();

// The dialog's list: Shift-F1..F12, Ctrl-F1..F12, Ctrl/Shift-F1..F12.
inline constexpr int kMacroKeyCount = 36;
struct macro_key {
  int key = 0;        // 1..12
  int modifiers = 0;  // 1 Shift, 2 Ctrl, 3 both
};
macro_key macro_key_at(int position);
std::string macro_key_name(int position);
// The list entry's item data: modifiers * 256 + the virtual key.
int macro_item_data(int position);

// The macro of a key and modifiers (null when none, even an emptied one).
key_macro *find_macro(int key, int modifiers);
// The codes as the dialog shows them: "'a' ENTER HOME".
std::string macro_display_text(const std::vector<int16_t>& codes);
// The key store's value: its name and its text ("0,-1").
std::string macro_value_name(int key, int modifiers);
std::string macro_value_text(const std::vector<int16_t>& codes);

// The dialog's actions.  Each shows its own failure box.
void start_macro_capture(int position);
// The dialog opens: a running capture ends here (stored, or with nothing
// captured the key's macro deleted) and the box says so.  The position
// to select.
int end_macro_capture_at_open();
// Delete: the macro emptied (it stays in the list) and its value gone.
void delete_macro(int key, int modifiers);
void store_macro(int key, int modifiers, const std::vector<int16_t>& codes);

}  // namespace kor
