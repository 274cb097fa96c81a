// The text routines beside the allocation list.
#include "tools/report_painter/run/text_routines.h"

namespace kor::rpaint {

namespace {

// Searches, compares and counts words in string views without copying them. Both case-blind
// routines compare characters through one fold that sets bit 0x20, so 'A' (0x41) equals 'a'
// (0x61), but '[' also equals '{'.
unsigned char folded(char c) { return static_cast<unsigned char>(c) | 0x20; }

bool word_gap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::size_t find_substring(std::string_view text, std::string_view part, bool exact) {
  if (exact) return text.find(part);
  if (part.size() > text.size()) return std::string_view::npos;
  // The bound keeps at + i inside the text; an empty part matches at 0.
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size() && folded(text[at + i]) == folded(part[i])) ++i;
    if (i == part.size()) return at;
  }
  return std::string_view::npos;
}

int compare_nocase(std::string_view a, std::string_view b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    bool a_ended = i >= a.size(), b_ended = i >= b.size();
    if (a_ended && b_ended) return 0;
    if (a_ended || b_ended) {
      // "AB" against "ab cd" gives 0 at the blank, but against "abc" it gives -1.
      char other = a_ended ? b[i] : a[i];
      if (other == ' ') return 0;
      return a_ended ? -1 : 1;
    }
    unsigned char x = folded(a[i]), y = folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int count_words(std::string_view text) {
  int words = 0;
  bool in_word = false;
  for (char c : text) {
    if (word_gap(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words;
}

}  // namespace kor::rpaint
