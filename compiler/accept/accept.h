// Field entry: ACCEPT, CHECK-BOX and RADIO-BUTTON, with the field-entry
// list of the screen body that REFRESH and RE-ENTER search, the nested
// bodies of field entries, and the display-only entries that DISPLAY
// makes in a DATA-GRID screen.  The list head is flow_state.accept_chain.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kor {

struct AcceptState {
  int nest_depth = 0;                // open bodies inside field entries
  std::uint32_t validation_field = 0;  // whose dictionary validations are compiled
};
extern AcceptState accept_state;

// The start of a program: no record under construction, no validations
// open, the hooks of REFRESH, RE-ENTER and DISPLAY installed.
void reset_accept_state();

// The newest entry of the list from head for the field through the
// object (field 0: the first entry not passed over), or 0.  Without the
// refresh flag SUPPRESS, READ-ONLY and display-only ACCEPTs are passed
// over; with it only SUPPRESS.
std::uint32_t find_accept_from(std::uint32_t head, std::uint32_t field, std::uint32_t object,
                               bool refresh);

// Whether the field (with the object prefix) is in the SELECT list of the
// current screen.  The SQL SELECT compiler installs it; unset, none is.
extern std::function<bool(std::uint32_t field, std::uint32_t object)> query_has_field;

// The lines of a dictionary field's documentation of a kind, in order.
// The dictionary compiler installs it; unset, there are none.
extern std::function<std::vector<std::string>(std::uint32_t field, int kind)> field_doc_lines;

}  // namespace kor
