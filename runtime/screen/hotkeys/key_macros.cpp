// Keyboard macros: the capture, the player, and the store the Keyboard
// Macros dialog works on (the settings' list and the key store's values
// "macro_f%d", "macro_sf%d", "macro_cf%d", "macro_csf%d").
#include "runtime/screen/hotkeys/key_macros.h"

#include <algorithm>
#include <new>

#include "runtime/base/platform/key_store.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor {

namespace {

// Records key codes into one shared capture, keeps finished macros in the settings' list and the
// key store, and plays them back. A capture starts at a dialog position, grows by one code per
// recorded key, and is either cancelled by a mouse code or stored when the dialog opens again.
// Playback reads only the settings' list, so storing and deleting change that list first and the
// key store second.
macro_capture_state capture;

constexpr int kFirstFunctionVirtualKey = 112;
constexpr int kKeysPerModifier = 12;

// The mouse codes that end a capture.
bool mouse_code(int code) {
  return code == KEY_CLICK || code == KEY_DOUBLE_CLICK || code == KEY_BUTTON ||
         code == KEY_SCROLL;
}

// Several codes share the name HELP, so the shown text cannot be turned back into codes. A null
// result makes macro_display_text print the number.
const char *code_name(int code) {
  switch (code) {
    case 0: return "ENTER";
    case 8: return "BS";
    case -1: return "HOME";
    case -2: return "PAGEUP";
    case -4: return "PAGEDOWN";
    case -5: case -15: case -30: return "HELP";
    case -6: return "HOTKEY";
    case -7: return "UP";
    case -8: return "DOWN";
    case -9: return "RIGHT";
    case -10: return "LEFT";
    case -11: return "PRINT";
    case -12: return "PRINTSCR";
    case -14: return "STATUS";
    case -18: return "MAIL";
    case -25: return "BACKTAB";
    case -27: return "EXITALL";
    case -33: return "MENU";
    case -42: return "FAV";
    default: return nullptr;
  }
}

void warn(const char *text) { bridge().macro_message(text, true); }

// Plays the leading codes into the focused control during a field entry:
// the characters as typed, then an Enter as 13; the index of the first
// code left for the ring, or -1 when no control has the focus.
int play_into_field(const std::vector<int16_t>& codes) {
  // Codes 65, 66, 0, -1 are typed as 65, 66, 13 and the result is 3, which leaves -1 for the ring.
  size_t i = 0;
  std::vector<int> typed;
  while (i < codes.size() && codes[i] > 0) typed.push_back(codes[i++]);
  bool enter = i < codes.size() && codes[i] == 0;
  if (enter) typed.push_back(13), ++i;
  if (!bridge().type_to_focus(typed)) return -1;
  // Raised only when a negative code stopped the typing; after an Enter the remaining codes are
  // queued without an event from here.
  if (!enter && i < codes.size()) input().input_events |= EV_SPECIAL;
  return static_cast<int>(i);
}

}  // namespace

macro_capture_state& macro_capture() { return capture; }
bool macro_capturing() { return capture.target != 0; }

void reset_macro_capture() { capture = macro_capture_state{}; }

void cancel_macro_capture() {
  if (!macro_capturing()) return;
  // Cleared before the box appears, so keys that answer the box are not recorded.
  capture.target = 0;
  capture.codes.clear();
  warn(kMacroCaptureCancelled);
}

void record_macro_key(int code) {
  // At the limit further codes are dropped silently while the capture goes on. This test comes
  // first, so a mouse code no longer cancels a full capture.
  if (!macro_capturing() || capture.codes.size() >= kMacroCodesMax) return;
  if (mouse_code(code)) {
    cancel_macro_capture();
    return;
  }
  capture.codes.push_back(static_cast<int16_t>(code));
}

// True means the key is used up, even when nothing was played. Without Shift or Ctrl, outside
// F1-F16 or with no macro in the list, the key is left to the caller.
bool replay_key_macro(key_name key) {
  const input_state& held = input();
  int modifiers = (held.ctrl ? 2 : 0) + (held.shift ? 1 : 0);
  if (modifiers == 0 || key < KN_F1 || key >= KN_F1 + 16) return false;
  key_macro *m = find_macro(key - KN_F1 + 1, modifiers);
  if (!m) return false;
  // A macro is not played into a running capture; the key beeps and is not recorded here.
  if (macro_capturing()) {
    beep();
    return true;
  }
  const std::vector<int16_t> codes = m->codes;  // a nested wait may change the list
  input_state& in = input();
  int from = 0;
  if (in.input_mode != 0 && !codes.empty()) {
    if (in.input_mode & MODE_FIELD) {
      from = play_into_field(codes);
      // No control has the focus: the whole macro is dropped, but the key still counts as used up.
      if (from < 0) return true;
    } else {
      // The first code alone picks the event; an Enter, being 0, counts as special.
      in.input_events |= codes[0] > 0 ? EV_CHAR : EV_SPECIAL;
    }
  }
  for (size_t i = static_cast<size_t>(from); i < codes.size(); ++i) {
    // When a code is refused the rest is dropped, while the codes already queued stay.
    if (!put_key_raw(codes[i])) {
      beep();
      break;
    }
  }
  return true;
}

// Position 13 gives key 13 % 12 + 1 = 2 and modifiers 13 / 12 + 1 = 2, which is Ctrl-F2. A
// position outside the list gives key 0.
macro_key macro_key_at(int position) {
  if (position < 0 || position >= kMacroKeyCount) return {};
  return {position % kKeysPerModifier + 1, position / kKeysPerModifier + 1};
}

std::string macro_key_name(int position) {
  static const char *const kPrefixes[] = {"SHIFT-F", "CTRL-F", "CTRL/SHIFT-F"};
  macro_key k = macro_key_at(position);
  if (!k.key) return "";
  return kPrefixes[k.modifiers - 1] + std::to_string(k.key);
}

// Position 13 gives 2 * 256 + 112 + 2 - 1 = 625. The position must be in the list, as key 0 is not
// caught here.
int macro_item_data(int position) {
  macro_key k = macro_key_at(position);
  return k.modifiers * 256 + kFirstFunctionVirtualKey + k.key - 1;
}

// The result points into the settings' list itself, so a change through it changes the macro that
// playback uses.
key_macro *find_macro(int key, int modifiers) {
  for (key_macro& m : settings().key_macros)
    if (m.key == key && m.modifiers == modifiers) return &m;
  return nullptr;
}

// Codes 97, 0, -3 become "'a' ENTER -3": printable characters in quotes, then a name, then the
// bare number.
std::string macro_display_text(const std::vector<int16_t>& codes) {
  std::string out;
  for (int16_t c : codes) {
    if (!out.empty()) out += ' ';
    if (c >= 32 && c <= 126) out += std::string("'") + static_cast<char>(c) + "'";
    else if (const char *name = code_name(c)) out += name;
    else out += std::to_string(c);
  }
  return out;
}

std::string macro_value_name(int key, int modifiers) {
  static const char *const kPrefixes[] = {"macro_f", "macro_sf", "macro_cf", "macro_csf"};
  return kPrefixes[modifiers & 3] + std::to_string(key);
}

std::string macro_value_text(const std::vector<int16_t>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(codes[i]);
  }
  return out;
}

void start_macro_capture(int position) {
  // The box first: what answers it is not part of the macro.
  bridge().macro_message(kMacroCaptureStarted, false);
  capture.target = position + 1;
  capture.codes.clear();
}

int end_macro_capture_at_open() {
  if (!macro_capturing()) return 0;
  int position = capture.target - 1;
  std::vector<int16_t> codes = std::move(capture.codes);
  // The position and codes are taken out and the capture reset first, so nothing typed at the
  // boxes below is recorded.
  capture = macro_capture_state{};
  macro_key k = macro_key_at(position);
  if (codes.empty()) delete_macro(k.key, k.modifiers);
  else store_macro(k.key, k.modifiers, codes);
  bridge().macro_message(kMacroCaptureFinished, false);
  return position;
}

// A macro absent from the list returns at once and leaves the key store untouched. If the key
// store cannot be changed, the list entry stays emptied and only the warning tells.
void delete_macro(int key, int modifiers) {
  key_macro *m = find_macro(key, modifiers);
  if (!m) return;
  m->codes.clear();
  std::string name = macro_value_name(key, modifiers);
  bool ok = change_key_store(store_file_for(kSettingsKey), [&](key_store& s) {
    store_key& k = s.make_key(kSettingsKey);
    auto& v = k.values;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const store_value& x) { return same_name(x.name, name); }),
            v.end());
    return true;
  });
  if (!ok) warn(kMacroNoRegistryKey);
}

void store_macro(int key, int modifiers, const std::vector<int16_t>& codes) {
  try {
    key_macro *m = find_macro(key, modifiers);
    if (!m) {
      auto& list = settings().key_macros;
      list.insert(list.begin(), key_macro{key, modifiers, {}});
      // Fetched again after the insertion, since the new entry is now the first.
      m = &list.front();
    }
    m->codes = codes;
  } catch (const std::bad_alloc&) {
    warn(kMacroNoMemory);
    // Out of memory ends here, before the key store is written. A failed write further down leaves
    // the new codes in the list.
    return;
  }
  if (!set_key_values(kSettingsKey, {{macro_value_name(key, modifiers), macro_value_text(codes)}}))
    warn(kMacroNoRegistryKey);
}

}  // namespace kor
