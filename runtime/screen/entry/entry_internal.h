// What the field-entry files share: the field behind a descriptor and
// how a refusal is shown.
#pragma once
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

}  // namespace kor
