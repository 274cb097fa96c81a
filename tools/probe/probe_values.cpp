// korprobe commands for values: storing and loading numbers in each
// storage format, high and low values, LIKE, and the evaluation stack.
//
// A type is written as a kind letter (b binary, z zoned, f float,
// p sortable, a alpha), an optional s for signed, the integer digits and
// optionally .decimals: bs7.2, z3, ps5, a10; or as a type word, 0x2080.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "tools/probe/probe.h"

namespace {

using kor::type_word;

// The 0x form is tried first, then kind letter, sign, digits and decimals in that order. t is
// written just before a true return, so after false it is still unset and must not be read.
bool parse_type(const std::string& s, type_word& t) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    char *end;
    unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
    // Trailing characters and values over 0xFFFF are refused: 0x2080 passes, 0x12080 and 0x20g do
    // not.
    if (*end || v > 0xFFFF) return false;
    t = static_cast<type_word>(v);
    return true;
  }
  if (s.empty()) return false;
  type_word kind;
  switch (s[0]) {
    case 'b': kind = kor::TW_BINARY; break;
    case 'z': kind = kor::TW_ZONED; break;
    case 'f': kind = kor::TW_FLOAT; break;
    case 'p': kind = kor::TW_SORTABLE; break;
    // Kind 0 marks alpha for the test further down; its type word is built without make_type_word.
    case 'a': kind = 0; break;
    default: return false;
  }
  size_t i = 1;
  bool is_signed = i < s.size() && s[i] == 's';
  if (is_signed) ++i;
  char *end;
  long ints = std::strtol(s.c_str() + i, &end, 10);
  long decs = 0;
  // strtol leaves end at its start when it finds no digits, so "b" and "bs" are refused here.
  if (end == s.c_str() + i) return false;
  if (*end == '.') {
    const char *d = end + 1;
    decs = std::strtol(d, &end, 10);
    if (end == d) return false;
  }
  if (*end) return false;
  if (kind == 0) {
    // Alpha takes neither sign nor decimals, and its length is the type word itself: a10 gives 10.
    if (is_signed || decs || ints < 1 || ints > 4096) return false;
    t = static_cast<type_word>(ints);
    return true;
  }
  if (ints < 0 || ints > 31 || decs < 0 || decs > 31) return false;
  t = kor::make_type_word(kind, is_signed, static_cast<int>(ints), static_cast<int>(decs));
  return true;
}

// Separates the bytes with one blank and puts none in front: bytes 10 and 255 give "0A FF". The
// four bytes of buf just hold blank, two digits and the terminator.
std::string hex(const unsigned char *p, int n) {
  std::string out;
  char buf[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
    out += buf;
  }
  return out;
}

// Blanks and colons are dropped before the digits are paired, so "0AFF", "0A FF" and "0A:FF" give
// the same two bytes. Bytes are appended to out, so it has to be empty on entry, and after a false
// return it may hold the pairs read so far.
bool parse_hex(const std::string& s, std::string& out) {
  std::string digits;
  for (char c : s)
    if (c != ' ' && c != ':') digits += c;
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char *end;
    std::string pair = digits.substr(i, 2);
    long v = std::strtol(pair.c_str(), &end, 16);
    // A pair such as "0G" stops strtol at the G and is refused.
    if (*end) return false;
    out += static_cast<char>(v);
  }
  return true;
}

// v is written even when the result is false. The empty text needs its own test, because strtod
// stops at its terminator and *end alone would accept it.
bool parse_number(const std::string& s, double& v) {
  char *end;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && !*end;
}

// Returns 2 so that a command can report and leave in one statement; value-like uses 1 for "no
// match", and the two must stay apart.
int bad(const char *what, const std::string& arg) {
  std::fprintf(stderr, "korprobe: %s: %s\n", what, arg.c_str());
  return 2;
}

// Stores v, prints the image and what it reads back as.
void show_store(double v, type_word t, const char *label) {
  // Only the first value_size(t) bytes of buf are printed. The value read back is shown with 10
  // digits against 6 for the input, so that small differences from rounding show up.
  unsigned char buf[64];
  kor::dbl_to_fld(&v, t, buf);
  double back = 0;
  kor::fld_to_dbl(buf, t, &back);
  std::printf("%14.6g  %-16s %-32s -> %.10g\n", v, label, hex(buf, kor::value_size(t)).c_str(),
              back);
}

}  // namespace

PROBE_COMMAND(cmd_demo_values, "demo-values",
              "show values stored and read back through each storage format") {
  (void)args;
  struct {
    const char *label;
    type_word tw;
  } formats[] = {
      {"binary s4.2", kor::make_type_word(kor::TW_BINARY, true, 4, 2)},
      {"zoned s3", kor::make_type_word(kor::TW_ZONED, true, 3, 0)},
      {"zoned s5.2", kor::make_type_word(kor::TW_ZONED, true, 5, 2)},
      {"float s4.2", kor::make_type_word(kor::TW_FLOAT, true, 4, 2)},
      {"float s10.2", kor::make_type_word(kor::TW_FLOAT, true, 10, 2)},
      {"sortable s5", kor::make_type_word(kor::TW_SORTABLE, true, 5, 0)},
      {"sortable s2.2", kor::make_type_word(kor::TW_SORTABLE, true, 2, 2)},
  };
  // Chosen to strain the formats: 123 has more integer digits than sortable s2.2 declares, 12.345
  // has more decimals than any format in the table, and rounding 99.999 to two decimals would
  // carry into a third integer digit.
  const double values[] = {123, -123, 12.345, -5, 99.999, 0};
  std::printf("%14s  %-16s %-32s    %s\n", "value", "format", "stored bytes", "read back");
  for (double v : values)
    for (auto& f : formats) show_store(v, f.tw, f.label);

  std::printf("\nhigh and low values\n");
  for (auto& f : formats) {
    unsigned char hi[64], lo[64];
    kor::high_value(hi, f.tw, 'N');
    kor::low_value(lo, f.tw);
    int n = kor::value_size(f.tw);
    std::printf("  %-16s high %-28s low %s\n", f.label, hex(hi, n).c_str(), hex(lo, n).c_str());
  }

  std::printf("\nevaluation stack\n");
  struct {
    double a, b;
    void (*op)();
    const char *name;
  } ops[] = {{7, -3, kor::op_mod, "mod"}, {-7, 3, kor::op_mod, "mod"},
             {0.3, 0.1, kor::op_mod, "mod"}, {5, 0, kor::op_div, "/"},
             {2.5, 4, kor::op_mul, "*"}};
  for (auto& o : ops) {
    // Clearing first means the operation finds just its own two operands, whatever the previous
    // round left.
    kor::stack_clear();
    kor::push_number(o.a);
    // b is pushed last and so lies on top when the operation runs; the printed line reads in the
    // order a, operation, b.
    kor::push_number(o.b);
    o.op();
    double r;
    kor::pop_fld(&r, kor::TW_FLOAT | 7, 'F');
    std::printf("  %g %s %g = %g\n", o.a, o.name, o.b, r);
  }
  char dest[6];
  kor::stack_clear();
  kor::push_tmp("AB", 2);
  // Two characters go into a field of five, so the dump shows what the pop puts in the other three
  // bytes.
  kor::pop_fld(dest, 5, 'S');
  std::printf("  \"AB\" popped into an S field of 5: %s\n",
              hex(reinterpret_cast<unsigned char *>(dest), 5).c_str());
  const char *like[][2] = {{"AXBC", "A%BC"}, {"ABC  ", "A_C"}, {"ABD", "A%C"}};
  for (auto& l : like) {
    // The lengths come from strlen, so the trailing blanks of "ABC  " count and the subject is
    // five long against a pattern of three. A result of 0 means a match, as with strcmp.
    int r = kor::like_match(reinterpret_cast<const unsigned char *>(l[0]),
                            reinterpret_cast<const unsigned char *>(l[1]),
                            static_cast<int>(std::strlen(l[0])), static_cast<int>(std::strlen(l[1])),
                            false);
    std::printf("  \"%s\" LIKE \"%s\": %s\n", l[0], l[1], r == 0 ? "matches" : "no match");
  }
  return 0;
}

PROBE_COMMAND(cmd_value_store, "value-store", "<type> <number>: the stored bytes") {
  type_word t;
  double v;
  if (args.size() != 2) return bad("usage", "value-store <type> <number>");
  // The order of the two tests matters: tw_numeric may look at t only once parse_type has set it.
  if (!parse_type(args[0], t) || !kor::tw_numeric(t)) return bad("not a numeric type", args[0]);
  if (!parse_number(args[1], v)) return bad("not a number", args[1]);
  unsigned char buf[64];
  kor::dbl_to_fld(&v, t, buf);
  std::printf("%s\n", hex(buf, kor::value_size(t)).c_str());
  return 0;
}

PROBE_COMMAND(cmd_value_load, "value-load", "<type> <hex bytes>: the value they hold") {
  type_word t;
  std::string bytes;
  if (args.size() != 2) return bad("usage", "value-load <type> <hex bytes>");
  if (!parse_type(args[0], t) || !kor::tw_numeric(t)) return bad("not a numeric type", args[0]);
  if (!parse_hex(args[1], bytes)) return bad("not hex bytes", args[1]);
  // fld_to_dbl gets a pointer and a type but no length, so the byte count has to be right before
  // the call.
  if (static_cast<int>(bytes.size()) != kor::value_size(t))
    return bad("the type takes a different number of bytes", std::to_string(kor::value_size(t)));
  double v = 0;
  kor::fld_to_dbl(bytes.data(), t, &v);
  std::printf("%.15g\n", v);
  return 0;
}

PROBE_COMMAND(cmd_value_limits, "value-limits", "<type> [letter]: high and low value bytes") {
  type_word t;
  if (args.empty() || args.size() > 2) return bad("usage", "value-limits <type> [letter]");
  if (!parse_type(args[0], t)) return bad("not a type", args[0]);
  // Just the first character counts; a missing or empty argument falls back to N, the letter
  // demo-values uses.
  char letter = args.size() == 2 && !args[1].empty() ? args[1][0] : 'N';
  int n = kor::value_size(t);
  // Alpha types are accepted here and may be declared 4096 long, so the buffers are sized from the
  // type instead of using the fixed 64 bytes of the numeric commands.
  std::string hi(n, '\0'), lo(n, '\0');
  kor::high_value(hi.data(), t, letter);
  kor::low_value(lo.data(), t);
  std::printf("high %s\nlow %s\n", hex(reinterpret_cast<unsigned char *>(hi.data()), n).c_str(),
              hex(reinterpret_cast<unsigned char *>(lo.data()), n).c_str());
  return 0;
}

PROBE_COMMAND(cmd_value_like, "value-like", "<subject> <pattern> [nocase]: LIKE") {
  if (args.size() < 2 || args.size() > 3) return bad("usage", "value-like <subject> <pattern> [nocase]");
  // The sizes come from the strings, so trailing blanks in an argument count. A third argument
  // other than "nocase" passes the same flag as none.
  int r = kor::like_match(reinterpret_cast<const unsigned char *>(args[0].data()),
                          reinterpret_cast<const unsigned char *>(args[1].data()),
                          static_cast<int>(args[0].size()), static_cast<int>(args[1].size()),
                          args.size() == 3 && args[2] == "nocase");
  std::printf("%s\n", r == 0 ? "match" : "no match");
  // 0 for a match, 1 for none and 2 from bad() for wrong usage, so a script can tell the three
  // apart.
  return r == 0 ? 0 : 1;
}

PROBE_COMMAND(cmd_value_push, "value-push", "<n>: push n numbers on the stack, then add them up") {
  if (args.size() != 1) return bad("usage", "value-push <n>");
  char *end;
  long n = std::strtol(args[0].c_str(), &end, 10);
  // An empty argument reads as 0 and fails the lower bound.
  if (*end || n < 1 || n > 100000) return bad("not a count", args[0]);
  for (long i = 1; i <= n; ++i) kor::push_number(static_cast<double>(i));
  // n values take n - 1 additions to leave one sum for the pop: for n = 4, three additions turn 1,
  // 2, 3, 4 into 10. At the limit of 100000 the sum is 5000050000, which 15 digits print in full.
  for (long i = 1; i < n; ++i) kor::op_add();
  double sum;
  kor::pop_fld(&sum, kor::TW_FLOAT | 7, 'F');
  std::printf("%.15g\n", sum);
  return 0;
}
