// korsql as host of the compiler's lexer and diagnostics: its masks (the
// statement and clause words of enquiries), the enquiry's arguments as
// parameter words, and the diagnostics in the message window.
#pragma once

namespace kor::sql {

// Sets the lexer's masks and modes and routes the diagnostics.
void host_compiler();

// Opens the preprocessed enquiry for the lexer: 0, or -1 after its
// message.
int open_enquiry_text();

}  // namespace kor::sql
