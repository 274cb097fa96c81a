// A routine of a component library run through the caller's library
// slot: the library loaded along KORPATH, the routine found in its export
// list, the arguments read in the calling program and the RETURNING value
// stored back there, the pair cached in the slot for the next call.
#include "loader_fixture.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/optab/op_layout.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/frames/procedure.h"

namespace loader_test {

namespace {

namespace rc = kor::oprec;
namespace pr = ot::proc;
using Chain = kor_test::OptabBuilder::Chain;

constexpr uint16_t kNum = 0x2000 | 0x0400 | (9 << 5) | 2;

class External : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    old_ = kor::set_screen_statements(&runner_);
  }
  void TearDown() override {
    kor::set_screen_statements(old_);
    kor::set_screen_top(nullptr);
    kor::set_program(&frame);
    kor::free_run_programs();
    LoaderTest::TearDown();
  }

  // The library: routine "r" PARAMETERS n RETURNING s: s = n * factor.
  static std::string library(double factor) {
    kor_test::OptabBuilder b;
    uint32_t r = b.add_proc("r", pr::PROCEDURE);
    b.add_unit_mode(r, b.add_mode("entry", 0x4002));
    uint32_t n = b.add_local_field(r, "n", kNum, 'N'), s = b.add_local_field(r, "s", kNum, 'N');
    b.add_param(r, n);
    b.add_param(r, s, true);
    b.add_export(r);
    Chain body, v;
    b.add_field_push(v, n);
    b.add_number(v, factor);
    b.add_op(v, rc::MUL);
    b.add_assign(body, s, v.first);
    b.set(r, pr::detail, body.first);
    return b.image();
  }
  // The caller: x = 4; DO r PARAMETERS x RETURNING result, twice (the
  // second time with x + 1 into result2).
  std::string caller() {
    kor_test::OptabBuilder b;
    uint32_t main = b.add_proc("main", pr::PROCEDURE);
    b.add_unit_mode(main, b.add_mode("entry", 0x4002));
    uint32_t decl = b.add_proc("r", pr::EXTERNAL);
    b.set(decl, pr::library, b.add_link("lib"));
    b.add_lib_routine(decl);
    b.add_param(decl, 1, false, 1);
    b.add_param(decl, 1, true, 1);
    x_ = b.add_field("x", kNum, 'N');
    result_ = b.add_field("result", kNum, 'N');
    result2_ = b.add_field("result2", kNum, 'N');
    Chain body, four;
    b.add_number(four, 4);
    b.add_assign(body, x_, four.first);
    for (uint32_t target : {result_, result2_}) {
      Chain arg;
      b.add_field_push(arg, x_);
      if (target == result2_) {
        b.add_number(arg, 1);
        b.add_op(arg, rc::ADD);
      }
      uint32_t op = b.add_op(body, rc::DO_PARAMS);
      b.set(op, rc::op_do::proc, decl);
      uint32_t lists = b.op_alloc(6);
      b.set(op, rc::op_do::args, b.add_list_entry(lists, ot::Field{0, 3}, rc::arg_entry::size, arg.first));
      b.set(op, rc::op_do::rets, b.add_list_entry(lists, ot::Field{3, 3}, rc::ret_entry::size, target));
    }
    b.set(main, pr::detail, body.first);
    return b.image();
  }
  double number(uint32_t field) {
    ot::Rec f = frame.table.rec(field, ot::field::size);
    double v = 0;
    kor::fld_to_dbl(frame.data.data() + f.get(ot::field::storage),
                    static_cast<kor::type_word>(f.get(ot::field::type)), &v);
    return v;
  }

  uint32_t x_ = 0, result_ = 0, result2_ = 0;
  kor::BlockRunner runner_;
  kor::ScreenStatements *old_ = nullptr;
};

TEST_F(External, LibraryRoutineRunsWithTheCallersArgumentsAndReturnsIntoItsFields) {
  kor_test::TempDir later;
  put("lib.op6", library(2));
  kor_test::write_file(later.file("lib.op6"), library(100));
  setenv("KORPATH", (dir.path() + ":" + later.path()).c_str(), 1);
  put("caller.op6", caller());
  ASSERT_EQ(load("caller").result, 0);
  Outcome o;
  try {
    kor::run_initial_unit(frame.table.head(ot::header::initial_proc));
  } catch (const kor_test::ProgramEnded& e) {
    o.ended = true;
    FAIL() << shown().back();
  }
  EXPECT_EQ(kor::current_program(), &frame);
  EXPECT_EQ(frame.executing, &frame);
  EXPECT_EQ(number(result_), 8);    // from the first lib along KORPATH
  EXPECT_EQ(number(result2_), 10);  // through the slot, the same library
  ASSERT_EQ(frame.lib_slots.size(), 1u);
  ASSERT_NE(frame.lib_slots[0].frame, nullptr);
  EXPECT_EQ(frame.lib_slots[0].frame->path_index, 0);
  EXPECT_EQ(frame.lib_slots[0].frame->name, "lib.op6");
}

TEST_F(External, ARoutineMissingFromTheExportListsEndsTheRun) {
  kor_test::OptabBuilder other;
  other.add_proc("q", pr::PROCEDURE);
  put("lib.op6", other.image());
  put("caller.op6", caller());
  ASSERT_EQ(load("caller").result, 0);
  Outcome o;
  try {
    kor::run_initial_unit(frame.table.head(ot::header::initial_proc));
  } catch (const kor_test::ProgramEnded& e) {
    o.ended = true;
    o.end_code = e.code;
  }
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.end_code, -1);
  ASSERT_FALSE(shown().empty());
  EXPECT_NE(shown().back().find("Can't find 'lib.op6' (containing 'r')"), std::string::npos) << shown().back();
}

}  // namespace

}  // namespace loader_test
