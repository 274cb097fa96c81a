// The record a mode run took alone, over an ISAM file in the screen
// model: a record screen whose PRIMARY is the file, with entry and
// correct modes and one key field, its query open on the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/modes/modes.h"
#include "tests/runtime/screen/review/review_fixture.h"

namespace {

namespace ot = kor::optab;
namespace pr = kor::optab::proc;

struct EnteredRecord : review_test::ReviewTest {
  uint32_t field = 0;
  void SetUp() override {
    ReviewTest::SetUp();
    b.set(proc, pr::primary, item);
    b.set(proc, pr::primary_keys, 1);
    for (auto [name, flags] : {std::pair{"entry", 0x4002}, {"correct", 0x4005}}) {
      uint32_t m = b.add_mode(name, static_cast<uint16_t>(flags));
      b.set(m, ot::mode::prompt, literal(name));
      b.add_unit_mode(proc, m);
    }
    field = accept(code, 3, 3);
    ready();
    exec_test::Ended e = run([&] {
      kor::open_object(item, 0, kor::open_create_mode, 0, false);
      std::memcpy(kor::record_area(item), "R01 ", 4);
      kor::insert_object(item, 0, nullptr);
      top.query = kor::sel_open(select, nullptr, false);
      kor::build_screen_modes(proc, 0, 0);
    });
    ASSERT_FALSE(e.ended) << said();
  }
  void type(const std::string& text) {
    bridge.keys.push_back(static_cast<int>(text.size()));
    bridge.typed.push_back(text);
  }
  // Runs the list's entry i the way the mode loop does.
  int run_entry(size_t i, bool once) {
    int r = -99;
    exec_test::Ended e = run([&] { r = kor::run_mode(proc, top.modes[i], once, 0, false); });
    EXPECT_FALSE(e.ended) << said();
    return r;
  }
  // The key of the record the value holds ("" none).
  static std::string key_of(const std::vector<unsigned char>& record) {
    return record.size() < 4 ? "" : std::string(record.begin(), record.begin() + 4);
  }
};

TEST_F(EnteredRecord, OneRecordEnteredIsKeptAndAModeOnTheRecordClearsIt) {
  type("R05");
  EXPECT_EQ(run_entry(0, true), 0);
  EXPECT_EQ(key_of(kor::single_entered_record()), "R05 ");
  // A correct of the record (the key typed again) clears the value.
  type("R05");
  run_entry(1, true);
  EXPECT_TRUE(kor::single_entered_record().empty());
}

TEST_F(EnteredRecord, TwoRecordsEnteredKeepNone) {
  type("R05");
  run_entry(0, true);
  ASSERT_EQ(key_of(kor::single_entered_record()), "R05 ");
  // Entering goes on until Escape: two records entered, the value cleared.
  type("R06");
  type("R07");
  bridge.keys.push_back(-1);  // Escape out of the third
  run_entry(0, false);
  EXPECT_TRUE(kor::single_entered_record().empty());
}

}  // namespace
