// The conversion of joined fields, on the definitions korcopy builds from
// a dictionary: texts' fields are the new versions of nums' (their old
// ids name nums' fields), so an update run joins them by their history.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/optab/layout.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"
#include "tests/support/run.h"
#include "tools/data_utilities/copy_convert.h"
#include "tools/data_utilities/copy_definitions.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_settings.h"

namespace {

namespace du = kor::datautil;
namespace ot = kor::optab;

// Checks how korcopy joins the fields of two object definitions and converts a record from one to
// the other, all inside the test process. Each test names a source and a destination for define,
// which builds the copy table, matches the fields and installs the program frame. Values are then
// written into the source's storage (side 0), convert_fields runs, and the destination's storage
// (side 1) is read back. The storage helpers look fields up through the copy table and the
// installed frame, so they work only after define. Warnings are read from the recorded print_at
// calls.
const char *const dictionary = R"(version "CONV 1.0"
field code N 4 id 1
field amount N s5.2 id 2
field remark A 10 id 3
field arr10 N 3 occurs 10 id 4
field price A 10 id 12 old-id 2
field note N 6 id 13 old-id 3
field arr N 3 occurs 5 id 14 old-id 4
field extra A 8 id 15
field circ1 A 4 id 20 old-id 21
field circ2 A 4 id 21 old-id 20
object nums id 1 type I file "nums"
  record code amount remark arr10
  key unique code
object texts id 2 type I file "texts"
  record code price note arr extra
  key unique code
object circle id 3 type I file "circle"
  record code circ1
  key unique code
object lone id 4 type E file "lone"
  record circ2
)";

class ConvertFields : public ::testing::Test {
 protected:
  // The settings and the output state outlive a single test, so both are reset here before the
  // copy window opens. The update kind is what makes match_fields follow the old ids; a test that
  // wants another kind changes it before define.
  void SetUp() override {
    services.screen.state().batch_mode = true;
    app.write("conv.dict", dictionary);
    kor_test::RunResult r = kor_test::run({"kordict-standin", "build", app.file("conv.dict"), app.file("conv")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    du::settings() = du::CopySettings{};
    du::settings().kind = du::RunKind::update;
    du::settings().confirm = 2;
    du::output() = du::CopyOutput{};
    du::install_copy_messages();
    du::open_copy_window();
  }
  void TearDown() override {
    kor::set_program(nullptr);
    kor::run_frame() = nullptr;
  }
  // The two definitions joined and installed; whether any field joined.
  bool define(const std::string& source, const std::string& dest) {
    // The table is started first, and both definitions are loaded and matched while the dictionary
    // is open. The frame is installed last, from the finished table.
    du::start_copy_table();
    EXPECT_EQ(kor::open_dictionary(app.file("conv").c_str(), true), 0);
    EXPECT_NE(du::load_object_definition(source, 0), 0u);
    EXPECT_NE(du::load_object_definition(dest, 1), 0u);
    bool joined = du::match_fields();
    kor::close_dictionaries();
    du::install_copy_frame();
    return joined;
  }
  // Element i of the side's field.
  unsigned char *at(int side, const std::string& name, int i = 0) {
    uint32_t f = du::find_object_field(du::copy_table().object[side], name);
    EXPECT_NE(f, 0u) << name;
    ot::Rec r = kor::current_program()->table.rec(f, ot::field::size);
    // The type and letter of the field just found stay in the fixture, because the callers pass
    // them on to pop_fld or fld_to_dbl. Each lookup overwrites them.
    type = r.get(ot::field::type);
    letter = char(r.get(ot::field::letter));
    // Element i lies i element sizes after the start of the field, so i has to stay below the
    // field's occurrence count.
    return kor::current_program()->data.data() + r.get(ot::field::storage) + size_t(i) * r.get(ot::field::elem_size);
  }
  void set_number(int side, const std::string& name, double v, int i = 0) {
    // The lookup comes before the push and pop, as pop_fld needs the type and letter it leaves
    // behind. The runtime's own stack conversion then puts the value in the field's stored form.
    unsigned char *p = at(side, name, i);
    kor::push_number(v);
    kor::pop_fld(p, type, letter);
  }
  void set_text(int side, const std::string& name, const std::string& v) {
    unsigned char *p = at(side, name);
    kor::push_tmp(v.c_str(), uint16_t(v.size()));
    kor::pop_fld(p, type, letter);
  }
  double number(int side, const std::string& name, int i = 0) {
    unsigned char *p = at(side, name, i);
    // No case expects -1, so a call that stored nothing could not pass for a converted 0.
    double v = -1;
    kor::fld_to_dbl(p, type, &v);
    return v;
  }
  std::string text(int side, const std::string& name, size_t n) {
    // The bytes are taken raw, padding included, which is why the expected texts carry their
    // trailing blanks.
    return std::string(reinterpret_cast<const char *>(at(side, name)), n);
  }
  std::vector<std::string> lines() const { return services.screen.calls_of("print_at"); }
  bool said(const std::string& text) const {
    // Lines are compared whole, so the leading blanks of a message count.
    for (const std::string& l : lines())
      if (l == "print_at|" + text) return true;
    return false;
  }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
  kor_test::RecordingServices services;
  uint16_t type = 0;
  char letter = 0;
};

TEST_F(ConvertFields, NumbersAndTextsBetweenTheVersionsOfAField) {
  ASSERT_TRUE(define("nums", "texts"));
  // arr10 has 10 elements and arr only 5, so the two join but with a warning. remark joins note
  // through old id 3 and must not be reported as missing.
  EXPECT_TRUE(said("         'arr' has smaller occurrence factor in dest."));
  EXPECT_FALSE(said("         'remark' is not present in destination object"));
  struct Case {
    double amount;
    const char *remark;
    const char *price;  // the text it gives, 10 characters
    double note;
  } cases[] = {
      {123.45, "abc", "123.45    ", 0},
      {0.5, "12", "0.50      ", 12},
      {-3.2, "  7", "-3.20     ", 7},
      {0, "", "0.00      ", 0},
  };
  for (const Case& c : cases) {
    set_number(0, "code", 7);
    set_number(0, "amount", c.amount);
    set_text(0, "remark", c.remark);
    // The elements hold 10, 20 and so on up to 100; the five that fit, 10 to 50, must arrive in
    // order.
    for (int i = 0; i < 10; i++) set_number(0, "arr10", 10 * (i + 1), i);
    // extra has no source field. Filling it with X shows that the conversion blanks it and does
    // not just leave it alone.
    std::memset(at(1, "extra"), 'X', 8);
    du::convert_fields();
    EXPECT_EQ(number(1, "code"), 7);
    EXPECT_EQ(text(1, "price", 10), c.price) << c.amount;
    EXPECT_EQ(number(1, "note"), c.note) << c.remark;
    for (int i = 0; i < 5; i++) EXPECT_EQ(number(1, "arr", i), 10 * (i + 1)) << i;
    EXPECT_EQ(text(1, "extra", 8), "        ");
  }
}

TEST_F(ConvertFields, AFieldHistoryInACircleEndsUnjoined) {
  // circ1's old id 21 is circ2, whose old id 20 is circ1 again, and nums holds neither. Matching
  // has to stop after going round.
  ASSERT_TRUE(define("nums", "circle"));  // code joins; circ1's history leads nowhere
  EXPECT_TRUE(said("         'amount' is not present in destination object"));
  std::memset(at(1, "circ1"), 'X', 4);
  du::convert_fields();
  EXPECT_EQ(text(1, "circ1", 4), "    ");
}

// Matched by name (a single copy) circle and lone share no field.
TEST_F(ConvertFields, NoJoinedFieldIsAWarning) {
  // Set before define, since the kind decides how fields are matched. In an update, circ2's old id
  // 20 would name circ1 and the two would join.
  du::settings().kind = du::RunKind::single;
  EXPECT_FALSE(define("circle", "lone"));
  EXPECT_TRUE(said("No fields are joined"));
  EXPECT_TRUE(said("         'code' is not present in destination object"));
  EXPECT_TRUE(du::copy_table().failed);
  EXPECT_EQ(du::output().worst, 1);
}

}  // namespace
