// Option labels: the customised text or the label operand, padded to the
// frame's label width, and the mnemonic a label answers to.
#include "runtime/screen/menu/menu.h"

namespace kor {

const char *option_label(uint32_t, custom_node *, bool) { return ""; }
int label_mnemonic(const char *) { return 0; }

}  // namespace kor
