// The key and range optimiser over hand-built queries: the ranges each
// WHERE shape gives (as the trace shows them and as they are stored), the
// join rings, the pool limits, and random conditions whose stored ranges
// must hold every record the condition accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/key_ranges.h"
#include "runtime/base/values/storage.h"
#include "runtime/optab/layout.h"

namespace {

namespace L = kor::optab;
using kor::op_alloc;
using kor::op_offset;
using kor::op_at;

// The digit count starts at bit 5 and the decimals sit in the low bits, the layout num() also uses
// for its literals: four digits give 4 << 5, or 0x80, so the whole word is 0x2480.
constexpr kor::type_word kInt = 0x2000 | 0x0400 | (4 << 5);        // S9(4)
// With five digits and two decimals the word is 0x24A2. The random test runs on this key as well
// as on kInt, because literals such as 7.5 and 2.75 fit it exactly and a whole-number key cannot
// hold them.
constexpr kor::type_word kMoney = 0x2000 | 0x0400 | (5 << 5) | 2;  // S9(5)V99

// A query built by hand: fields, entries, a WHERE chain in postfix order.
class Query {
 public:
  // All records of a Query live in the one op area that is reset here, so only the newest Query is
  // usable. Offsets taken from an earlier one mean nothing once another has been constructed.
  Query() {
    kor::reset_areas();
    op_alloc(96);  // the header's place: no record at offset 0
    query_ = op_offset(op_alloc(L::select_rec::size));
  }
  std::uint32_t field(const std::string& name, kor::type_word type, int size, int occurs = 1) {
    unsigned char *f = op_alloc(L::field::size);
    L::put(f, L::field::name, op_offset(kor::op_savename(name)));
    L::put(f, L::field::type, type);
    L::put(f, L::field::elem_size, static_cast<std::uint32_t>(size));
    L::put(f, L::field::occurs, static_cast<std::uint32_t>(occurs));
    return op_offset(f);
  }
  // A new entry's join ring points at itself, a ring of one, which the optimiser widens when it
  // finds a join. Entries are linked in call order, and a host entry differs from a key entry only
  // by flag 0x0400.
  std::uint32_t entry(std::uint32_t field, bool host = false) {
    unsigned char *e = op_alloc(L::query_field::size);
    std::uint32_t off = op_offset(e);
    L::put(e, L::query_field::field, field);
    L::put(e, L::query_field::join_ring, off);
    L::put(e, L::query_field::flags, 0x0100 | (host ? 0x0400 : 0));
    if (last_entry_) L::put(op_at(last_entry_), L::query_field::next, off);
    else L::put(op_at(query_), L::select_rec::fields, off);
    last_entry_ = off;
    return off;
  }
  // Chain builders.
  void ref(std::uint32_t entry) {
    unsigned char *op = add(L::op::QUERY_FIELD);
    L::put(op, L::op_query_field::entry, entry);
  }
  // The literal is stored as a nine-digit field with the given decimals, so num(1.25, 2) carries
  // the type 0x2522. The pointer op is filled in after a further op_alloc, so records must stay in
  // place while the area grows.
  void num(double v, int decimals = 0) {
    unsigned char *op = add(L::op::LITERAL);
    auto t = static_cast<kor::type_word>(0x2000 | 0x0400 | (9 << 5) | decimals);
    unsigned char *bytes = op_alloc(8);
    kor::dbl_to_fld(&v, t, bytes);
    L::put(op, L::op_literal::value, op_offset(bytes));
    L::put(op, L::op_literal::type, t);
  }
  // A text literal's type is just its length, with none of the numeric bits: "AB%" has type 3.
  void text(const std::string& s) {
    unsigned char *op = add(L::op::LITERAL);
    L::put(op, L::op_literal::value, op_offset(kor::op_savetext(s)));
    L::put(op, L::op_literal::type, static_cast<std::uint32_t>(s.size()));
  }
  // Both operands must already be in the chain. With LIST in the code, the left operand stays
  // available to the next comparison, so that one needs only its right operand.
  void cmp(std::uint16_t code) { L::put(add(L::op::COMPARE), L::op_compare::code, code); }
  void op(int opcode) { add(opcode); }
  // The WHERE is attached only here, so the whole chain has to be built before the call.
  void run() {
    L::put(op_at(query_), L::select_rec::where, first_op_);
    kor::optimise_keys(query_);
  }
  std::uint32_t where() const { return first_op_; }

 private:
  // Each operation goes to the end of the chain, so the order of builder calls is the postfix
  // order the optimiser reads. The first one becomes the value of where().
  unsigned char *add(int opcode) {
    unsigned char *op = op_alloc(16);
    L::put(op, L::op::opcode, static_cast<std::uint32_t>(opcode));
    std::uint32_t off = op_offset(op);
    if (last_op_) L::put(op_at(last_op_), L::op::next, off);
    else first_op_ = off;
    last_op_ = off;
    return op;
  }
  std::uint32_t query_ = 0, last_entry_ = 0, first_op_ = 0, last_op_ = 0;
};

class KeyRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback captures this fixture, so TearDown has to remove it before the object is
    // destroyed.
    kor::set_diag_output([this](const std::string& s) { out_ += s; });
    kor::diag = kor::DiagState{};
    // The range lists reach out_ only as trace output, so tests that compare the text need this
    // level; the random tests set it back to 0.
    kor::compiler_options.trace_level = 1;
  }
  void TearDown() override {
    kor::compiler_options.trace_level = 0;
    kor::set_diag_output(nullptr);
  }
  static std::uint16_t flags(std::uint32_t e) {
    return static_cast<std::uint16_t>(L::get_raw(op_at(e), L::query_field::flags));
  }
  // Gives the offset of the first stored alternative. Zero means that nothing was stored and the
  // field is read without limits.
  static std::uint32_t ranges(std::uint32_t e) {
    return L::get_raw(op_at(e), L::query_field::ranges);
  }
  std::string out_;
};

// The top four bits number the six relations from 1 to 6, which Generator::negate uses as an
// index. LIKE is EQ with an extra low bit, and LIST is a flag to be ORed onto any of them.
constexpr std::uint16_t EQ = 0x1000, GT = 0x2000, GE = 0x3000, LT = 0x4000, LE = 0x5000,
                        NE = 0x6000, LIKE = 0x1004, LIST = 0x0001;

// One WHERE shape and the trace it must give.
struct Case {
  const char *name;
  // The three offsets are the entries for the key, the text field and the host field, in the order
  // the loop below creates them.
  std::function<void(Query&, std::uint32_t code, std::uint32_t name, std::uint32_t host)> build;
  const char *trace;
  std::uint16_t code_flags;  // flags beyond 0x0100 the code entry ends with
};

// Flag 0x0200 is expected where a single range holding a single value is left, and 0x0800 where a
// host field supplies a bound. Two separate values, as in "two values", therefore give neither.
TEST_F(KeyRangesTest, WhereShapesGiveTheirRanges) {
  const Case cases[] = {
      {"equality", [](Query& q, auto c, auto, auto) { q.ref(c); q.num(5); q.cmp(EQ); },
       "Range list : code RANGE 1  >= 5  <= 5", 0x0200},
      {"between",
       [](Query& q, auto c, auto, auto) {
         // GE carries LIST, so the 9 is compared with the same code operand and no second ref is
         // needed.
         q.ref(c); q.num(1); q.cmp(GE | LIST); q.num(9); q.cmp(LE); q.op(L::op::AND);
       },
       "Range list : code RANGE 1  >= 1  <= 9", 0},
      {"literal first", [](Query& q, auto c, auto, auto) { q.num(5); q.ref(c); q.cmp(LT); },
       "Range list : code RANGE 1  > 5", 0},
      {"two values",
       [](Query& q, auto c, auto, auto) {
         // The values are written as 3 then 1, yet the trace must list 1 first: OR leaves the
         // ranges in ascending order.
         q.ref(c); q.num(3); q.cmp(EQ); q.ref(c); q.num(1); q.cmp(EQ); q.op(L::op::OR);
       },
       "Range list : code RANGE 1  >= 1  <= 1 RANGE 2  >= 3  <= 3", 0},
      {"covering or",
       [](Query& q, auto c, auto, auto) {
         // Between them, >= 1 and <= 3 accept every number, so the merged range is still listed
         // but has no bounds.
         q.ref(c); q.num(1); q.cmp(GE); q.ref(c); q.num(3); q.cmp(LE); q.op(L::op::OR);
       },
       "Range list : code RANGE 1", 0},
      {"other field in or",
       [](Query& q, auto c, auto n, auto) {
         // A record with any code can pass through the name comparison, so nothing may be
         // concluded about code and no list is printed.
         q.ref(c); q.num(1); q.cmp(EQ); q.ref(n); q.text("x"); q.cmp(EQ); q.op(L::op::OR);
       },
       "", 0},
      {"not equal", [](Query& q, auto c, auto, auto) { q.ref(c); q.num(4); q.cmp(NE); }, "", 0},
      {"empty member",
       [](Query& q, auto c, auto, auto) {
         // The OR gives the ranges 1 and 3, and >= 2 then empties the first. Only 3 is left, so
         // the result counts as a single value and gets 0x0200.
         q.ref(c); q.num(1); q.cmp(EQ); q.ref(c); q.num(3); q.cmp(EQ); q.op(L::op::OR);
         q.ref(c); q.num(2); q.cmp(GE); q.op(L::op::AND);
       },
       "Range list : code RANGE 1  >= 3  <= 3", 0x0200},
      {"two pieces",
       [](Query& q, auto c, auto, auto) {
         q.ref(c); q.num(5); q.cmp(GE | LIST); q.num(9); q.cmp(LE); q.op(L::op::AND);
         // This half accepts all but the gap between 6 and 8. Cutting 5 to 9 with it leaves 5 to 6
         // and 8 to 9.
         q.ref(c); q.num(6); q.cmp(LE); q.ref(c); q.num(8); q.cmp(GE); q.op(L::op::OR);
         q.op(L::op::AND);
       },
       "Range list : code RANGE 1  >= 5  <= 6 RANGE 2  >= 8  <= 9", 0},
      {"more decimals", [](Query& q, auto c, auto, auto) { q.ref(c); q.num(1.25, 2); q.cmp(GE); },
       "Range list : code RANGE 1  > 1.25", 0},
      {"like", [](Query& q, auto, auto n, auto) { q.ref(n); q.text("AB%"); q.cmp(LIKE); },
       "Range list : name RANGE 1  LIKE AB%", 0},
      {"host", [](Query& q, auto c, auto, auto h) { q.ref(c); q.ref(h); q.cmp(EQ); },
       "Range list : code RANGE 1  >= code  <= code", 0x0A00},
      // Host and LIKE bounds have no order: the OR sorts them first.
      {"hosts in or",
       [](Query& q, auto c, auto, auto h) {
         // The same host equality is written twice and still gives two ranges, both ahead of the
         // literal's. With three alternatives, 0x0200 stays off.
         q.ref(c); q.ref(h); q.cmp(EQ); q.ref(c); q.num(3); q.cmp(EQ); q.op(L::op::OR);
         q.ref(c); q.ref(h); q.cmp(EQ); q.op(L::op::OR);
       },
       "Range list : code RANGE 1  >= code  <= code RANGE 2  >= code  <= code RANGE 3  >= 3  <= 3",
       0x0800},
      // An operand the optimiser does not read leaves the field open.
      {"conditional value",
       [](Query& q, auto c, auto, auto) {
         // The first comparison has the conditional as its left operand and adds no bound, so the
         // AND is left with code = 2 alone.
         q.op(L::op::IF_THEN_ELSE); q.ref(c); q.cmp(EQ); q.ref(c); q.num(2); q.cmp(EQ);
         q.op(L::op::AND);
       },
       "Range list : code RANGE 1  >= 2  <= 2", 0x0200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    out_.clear();
    kor::diag = kor::DiagState{};
    Query q;
    std::uint32_t code_f = q.field("code", kInt, 2), name_f = q.field("name", 4, 4);
    std::uint32_t code = q.entry(code_f), name = q.entry(name_f);
    // The host entry shares the field record of code, which is why the trace shows a host bound as
    // "code".
    std::uint32_t host = q.entry(code_f, true);
    k.build(q, code, name, host);
    q.run();
    std::string shown;
    // The trace puts each range and bound on its own line; dropping the line ends lets a case hold
    // its expected text in one string.
    for (char ch : out_) if (ch != '\n') shown += ch;
    EXPECT_EQ(shown, k.trace);
    EXPECT_EQ(flags(code) & ~0x0100, k.code_flags);
    EXPECT_EQ(kor::diag.error_count, 0);
  }
}

// Only y is compared with a literal. The join x = y must carry that range over to x, and both
// entries must end up pointing at the same stored list, not at equal copies.
TEST_F(KeyRangesTest, AJoinGivesBothFieldsTheRange) {
  Query q;
  std::uint32_t x = q.entry(q.field("x", kInt, 2)), y = q.entry(q.field("y", kInt, 2));
  q.ref(x); q.ref(y); q.cmp(EQ); q.ref(y); q.num(7); q.cmp(EQ); q.op(L::op::AND);
  q.run();
  EXPECT_NE(out_.find("y JOINED TO x"), std::string::npos) << out_;
  EXPECT_EQ(L::get_raw(op_at(x), L::query_field::join_ring), y);
  EXPECT_EQ(L::get_raw(op_at(y), L::query_field::join_ring), x);
  ASSERT_NE(ranges(x), 0u);
  EXPECT_EQ(ranges(x), ranges(y));
  EXPECT_EQ(flags(x) & 0x0200, 0x0200);
  EXPECT_EQ(flags(y) & 0x0200, 0x0200);
  // The stored records: one range of >= 7 and <= 7 on the same literal.
  std::uint32_t b1 = L::get_raw(op_at(ranges(x)), L::range_alt::bounds);
  std::uint32_t b2 = L::get_raw(op_at(b1), L::bound::next);
  EXPECT_EQ(L::get_raw(op_at(ranges(x)), L::range_alt::next), 0u);
  EXPECT_EQ(L::get_raw(op_at(b1), L::bound::code), GE);
  EXPECT_EQ(L::get_raw(op_at(b2), L::bound::code), LE);
  // An equality is stored as a >= and a <= bound that refer to one literal record, so the value
  // offsets match.
  EXPECT_EQ(L::get_raw(op_at(b1), L::bound::value), L::get_raw(op_at(b2), L::bound::value));
  EXPECT_EQ(L::get_raw(op_at(b2), L::bound::next), 0u);
}

// The join pool holds 40 nodes and this chain has 41 equalities on the same field, one more than
// fits. It calls detect_joins directly, without building any ranges.
TEST_F(KeyRangesTest, TooManyJoinsIsFatal) {
  Query q;
  std::uint32_t f = q.field("a", kInt, 2);
  std::uint32_t a = q.entry(f);
  std::vector<std::uint32_t> others;
  for (int i = 0; i < 41; ++i) others.push_back(q.entry(q.field("b" + std::to_string(i), kInt, 2)));
  for (int i = 0; i < 41; ++i) {
    q.ref(a); q.ref(others[static_cast<std::size_t>(i)]); q.cmp(EQ);
    if (i) q.op(L::op::AND);
  }
  EXPECT_ANY_THROW(kor::detect_joins(a, q.where()));
  EXPECT_NE(out_.find("Too many field joins in condition"), std::string::npos) << out_;
}

TEST_F(KeyRangesTest, PoolLimits) {
  // 60 alternatives of two intervals each, ANDed: the sets overflow the
  // range pool while they are combined.
  Query q;
  std::uint32_t c = q.entry(q.field("code", kInt, 2));
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 60; ++i) {
      // Side 0 gives 0 to 5, 10 to 15 and so on, and side 1 gives 0 to 6, 10 to 16. The sixty
      // intervals of one side never touch, so OR cannot merge them into fewer.
      q.ref(c); q.num(i * 10); q.cmp(GE | LIST); q.num(i * 10 + 5 + side); q.cmp(LE);
      q.op(L::op::AND);
      if (i) q.op(L::op::OR);
    }
    if (side) q.op(L::op::AND);
  }
  q.run();
  EXPECT_NE(out_.find("Range expressions too complicated to optimise"), std::string::npos) << out_;
  EXPECT_NE(out_.find("code"), std::string::npos);
  // Running out of ranges is only reported as a message. The field ends with no stored ranges, so
  // it is read in full and no record is lost.
  EXPECT_EQ(ranges(c), 0u);

  // 101 comparisons: making the bounds runs out, silently.
  out_.clear();
  kor::diag = kor::DiagState{};
  // Constructing r resets the area, so q and the offset c must not be used from here on.
  Query r;
  std::uint32_t d = r.entry(r.field("code", kInt, 2));
  for (int i = 0; i < 101; ++i) {
    r.ref(d); r.num(i * 3); r.cmp(EQ);
    if (i) r.op(L::op::OR);
  }
  r.run();
  EXPECT_EQ(out_, "");
  EXPECT_EQ(ranges(d), 0u);
}

// --- random conditions ----------------------------------------------------

struct Cond {
  enum Kind { CMP, AND, OR } kind = CMP;
  bool field_left = true;
  bool host = false;
  bool other_field = false;   // a comparison of a field that is not the key
  std::uint16_t code = EQ;
  double value = 0;
  int decimals = 0;
  // A condition is either a leaf, described by the members above, or an AND or OR over kids, in
  // which case the leaf members are ignored.
  std::vector<Cond> kids;     // AND / OR
};

// The kind has to be a bare relation code. One with LIST or the LIKE bit still set would match no
// case and be taken as not equal.
bool compare(double l, std::uint16_t kind, double r) {
  switch (kind) {
    case EQ: return l == r;
    case GT: return l > r;
    case GE: return l >= r;
    case LT: return l < r;
    case LE: return l <= r;
    default: return l != r;
  }
}

// This is the reference answer the stored ranges are checked against. It evaluates the tree
// directly and shares no code with the optimiser.
bool eval(const Cond& c, double code, double host, double other) {
  if (c.kind == Cond::AND) {
    for (const Cond& k : c.kids) if (!eval(k, code, host, other)) return false;
    return true;
  }
  if (c.kind == Cond::OR) {
    for (const Cond& k : c.kids) if (eval(k, code, host, other)) return true;
    return false;
  }
  double subject = c.other_field ? other : code, v = c.host ? host : c.value;
  return c.field_left ? compare(subject, c.code, v) : compare(v, c.code, subject);
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  // Below depth 3 the choice is taken modulo 6, which can only give a leaf, so the recursion ends.
  // Higher up, six picks in ten are leaves, and BETWEEN, IN, AND and OR get one each.
  Cond make(int depth) {
    int pick = pick_(rng_) % (depth > 3 ? 6 : 10);
    if (pick < 6) return leaf();
    if (pick == 6) return between();
    if (pick == 7) return in_list();
    Cond c;
    c.kind = pick == 8 ? Cond::AND : Cond::OR;
    // Members of a braced list are evaluated left to right, so a seed gives the same tree with
    // every compiler.
    c.kids = {make(depth + 1), make(depth + 1)};
    if (pick_(rng_) % 4 == 0) return negate(c);  // NOT, through De Morgan
    return c;
  }

 private:
  double literal(int *decimals) {
    static const double values[] = {0, 1, 3, -2, 5, 7.5, -0.25, 12, 99999, -99999, 2.75, 4};
    double v = values[pick_(rng_) % 12];
    *decimals = v == std::floor(v) ? 0 : 2;
    return v;
  }
  Cond leaf() {
    Cond c;
    static const std::uint16_t codes[] = {EQ, GT, GE, LT, LE, NE};
    c.code = codes[pick_(rng_) % 6];
    c.field_left = pick_(rng_) % 3 != 0;
    c.host = pick_(rng_) % 6 == 0;
    c.other_field = pick_(rng_) % 7 == 0;
    c.value = literal(&c.decimals);
    return c;
  }
  // The two bounds are drawn independently, so the lower one may exceed the upper, as in 5 to 1.
  // Such a condition accepts nothing, and the optimiser has to cope with it.
  Cond between() {
    Cond c;
    c.kind = Cond::AND;
    Cond lo = leaf(), hi = leaf();
    lo.field_left = hi.field_left = true;
    lo.other_field = hi.other_field = false;
    lo.code = GE;
    hi.code = LE;
    c.kids = {lo, hi};
    return c;
  }
  Cond in_list() {
    Cond c;
    c.kind = Cond::OR;
    int n = 2 + pick_(rng_) % 3;
    for (int i = 0; i < n; ++i) {
      Cond k = leaf();
      k.field_left = true;
      k.other_field = false;
      k.code = EQ;
      c.kids.push_back(k);
    }
    return c;
  }
  // Only the relations and the AND/OR kinds change; fields, values and operand order stay. NOT
  // (code > 3 AND code < 5) becomes code <= 3 OR code >= 5.
  static Cond negate(const Cond& c) {
    Cond n = c;
    if (c.kind == Cond::CMP) {
      static const std::uint16_t inverse[] = {0, NE, LE, LT, GE, GT, EQ};
      // GT is 0x2000, so the shift gives 2 and the table gives LE. No relation has number 0, so
      // that slot is just filler.
      n.code = inverse[c.code >> 12];
      return n;
    }
    n.kind = c.kind == Cond::AND ? Cond::OR : Cond::AND;
    for (Cond& k : n.kids) k = negate(k);
    return n;
  }
  std::mt19937 rng_;
  std::uniform_int_distribution<int> pick_{0, 1 << 20};
};

struct Emitter {
  Query& q;
  std::uint32_t code, other, host;
  void operand(const Cond& c) {
    if (c.host) q.ref(host);
    else q.num(c.value, c.decimals);
  }
  void emit(const Cond& c) {
    if (c.kind != Cond::CMP) {
      // BETWEEN and IN lists share their left operand, as the expression
      // compiler writes them.
      bool shared = true;
      for (const Cond& k : c.kids)
        shared = shared && k.kind == Cond::CMP && k.field_left && !k.other_field;
      int op = c.kind == Cond::AND ? L::op::AND : L::op::OR;
      // Sharing depends on the shape alone, so a plain AND or OR whose members are all comparisons
      // with code on the left is written this way too.
      if (shared && c.kids.size() > 1) {
        q.ref(code);
        for (std::size_t i = 0; i < c.kids.size(); ++i) {
          operand(c.kids[i]);
          // Every comparison but the last keeps the left operand for the next one. IN (3, 5, 1)
          // becomes code, 3, = LIST, 5, = LIST, OR, 1, =, OR.
          q.cmp(static_cast<std::uint16_t>(c.kids[i].code | (i + 1 < c.kids.size() ? LIST : 0)));
          if (i) q.op(op);
        }
        return;
      }
      for (std::size_t i = 0; i < c.kids.size(); ++i) {
        emit(c.kids[i]);
        if (i) q.op(op);
      }
      return;
    }
    std::uint32_t field = c.other_field ? other : code;
    if (c.field_left) { q.ref(field); operand(c); }
    else { operand(c); q.ref(field); }
    q.cmp(c.code);
  }
};

// The list is an OR of alternatives and each alternative an AND of bounds, so one whose bounds all
// hold is enough. An alternative without bounds accepts every value.
bool in_ranges(std::uint32_t list, double v, double host) {
  if (!list) return true;
  for (std::uint32_t r = list; r; r = L::get_raw(op_at(r), L::range_alt::next)) {
    bool all = true;
    for (std::uint32_t b = L::get_raw(op_at(r), L::range_alt::bounds); b && all;
         b = L::get_raw(op_at(b), L::bound::next)) {
      std::uint32_t value = L::get_raw(op_at(b), L::bound::value);
      // Any bound that is not a literal is taken to be the host field, the only other operand
      // Emitter writes.
      double bv = host;
      if (L::get_raw(op_at(value), L::op::opcode) == L::op::LITERAL) {
        auto t = static_cast<kor::type_word>(L::get_raw(op_at(value), L::op_literal::type));
        kor::fld_to_dbl(op_at(L::get_raw(op_at(value), L::op_literal::value)), t, &bv);
      }
      all = compare(v, static_cast<std::uint16_t>(L::get_raw(op_at(b), L::bound::code)), bv);
    }
    if (all) return true;
  }
  return false;
}

TEST_F(KeyRangesTest, RandomConditionsLoseNoRecord) {
  kor::compiler_options.trace_level = 0;
  // Records around every literal, duplicates included.
  std::vector<double> records;
  for (double v : {0.0, 1.0, 3.0, -2.0, 5.0, 7.0, 8.0, 0.0, 12.0, 9999.0, -9999.0, 2.0, 4.0})
    for (double d : {-1.0, 0.0, 1.0}) records.push_back(v + d);
  for (int fixed_field = 0; fixed_field < 2; ++fixed_field) {
    for (unsigned seed = 1; seed <= 1500; ++seed) {
      // Doubling the seed keeps the two field types on separate generator streams, even numbers
      // for kInt and odd ones for kMoney.
      Generator g(seed * 2 + static_cast<unsigned>(fixed_field));
      Cond where = g.make(0);
      Query q;
      std::uint32_t code_f = q.field("code", fixed_field ? kMoney : kInt, fixed_field ? 4 : 2);
      std::uint32_t code = q.entry(code_f), other = q.entry(q.field("other", kInt, 2));
      std::uint32_t host = q.entry(code_f, true);
      Emitter{q, code, other, host}.emit(where);
      out_.clear();
      q.run();
      ASSERT_EQ(kor::diag.error_count, 0) << out_;
      for (double h : {-2.0, 3.0, 7.5}) {
        for (double v : records) {
          for (double o : {1.0, 3.0}) {
            // Only records the condition accepts are checked. Ranges may be wider than the
            // condition, since the WHERE still filters what is read, but they must never be
            // narrower.
            if (!eval(where, v, h, o)) continue;
            ASSERT_TRUE(in_ranges(ranges(code), v, h))
                << "seed " << seed << " value " << v << " host " << h;
          }
        }
      }
    }
  }
}

// The list routines the enquiry runner links as well, on its own pool.
TEST(RangeListTest, CatAndFreeKeepTheirContracts) {
  kor::JoinPool pool;
  pool.reset();
  kor::JoinNode *a = nullptr, *b = nullptr;
  // An empty first slot takes the second list; both reach its nodes.
  b = pool.take();
  b->entry = 2;
  // The result is the slot the second list was found in, here the caller's own b, because nothing
  // in the first list had to be linked.
  EXPECT_EQ(kor::range_cat(&a, &b), &b);
  EXPECT_EQ(a, b);
  // A list appended after the last node; the second slot keeps its list.
  kor::JoinNode *c = pool.take();
  c->entry = 3;
  kor::JoinNode **link = kor::range_cat(&a, &c);
  // This time the result is the link that now holds the appended list, which is the next member of
  // the former last node.
  EXPECT_EQ(link, &b->next);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->entry, 3u);
  // An empty second list: the second slot itself.
  kor::JoinNode *none = nullptr;
  EXPECT_EQ(kor::range_cat(&a, &none), &none);
  // Freeing puts the whole list in front of the free list.
  kor::JoinNode *former = pool.free;
  // The call returns the old head of the free list. The last freed node, c, now links to it, so no
  // free node is dropped.
  EXPECT_EQ(kor::range_free(pool, &a), former);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(pool.free, b);
  EXPECT_EQ(c->next, former);
  // An empty slot is left alone.
  EXPECT_EQ(kor::range_free(pool, &a), b);
  EXPECT_EQ(pool.free, b);
  // All 40 nodes again, then none.
  int taken = 0;
  while (pool.take()) ++taken;
  EXPECT_EQ(taken, kor::kJoinNodes);
}

// Chains of any shape (broken ones included) end in ranges, nothing, or an
// internal error; never in a crash.
TEST_F(KeyRangesTest, AnyChainIsSafe) {
  kor::compiler_options.trace_level = 0;
  // The fixed seed makes each run use the same 3000 chains, so a failing round can be repeated.
  std::mt19937 rng(7);
  const int ops[] = {L::op::COMPARE, L::op::AND, L::op::OR, L::op::LITERAL, L::op::QUERY_FIELD,
                     L::op::ARG, L::op::CALL_BUILTIN, L::op::IF_THEN_ELSE, L::op::NOP_FIRST};
  const std::uint16_t codes[] = {EQ, GE | LIST, LE, NE, LIKE, LT | LIST, GT};
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    kor::diag = kor::DiagState{};
    Query q;
    std::uint32_t c = q.entry(q.field("code", kInt, 2)), h = q.entry(q.field("h", kInt, 2), true);
    int n = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
      int op = ops[rng() % std::size(ops)];
      if (op == L::op::LITERAL) q.num(static_cast<double>(rng() % 9) - 4);
      else if (op == L::op::QUERY_FIELD) q.ref(rng() % 2 ? c : h);
      else if (op == L::op::COMPARE) q.cmp(codes[rng() % std::size(codes)]);
      else q.op(op);
    }
    try {
      q.run();
    } catch (...) {
      ++refused;
      // A refusal counts as correct only when the optimiser reported it itself. An exception
      // without this message fails the test.
      EXPECT_NE(out_.find("Internal compiler error"), std::string::npos) << out_;
    }
    out_.clear();
  }
  // Without this check the test would also pass if no broken chain ever reached the error path.
  EXPECT_GT(refused, 0);
}

}  // namespace
