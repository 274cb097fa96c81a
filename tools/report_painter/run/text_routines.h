// Small text routines of the report file code: a substring search with or
// without regard to case, a case-blind compare of a few characters, and a
// word count.
#pragma once
#include <cstddef>
#include <string_view>

namespace kor::rpaint {

// Where `part` first begins in `text` (exact, or without regard to case),
// or npos.
std::size_t find_substring(std::string_view text, std::string_view part, bool exact);
// Compares at most n characters, each with its 0x20 bit set, so that
// capital and small letters are equal: 1, -1 or 0.  An ended text is
// equal to a blank of the other one, and the compare stops there.
int compare_nocase(std::string_view a, std::string_view b, std::size_t n);
// Words separated by blanks, tabs, carriage returns and line feeds.
int count_words(std::string_view text);

}  // namespace kor::rpaint
