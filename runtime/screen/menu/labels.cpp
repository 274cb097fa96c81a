// Option labels: the customised text or the label operand, padded to the
// frame's label width, and the mnemonic a label answers to.
#include <cstring>

#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/menu/menu_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace O = oprec::option_record;

const char *option_label(uint32_t option, custom_node *node, bool unpadded) {
  static char text[kOptionLabelMax + 1];
  if (!node) node = menu_detail::node_of(option);
  ScreenFrame *f = output_frame();
  int width = unpadded || !f ? 0 : f->layout_word;
  if (!node || node->text.empty())
    return eval_label(menu_detail::option_rec(option).get(O::title), width);
  std::size_t n = std::min<std::size_t>(node->text.size(), kOptionLabelMax);
  std::memcpy(text, node->text.data(), n);
  text[n] = 0;
  int columns = label_width(text);
  if (width > columns) {
    std::size_t pad = std::min<std::size_t>(width - columns, kOptionLabelMax - n);
    std::memset(text + n, ' ', pad);
    text[n + pad] = 0;
  }
  return text;
}

int label_mnemonic(const char *label) {
  if (!label) return 0;
  for (const char *t = label; *t; ++t) {
    if (t[0] != '&') continue;
    if (t[1] == '&') {
      ++t;  // a doubled "&&" is a plain '&'
      continue;
    }
    if (static_cast<unsigned char>(t[1]) >= '!') return static_cast<unsigned char>(t[1]);
  }
  for (const char *t = label; *t; ++t)
    if (*t != ' ') return static_cast<unsigned char>(*t);
  return 0;
}

}  // namespace kor
