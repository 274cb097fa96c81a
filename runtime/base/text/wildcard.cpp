// The wildcard matcher: the pattern is compiled into a list of elements,
// then run over the subject as a set of states, each state remembering
// the earliest start position that reaches it.
#include "runtime/base/text/wildcard.h"

#include <bitset>
#include <cstddef>
#include <limits>
#include <vector>

namespace kor {

namespace {

enum class Kind { character, any, set, end_of_line };

struct Element {
  Kind kind = Kind::character;
  bool repeat = false;      // followed by '*'
  std::bitset<256> chars;   // character and set
};

bool matches(const Element& e, char c) {
  switch (e.kind) {
    case Kind::any: return c != '\n';
    case Kind::character:
    case Kind::set: return e.chars.test(static_cast<unsigned char>(c));
    case Kind::end_of_line: return false;
  }
  return false;
}

// Reads a set from just after its '['; false when it is not closed.
bool parse_set(std::string_view p, std::size_t& i, Element& e) {
  e.kind = Kind::set;
  bool negate = i < p.size() && p[i] == '~';
  if (negate) ++i;
  while (i < p.size() && p[i] != ']') {
    unsigned char lo = static_cast<unsigned char>(p[i]);
    if (p[i] == '\\' && i + 1 < p.size()) lo = static_cast<unsigned char>(p[++i]);
    ++i;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      unsigned char hi = static_cast<unsigned char>(p[i + 1]);
      i += 2;
      for (unsigned c = lo; c <= hi; ++c) e.chars.set(c);
    } else {
      e.chars.set(lo);
    }
  }
  if (i >= p.size()) return false;
  ++i;  // the ']'
  if (negate) e.chars.flip();
  return true;
}

bool compile(std::string_view p, bool& anchored, std::vector<Element>& out) {
  std::size_t i = 0;
  anchored = !p.empty() && (p[0] == '^' || p[0] == '~');
  if (anchored) i = 1;
  while (i < p.size()) {
    char c = p[i];
    Element e;
    if (c == '$' && i + 1 == p.size()) {
      e.kind = Kind::end_of_line;
      ++i;
    } else if (c == '*' && !out.empty() && !out.back().repeat &&
               out.back().kind != Kind::end_of_line) {
      out.back().repeat = true;
      ++i;
      continue;
    } else if (c == '?') {
      e.kind = Kind::any;
      ++i;
    } else if (c == '[') {
      ++i;
      if (!parse_set(p, i, e)) return false;
    } else {
      if (c == '\\' && i + 1 < p.size()) c = p[++i];
      e.chars.set(static_cast<unsigned char>(c));
      ++i;
    }
    out.push_back(e);
  }
  return true;
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Adds state i with a start position, following the moves that take no
// character (past a repeated element, past an end-of-line at one).
void add_state(const std::vector<Element>& pat, std::vector<std::size_t>& set, std::size_t i,
               std::size_t start, std::string_view s, std::size_t pos) {
  while (true) {
    if (set[i] <= start) return;
    set[i] = start;
    if (i == pat.size()) return;
    const Element& e = pat[i];
    if (e.kind == Kind::end_of_line) {
      if (pos == s.size() || s[pos] == '\n') ++i;
      else return;
    } else if (e.repeat) {
      ++i;
    } else {
      return;
    }
  }
}

}  // namespace

int pattern_match(std::string_view s, std::string_view p) {
  if (s.empty()) return 0;
  bool anchored = false;
  // Kept between calls: a loop of matches allocates only while the
  // patterns it sees grow.
  static thread_local std::vector<Element> pat;
  static thread_local std::vector<std::size_t> now, next;
  pat.clear();
  if (!compile(p, anchored, pat)) return 0;
  const std::size_t accept = pat.size();
  now.assign(accept + 1, kNone);
  next.assign(accept + 1, kNone);
  std::size_t best = kNone;
  for (std::size_t pos = 0;; ++pos) {
    if (pos < s.size() && pos < best && (!anchored || pos == 0)) add_state(pat, now, 0, pos, s, pos);
    if (now[accept] < best) best = now[accept];
    bool alive = false;
    if (pos < s.size()) {
      std::fill(next.begin(), next.end(), kNone);
      for (std::size_t i = 0; i < accept; ++i) {
        std::size_t start = now[i];
        if (start == kNone || start >= best || !matches(pat[i], s[pos])) continue;
        add_state(pat, next, pat[i].repeat ? i : i + 1, start, s, pos + 1);
        alive = true;
      }
      now.swap(next);
    }
    if (!alive && (anchored || pos + 1 >= s.size() || pos + 1 >= best)) break;
  }
  return best == kNone ? 0 : static_cast<int>(best) + 1;
}

}  // namespace kor
