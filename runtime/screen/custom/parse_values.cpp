// The values of customisation entries that are words: colours, attribute
// words, trigger points and trigger types.
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/screen/custom/custom_parse.h"

namespace kor {

namespace {

// Turns the value words of customisation entries into numbers and stores them in a custom_node.
// Each table pairs words with values, look_up finds an exact match, and the parsers merge or store
// what it gives. Unknown colours become 0 and unknown attribute words are skipped, while the two
// trigger parsers return false and leave the node alone, so that the caller can report the line.
struct word_value {
  const char *word;
  uint32_t value;
};

// Bit 15 is set in all of these, then come five bits each of red, green and blue: silver is 0x8000
// + 24 * 1024 + 24 * 32 + 24 = 0xE318. Black is therefore 0x8000 and stays distinct from the 0 of
// an unknown colour.
constexpr word_value kColours[] = {
    {"aqua", 0x83FF},  {"black", 0x8000}, {"blue", 0x801F},   {"fushia", 0xFC1F},
    {"green", 0x8200}, {"grey", 0xC210},  {"lime", 0x83E0},   {"maroon", 0xC000},
    {"navy", 0x8010},  {"olive", 0xC200}, {"purple", 0xC010}, {"red", 0xFC00},
    {"silver", 0xE318}, {"teal", 0x8210}, {"white", 0xFFFF},  {"yellow", 0xFFE0},
};

constexpr word_value kAttributes[] = {
    {"underline", 0x0080}, {"underlined", 0x0080}, {"prompt", 0x1000}, {"data", 0x2000},
    {"inverse", 0x0100},   {"bold", 0x0020},       {"italic", 0x0010}, {"flash", 0x0040},
    {"fixed", 0x0800},     {"sunken", 0x0400},     {"background", 0x0200},
    {"center", 0x0008},    {"right", 0x0004},      {"left", 0x000C},
};

constexpr word_value kTriggerPoints[] = {
    {"on_help", tp_on_help},           {"display", tp_display},
    {"validate_mode", tp_validate_mode}, {"option", tp_option},
    {"before_option", tp_before_option}, {"not_confirmed", tp_not_confirmed},
    {"confirmed", tp_confirmed},       {"before_confirm", tp_before_confirm},
    {"after_accept", tp_after_accept}, {"before_accept", tp_before_accept},
    {"screen_exit", tp_screen_exit},   {"screen_load", tp_screen_load},
};

constexpr word_value kTriggerTypes[] = {
    {"windows", cf_ignore_status | cf_document},
    {"windows_with_status", cf_document},
    {"unix", cf_ignore_status | cf_command},
    {"command", cf_ignore_status | cf_command},
    {"unix_with_status", cf_command},
    {"command_with_status", cf_command},
    {"korvel", cf_korvel},
    {"export_data_grid", cf_export_grid},
};

template <size_t N>
bool look_up(const word_value (&table)[N], const std::string& word, uint32_t& value) {
  for (const word_value& w : table)
    if (word == w.word) {
      value = w.value;
      return true;
    }
  return false;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Tries the names first, then a decimal number with red in its low byte. 255 gives a red of 31, so
// 0x8000 + 31 * 1024 = 0xFC00, the same as the word red.
uint16_t custom_colour(const std::string& given) {
  std::string word = trimmed(given);
  uint32_t v = 0;
  if (look_up(kColours, word, v)) return static_cast<uint16_t>(v);
  if (word.empty() || word[0] < '0' || word[0] > '9') return 0;
  unsigned long long n = std::strtoull(word.c_str(), nullptr, 10);
  if (n > 0xFFFFFF) n &= 0xFFFFFF;
  unsigned red = n & 0xFF, green = (n >> 8) & 0xFF, blue = (n >> 16) & 0xFF;
  return static_cast<uint16_t>(0x8000 + (red / 8) * 1024 + (green / 8) * 32 + blue / 8);
}

void parse_custom_colours(custom_node& node, const std::string& value) {
  // Without a slash substr takes the whole value, and the background keeps its earlier setting.
  size_t slash = value.find('/');
  node.foreground = custom_colour(value.substr(0, slash));
  if (slash != std::string::npos) node.background = custom_colour(value.substr(slash + 1));
}

void parse_custom_attributes(custom_node& node, const std::string& value) {
  uint32_t bits = 0;
  size_t start = 0;
  // The test lets start equal the size, where substr still gives an empty piece; comma + 1 then
  // passes the size and ends the loop.
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    uint32_t v = 0;
    if (look_up(kAttributes, trimmed(value.substr(start, comma - start)), v)) bits |= v;
    start = comma + 1;
  }
  node.attributes = static_cast<int16_t>(bits);
}

bool parse_trigger_point(custom_node& node, const std::string& value) {
  uint32_t v = 0;
  if (!look_up(kTriggerPoints, value, v)) return false;
  // The old point is cleared first, so a repeated keyword replaces it instead of mixing the bits
  // of two points.
  node.flags = (node.flags & ~cf_point_mask) | v;
  return true;
}

bool parse_trigger_type(custom_node& node, const std::string& value) {
  uint32_t v = 0;
  if (!look_up(kTriggerTypes, value, v)) return false;
  node.flags = (node.flags & ~cf_type_mask) | v;
  return true;
}

}  // namespace kor
