// The field items of a screen's customisation entry as the data grid's
// filters and labels read them: kept here, per screen, until the screen
// customisation hands its own entries over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

struct CustomFieldItem {
  std::string field_name;  // the field the item customises
  std::string filter;      // its filter text ("" none)
  std::string label;       // its label ("" none)
};

// The items of the screen (proc_record offset); empty when it has none.
std::vector<CustomFieldItem>& custom_field_items(uint32_t proc);
// Forgets every screen's items.
void clear_custom_field_items();

}  // namespace kor
