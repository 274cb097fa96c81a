// pattern_match: the line-oriented wildcard patterns of the directory scan
// and the pattern() built-in.
//
//   c        the character itself (case matters)
//   \c       c literally
//   ?        any one character except a newline
//   [...]    one character of the set; a-z is a range; [~...] negates it
//   X*       zero or more of the element X (a '*' with nothing before it
//            is a plain character, so "*.spl" is not "any name .spl")
//   ^ or ~   at the start: the match must start at the subject's start
//   $        at the end: the end of the subject or a newline
#pragma once
#include <string_view>

namespace kor {

// 1 + the index of the first subject position at which the pattern
// matches; 0 when it matches nowhere (an empty subject matches nothing, nor
// does a pattern with an unclosed '[').  Time is linear in the subject's
// length times the pattern's.
int pattern_match(std::string_view subject, std::string_view pattern);

}  // namespace kor
