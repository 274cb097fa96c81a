// The customisation's field items per screen, in memory.
#include "runtime/interp/select/custom_items.h"

#include <map>

namespace kor {

namespace {
std::map<uint32_t, std::vector<CustomFieldItem>> items;
}

std::vector<CustomFieldItem>& custom_field_items(uint32_t proc) { return items[proc]; }

void clear_custom_field_items() { items.clear(); }

}  // namespace kor
