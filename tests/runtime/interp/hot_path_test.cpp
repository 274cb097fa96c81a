// The executor's hot path against its general path: a loop of plain
// statements (assignments of two and three operands in both orders, IFs that
// compare a field with a literal and with another field) in a table the
// loader's check passed, run once with the hot path and once with every
// field push taking the general path (typed text pending for another
// field), over fields of each numeric storage kind, and loops over the
// records of a file.  Both runs must leave the same bytes in every field
// and around them.
#include <cmath>
#include <functional>

#include "exec_fixture.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/op_check.h"

namespace exec_test {

namespace {

class HotPath : public ExecTest {
 protected:
  // SET to = a (opcode) b, each operand a field (or a number when field 0).
  void assign_pair(Chain& chain, uint32_t to, uint32_t a, double na, int opcode, uint32_t bf,
                   double nb) {
    Chain value;
    if (a) b.add_field_push(value, a);
    else b.add_number(value, na);
    if (bf) b.add_field_push(value, bf);
    else b.add_number(value, nb);
    b.add_op(value, opcode);
    b.add_assign(chain, to, value.first);
  }
  // SET to = to + f * n (three operands, the product first).
  void assign_sum_product(Chain& chain, uint32_t to, uint32_t f, double n) {
    Chain sum;
    b.add_field_push(sum, to);
    b.add_field_push(sum, f);
    b.add_number(sum, n);
    b.add_op(sum, rc::MUL);
    b.add_op(sum, rc::ADD);
    b.add_assign(chain, to, sum.first);
  }
  // a compared with a literal, or with the field other when it is not 0.
  uint32_t compare(uint32_t a, uint32_t other, double limit, uint16_t code) {
    Chain c;
    b.add_field_push(c, a);
    if (other) b.add_field_push(c, other);
    else b.add_number(c, limit);
    b.set(b.add_op(c, rc::COMPARE), rc::op_flags, code);
    return c.first;
  }
  // A fresh table with its main procedure (returned) and a signed 8-byte
  // field first (pad), so that the fields after it lie away from the
  // area's start.
  uint32_t fresh_main(uint32_t& pad) {
    b = kor_test::OptabBuilder();
    uint32_t unit = b.add_proc("main", ot::proc::PROCEDURE);
    pad = b.add_field("pad", 0x2000 | 0x0400 | (18 << 5), 'N');
    return unit;
  }
  // Load with the loader's check, its marks in the program's cache.
  void load_checked() {
    load();
    frame.field_cache = kor::new_field_cache();
    ASSERT_EQ(kor::check_operations(frame.table, frame.field_cache->sound), "");
  }
  // Run chain with the hot path, then again from the same bytes with
  // every field push taking the general path (typed text pending for no
  // field of the table): both must leave the same bytes.
  void expect_general_path_same(uint32_t chain) {
    const std::vector<unsigned char> start = frame.data;
    ASSERT_FALSE(execute(chain).ended);
    const std::vector<unsigned char> hot = frame.data;
    frame.data = start;
    unsigned char other = 0;
    services.screen.state().pending_field = &other;
    ASSERT_FALSE(execute(chain).ended);
    services.screen.state().pending_field = nullptr;
    EXPECT_EQ(frame.data, hot);
    EXPECT_EQ(kor::stack_depth(), 0);
  }
};

struct Kind {
  const char *name;
  uint16_t type;
  char letter;
};

TEST_F(HotPath, PlainLoopStatementsLeaveWhatTheGeneralPathLeaves) {
  const Kind kinds[] = {
      {"signed binary, 2 decimals", kNum, 'N'},
      {"unsigned binary", 0x2000 | (9 << 5), 'N'},
      {"signed 6-byte binary", 0x2000 | 0x0400 | (12 << 5), 'N'},
      // Binary integers: read and stored in one 8-byte access that keeps
      // the bytes before them (the first field lies too near the area's
      // start for it).
      {"signed 2-byte binary", 0x2000 | 0x0400 | (4 << 5), 'N'},
      {"signed 4-byte binary", 0x2000 | 0x0400 | (9 << 5), 'N'},
      {"unsigned 6-byte binary", 0x2000 | (12 << 5), 'N'},
      {"signed 8-byte binary", 0x2000 | 0x0400 | (18 << 5), 'N'},
      {"signed zoned, 2 decimals", 0x1000 | 0x0400 | (9 << 5) | 2, 'Z'},
      {"double float", 0x4000 | 0x0400 | (15 << 5) | 3, 'F'},
      {"sortable, 1 decimal", 0x0800 | 0x0400 | (9 << 5) | 1, 'P'},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    b = kor_test::OptabBuilder();
    uint32_t unit = b.add_proc("main", ot::proc::PROCEDURE);
    uint32_t i = b.add_field("i", 0x2000 | (9 << 5), 'N');
    uint32_t a = b.add_field("a", k.type, k.letter);
    uint32_t d = b.add_field("d", k.type, k.letter);
    uint32_t hits = b.add_field("hits", k.type, k.letter);
    // WHILE i < 40: i = i + 1; a = a + i * 2.37; d = a - i;
    //   IF a > 300: a = a - 299.5; IF d < a: hits = hits + 1;
    //   d = d * i; d = 7 - d; d = d + i - 0.75
    Chain main, body;
    uint32_t loop = b.add_op(main, rc::LOOP);
    b.set(loop, rc::op_loop::condition, compare(i, 0, 40, ot::op_compare::LT));
    assign_pair(body, i, i, 0, rc::ADD, 0, 1);
    assign_sum_product(body, a, i, 2.37);
    assign_pair(body, d, a, 0, rc::SUB, i, 0);
    if_block(body, compare(a, 0, 300, ot::op_compare::GT),
             [&](Chain& c) { assign_pair(c, a, a, 0, rc::SUB, 0, 299.5); });
    if_block(body, compare(d, a, 0, ot::op_compare::LT),
             [&](Chain& c) { assign_pair(c, hits, hits, 0, rc::ADD, 0, 1); });
    assign_pair(body, d, d, 0, rc::MUL, i, 0);
    assign_pair(body, d, 0, 7, rc::SUB, d, 0);
    Chain chained;  // d = d + i - 0.75
    b.add_field_push(chained, d);
    b.add_field_push(chained, i);
    b.add_op(chained, rc::ADD);
    b.add_number(chained, 0.75);
    b.add_op(chained, rc::SUB);
    b.add_assign(body, d, chained.first);
    b.set(loop, rc::op_loop::body, body.first);
    b.set(unit, ot::proc::detail, main.first);
    load_checked();
    for (uint32_t op : {main.first, body.first}) EXPECT_TRUE(frame.field_cache->sound.has(op));

    for (uint32_t f : {i, a, d, hits}) set_number(f, 0);
    expect_general_path_same(main.first);
    EXPECT_EQ(number(i), 40);
    EXPECT_GT(number(hits), 0);
  }
}

// FOR loops: the control field set before the loop, compared with its
// limit at each pass and stepped by a lone assignment after the body (a
// binary whole number, its step and its comparison worked out from the
// loop's own decoded entry), against the general path.
struct ForCase {
  const char *name;
  uint16_t type;  // of the control field
  double from, step, limit;
  uint16_t compare;  // the comparison that holds while the loop goes on
  double bump;       // added to the control field inside the body (0: none)
  double passes;     // the passes counted
  double last;       // the control field after the loop
};

TEST_F(HotPath, ForLoopStepsLeaveWhatTheGeneralPathLeaves) {
  const uint16_t u9 = 0x2000 | (9 << 5), s9 = 0x2000 | 0x0400 | (9 << 5);
  const ForCase cases[] = {
      {"up by 1, the limit reached exactly", u9, 1, 1, 25, ot::op_compare::LE, 0, 25, 26},
      {"up by 4, the limit passed over", u9, 1, 4, 25, ot::op_compare::LE, 0, 7, 29},
      {"down by 3 through zero", s9, 5, -3, -7, ot::op_compare::GE, 0, 5, -10},
      {"the control field changed in the body", u9, 0, 2, 30, ot::op_compare::LE, 1, 11, 33},
      {"signed 2-byte, down to the limit exactly", 0x2000 | 0x0400 | (4 << 5), 40, -5, 0,
       ot::op_compare::GE, 0, 9, -5},
      {"unsigned 6-byte, up by a fraction", 0x2000 | (12 << 5), 0, 1.5, 10, ot::op_compare::LE,
       0, 6, 12},
  };
  for (const ForCase& k : cases) {
    SCOPED_TRACE(k.name);
    b = kor_test::OptabBuilder();
    uint32_t unit = b.add_proc("main", ot::proc::PROCEDURE);
    // the control field away from the area's start
    uint32_t pad = b.add_field("pad", 0x2000 | 0x0400 | (18 << 5), 'N');
    uint32_t i = b.add_field("i", k.type, 'N');
    uint32_t s = b.add_field("s", 0x2000 | 0x0400 | (12 << 5), 'N');
    uint32_t n = b.add_field("n", 0x2000 | (9 << 5), 'N');
    // i = from; FOR: WHILE i (compare) limit: s = s + i * 3; n = n + 1;
    //   [i = i + bump]; step i = i + step
    Chain main, body, step;
    assign_pair(main, i, 0, k.from, rc::ADD, 0, 0);
    uint32_t loop = b.add_op(main, rc::LOOP);
    b.set(loop, rc::op_loop::condition, compare(i, 0, k.limit, k.compare));
    assign_sum_product(body, s, i, 3);
    assign_pair(body, n, n, 0, rc::ADD, 0, 1);
    if (k.bump) assign_pair(body, i, i, 0, rc::ADD, 0, k.bump);
    assign_pair(step, i, i, 0, rc::ADD, 0, k.step);
    b.set(loop, rc::op_loop::body, body.first);
    b.set(loop, rc::op_loop::step, step.first);
    b.set(unit, ot::proc::detail, main.first);
    load_checked();
    for (uint32_t op : {main.first, body.first, step.first})
      EXPECT_TRUE(frame.field_cache->sound.has(op));

    for (uint32_t f : {pad, i, s, n}) set_number(f, 0);
    set_number(pad, -1);
    expect_general_path_same(main.first);
    EXPECT_EQ(number(n), k.passes);
    EXPECT_EQ(number(i), k.last);
    EXPECT_EQ(number(pad), -1);
  }
}

// Sums and differences of two whole numbers into a binary field with no
// decimals (worked out as integers while their operands are below 2^52 in
// magnitude), against the general path: the same bytes, also where the
// result does not fit and the general conversion stores it.
struct WholeCase {
  const char *name;
  uint16_t type;  // of the target and the field operands
  double a;
  int opcode;
  bool b_field;   // b is a field of the type, else a literal
  double b;
  bool fits;      // the result fits the field
};

TEST_F(HotPath, WholeNumberSumsLeaveWhatTheGeneralPathLeaves) {
  const uint16_t u4 = 0x2000 | (9 << 5), s2 = 0x2000 | 0x0400 | (4 << 5),
                 s6 = 0x2000 | 0x0400 | (12 << 5), s8 = 0x2000 | 0x0400 | (18 << 5),
                 u6 = 0x2000 | (12 << 5);
  const double p52 = 4503599627370496.0, p47 = 140737488355328.0;
  const WholeCase cases[] = {
      {"unsigned 4-byte, two fields", u4, 5, rc::ADD, true, 7, true},
      {"unsigned 4-byte, below zero", u4, 5, rc::SUB, false, 7, true},
      {"signed 2-byte, past its limit", s2, -300, rc::SUB, false, 32600, false},
      {"signed 8-byte, to 2^52", s8, p52 - 1, rc::ADD, false, 1, true},
      {"signed 8-byte, below -2^52", s8, -p52, rc::SUB, true, 1, true},
      {"signed 8-byte, an operand from 2^52 on", s8, p52 + 3, rc::ADD, false, 1, true},
      {"signed 8-byte, two large fields", s8, 3e15, rc::SUB, true, -4e15, true},
      {"a literal with a fraction", s8, 40, rc::ADD, false, 0.5, true},
      {"signed 6-byte, just inside its limit", s6, p47 - 3, rc::ADD, false, 1, true},
      // the limit itself is left to the general conversion
      {"signed 6-byte, to its limit", s6, p47 - 2, rc::ADD, true, 1, true},
      {"unsigned 6-byte, to its limit", u6, 2 * p47 - 2, rc::ADD, false, 1, true},
      {"unsigned 6-byte, past its limit", u6, 2 * p47 - 2, rc::ADD, false, 2, false},
  };
  for (const WholeCase& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t pad;
    uint32_t unit = fresh_main(pad);
    uint32_t a = b.add_field("a", k.type, 'N');
    uint32_t bf = b.add_field("b", k.type, 'N');
    uint32_t c = b.add_field("c", k.type, 'N');
    uint32_t after = b.add_field("after", kNum, 'N');
    Chain main;
    assign_pair(main, c, a, 0, k.opcode, k.b_field ? bf : 0, k.b);
    assign_pair(main, after, after, 0, rc::ADD, 0, 1);
    b.set(unit, ot::proc::detail, main.first);
    load_checked();
    for (uint32_t f : {pad, c, after}) set_number(f, -1);
    set_number(a, k.a);
    set_number(bf, k.b);
    const std::vector<unsigned char> start = frame.data;
    Ended ends[2];
    std::vector<unsigned char> data[2];
    std::string report[2];
    for (int general = 0; general < 2; ++general) {
      frame.data = start;
      services.screen.calls.clear();
      unsigned char other = 0;
      services.screen.state().pending_field = general ? &other : nullptr;
      ends[general] = execute(main.first);
      services.screen.state().pending_field = nullptr;
      data[general] = frame.data;
      report[general] = last_shown();
      kor::stack_clear();
    }
    EXPECT_FALSE(ends[0].ended);
    EXPECT_FALSE(ends[1].ended);
    EXPECT_EQ(report[1], report[0]);
    EXPECT_EQ(data[1], data[0]);
    double sum = k.opcode == rc::ADD ? k.a + k.b : k.a - k.b;
    if (sum < 0 && !(k.type & 0x0400)) sum = -sum;  // an unsigned field keeps the magnitude
    EXPECT_EQ(number(c) == std::round(sum), k.fits);
    EXPECT_EQ(number(after), 0);
    EXPECT_EQ(number(pad), -1);
  }
}

// WHILE loops whose condition compares a binary whole number with a
// number and whose body is plain statements (whole sums into the fields
// they read, a difference into another field, an IF): the hot path goes
// on from pass to pass by itself, against the general path, also with the
// signal check falling due inside and with a sum that leaves its field's
// range part way (the general conversion then stores it).
struct WhileCase {
  const char *name;
  uint16_t type;     // of s
  double from;       // s at the start
  int opcode;        // s = s (opcode) i
  int countdown;     // statements before the signal check at the start
};

TEST_F(HotPath, CountedWhileLoopsLeaveWhatTheGeneralPathLeaves) {
  const uint16_t u9 = 0x2000 | (9 << 5), s4 = 0x2000 | 0x0400 | (4 << 5),
                 u6 = 0x2000 | (12 << 5), s8 = 0x2000 | 0x0400 | (18 << 5);
  const WhileCase cases[] = {
      {"unsigned 4-byte sums", u9, 0, rc::ADD, 4096},
      {"the signal check falling due inside the loop", u9, 0, rc::ADD, 11},
      {"an unsigned field below zero keeps the magnitude", u6, 100, rc::SUB, 4096},
      {"signed 8-byte below zero", s8, 100, rc::SUB, 4096},
      {"signed 2-byte past its limit part way", s4, 9700, rc::ADD, 4096},
  };
  for (const WhileCase& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t pad;
    uint32_t unit = fresh_main(pad);
    uint32_t i = b.add_field("i", u9, 'N');
    uint32_t sum = b.add_field("s", k.type, 'N');
    uint32_t diff = b.add_field("d", 0x2000 | 0x0400 | (18 << 5), 'N');
    uint32_t below = b.add_field("below", u9, 'N');
    // WHILE i < 30: i = i + 1; s = s (op) i; d = i - s; IF d < 0: below = below + 1
    Chain main, body;
    uint32_t loop = b.add_op(main, rc::LOOP);
    b.set(loop, rc::op_loop::condition, compare(i, 0, 30, ot::op_compare::LT));
    assign_pair(body, i, i, 0, rc::ADD, 0, 1);
    assign_pair(body, sum, sum, 0, k.opcode, i, 0);
    assign_pair(body, diff, i, 0, rc::SUB, sum, 0);
    if_block(body, compare(diff, 0, 0, ot::op_compare::LT),
             [&](Chain& c) { assign_pair(c, below, below, 0, rc::ADD, 0, 1); });
    b.set(loop, rc::op_loop::body, body.first);
    b.set(unit, ot::proc::detail, main.first);
    load_checked();
    EXPECT_TRUE(frame.field_cache->sound.has(body.first));

    for (uint32_t f : {i, sum, diff, below}) set_number(f, 0);
    set_number(pad, -1);
    set_number(sum, k.from);
    const std::vector<unsigned char> start = frame.data;
    struct Run {
      std::vector<unsigned char> data;
      std::string report;
      int countdown;
    } runs[2];
    for (int general = 0; general < 2; ++general) {
      frame.data = start;
      services.screen.calls.clear();
      kor::exec_state().signal_countdown = k.countdown;
      unsigned char other = 0;
      services.screen.state().pending_field = general ? &other : nullptr;
      ASSERT_FALSE(execute(main.first).ended);
      services.screen.state().pending_field = nullptr;
      runs[general] = {frame.data, last_shown(), kor::exec_state().signal_countdown};
      EXPECT_EQ(kor::stack_depth(), 0);
    }
    EXPECT_EQ(runs[0].data, runs[1].data);
    EXPECT_EQ(runs[0].report, runs[1].report);
    EXPECT_EQ(runs[0].countdown, runs[1].countdown);
    EXPECT_EQ(number(i), 30);
    EXPECT_EQ(number(pad), -1);
    if (k.type != s4) {  // s by hand: an unsigned field keeps each result's magnitude
      double want = k.from;
      for (int n = 1; n <= 30; ++n) {
        want = k.opcode == rc::ADD ? want + n : want - n;
        if (want < 0 && !(k.type & 0x0400)) want = -want;
      }
      EXPECT_EQ(number(sum), want);
    }
  }
}

// A file layer whose GET reads the next of a run of records into the
// field it is given (its id, 7 apart) and then fails with "end of file";
// LOOKUP answers as GET does.  It records each call with the nesting it
// ran at.
struct RecordReads : kor::ExecServices {
  std::function<void(double)> into;  // puts a record's id into the record's field
  int records = 0, read = 0;
  std::vector<std::string> calls;
  int answer(const std::string& what) {
    calls.push_back(what + " depth " + std::to_string(kor::exec_state().depth));
    if (read == records) {
      kor::file_error_word() = 9;
      return -1;
    }
    into(7.0 * ++read);
    return 0;
  }
  int get_statement(uint32_t access, uint32_t branch, uint32_t list) override {
    return answer("get " + std::to_string(access) + " " + std::to_string(branch) + " " +
                  std::to_string(list));
  }
  int lookup(uint32_t access) override { return answer("lookup " + std::to_string(access)); }
};

// Loops over records: WHILE more = 1 with a GET and its ON ERROR branch
// among plain statements (before the GET, after it, and the GET inside an
// IF), the GET's access plain, with key values, or a LOOKUP.
struct ReadCase {
  const char *name;
  uint16_t mode;         // the access's mode
  bool key_values;       // the access works out key values
  bool inside_if;        // the GET stands inside IF n > 0
  int countdown;         // statements before the signal check at the start
};

TEST_F(HotPath, LoopsOverRecordsLeaveWhatTheGeneralPathLeaves) {
  const uint16_t next = ot::access_desc::NEXT;
  const ReadCase cases[] = {
      {"GET NEXT", next, false, false, 4096},
      {"GET NEXT, the signal check falling due inside the loop", next, false, false, 9},
      {"GET with key values", next, true, false, 4096},
      {"GET inside an IF", next, false, true, 4096},
      {"LOOKUP", ot::access_desc::LOOKUP, false, false, 4096},
  };
  const uint16_t u9 = 0x2000 | (9 << 5), u15 = 0x2000 | (15 << 5), u1 = 0x2000 | (1 << 5);
  for (const ReadCase& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t pad;
    uint32_t unit = fresh_main(pad);
    uint32_t id = b.add_field("id", u9, 'N');
    uint32_t n = b.add_field("n", u9, 'N');
    uint32_t chk = b.add_field("chk", u15, 'N');
    uint32_t more = b.add_field("more", u1, 'N');
    uint32_t after = b.add_field("after", kNum, 'N');
    uint32_t object = b.add_object("recs", 'I', 20, "recs");
    b.add_record_field(object, id, 0);
    uint32_t access = b.op_alloc(ot::access_desc::size);
    b.set(access, ot::access_desc::object, object);
    b.set(access, ot::access_desc::mode, k.mode);
    if (k.key_values) {
      Chain key;
      b.add_number(key, 5);
      b.add_list_entry(access, ot::access_desc::key_values, ot::expr_list::size, key.first);
    }
    // WHILE more = 1: n = n + 1; chk = chk + id;
    //   [IF n > 0:] GET recs ON ERROR more = 0 END-ON [END-IF];
    //   after = after + 2.5
    Chain main, body;
    uint32_t loop = b.add_op(main, rc::LOOP);
    b.set(loop, rc::op_loop::condition, compare(more, 0, 1, ot::op_compare::EQ));
    assign_pair(body, n, n, 0, rc::ADD, 0, 1);
    assign_pair(body, chk, chk, 0, rc::ADD, id, 0);
    uint32_t on_error = 0;
    auto read = [&](Chain& c) {
      uint32_t get = b.add_op(c, rc::GET);
      b.set(get, rc::op_first, access);
      assign_pair(c, more, 0, 0, rc::ADD, 0, 0);
      on_error = c.last;
      b.set(get, rc::op_owner::success, on_error);
    };
    if (k.inside_if) if_block(body, compare(n, 0, 0, ot::op_compare::GT), read);
    else read(body);
    assign_pair(body, after, after, 0, rc::ADD, 0, 2.5);
    b.set(loop, rc::op_loop::body, body.first);
    b.set(unit, ot::proc::detail, main.first);
    load_checked();
    EXPECT_TRUE(frame.field_cache->sound.has(body.first));

    RecordReads files;
    files.into = [&](double v) { set_number(id, v); };
    kor::set_exec_services(&files);
    for (uint32_t f : {pad, id, n, chk, after}) set_number(f, 0);
    set_number(pad, -1);
    set_number(more, 1);
    const std::vector<unsigned char> start = frame.data;
    struct Run {
      std::vector<unsigned char> data;
      std::vector<std::string> calls;
      int countdown;
    } runs[2];
    for (int general = 0; general < 2; ++general) {
      frame.data = start;
      files.records = 30;
      files.read = 0;
      files.calls.clear();
      kor::exec_state().signal_countdown = k.countdown;
      unsigned char other = 0;
      services.screen.state().pending_field = general ? &other : nullptr;
      ASSERT_FALSE(execute(main.first).ended);
      services.screen.state().pending_field = nullptr;
      runs[general] = {frame.data, files.calls, kor::exec_state().signal_countdown};
      EXPECT_EQ(kor::stack_depth(), 0);
      EXPECT_EQ(kor::exec_state().depth, 0);
    }
    EXPECT_EQ(runs[0].data, runs[1].data);
    EXPECT_EQ(runs[0].calls, runs[1].calls);
    EXPECT_EQ(runs[0].countdown, runs[1].countdown);
    ASSERT_EQ(runs[0].calls.size(), 31u);
    EXPECT_EQ(runs[0].calls[0], k.mode == next ? "get " + std::to_string(access) + " " +
                                                     std::to_string(on_error) + " 0 depth 2"
                                               : "lookup " + std::to_string(access) + " depth 2");
    EXPECT_EQ(number(n), 31);
    EXPECT_EQ(number(chk), 7.0 * 30 * 31 / 2);
    EXPECT_EQ(number(more), 0);
    EXPECT_EQ(number(after), 31 * 2.5);
    EXPECT_EQ(number(pad), -1);
  }
}

}  // namespace

}  // namespace exec_test
