// What the field-entry files share: the field behind a descriptor and
// how a refusal is shown.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/interp/exec/field_address.h"
#include "runtime/screen/entry/entry.h"

namespace kor {

// The descriptor's field as the executor reads it (empty without one).
FieldInfo info_of(const accept_desc& d);
// Its name ("" without one).
std::string name_of(const accept_desc& d);
bool is_date_time(char letter);
// A message the user confirms (the message line in batch runs).
void show_message(const char *text);
// Calls fn with each radio_item_record of the descriptor's group, in
// group order.
void for_each_radio_item(const accept_desc& d, const std::function<void(uint32_t item)>& fn);

}  // namespace kor
