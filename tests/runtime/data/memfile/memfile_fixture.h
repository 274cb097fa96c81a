// Helpers for the memory-file tests: objects of type M laid out with the
// table builder, a program frame of the test's own (the memory files
// belong to it), and the driver called on an object.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/data/memfile/memfile.h"
#include "runtime/interp/frames/prog_frame.h"
#include "tests/runtime/data/driver_fixture.h"

namespace mem_test {

using namespace drv_test;

// 100-byte records: id (4-byte signed), name (10 characters), amount
// (4-byte signed), filler.  Index 1 the id, unique; index 2 the name,
// unique or with duplicates.
struct Items {
  ObjectTable t{'M'};
  uint32_t id, name, amount, filler;
  explicit Items(bool unique_name = false) {
    id = t.field("id", int32_signed);
    name = t.field("name", 10);
    amount = t.field("amount", int32_signed);
    filler = t.field("filler", 82);
    t.key(1, false, {id});
    t.key(2, !unique_name, {name});
  }
  Record rec(int64_t i, const std::string& n = "", int64_t a = 0) const {
    Record r(t.length);
    r.put(0, i, 4);
    r.text(4, n, 10);
    r.put(14, a, 4);
    r.text(18, "filler of " + std::to_string(i), 82);
    return r;
  }
};

class MemTest : public testing::Test {
 protected:
  void SetUp() override {
    kor::init_run_frame(frame);
    iserrno = 0;
  }
  void TearDown() override {
    memfile_close_all(true);
    kor::set_program(nullptr);
    select_table_base({});
  }

  int call(ObjectTable& t, int op, uint32_t flags, int handle, void *buffer, int length,
           int key_no = 1) {
    return memfile_call(op, flags, handle, buffer, length, nullptr, key_no, t.obj(), 0);
  }
  // Opens (or creates) the memory file; the handle, or -status.
  int open(ObjectTable& t, const std::string& name, uint32_t flags = 0) {
    int h = call(t, op_open, flags, 0, const_cast<char *>(name.c_str()), t.length);
    return h < 0 ? -iserrno : h;
  }
  // A call's status: 0 or iserrno.
  int status(int result) const { return result < 0 ? iserrno : 0; }

  kor::ProgFrame frame;
  kor_test::RecordingServices services;
};

}  // namespace mem_test
