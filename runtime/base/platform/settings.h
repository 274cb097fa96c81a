// The workstation settings: what the key store's HKEY_CURRENT_USER
// Software\KORVEL\Settings holds (screen fonts, calculator precision, the
// navigation bar, copying programs, keyboard macros), read once at start-up
// into one process-wide record; and the installation's environment kept in
// HKEY_LOCAL_MACHINE Software\KORVEL\Environment.  Neither needs a display:
// every front end loads them before the program's main work begins
// (runtime/base/platform/settings.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

// A screen font's description, as the Fonts dialog stores it.
struct font_description {
  std::string face;          // at most 31 characters
  int height = 0;
  int width = 0;
  int weight = 400;
  uint8_t charset = 1;       // the default character set
  uint8_t pitch_family = 0;  // pitch in the low 2 bits, family above
};
inline constexpr uint8_t kFixedPitch = 1, kVariablePitch = 2, kFamilyModern = 0x30;
inline constexpr size_t kFontFaceMax = 31;

// A keyboard macro: the function key (F1..F16 as 1..16), its modifiers
// (0 none, 1 Shift, 2 Ctrl, 3 Ctrl+Shift) and the codes it plays.
struct key_macro {
  int key = 0;
  int modifiers = 0;
  std::vector<int16_t> codes;
};
inline constexpr size_t kMacroCodesMax = 200;

struct workstation_settings {
  font_description font_norm;
  font_description font_fixed;
  int16_t calc_prec = 6;
  bool korvel_vscroll = true;
  bool copy_progs = true;
  std::vector<key_macro> key_macros;  // the latest value first
};

workstation_settings& settings();

// The key store's keys.
inline constexpr const char *kEnvironmentKey = "HKEY_LOCAL_MACHINE\\Software\\KORVEL\\Environment";
inline constexpr const char *kSettingsKey = "HKEY_CURRENT_USER\\Software\\KORVEL\\Settings";
// Buffers of the start-up enumerations: a name or a value that does not
// fit (with its terminating zero) ends the enumeration.
inline constexpr size_t kStartNameBuffer = 50, kStartDataBuffer = 300;
// The Settings key's data buffer fits the longest macro the Keyboard
// Macros dialog writes (200 codes of "-32768" and their commas), so a
// stored macro is read back whole and the values after it still count.
inline constexpr size_t kStartSettingsBuffer = kMacroCodesMax * 7;

// The built-in font descriptions; a screen at most 640 pixels wide gets
// the smaller sizes.
void set_default_fonts(int screen_width = 1024);
// Copies each Environment value into the process environment unless the
// process already has that variable.
void load_registry_environment();
// Reads the Settings values into settings() (which keeps its defaults
// for what is not there), then loads the general colour scheme through
// the hook the colour schemes install (none until they exist).
void load_settings();
void set_general_scheme_loader(void (*load)());
// One setting by name (letters compared in lower case).
void apply_setting(const std::string& name, const std::string& value);
void parse_font_setting(const std::string& text, font_description& font);
int parse_bool_setting(const std::string& text);
void add_macro_setting(int key, int modifiers, const std::string& text);
void lower_ascii(std::string& text);

// Everything that start-up reads without a display: the environment, the
// default fonts and the settings, once per process.
void load_workstation_settings();

}  // namespace kor
