// Joined fields after a read and the assembly of keys in the key buffer:
// key values, completions for forward and backward positionings, typed
// text, the comparison with the record's key, and the internal errors.
#include <filesystem>

#include "runtime/base/services/screen.h"
#include "runtime/base/values/storage.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

// The fixture's ORDERS, CUST and OWN share the field code, at offset 8 in ORDERS and at 0 in the
// other two, which is what the propagation tests rely on. KEYED serves the key tests: its key is
// k1 in bytes 0 to 3, k2 in 4 to 11 and k3 in 12 to 15, the same offsets in the record and in the
// key buffer. Tests add their access descriptors to the builder first and call load_objects
// afterwards.
class Keys : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    ordno = b.add_field("ordno", 8, 'A');
    k1 = b.add_field("k1", 4, 'A');
    k2 = b.add_field("k2", kNum, 'N');
    k3 = b.add_field("k3", 4, 'A');
    orders = b.add_object("ORDERS", 'I', 20, dir + "/orders");
    b.add_record_field(orders, ordno, 0);
    b.add_record_field(orders, code, 8);
    b.add_key_field(b.add_key(orders, 1, 1), ordno);
    cust = add_cust("CUST", 'I', dir + "/cust");
    own = add_cust("OWN", 'I', dir + "/own");
    // OWN differs from CUST in this flag, so a difference between their records after a read comes
    // from no_joins.
    b.set(own, ot::object::flags, ot::object::no_joins);
    keyed = b.add_object("KEYED", 'M', 20, dir + "/keyed");
    b.add_record_field(keyed, k1, 0);
    b.add_record_field(keyed, k2, 4);
    b.add_record_field(keyed, k3, 12);
    uint32_t k = b.add_key(keyed, 1, 0);
    b.add_key_field(k, k1);
    b.add_key_field(k, k2);
    // The third argument makes k3 a descending field, so its completion bytes are the reverse of
    // what an ascending field would get.
    b.add_key_field(k, k3, true);
  }
  // An access on KEYED's index with the given key values.
  uint32_t access(std::vector<std::string> values, int count, uint16_t mode, int index = 1) {
    return access_desc(keyed, index, count, mode, values);
  }
  std::string key_text(int at, int n) { return std::string(reinterpret_cast<char *>(kor::key_buffer()) + at, n); }
  double key_number(int at) {
    double v = 0;
    kor::fld_to_dbl(kor::key_buffer() + at, kNum, &v);
    return v;
  }
  uint32_t ordno = 0, k1 = 0, k2 = 0, k3 = 0, orders = 0, cust = 0, own = 0, keyed = 0;
};

// The record of ORDERS is written byte by byte, so the joined value comes from bytes 8 to 15,
// C0000042. It must reach both CUST's record and the field itself, while OWN keeps MINE.
TEST_F(Keys, AReadCopiesSharedFieldsIntoTheOtherRecordsButNotNoJoinsOnes) {
  load_objects();
  set_record(cust, "OLD");
  set_record(own, "MINE");
  std::memset(kor::record_area(orders), ' ', 20);
  std::memcpy(kor::record_area(orders), "O0000001C0000042", 16);
  kor::propagate_joined_fields(orders);
  EXPECT_EQ(record(cust).substr(0, 8), "C0000042");
  EXPECT_EQ(text(code), "C0000042");
  EXPECT_EQ(record(own).substr(0, 8), "MINE    ");

  set_record(own, "OWNCODE");
  kor::propagate_joined_fields(own);  // a NO_JOINS object shares nothing
  EXPECT_EQ(record(cust).substr(0, 8), "C0000042");
  EXPECT_EQ(text(code), "C0000042");
}

// With a field list the list alone decides what is copied: code goes even into the no_joins
// record, and the bytes behind it, "keep", stay although CUST holds "aaaa" there.
TEST_F(Keys, AFieldListReadCopiesOnlyItsFieldsAndIntoNoJoinsRecordsToo) {
  uint32_t list = b.op_alloc(ot::field_list::size);
  b.set(list, ot::field_list::field, code);
  load_objects();
  set_record(own, "MINE", "keep");
  set_record(cust, "C1", "aaaa");
  set_text(a, "prog");
  kor::propagate_field_list(cust, list);
  EXPECT_EQ(record(own).substr(0, 12), "C1      keep");
  EXPECT_EQ(text(code), "C1      ");
  EXPECT_EQ(text(a), "prog");
}

// One value is given, so movekeys pads k1 to "AB  " and completes k2 and k3 itself. A forward
// positioning has to start before the first AB entry: lowest k2, and 0xFF in k3, because the
// highest byte sorts first in a descending field. PREVIOUS and AFTER need the place behind the
// last AB entry, hence the opposite values. Mode 0 completes like NEXT.
TEST_F(Keys, MovekeysCompletesTheRestLowOrHighAndDescendingFieldsTheOtherWay) {
  const struct {
    uint16_t mode;
    double k2;
    unsigned char k3;
  } cases[] = {
      {ot::access_desc::NEXT, -999999999.99, 0xFF},
      {ot::access_desc::PREVIOUS, 999999999.99, 0x00},
      {ot::access_desc::AFTER, 999999999.99, 0x00},
      {0, -999999999.99, 0xFF},
  };
  std::vector<uint32_t> accesses;
  for (const auto& c : cases) accesses.push_back(access({"AB"}, 1, c.mode));
  load_objects();
  for (size_t i = 0; i < accesses.size(); i++) {
    SCOPED_TRACE(i);
    // Question marks make a key byte that movekeys left unwritten show up as a mismatch.
    std::memset(kor::key_buffer(), '?', 20);
    run([&] { kor::movekeys(accesses[i]); });
    EXPECT_EQ(key_text(0, 4), "AB  ");
    EXPECT_NEAR(key_number(4), cases[i].k2, 0.001);
    EXPECT_EQ(key_text(12, 4), std::string(4, char(cases[i].k3)));
  }
}

// Sources of a key field by precedence: a value given in the access, then the text being typed,
// then the record. Both accesses have a count of 0, yet GV is still used, so a given value counts
// even outside the count.
TEST_F(Keys, AKeyFieldBeingTypedGivesItsTypedTextAndTheRestComesFromTheRecord) {
  uint32_t all = access({}, 0, 0);
  uint32_t given = access({"GV"}, 0, 0);
  load_objects();
  std::memcpy(kor::record_area(keyed), "RECDxxxxxxxxTHRE", 16);
  // The field holds 0 while the record holds x's; the x's expected in the key prove that k2 is
  // taken from the record area.
  set_number(k2, 0);
  kor::ScreenState& s = services.screen.state();
  s.pending_field = frame.table.ops() + k1;
  s.pending_object = 0;
  s.pending_text = "TY";
  kor::movekeys(all);
  EXPECT_EQ(key_text(0, 4), "TY  ");
  EXPECT_EQ(key_text(4, 6), "xxxxxx");
  EXPECT_EQ(key_text(12, 4), "THRE");
  kor::movekeys(given);  // a value given wins over the typed text
  EXPECT_EQ(key_text(0, 4), "GV  ");
  s.pending_object = int(orders);  // typed into another object
  kor::movekeys(all);
  EXPECT_EQ(key_text(0, 4), "RECD");
  // The screen state belongs to the service and not to this test, so the pending field is cleared
  // again.
  s = kor::ScreenState{};
}

// The three helpers run on one record: copy_key_to_record stores AB and 12 in it, is_same compares
// the key buffer with it, and fill_key builds a key from it. The later parts depend on the record
// the first one leaves.
TEST_F(Keys, CopyKeyToRecordIsSameAndFillKey) {
  uint32_t two = access({"AB", "12"}, 2, 0);
  load_objects();
  kor::movekeys(two);
  kor::copy_key_to_record(kor::read_access(two));
  EXPECT_EQ(text(k1), "AB  ");
  EXPECT_EQ(number(k2), 12);
  EXPECT_EQ(record(keyed).substr(0, 4), "AB  ");
  const struct {
    const char *k1;
    double k2;
    int count, same;
  } same_cases[] = {{"AB", 12, 1, 1}, {"AB", 12, 2, 1}, {"AB", 13, 1, 1}, {"AB", 13, 2, 0},
                    {"AC", 12, 1, 0}, {"AB", 12, 0, 0}};
  for (const auto& c : same_cases) {
    SCOPED_TRACE(std::string(c.k1) + " " + std::to_string(c.count));
    // Each pass rebuilds the key before changing k1 and k2, so k3 holds the completion bytes and
    // no earlier case shows through. With 13 in k2, a count of 1 still matches because k1 alone is
    // compared; a count of 2 does not.
    kor::movekeys(two);
    std::string v = c.k1;
    v.resize(4, ' ');
    std::memcpy(kor::key_buffer(), v.data(), 4);
    double n = c.k2;
    kor::dbl_to_fld(&n, kNum, kor::key_buffer() + 4);
    EXPECT_EQ(kor::is_same(keyed, c.count), c.same);  // k3 differs: count 0 compares it too
  }
  const struct {
    int count;
    bool forward;
    double k2;
    unsigned char k3;
  } fill_cases[] = {{1, true, -999999999.99, 0xFF}, {1, false, 999999999.99, 0x00}, {2, true, 12, 0xFF}};
  for (const auto& c : fill_cases) {
    std::memset(kor::key_buffer(), '?', 20);
    // The first count fields come from the record and the rest are completed by direction: count 1
    // forward gives the lowest k2, count 2 keeps the record's 12 and completes k3 only.
    kor::fill_key(keyed, c.count, c.forward);
    EXPECT_EQ(key_text(0, 4), "AB  ");
    EXPECT_NEAR(key_number(4), c.k2, 0.001);
    EXPECT_EQ(key_text(12, 4), std::string(4, char(c.k3)));
  }
}

TEST_F(Keys, AnIndexTheObjectLacksIsAnInternalError) {
  uint32_t missing = access({"AB"}, 1, 0, 5);
  load_objects();
  const struct {
    std::function<void()> call;
    const char *text;
  } cases[] = {
      {[&] { kor::movekeys(missing); }, "Internal error - movekeys"},
      {[&] { kor::copy_key_to_record(kor::read_access(missing)); }, "Internal error - movekeys"},
      {[&] { kor::is_same(keyed, 0); }, "Internal error - is_same"},
      {[&] { kor::fill_key(keyed, 0, true); }, "Internal error - fill_key"},
      {[&] { kor::lookup_object(missing); }, "Internal error - lookup"},
  };
  // is_same and fill_key get no access descriptor and take the index from here, whereas the other
  // three calls find index 5 in their descriptor. KEYED has index 1 only.
  kor::object_info(keyed).cur_index = 7;
  for (const auto& c : cases) {
    Ended e = run(c.call);
    EXPECT_TRUE(e.ended) << c.text;
    EXPECT_NE(last_shown().find(c.text), std::string::npos) << last_shown();
  }
}

TEST_F(Keys, WritesUnlocksAndClosesTouchNoApplicationLockTable) {
  Chain main;
  b.set(b.add_op(main, rc::UPDATE), rc::op_first, cust);
  b.set(b.add_op(main, rc::DELETE), rc::op_first, cust);
  b.set(b.add_op(main, rc::UNLOCK), rc::op_first, cust);
  b.set(b.add_op(main, rc::CLOSE), rc::op_first, cust);
  b.set(b.add_op(main, rc::CLOSE), rc::op_first, 0);
  load_objects();
  create(cust);
  put(cust, "K0001");
  // The locking read puts the program on K0001, so UPDATE and DELETE have a record to work on and
  // UNLOCK a lock to release.
  ASSERT_EQ(read_key(cust, "K0001", 0x0040), 0);
  ASSERT_FALSE(execute(main.first).ended) << last_shown();
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(install().root()))
    EXPECT_EQ(e.path().filename().string().find("applock"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace records_test
