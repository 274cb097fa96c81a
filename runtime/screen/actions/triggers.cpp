// Customisation triggers: finding a trigger for a point and running it.
#include "runtime/screen/actions/actions.h"

namespace kor {

int run_custom_action(custom_list *, uint32_t, const char *, const char *, unsigned, char *,
                      int) {
  return 0;
}

custom_node *trigger_for_field(custom_list *, const accept_desc&, uint32_t) { return nullptr; }

int run_field_trigger(custom_list *, const accept_desc&, uint32_t, char *, int) { return 0; }

int run_option_trigger(custom_list *, uint32_t, uint32_t) { return 0; }

}  // namespace kor
