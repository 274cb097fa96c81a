// The code page table and its reverse.
#include "runtime/base/text/code_page.h"

namespace kor {

static constexpr std::array<char32_t, 256> make_code_page() {
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char32_t>(i);
  t[0x80] = 0x20AC;  // the euro sign
  return t;
}

const std::array<char32_t, 256> kCodePage = make_code_page();

int code_page_byte(char32_t c) {
  if (c < 0x100 && c != 0x80) return static_cast<int>(c);
  return c == kCodePage[0x80] ? 0x80 : -1;
}

}  // namespace kor
