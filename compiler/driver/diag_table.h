// The numbered diagnostics of the compiler: error number -> text and what
// the message shows after it.
#pragma once

namespace kor {

inline constexpr int kDiagCount = 144;

enum class DiagShows {
  token,  // the current token's text (the previous one while it is held)
  name,   // the name most recently looked up by the declaration routines
};

struct DiagRow {
  const char *text;
  DiagShows shows;
};

// Row n (0..143), or nullptr for a number outside the table.
const DiagRow *diag_row(int n);

}  // namespace kor
