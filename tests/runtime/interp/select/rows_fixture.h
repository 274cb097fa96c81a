// What the row-reading tests share: ISAM objects in a temporary directory
// filled with whole record images, the rows a query gives (with the
// status it ends on), the records an object read, the values of op 24
// and op 76 as a program would see them, and GET FIRST on an object.
#pragma once
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/values/storage.h"
#include "runtime/data/objects/records.h"
#include "tests/runtime/interp/select/select_fixture.h"

namespace select_test {

class RowsTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    char tmpl[] = "/tmp/korrowsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    SelectTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // An ISAM object of alpha fields (width bytes each) keyed on its first.
  Obj isam(const std::string& name, const std::vector<std::string>& fields, int width = 4,
           uint16_t key_flags = 0) {
    Obj o = object(name, fields, 'I', dir + "/" + name, width);
    key(o, 1, key_flags, {fields[0]});
    return o;
  }
  // Creates the file and inserts the records (whole record images).
  void fill(const Obj& o, const std::vector<std::string>& records) {
    exec_test::Ended e = run([&] {
      kor::open_object(o.desc, 0, kor::open_create_mode, 0, false);
      for (const std::string& r : records) {
        std::memcpy(kor::record_area(o.desc), r.data(), r.size());
        kor::insert_object(o.desc, 0, nullptr);
      }
    });
    ASSERT_FALSE(e.ended) << last_shown();
  }
  // Every row's bytes from the offset; status is what the last read left.
  std::vector<std::string> rows(uint32_t s, int offset, int length, int direction = kor::sel_next) {
    std::vector<std::string> out;
    exec_test::Ended e = run([&] {
      kor::SelQuery *q = kor::sel_open(s, nullptr, false);
      for (int guard = 0; guard < 1000 && kor::sel_get(q, direction) == 0; guard++) {
        out.emplace_back(reinterpret_cast<const char *>(q->current_row) + offset, size_t(length));
        direction = direction == kor::sel_last ? kor::sel_previous
                    : direction == kor::sel_first ? kor::sel_next : direction;
      }
      status = kor::iserrno;
      kor::sel_close(q);
    });
    EXPECT_FALSE(e.ended) << last_shown();
    return out;
  }
  // The records the object has read so far.
  int reads(const Obj& o) { return frame.objects[b.get(o.desc, ot::object::number)].reads; }
  int gets(const Obj& o) { return frame.objects[b.get(o.desc, ot::object::number)].gets; }

  // An operation chain of one op 24 (or op 76), run: the value it pushed.
  double number_of(uint32_t chain) {
    kor::stack_clear();
    kor::execute(chain);
    double v = kor::entry_number(kor::stack_top_item());
    kor::stack_clear();
    return v;
  }
  std::string text_of(uint32_t chain) {
    kor::stack_clear();
    kor::execute(chain);
    const kor::stack_item& e = kor::stack_top_item();
    std::string v(reinterpret_cast<const char *>(e.text), size_t(kor::tw_alpha_len(e.type)));
    kor::stack_clear();
    return v;
  }
  uint32_t aggregate_chain(uint32_t aggregate) {
    Chain c;
    b.add_aggregate_op(c, aggregate);
    return c.first;
  }
  uint32_t field_chain(uint32_t entry) {
    Chain c;
    b.add_query_field_op(c, entry);
    return c.first;
  }

  // GET FIRST of the object on its first index, appended to the chain.
  uint32_t get_first(Chain& chain, uint32_t object) {
    uint32_t acc = b.op_alloc(ot::access_desc::size);
    b.set(acc, ot::access_desc::object, object);
    b.set(acc, ot::access_desc::index, 1);
    b.set(acc, ot::access_desc::mode, ot::access_desc::FIRST);
    uint32_t op = b.add_op(chain, kor::oprec::GET);
    b.set(op, kor::oprec::op_first, acc);
    return op;
  }

  int status = 0;
  std::string dir;
};

inline std::string num4(int i) {
  char s[16];
  std::snprintf(s, sizeof s, "%04d", i);
  return s;
}

}  // namespace select_test
