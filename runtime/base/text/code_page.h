// The one code page of texts inside the system: ISO-8859-1 with the euro
// sign at 0x80.  The XML writer, keyboard input, screen painting and the
// clipboard all go between bytes and characters through this table.
#pragma once
#include <array>
#include <cstdint>

namespace kor {

// The character of each byte.
extern const std::array<char32_t, 256> kCodePage;

// The byte of a character, or -1 when the code page has none.
int code_page_byte(char32_t c);

}  // namespace kor
