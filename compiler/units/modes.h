// Screen modes: the program's list of mode records (the fourteen standard
// modes first), the mode lists of the units, and the default modes that
// every unit without a list gets at the end of the program.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// Create the standard modes, in their order, at the start of a program.
void define_standard_modes();

// The one-operation chain of a translatable mode text (operation 87, a
// text item of the kind) hung on the mode record at the field's offset
// (prompt: kind 'N' at bytes 6-8; help: kind 'H' at 9-11).
void mode_title_text(std::uint32_t mode, const std::string& title);
void mode_help_text(std::uint32_t mode, const std::string& help);

// The mode record of a name (compared on 30 characters), or 0.
std::uint32_t find_mode(const std::string& name);

// The mode record of a name; an unknown name gives error 88 and a new
// record at the head of the list.  A PROCESS mode adds its operation bits
// to the current operation mask.
std::uint32_t get_mode(const std::string& name);

// The current unit's mode list: add a mode (unless one of that name is in
// it), remove one, and put a leading next-scr / prev-scr pair in the
// other order.
void add_screen_mode(const std::string& name);
void remove_screen_mode(const std::string& name);
void swap_scroll_modes();

// The ALLOWED clause of a SCREEN (the ALLOWED word already read).
void parse_allowed_modes();

// End of the program: default modes for every unit with an empty list.
void add_default_modes();

}  // namespace kor
