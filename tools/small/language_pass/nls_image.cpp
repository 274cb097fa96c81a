// The NLS image: the 11-byte header, the text-offset table and the
// translations after it, in the order they are made.
#include <algorithm>
#include <cstring>

#include "runtime/optab/layout.h"
#include "tools/small/language_pass/language_pass.h"

namespace kor::language_pass {

namespace ot = optab;

static constexpr uint32_t kFirstSize = 20000;
static constexpr uint32_t kGrowth = 10000;

NlsImage::NlsImage(uint32_t stamp, uint32_t count) {
  buf_.assign(kFirstSize, 0);
  uint32_t slots = (count + 1) * ot::nls::offset_size;
  uint32_t at = reserve(static_cast<uint32_t>(ot::nls::header_size) + slots);
  unsigned char *h = buf_.data() + at;
  h[0] = ot::nls::mark[0];
  h[1] = ot::nls::mark[1];
  ot::put(h, ot::nls::stamp, stamp);
  ot::put(h, ot::nls::offsets, static_cast<uint32_t>(ot::nls::header_size));
  ot::put(h, ot::nls::item_count, count);
}

// n zeroed bytes at the end of what is used; their offset.
uint32_t NlsImage::reserve(uint32_t n) {
  if (used_ + n > buf_.size()) buf_.resize(used_ + n + kGrowth, 0);
  uint32_t at = used_;
  used_ += n;
  return at;
}

void NlsImage::add_translation(uint32_t item, const std::string& text) {
  uint32_t at = reserve(static_cast<uint32_t>(text.size()) + 1);
  std::memcpy(buf_.data() + at, text.data(), text.size());
  unsigned char *slot = buf_.data() + ot::nls::header_size + item * ot::nls::offset_size;
  ot::put(slot, ot::Field{0, 3}, at);
}

}  // namespace kor::language_pass
