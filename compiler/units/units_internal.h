// What the header and the body of a unit's compilation share.
#pragma once
#include <cstdint>

namespace kor {

// One unit header being compiled: the record, its kind and end word, and
// the clauses seen so far.
struct UnitHeader {
  std::uint32_t proc = 0;
  int kind = 0;                  // 1 SCREEN, 2 MENU, 3 PROCEDURE or API
  bool api = false;
  std::uint32_t end_word = 0;    // END-SCREEN, END-MENU, END-PROCEDURE, END-API
  bool window = false, window_coords = false;
  bool window_position = false, window_position_negative = false;
  bool title = false, colour = false, button_size = false, review_colour = false;
  bool primary = false, select = false, when = false;
  bool parameters = false, returning = false, exported = false, override_given = false;
};

// The clauses of the header, up to the first statement word.
void compile_unit_clauses(UnitHeader& h);

// The checks at the end of the header, the sections of the body, and the
// checks at the end of the unit.
void end_of_header(const UnitHeader& h);
void compile_sections(const UnitHeader& h);
void end_of_unit(const UnitHeader& h);

}  // namespace kor
