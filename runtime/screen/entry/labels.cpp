// Labels: the text of a label operand (prompts, titles, help lines, the
// labels of buttons) and the columns it takes, where an '&' before a
// non-blank marks a mnemonic and takes no column.
#include <algorithm>
#include <cstring>

#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/text/text_values.h"
#include "runtime/optab/op_layout.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

char label_text[kLabelMax + 1];

// The text of a single TEXT or alpha LITERAL operation; false for any
// other chain.
bool literal_label(uint32_t chain, const char **text, std::size_t *length) {
  ot::Rec op;
  try {
    op = current_program()->table.op(chain);
  } catch (const ot::Error&) {
    return false;
  }
  if (op.get(ot::op::next) != 0) return false;
  int code = op.bytes()[3];
  if (code == rc::TEXT) {
    int n = -1;
    const char *t = get_text_item(static_cast<int>(op.get(ot::op_text::item)), &n);
    if (!t) return false;
    std::size_t len = n >= 0 ? static_cast<std::size_t>(n) : std::strlen(t);
    if (std::size_t compiled = op.get(ot::op_text::length); compiled && compiled < len) len = compiled;
    *text = t;
    *length = len;
    return true;
  }
  if (code != rc::LITERAL) return false;
  type_word type = static_cast<type_word>(op.get(ot::op_literal::type));
  if (tw_numeric(type)) return false;
  std::size_t n = tw_alpha_len(type);
  ot::Rec value = table_rec(op.get(ot::op_literal::value), n);
  *text = reinterpret_cast<const char *>(value.bytes());
  *length = n;
  return true;
}

bool marker(const char *t) { return t[0] == '&' && t[1] && t[1] != ' '; }

}  // namespace

int label_width(const char *text) {
  int columns = 0;
  for (const char *t = text; t && *t; ++t) {
    if (marker(t)) ++t;  // the marked character takes the column
    ++columns;
  }
  return columns;
}

const char *eval_label(uint32_t chain, int width) {
  label_text[0] = 0;
  if (!chain) return label_text;
  const char *text = nullptr;
  std::size_t length = 0;
  if (literal_label(chain, &text, &length)) {
    length = std::min<std::size_t>(length, kLabelMax);
    std::memcpy(label_text, text, length);
    label_text[length] = 0;
    // A NUL inside a literal ends it, as it ends every text shown.
  } else {
    eval_to_text(chain, label_text, sizeof label_text);
    stack_clear();
  }
  int columns = label_width(label_text);
  if (width <= 0 || columns >= width) return label_text;
  std::size_t n = std::strlen(label_text);
  std::size_t pad = std::min<std::size_t>(static_cast<std::size_t>(width - columns), kLabelMax - n);
  std::memset(label_text + n, ' ', pad);
  label_text[n + pad] = 0;
  return label_text;
}

}  // namespace kor
