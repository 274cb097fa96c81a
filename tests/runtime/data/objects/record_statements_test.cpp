// EXTRACT, SERIAL, INITIALISE, SAVE/PUSH, RESTORE/POP and the record
// assignment run by the executor over an orders file (customer, order
// number, quantity) keyed on customer and order.
#include "runtime/data/objects/record_statements.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

namespace ad = ot::access_desc;
namespace xb = ot::extract_block;
namespace xs = ot::extract_section;

// A block runs as "n = n + 1; tr[n] = code * 100 + qty": the trace holds
// which block ran (1 BEFORE, 2 DETAIL, 3 AFTER) and the record it saw.
class RecordStatements : public Records {
 protected:
  // The 20-byte record holds cu at 0, on at 4 and the quantity at 8. The key joins cu and on, so
  // reading by it brings the orders of one customer together, which the groups of EXTRACT need.
  void SetUp() override {
    Records::SetUp();
    cu = b.add_field("cu", 4, 'A');
    on = b.add_field("on", 4, 'A');
    qty = b.add_field("qty", kNum, 'N');
    n = b.add_field("n", kNum, 'N');
    tr = b.add_field("tr", kNum, 'N', 20);
    ord = b.add_object("ORD", 'I', 20, dir + "/ord");
    b.add_record_field(ord, cu, 0);
    b.add_record_field(ord, on, 4);
    b.add_record_field(ord, qty, 8);
    uint32_t k = b.add_key(ord, 1, 1);
    b.add_key_field(k, cu);
    b.add_key_field(k, on);
  }
  // Writes C1/1, C1/2, C2/3, C2/4, C3/5 and C3/6. The quantity equals the order number, so the
  // last digits of a trace entry tell which record a block saw.
  void orders() {
    create(ord);
    int q = 1;
    for (const char *c : {"C1", "C1", "C2", "C2", "C3", "C3"}) put_order(c, std::to_string(q), q), q++;
  }
  // set_record blanks all 20 bytes, so it has to come before the order number and quantity are
  // written. The four blanks appended to o give the copy of 4 bytes enough to read even for a
  // one-digit number.
  void put_order(const std::string& c, const std::string& o, double q) {
    set_record(ord, c, "", "");
    std::memcpy(kor::record_area(ord) + 4, (o + "    ").data(), 4);
    kor::dbl_to_fld(&q, kNum, kor::record_area(ord) + 8);
    ASSERT_EQ(kor::insert_object(ord, 0, nullptr), 0) << kor::iserrno;
  }
  // Reads the quantity from the record buffer itself and not from the field qty, so a test sees
  // which record the statement left there.
  double held_qty() {
    double v = 0;
    kor::fld_to_dbl(kor::record_area(ord) + 8, kNum, &v);
    return v;
  }
  // field <code> value as a condition chain.
  uint32_t compare(uint32_t field, double value, uint16_t code) {
    Chain c;
    b.add_field_push(c, field);
    b.add_number(c, value);
    b.set(b.add_op(c, rc::COMPARE), rc::op_flags, code);
    return c.first;
  }
  // The traced block; with break_at, "IF qty = break_at BREAK END-IF" after it.
  uint32_t block(int code, double break_at = 0) {
    // c holds the statements, while step, value and sub are expression chains hung on them. n is
    // raised before tr is assigned, so the first entry goes to tr[1]. DETAIL on the third order
    // stores 2 * 100 + 3 = 203.
    Chain c, step, sub, value;
    b.add_field_push(step, n);
    b.add_number(step, 1);
    b.add_op(step, rc::ADD);
    b.add_assign(c, n, step.first);
    b.add_number(value, code * 100);
    b.add_field_push(value, qty);
    b.add_op(value, rc::ADD);
    b.add_field_push(sub, n);
    b.add_assign(c, tr, value.first, sub.first);
    // Zero means no BREAK at all, so a break on quantity 0 cannot be asked for.
    if (break_at) {
      uint32_t iff = b.add_op(c, rc::IF);
      b.set(iff, rc::op_if::condition, compare(qty, break_at, ot::op_compare::EQ));
      b.add_op(c, rc::BREAK);
      // The false branch names the BREAK itself, the last statement of the chain. Orders with
      // another quantity pass over it: with break_at 3 the trace still shows 201 and 202 before it
      // ends at 203.
      b.set(iff, rc::op_if::if_false, c.last);
    }
    return c.first;
  }
  // The break list has the one item cu, so a new order number within the same customer does not
  // start or end a group.
  uint32_t section(uint32_t next, uint32_t body) {
    uint32_t s = b.op_alloc(xs::size);
    uint32_t f = b.op_alloc(ot::name_list::size);
    b.set(f, ot::name_list::item, cu);
    b.set(s, xs::next, next);
    b.set(s, xs::breaks, f);
    b.set(s, xs::body, body);
    return s;
  }
  // Offsets left at 0 mean the part is absent. A zero access is replaced in extract() by a forward
  // read of ord with no key values.
  struct Extract {
    uint32_t access = 0, where = 0, finish = 0;
    double break_at = 0;
    bool groups = true;
  };
  // EXTRACT, then "r = 7".
  uint32_t extract(const Extract& x) {
    Chain main, seven;
    uint32_t xr = b.op_alloc(xb::size);
    b.set(xr, xb::access, x.access ? x.access : access_desc(ord, 0, 0, ad::NEXT | ad::LOOKUP));
    b.set(xr, xb::where, x.where);
    b.set(xr, xb::finish, x.finish);
    b.set(xr, xb::detail, block(2, x.break_at));
    if (x.groups) {
      b.set(xr, xb::before, section(0, block(1)));
      b.set(xr, xb::after, section(0, block(3)));
    }
    b.set(b.add_op(main, rc::EXTRACT), rc::op_first, xr);
    // The assignment follows EXTRACT in the chain, so r = 7 proves that control went on to the
    // next statement, whether the loop ran out, was finished or was broken off.
    b.add_number(seven, 7);
    b.add_assign(main, r, seven.first);
    return main.first;
  }
  std::vector<int> trace() {
    std::vector<int> out;
    for (int i = 1; i <= int(number(n)); i++) out.push_back(int(number(tr, i)));
    return out;
  }
  uint32_t cu = 0, on = 0, qty = 0, n = 0, tr = 0, ord = 0;
};

// AFTER must see the last record of the group it closes, though the change of customer only shows
// on the next one: the trace has 302 followed by 103, not 303. With order 3 skipped by WHERE, the
// group of C2 opens on order 4, hence 104. FINISH still closes the open group with 304, yet the
// buffer keeps order 5.
TEST_F(RecordStatements, ExtractRunsItsGroupsOnChangesOfCustomer) {
  struct Case {
    const char *name;
    Extract x;
    std::vector<int> trace;
    double held;  // the quantity in the record buffer afterwards
  };
  std::vector<Case> cases = {
      {"an empty range runs no block",
       {access_desc(ord, 1, 1, ad::NEXT | ad::SAME | ad::LOOKUP, {"C9"})}, {}, -1},
      {"groups before and after each customer",
       {},
       {101, 201, 202, 302, 103, 203, 204, 304, 105, 205, 206, 306},
       6},
      {"WHERE false skips a record",
       {0, compare(qty, 3, ot::op_compare::NE)},
       {101, 201, 202, 302, 104, 204, 304, 105, 205, 206, 306},
       6},
      {"FINISH stops before the fifth record",
       {0, 0, compare(qty, 5, ot::op_compare::EQ)},
       {101, 201, 202, 302, 103, 203, 204, 304},
       5},
      {"BREAK in DETAIL ends without the last AFTER", {0, 0, 0, 3},
       {101, 201, 202, 302, 103, 203}, 3},
  };
  // Each chain is built before the single load_objects, and then they run in turn over the same
  // six orders.
  std::vector<uint32_t> chains;
  for (const Case& c : cases) chains.push_back(extract(c.x));
  load_objects();
  orders();
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    // The runs share their fields, so n goes back to 0 to start the next trace at tr[1], and r
    // goes back to 0 so that a 7 can only come from this run. Older entries of tr beyond n are not
    // looked at.
    set_number(n, 0);
    set_number(r, 0);
    set_record(ord, "");
    ASSERT_FALSE(execute(chains[i]).ended) << last_shown();
    EXPECT_EQ(number(r), 7);
    EXPECT_EQ(trace(), cases[i].trace);
    // A negative quantity marks the case where no record was read, and the buffer is not compared.
    if (cases[i].held >= 0) {
      EXPECT_EQ(held_qty(), cases[i].held);
    }
  }
}

TEST_F(RecordStatements, ExtractWithLockReportsARecordAPeerHolds) {
  uint32_t chain = extract({access_desc(ord, 0, 0, ad::NEXT | ad::LOCK | ad::LOOKUP)});
  load_objects();
  orders();
  frame.locking_method = 1;  // NO_WAIT
  // The key is both parts padded to 4 characters, "C2  " and "3   ". The peer opens the file, so
  // orders() has to come first, and ready() is true only once it has the lock.
  Peer peer("lock:C2  3   ", btr("ord"));
  ASSERT_TRUE(peer.ready());
  Ended e = execute(chain);
  EXPECT_TRUE(e.ended);
  std::string shown = last_shown();
  EXPECT_NE(shown.find("EXTRACT (GET)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cu: C2"), std::string::npos) << shown;
  // The run ends while reading the third order, so neither the AFTER of C1 (302) nor the BEFORE of
  // C2 (103) has run.
  EXPECT_EQ(trace(), (std::vector<int>{101, 201, 202}));
}

// SERIAL over a counter object keyed on a code with a two-digit counter.
class Serial : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    // The type must stay equal to that of field_type(), with which counter() and stored() write
    // and read the same bytes of the record.
    cnt = b.add_field("cnt", 0x2000 | 0x0400 | (2 << 5), 'N');
    ctr = b.add_object("CTR", 'I', 20, dir + "/ctr");
    b.add_record_field(ctr, code, 0);
    b.add_record_field(ctr, cnt, 8);
    b.add_key_field(b.add_key(ctr, 1, 1), code);
  }
  // SERIAL cnt FROM ctr KEY code; with a branch, ON ERROR r = 1.
  uint32_t serial(bool branch, std::vector<int> statuses = {}) {
    Chain main;
    uint32_t sr = b.op_alloc(ot::serial_block::size);
    b.set(sr, ot::serial_block::field, cnt);
    b.set(sr, ot::serial_block::access, access_desc(ctr, 1, 0, ad::LOCK | ad::LOOKUP, {"K1"}));
    uint32_t op = b.add_op(main, rc::SERIAL);
    b.set(op, rc::op_first, sr);
    b.set(op, rc::op_third, status_list(statuses));
    // The branch is placed straight after SERIAL, and the statement's op_second names its last
    // operation, the assignment to r.
    if (branch) {
      Chain value;
      b.add_number(value, 1);
      b.add_assign(main, r, value.first);
      b.set(op, rc::op_second, main.last);
    }
    return main.first;
  }
  // create empties the file, so each call leaves K1 as its only record and the loop in the test
  // can start over.
  void counter(double v) {
    create(ctr);
    set_record(ctr, "K1");
    kor::dbl_to_fld(&v, field_type(), kor::record_area(ctr) + 8);
    ASSERT_EQ(kor::insert_object(ctr, 0, nullptr), 0);
  }
  uint16_t field_type() { return uint16_t(0x2000 | 0x0400 | (2 << 5)); }
  // Blanks the buffer but for the key and reads the record again, so the value comes from the file
  // and not from what SERIAL left in memory.
  double stored() {
    set_record(ctr, "K1");
    EXPECT_EQ(kor::get_by_key(ctr, 0, nullptr, 0), 0);
    double v = -1;
    kor::fld_to_dbl(kor::record_area(ctr) + 8, field_type(), &v);
    return v;
  }
  uint32_t cnt = 0, ctr = 0;
};

TEST_F(Serial, GivesTheNumberReadAndStoresTheNext) {
  uint32_t chain = serial(false);
  load_objects();
  // The field receives the number as it was read and the file the one after it: 41 gives 41 and
  // stores 42. Two digits cannot hold 100, so 99 is followed by 0.
  for (auto [held, next] : {std::pair{41.0, 42.0}, {99.0, 0.0}}) {
    SCOPED_TRACE(held);
    counter(held);
    ASSERT_FALSE(execute(chain).ended) << last_shown();
    EXPECT_EQ(number(cnt), held);
    EXPECT_EQ(stored(), next);
    // Another process can take the record lock only if SERIAL let it go; status 0 says that it
    // did.
    EXPECT_EQ(other_process("lock:K1", btr("ctr")), 0);  // unlocked afterwards
  }
}

// The file is empty, so K1 is not found. Status 111 is in the first statement's list and leads to
// r = 1; the second has no branch, so the run ends with a message.
TEST_F(Serial, AMissingCounterGoesToOnErrorOrIsReported) {
  uint32_t with = serial(true, {111}), without = serial(false);
  load_objects();
  create(ctr);
  set_number(r, 0);
  ASSERT_FALSE(execute(with).ended) << last_shown();
  EXPECT_EQ(number(r), 1);
  EXPECT_TRUE(execute(without).ended);
  EXPECT_NE(last_shown().find("SERIAL (GET)"), std::string::npos) << last_shown();
}

// INITIALISE and the saved copies over an object of every kind of field.
class Saved : public Records {
 protected:
  // The fields cover bytes 0 to 13 and 16 to 27 of the 40, which leaves gaps for checking that
  // bytes outside a field are left alone. al also belongs to OTHER, so a change to it in REC must
  // show there too.
  void SetUp() override {
    Records::SetUp();
    al = b.add_field("al", 4, 'A');
    zo = b.add_field("zo", 4, 'Z');
    bi = b.add_field("bi", kNum, 'N');
    f4 = b.add_field("f4", 0x4000 | 4, 'F');
    f8 = b.add_field("f8", 0x4000 | 8, 'F');
    obj = b.add_object("REC", 'I', 40, dir + "/rec");
    b.add_record_field(obj, al, 0);
    b.add_record_field(obj, zo, 4);
    b.add_record_field(obj, bi, 8);
    b.add_record_field(obj, f4, 16);
    b.add_record_field(obj, f8, 20);
    other = b.add_object("OTHER", 'I', 40, dir + "/other");
    b.add_record_field(other, al, 0);
  }
  std::string bytes(uint32_t at, size_t len) {
    return std::string(reinterpret_cast<char *>(kor::record_area(obj)) + at, len);
  }
  void fill(char c) { std::memset(kor::record_area(obj), c, 40); }
  uint32_t al = 0, zo = 0, bi = 0, f4 = 0, f8 = 0, obj = 0, other = 0;
};

TEST_F(Saved, InitialiseSetsEachFieldByItsTypeLeavingTheLeavingOnes) {
  uint32_t leaving = names({zo});
  load_objects();
  run([&] {
    // The filler makes a byte that was not touched stand out from one set to blanks, zeros or
    // nulls.
    fill('x');
    kor::initialise_record(obj, 0);
    EXPECT_EQ(bytes(0, 4), "    ");
    EXPECT_EQ(bytes(4, 4), "0000");
    EXPECT_EQ(bytes(8, 6), std::string(6, '\0'));
    EXPECT_EQ(bytes(14, 2), "xx");  // between the fields
    EXPECT_EQ(bytes(16, 12), std::string(12, '\0'));
    EXPECT_EQ(text(al), "    ");  // the joined copy follows
    EXPECT_EQ(std::string(reinterpret_cast<char *>(kor::record_area(other)), 4), "    ");
    fill('x');
    kor::initialise_record(obj, leaving);
    EXPECT_EQ(bytes(0, 4), "    ");
    EXPECT_EQ(bytes(4, 4), "xxxx");
  });
}

TEST_F(Saved, SaveAndRestoreTable) {
  uint32_t ab = names({al, zo});
  load_objects();
  // Writes into the buffer only, past the joined fields, so a later text(al) shows whether the
  // restore brought the field along.
  auto set = [&](const char *a, const char *z) {
    std::memcpy(kor::record_area(obj), a, 4);
    std::memcpy(kor::record_area(obj) + 4, z, 4);
  };
  auto held = [&] { return bytes(0, 8); };
  run([&] {
    set("aaaa", "1111");
    kor::save_record(obj, false);
    set("bbbb", "2222");
    kor::restore_saved_record(obj, 0, 0);
    EXPECT_EQ(held(), "aaaa1111") << "SAVE then RESTORE";
    EXPECT_EQ(text(al), "aaaa");

    set("cccc", "3333");
    // SAVE with false keeps one copy, while true pushes onto a stack. Two pushes and three pops
    // give dddd, cccc and then the initialised record.
    kor::save_record(obj, true);
    set("dddd", "4444");
    kor::save_record(obj, true);
    set("eeee", "5555");
    kor::restore_saved_record(obj, 0, 1);
    EXPECT_EQ(held(), "dddd4444") << "the last pushed first";
    kor::restore_saved_record(obj, 0, 1);
    EXPECT_EQ(held(), "cccc3333");
    kor::restore_saved_record(obj, 0, 1);
    EXPECT_EQ(held(), "    0000") << "POP of an empty stack initialises";

    set("ffff", "6666");
    kor::save_record(obj, true);
    set("gggg", "7777");
    // The flag 2 keeps gggg in the buffer but still takes ffff off the stack, which the next POP
    // shows by finding nothing.
    kor::restore_saved_record(obj, 0, 1 | 2);
    EXPECT_EQ(held(), "gggg7777") << "LEAVING ALL leaves the record";
    kor::restore_saved_record(obj, 0, 1);
    EXPECT_EQ(held(), "    0000") << "and dropped the copy";

    set("hhhh", "8888");
    // Bytes 28 to 31 belong to no field. A restore of named fields must leave them at "next",
    // though the saved copy holds "keep".
    std::memcpy(kor::record_area(obj) + 28, "keep", 4);
    kor::save_record(obj, false);
    set("iiii", "9999");
    std::memcpy(kor::record_area(obj) + 28, "next", 4);
    kor::restore_saved_record(obj, ab, 4);
    EXPECT_EQ(held(), "hhhh8888") << "RESTORE al, zo FROM";
    EXPECT_EQ(bytes(28, 4), "next");
    set("jjjj", "0000");
    std::memcpy(kor::record_area(obj) + 16, "ffff", 4);
    // The same SAVE is used a second time, so RESTORE does not use up the copy. The list now names
    // what to leave: al and zo stay, while f4 gets its saved bytes back in place of "ffff".
    kor::restore_saved_record(obj, ab, 0);
    EXPECT_EQ(held(), "jjjj0000") << "RESTORE LEAVING al, zo";
    EXPECT_NE(bytes(16, 4), "ffff");
  });
}

// The record assignment: two NO-JOINS objects with fields of their own,
// and one side alone against the program's fields.
class Assign : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    left = b.add_object("LEFT", 'I', 20, dir + "/left");
    b.add_record_field(left, code, 0);
    b.add_record_field(left, a, 8);
    right = b.add_object("RIGHT", 'I', 20, dir + "/right");
    b.add_record_field(right, a, 0);
    b.add_record_field(right, bf, 4);
    b.add_record_field(right, code, 8);
    // The flag is added to those the object already has. Without joins each record keeps its own
    // code and a, so a copy between them can be seen.
    for (uint32_t o : {left, right}) b.set(o, ot::object::flags, b.get(o, ot::object::flags) | ot::object::no_joins);
  }
  std::string rec(uint32_t o) { return std::string(reinterpret_cast<char *>(kor::record_area(o)), 20); }
  uint32_t left = 0, right = 0;
};

TEST_F(Assign, BothSidesOnlyARightAndOnlyALeft) {
  load_objects();
  run([&] {
    std::memcpy(kor::record_area(right), "AAAABBBBCODE1234    ", 20);
    std::memcpy(kor::record_area(left), "................xxxx", 20);
    // Fields are matched by identity, not by position: code goes from 8 to 0 and a from 0 to 8. bf
    // has no place in LEFT, and bytes 12 to 19, which belong to no field there, stay as they were.
    kor::copy_fields(left, right);
    EXPECT_EQ(rec(left), "CODE1234AAAA....xxxx") << "both sides";
    kor::copy_fields(0, right);
    EXPECT_EQ(text(a) + text(bf) + text(code), "AAAABBBBCODE1234") << "only a right";
    set_text(code, "PROG");
    set_text(a, "pppp");
    // With no right side the program's fields are the source, and the four characters of PROG are
    // padded with blanks to the 8 of code.
    kor::copy_fields(left, 0);
    EXPECT_EQ(rec(left), "PROG    pppp....xxxx") << "only a left";
  });
}

}  // namespace
}  // namespace records_test
