// The token dump: the tokens of a source as lines of text, for tests and
// for looking at what the lexer makes of a file.
#pragma once
#include <string>

namespace kor {

// The current token: "<code> '<text>'", then " type=<literal type>" for
// literals, " value=<value>" for numbers, dates and times, " line=<n>".
std::string token_line();

// Reads the open source to its end as the compile loop does (the statement
// masks set, statement words consumed) and gives one token_line per token.
std::string dump_tokens();

}  // namespace kor
