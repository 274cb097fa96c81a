// korpp, a small preprocessor for 4GL sources: #include, #define/#undef
// and the conditionals over the -D macros.  Its output is the text with
// line markers "# <line> <file>" that the compiler's lexer reads.
#pragma once
#include <map>
#include <string>

namespace korpp {

using Macros = std::map<std::string, std::string>;

// Evaluates the condition of #if or #elif: integers, macro names (their
// value as an integer, 0 when not defined), defined(X), defined X, !,
// comparisons, && and || with parentheses.  false when it is malformed.
bool eval_condition(const std::string& text, const Macros& macros, long& result);

}  // namespace korpp
