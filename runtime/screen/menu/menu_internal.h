// What the menu files share: an option's record and the tests every
// routine makes of it.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/optab/layout.h"
#include "runtime/optab/op_layout.h"

namespace kor {

struct custom_node;

namespace menu_detail {

int opcode(uint32_t op);
uint32_t next_of(uint32_t op);
// The option_record of the OPTION operation at op.
uint32_t record_of(uint32_t option);
optab::Rec option_rec(uint32_t option);
// The style flags (bytes 59-60), 0 when the look byte says none are set.
uint16_t style_of(const optab::Rec& r);
bool hidden(uint32_t option);
custom_node *node_of(uint32_t option);
// Eligible: the user's level reaches it, its WHEN is true and the
// customisation does not hide it (HIDDEN is not looked at).
bool eligible(uint32_t option);
// The HOT-KEY number, 0 when none.
int hot_key(uint32_t option);
// The help line a shown option carries ("" none).
std::string option_help(uint32_t option);
// Whether the unit running is a MENU.
bool unit_is_menu(uint32_t proc);
// The style display_option takes for the unit: -1 without padding.
int option_style(uint32_t proc);
// Gives a MENU's window its menu flags (and the tree flag) once.
void set_menu_window_flags(uint32_t proc);

}  // namespace menu_detail
}  // namespace kor
