// The condition of #if and #elif: a small recursive-descent evaluator.
#include <cctype>
#include <cstdlib>

#include "korpp.h"

namespace korpp {

namespace {

// Computes the value of a condition while reading it, with no tree in between. Each level of
// binding has its method, from disjunction, the loosest, down to primary, which calls disjunction
// again for parentheses. They share the position p, which only moves forward, and the flag bad,
// which notes an error without stopping the reading.
struct Parser {
  const std::string& s;
  const Macros& macros;
  std::size_t p = 0;
  bool bad = false;

  void blanks() {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) p++;
  }
  bool take(const char *op) {
    blanks();
    std::string o(op);
    if (s.compare(p, o.size(), o) != 0) return false;
    p += o.size();
    return true;
  }
  std::string name() {
    blanks();
    std::size_t b = p;
    while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) p++;
    return s.substr(b, p - b);
  }
  // An empty or non-numeric value also gives 0.
  long macro_value(const std::string& n) {
    auto it = macros.find(n);
    return it == macros.end() ? 0 : std::strtol(it->second.c_str(), nullptr, 10);
  }
  long primary() {
    blanks();
    if (take("(")) {
      long v = disjunction();
      if (!take(")")) bad = true;
      return v;
    }
    // Applies to the next primary only, so !A == 0 compares !A with 0.
    if (take("!")) return !primary();
    if (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
      char *end;
      long v = std::strtol(s.c_str() + p, &end, 10);
      p = static_cast<std::size_t>(end - s.c_str());
      return v;
    }
    std::string n = name();
    if (n.empty()) {
      bad = true;
      return 0;
    }
    if (n != "defined") return macro_value(n);
    bool paren = take("(");
    std::string x = name();
    if (x.empty() || (paren && !take(")"))) bad = true;
    return macros.count(x) ? 1 : 0;
  }
  long comparison() {
    long a = primary();
    for (;;) {
      // Two-character operators come before < and >, or "<=" would be taken as "<". Chains group
      // from the left: 3 > 2 > 1 becomes 1 > 1, which is 0.
      if (take("==")) a = a == primary();
      else if (take("!=")) a = a != primary();
      else if (take("<=")) a = a <= primary();
      else if (take(">=")) a = a >= primary();
      else if (take("<")) a = a < primary();
      else if (take(">")) a = a > primary();
      else return a;
    }
  }
  long conjunction() {
    long a = comparison();
    while (take("&&")) {
      // Read even when a is already 0, since its text must be consumed.
      long b = comparison();
      a = a && b;
    }
    return a;
  }
  long disjunction() {
    long a = conjunction();
    while (take("||")) {
      long b = conjunction();
      a = a || b;
    }
    return a;
  }
};

}  // namespace

bool eval_condition(const std::string& text, const Macros& macros, long& result) {
  Parser parser{text, macros};
  result = parser.disjunction();
  parser.blanks();
  // Leftover text makes the condition malformed, as in "1 2".
  return !parser.bad && parser.p == text.size();
}

}  // namespace korpp
