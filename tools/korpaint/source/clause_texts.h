// The painter's small text rules: the picture a value shows when it has
// none, pictures with repeat counts written out, display-attribute
// letters, help texts made into clause values, statement coordinates and
// subscripts, and the renumbering of the screens after an edited one.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::korpaint {

// The picture to show for a value of a type; `picture` is the current
// picture text, lower-cased in place.
std::string default_picture(type_word type, char letter, std::string& picture, bool written_out);
// The picture with every repeat count written out: 9(5).9(2) -> 99999.99.
std::string expand_picture(const std::string& picture);
// Appends "(" count ")".
void put_repeat_count(std::string& out, int count);
// "@" row + 1 "," column + 1 of 0-based offsets from the screen's origin.
std::string coord_text(int row, int column);
// "[n]", "[]" for 0, "" when the top bit is set (no subscript).
std::string subscript_text(int16_t subscript);
// Makes a help text a clause value: quoted text kept, a built-in function
// kept as an expression, anything else put in single quotes; cut to limit.
void quote_help_text(std::string& text, std::size_t limit);
// Removes a text's surrounding quotes.
void strip_quotes(std::string& text);

// Display attributes: B bold, D dim, L flash, U underline, I inverse,
// K background, F foreground.
inline constexpr uint16_t ATTR_BOLD = 0x800, ATTR_DIM = 0x400, ATTR_FLASH = 0x200,
                          ATTR_UNDERLINE = 0x100, ATTR_INVERSE = 0x80,
                          ATTR_BACKGROUND = 0x20, ATTR_FOREGROUND = 0x10;
// The letters of a set of flags, in the order B D L U I K F.
std::string attribute_letters(uint16_t flags);
// Checks an answer of attribute letters (lower-cased in place): true and
// the flags and their letters, or false after "Invalid display attribute
// specified".
bool check_attributes(std::string& answer, uint16_t& flags, std::string& letters);

// The picture answer of the field boxes: the picture's type word and
// width (width 1 when the picture is refused); never refused.
struct PictureAnswer {
  std::string picture;  // as typed
  type_word type = 0;
  int width = 1;
};
PictureAnswer check_picture(const std::string& answer, type_word type, char letter);

// Moves the header lines of the screens after entry `index`: mode 1 adds
// count, -1 subtracts it, 0 moves them so that the first lands on line
// count.  1 when a screen follows, else 0.
int shift_screen_lines(int index, int count, int mode);

}  // namespace kor::korpaint
