// The workstation settings read from the key store at start-up, the
// installation's environment values, and the readers of each setting's text.
#include "runtime/base/platform/settings.h"

#include <cstdlib>
#include <cstring>

#include "runtime/base/platform/key_store.h"

namespace kor {

// Fills one process-wide settings record from the key store and adds stored environment values to
// the process. load_workstation_settings sets the order: environment, default fonts, then stored
// settings over those defaults. Values come through each_start_value one at a time, and
// apply_setting picks a parser by name and puts the result in the shared record.
static workstation_settings the_settings;
workstation_settings& settings() { return the_settings; }

void lower_ascii(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void set_default_fonts(int screen_width) {
  bool small = screen_width <= 640;
  font_description& n = the_settings.font_norm;
  // Starting from a fresh description also resets weight and charset, so calling this after
  // load_settings would discard the stored fonts.
  n = font_description{};
  n.face = "Arial";
  n.height = small ? 12 : 15;
  n.pitch_family = kVariablePitch;
  font_description& f = the_settings.font_fixed;
  f = font_description{};
  f.face = "Courier New";
  f.height = small ? 15 : 16;
  f.width = small ? 0 : 8;
  f.pitch_family = kFixedPitch | kFamilyModern;
}

// Each value of a key as the start-up readers take them: in stored order
// until one does not fit the buffers.
template <typename F>
static void each_start_value(const std::string& key, size_t data_limit, F take) {
  key_store store = read_key_store(store_file_for(key));
  store_value v;
  // A value of another type is passed over, but one that does not fit ends the loop. With a limit
  // of 300, data of 299 bytes is taken and data of 300 stops it.
  for (int i = 0; enum_key_value(store, key, i, kStartNameBuffer, data_limit, v); ++i)
    if (v.type == value_type::string) take(v.name, v.data);
}

void load_registry_environment() {
  each_start_value(kEnvironmentKey, kStartDataBuffer, [](const std::string& name, const std::string& data) {
    // setenv accepts neither an empty name nor one containing '='.
    if (name.empty() || name.find('=') != std::string::npos) return;
    if (!std::getenv(name.c_str())) setenv(name.c_str(), data.c_str(), 0);
  });
}

static void (*general_scheme_loader)() = nullptr;
void set_general_scheme_loader(void (*load)()) { general_scheme_loader = load; }

void load_settings() {
  each_start_value(kSettingsKey, kStartSettingsBuffer, [](const std::string& name, const std::string& data) {
    apply_setting(name, data);
  });
  if (general_scheme_loader) general_scheme_loader();
}

// The leading decimal number as atoi reads it (blanks, a sign, digits).
static long leading_number(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

void parse_font_setting(const std::string& text, font_description& font) {
  size_t comma = text.find(',');
  std::string face = text.substr(0, comma).substr(0, kFontFaceMax);
  if (!face.empty()) font.face = face;
  int field = 0;
  while (comma != std::string::npos) {
    size_t next = text.find(',', comma + 1);
    // The fields after the face are height, weight, charset, pitch with family, and width; one
    // without digits keeps its value. "Arial,-12,,0" sets height -12 and charset 0 and leaves the
    // weight.
    std::string piece = text.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
    comma = next;
    if (++field > 5) break;
    bool negative = !piece.empty() && piece[0] == '-', digits = false;
    long number = 0;
    for (char c : piece)
      if (c >= '0' && c <= '9') {
        digits = true;
        // The test keeps number at 999999999 or less, which fits an int; further digits are
        // ignored.
        if (number < 100000000) number = number * 10 + (c - '0');
      }
    if (!digits) continue;
    int value = static_cast<int>(negative ? -number : number);
    switch (field) {
      case 1: font.height = value; break;
      case 2: font.weight = value; break;
      case 3: font.charset = static_cast<uint8_t>(value & 0xff); break;
      case 4: font.pitch_family = static_cast<uint8_t>(value & 0xff); break;
      case 5: font.width = value; break;
    }
  }
}

int parse_bool_setting(const std::string& text) {
  std::string t = text;
  lower_ascii(t);
  if (t == "true" || t == "yes") return 1;
  if (t == "false" || t == "no") return 0;
  size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  // Looking for a nonzero digit instead of converting avoids overflow on long numbers: "010" is 1,
  // "00" is 0, and other text without leading digits is 0.
  for (size_t i = 0; i < digits; ++i)
    if (t[i] != '0') return 1;
  return 0;
}

void add_macro_setting(int key, int modifiers, const std::string& text) {
  key_macro m{key, modifiers, {}};
  size_t at = 0;
  while (at <= text.size() && m.codes.size() < kMacroCodesMax) {
    size_t comma = text.find(',', at);
    std::string piece = text.substr(at, comma == std::string::npos ? comma : comma - at);
    // Empty pieces give no code, so "65,,66" yields 65 and 66.
    if (!piece.empty()) m.codes.push_back(static_cast<int16_t>(leading_number(piece)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Older macros for the same key stay in the list; a search from the front meets the newest
  // first.
  the_settings.key_macros.insert(the_settings.key_macros.begin(), std::move(m));
}

// "macro_f", "macro_sf", "macro_cf", "macro_csf" and a key number 1..16.
static bool macro_name(const std::string& name, int& key, int& modifiers) {
  static const struct { const char *prefix; int modifiers; } kPrefixes[] = {
      {"macro_f", 0}, {"macro_sf", 1}, {"macro_cf", 2}, {"macro_csf", 3}};
  for (const auto& p : kPrefixes) {
    size_t n = std::strlen(p.prefix);
    // No prefix here begins another, so a match settles the modifiers: "macro_csf12" gives key 12
    // and modifiers 3.
    if (name.compare(0, n, p.prefix) != 0) continue;
    std::string number = name.substr(n);
    if (number.empty() || number.size() > 2 ||
        number.find_first_not_of("0123456789") != std::string::npos)
      return false;
    key = std::atoi(number.c_str());
    modifiers = p.modifiers;
    return key >= 1 && key <= 16;
  }
  return false;
}

void apply_setting(const std::string& name, const std::string& value) {
  std::string n = name;
  lower_ascii(n);
  workstation_settings& s = the_settings;
  if (n == "font_norm") {
    parse_font_setting(value, s.font_norm);
  } else if (n == "font_fixed") {
    parse_font_setting(value, s.font_fixed);
  } else if (n == "calc_prec") {
    long v = leading_number(value);
    int16_t p = static_cast<int16_t>(v);
    // Values outside 0..99 become 0, so "150" and "-3" both store 0, as does text without a
    // number.
    s.calc_prec = p < 0 || p > 99 ? 0 : p;
  } else if (n == "korvel_vscroll") {
    s.korvel_vscroll = parse_bool_setting(value) != 0;
  } else if (n == "copy_progs") {
    s.copy_progs = parse_bool_setting(value) != 0;
  } else {
    int key = 0, modifiers = 0;
    if (macro_name(n, key, modifiers)) add_macro_setting(key, modifiers, value);
  }
}

void load_workstation_settings() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  // This comes first because it may supply XDG_CONFIG_HOME or HOME, which decide where
  // load_settings finds the user's store.
  load_registry_environment();
  set_default_fonts();
  load_settings();
}

}  // namespace kor
