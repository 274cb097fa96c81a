// Expanding the parameterised strings of printcap: a stack of integers,
// nine parameters and 26 variables, written into a buffer of a given size.
#include <cstdio>
#include <cstring>

#include "runtime/base/print/printcap.h"

namespace kor {

namespace {

// Runs a capability string as a small stack program and writes what it produces into a bounded
// buffer. expand_capability copies plain characters and hands each '%' to code, which carries out
// one operation on an expander and returns the index to continue from. The expander holds all the
// working state and is made anew for each call, so variables do not last from one string to the
// next. Conditionals need no parse tree: a failed test or a finished branch moves the index
// forward through skip_branch.
constexpr int kStackDepth = 32;

struct expander {
  char *out;
  size_t size;
  size_t used = 0;
  int params[9] = {};
  int vars[26] = {};
  int stack[kStackDepth] = {};
  int depth = 0;

  void put(char c) {
    // One byte is kept back for the final NUL, so used never passes size - 1 and overlong output
    // is cut.
    if (used + 1 < size) out[used++] = c;
  }
  void put(const char *s) {
    while (*s) put(*s++);
  }
  void push(int v) {
    if (depth < kStackDepth) stack[depth++] = v;
  }
  int pop() { return depth > 0 ? stack[--depth] : 0; }
};

// Skips past the %e (when else_too) or %; that closes the current %?.
size_t skip_branch(const std::string& s, size_t i, bool else_too) {
  int nest = 0;
  while (i + 1 < s.size()) {
    if (s[i] != '%') {
      ++i;
      continue;
    }
    char c = s[i + 1];
    i += 2;
    if (c == '?') ++nest;
    else if (c == ';' && nest-- == 0) return i;
    else if (c == 'e' && else_too && nest == 0) return i;
  }
  return s.size();
}

void put_number(expander& x, int v, int digits) {
  char buf[24];
  // The width pads with zeros and never cuts: 5 with digits 3 gives "005", and 1234 with digits 2
  // stays "1234".
  std::snprintf(buf, sizeof buf, "%0*d", digits, v);
  x.put(buf);
}

int arith(char op, int a, int b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return b == 0 ? 0 : a / b;
    case 'm': return b == 0 ? 0 : a % b;
    case '&': return a & b;
    case '|': return a | b;
    case '^': return a ^ b;
    case '=': return a == b;
    case '<': return a < b;
    case '>': return a > b;
  }
  return 0;
}

// One code after '%' at s[i]; returns the position after it.
size_t code(expander& x, const std::string& s, size_t i) {
  char c = s[i++];
  auto next = [&](char want) { return i < s.size() && s[i] == want; };
  switch (c) {
    case '%': x.put('%'); break;
    case 'c': {
      int v = x.pop();
      // A zero byte would end the NUL-terminated result early, so 0x80 goes out in its place, as
      // in decode_escapes.
      x.put(static_cast<char>(v == 0 ? 0x80 : v));
      break;
    }
    case 'd': put_number(x, x.pop(), 1); break;
    case '0':
    case '2':
    case '3': {
      // In "%02d" the '0' is passed over and '2' becomes the width. A digit with no 'd' after it
      // is written out as plain text.
      if (c == '0' && i < s.size() && (s[i] == '2' || s[i] == '3')) c = s[i++];
      if (c == '0' || !next('d')) {
        x.put(c);
        break;
      }
      ++i;
      put_number(x, x.pop(), c - '0');
      break;
    }
    case 'p':
      if (i < s.size() && s[i] >= '1' && s[i] <= '9') x.push(x.params[s[i++] - '1']);
      break;
    case 'P':
    case 'g':
      if (i < s.size() && s[i] >= 'a' && s[i] <= 'z') {
        int &v = x.vars[s[i++] - 'a'];
        if (c == 'P') v = x.pop();
        else x.push(v);
      }
      break;
    case '\'':
      if (i < s.size()) x.push(static_cast<unsigned char>(s[i++]));
      if (next('\'')) ++i;
      break;
    case '{': {
      int v = 0;
      bool neg = next('-');
      if (neg) ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
      if (next('}')) ++i;
      x.push(neg ? -v : v);
      break;
    }
    case '+': case '-': case '*': case '/': case 'm':
    case '&': case '|': case '^': case '=': case '<': case '>': {
      // The right operand was pushed last and so comes off first: "%p1%p2%-" gives parameter 1
      // minus parameter 2.
      int b = x.pop(), a = x.pop();
      x.push(arith(c, a, b));
      break;
    }
    case '!': x.push(!x.pop()); break;
    case '~': x.push(~x.pop()); break;
    // This changes the expander's copy of the parameters, so the caller's array keeps its values.
    case 'i': x.params[0]++; x.params[1]++; break;
    case '?': break;
    // A zero test resumes after the matching %e, where another condition and %t may follow, so
    // else-if chains work without nesting. With no %e, it resumes after %;.
    case 't': if (x.pop() == 0) i = skip_branch(s, i, true); break;
    case 'e': i = skip_branch(s, i, false); break;
    case ';': break;
    default: x.put(c);
  }
  return i;
}

}  // namespace

char *expand_capability(char *buffer, size_t size, const std::string& s, const int *p) {
  if (!buffer || size == 0) return buffer;
  expander x{buffer, size};
  // A non-null p must point to at least nine ints, however few the string uses.
  if (p) std::memcpy(x.params, p, sizeof x.params);
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '%' || i + 1 >= s.size()) x.put(s[i++]);
    else i = code(x, s, i + 1);
  }
  buffer[x.used] = '\0';
  return buffer;
}

std::string expand_capability(const std::string& s, const int *p) {
  char buf[PRINTER_BUFFER];
  return expand_capability(buf, sizeof buf, s, p);
}

}  // namespace kor
