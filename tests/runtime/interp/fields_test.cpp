// Field addressing and joined fields: a program field whose storage lies
// in its owner object's record keeps the copies in the other objects'
// records in step, element by element, while a NO-JOINS object keeps its
// own copy, read and written through its own record; subscripts outside
// the field are reported.
#include "exec_fixture.h"
#include "runtime/interp/exec/field_address.h"

namespace exec_test {

namespace {

class Fields : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    owner = b.add_object("owner", 'I', 16);
    other = b.add_object("other", 'I', 24);
    own_copy = b.add_object("private", 'I', 16);
    b.set(own_copy, ot::object::flags, ot::object::no_joins);
    code = b.add_field("code", 4, 'A', 2);
    b.add_record_field(owner, code, 2);
    b.add_record_field(other, code, 10);
    b.add_record_field(own_copy, code, 0);
    // The field's storage is its owner's record.
    b.set(code, ot::field::storage, b.get(owner, ot::object::buffer) + 2);
  }
  const unsigned char *record(uint32_t object) {
    return frame.data.data() + frame.table.rec(object, ot::object::size).get(ot::object::buffer);
  }
  // SET code[element] = text, for the object (0: the program's field).
  uint32_t assign(const std::string& text, int element, uint32_t object) {
    Chain main, value, sub;
    b.add_alpha_literal(value, text);
    b.add_number(sub, element);
    b.add_assign(main, code, value.first, sub.first, object);
    return main.first;
  }
  uint32_t owner = 0, other = 0, own_copy = 0, code = 0;
};

TEST_F(Fields, AStoredElementReachesEveryJoinedRecordButNoJoinsOnes) {
  uint32_t second = assign("AB", 2, 0), first = assign("XYZW", 1, 0);
  uint32_t into_private = assign("PQ", 1, 0);
  b.set(into_private, rc::op_assign::object, own_copy);
  load();
  std::memset(frame.data.data(), '.', frame.data.size());
  EXPECT_FALSE(execute(second).ended);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record(owner)) + 2, 8), "....AB  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record(other)) + 10, 8), "....AB  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record(own_copy)), 8), "........");
  EXPECT_FALSE(execute(first).ended);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record(other)) + 10, 8), "XYZWAB  ");
  // Through the NO-JOINS object: its own record only.
  EXPECT_FALSE(execute(into_private).ended);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record(own_copy)), 8), "PQ  ....");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record(owner)) + 2, 8), "XYZWAB  ");
}

TEST_F(Fields, PushingThroughAnObjectReadsItsCopy) {
  uint32_t t = b.add_field("t", 4, 'A');
  Chain from_private, v;
  b.add_field_push(v, code, 0, own_copy);
  b.add_assign(from_private, t, v.first);
  load();
  std::memcpy(const_cast<unsigned char *>(record(own_copy)), "mine", 4);
  std::memcpy(const_cast<unsigned char *>(record(owner)) + 2, "sh", 2);
  EXPECT_FALSE(execute(from_private.first).ended);
  EXPECT_EQ(text(t), "mine");
}

TEST_F(Fields, SubscriptsOutsideTheFieldAreReported) {
  uint32_t zero = assign("A", 0, 0), three = assign("A", 3, 0), two = assign("A", 2, 0);
  load();
  for (auto [chain, value] : {std::pair{zero, 0}, std::pair{three, 3}}) {
    services.screen.calls.clear();
    Ended e = execute(chain);
    EXPECT_TRUE(e.ended);
    std::string want = "***  SUBSCRIPTING ERROR  ***\nFIELD: code\nSUBSCRIPTED VALUE: " +
                       std::to_string(value) + "\n";
    EXPECT_EQ(last_shown().substr(0, want.size()), want);
  }
  // While the screen runtime has the check off, the first element is taken.
  services.screen.state().subscript_check_off = true;
  std::memset(place(code, 1), '.', 8);
  EXPECT_FALSE(execute(three).ended);
  EXPECT_EQ(text(code, 1), "A   ");
  EXPECT_FALSE(execute(two).ended);
  EXPECT_EQ(text(code, 2), "A   ");
}

TEST_F(Fields, JoinFieldWithABadElementIndexIsAnInternalError) {
  load();
  kor::exec_state().curr_sub = 2;
  Ended e = run([&] { kor::join_field(code, 0); });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("Internal error - curr_sub in join_field"), std::string::npos);
}

}  // namespace

}  // namespace exec_test
