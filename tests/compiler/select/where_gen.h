// Random WHERE conditions over a key field (S9(4)), a text field, a
// number field and a host field: comparisons either way round, BETWEEN,
// IN lists, NOT, AND and OR, with literals that have more decimals than
// the key or lie beyond its range.  Each condition carries its own
// evaluation, for a record's key value and the host field's value.
#pragma once
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kor_test {

struct Cond {
  std::string text;
  std::function<bool(double code, double host, unsigned others)> eval;
};

// The names the conditions use.
struct WhereNames {
  std::string code = "code";    // the key field, S9(4)
  std::string text = "nm";      // compared with LIKE 'A%'
  std::string number = "price"; // compared with = 3
  std::string host = ":host";   // the host field as the query names it
};

class WhereGen {
 public:
  explicit WhereGen(unsigned seed, WhereNames names = {}) : names_(std::move(names)), rng_(seed) {}
  std::vector<double> literals;
  int others = 0;  // comparisons on other fields, each a free truth value

  Cond make(int depth) {
    int k = static_cast<int>(rng_() % (depth > 0 ? 9 : 5));
    switch (k) {
      case 0: case 1: return compare();
      case 2: return between();
      case 3: return in_list();
      case 4: return other();
      case 5: {
        Cond c = make(depth - 1);
        auto e = c.eval;
        return {"NOT (" + c.text + ")", [e](double x, double h, unsigned o) { return !e(x, h, o); }};
      }
      default: {
        Cond a = make(depth - 1), b = make(depth - 1);
        auto ea = a.eval, eb = b.eval;
        if (k == 6 || k == 7)
          return {"(" + a.text + ") OR (" + b.text + ")", [ea, eb](double x, double h, unsigned o) { return ea(x, h, o) || eb(x, h, o); }};
        return {"(" + a.text + ") AND (" + b.text + ")", [ea, eb](double x, double h, unsigned o) { return ea(x, h, o) && eb(x, h, o); }};
      }
    }
  }

 private:
  // A literal: small integers, negatives, more decimals than the field
  // has, and values beyond its range.
  std::pair<std::string, double> literal() {
    static const char *fixed[] = {"1.5", "-2.25", "99999", "-99999", "0", "9999", "-9999", "0.001"};
    if (rng_() % 4 == 0) {
      std::string t = fixed[rng_() % 8];
      double v = std::stod(t);
      literals.push_back(v);
      return {t, v};
    }
    int v = static_cast<int>(rng_() % 21) - 10;
    literals.push_back(v);
    return {std::to_string(v), v};
  }
  // An operand: a literal or the host field.
  std::pair<std::string, std::function<double(double)>> value() {
    if (rng_() % 5 == 0) return {names_.host, [](double h) { return h; }};
    auto [t, v] = literal();
    return {t, [v](double) { return v; }};
  }
  static bool apply(int op, double l, double r) {
    switch (op) {
      case 0: return l == r;
      case 1: return l < r;
      case 2: return l <= r;
      case 3: return l > r;
      case 4: return l >= r;
      default: return l != r;
    }
  }
  Cond compare() {
    static const char *ops[] = {"=", "<", "<=", ">", ">=", "<>"};
    int op = static_cast<int>(rng_() % 6);
    auto [t, v] = value();
    if (rng_() % 3 == 0)  // the literal first
      return {t + " " + ops[op] + " " + names_.code, [op, v = v](double x, double h, unsigned) { return apply(op, v(h), x); }};
    return {names_.code + " " + ops[op] + " " + t, [op, v = v](double x, double h, unsigned) { return apply(op, x, v(h)); }};
  }
  Cond between() {
    auto [lt, lv] = value();
    auto [ht, hv] = value();
    return {names_.code + " BETWEEN " + lt + " AND " + ht,
            [lv = lv, hv = hv](double x, double h, unsigned) { return x >= lv(h) && x <= hv(h); }};
  }
  Cond in_list() {
    std::string t = names_.code + " IN (";
    std::vector<std::function<double(double)>> vs;
    int n = 1 + static_cast<int>(rng_() % 3);
    for (int i = 0; i < n; ++i) {
      auto [vt, vv] = value();
      t += (i ? ", " : "") + vt;
      vs.push_back(vv);
    }
    return {t + ")", [vs](double x, double h, unsigned) {
              for (auto& v : vs)
                if (x == v(h)) return true;
              return false;
            }};
  }
  // A comparison on another field: unrestricted for the key field.
  Cond other() {
    std::string t = rng_() % 2 == 0 ? names_.text + " LIKE 'A%'" : names_.number + " = 3";
    // its truth is free: the test tries both
    int bit = others++ % 8;
    return {t, [bit](double, double, unsigned o) { return ((o >> bit) & 1) != 0; }};
  }
  WhereNames names_;
  std::mt19937 rng_;
};

}  // namespace kor_test
