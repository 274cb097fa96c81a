// The layout clauses after "format is lst": the parse that builds the
// report fields' settings, the field sets, subtotal levels, blocks and
// title items of lst_layout().  Errors go through the compiler's
// diagnostics with their lines; the parse goes on after each.
#pragma once

namespace kor::reports {

// The lexer's masks for layouts: statement words hold themselves.
void host_lst_lexer();

// Parses the rest of the lexer's text (the lexer open, korlst's
// calculation stages in place).
void parse_lst_layout();

}  // namespace kor::reports
