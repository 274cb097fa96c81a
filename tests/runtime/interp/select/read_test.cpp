// Reading rows: key ranges with several alternatives (and how many
// records they read), LIKE prefixes, start values that do not fit the
// key, outer joins, grouped queries without rows, aggregates and the
// internal errors of rows read without a query.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "runtime/base/values/storage.h"
#include "runtime/data/objects/records.h"
#include "tests/runtime/interp/select/select_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;
namespace fs = std::filesystem;

class Reading : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    char tmpl[] = "/tmp/korreadXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    SelectTest::TearDown();
    fs::remove_all(dir);
  }
  // An ISAM object of 4-byte alpha fields keyed on its first.
  Obj isam(const std::string& name, const std::vector<std::string>& fields) {
    Obj o = object(name, fields, 'I', dir + "/" + name);
    key(o, 1, 0, {fields[0]});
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
  // Every row's bytes from the offset, and the object's records read.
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
  int reads(const Obj& o) { return frame.objects[b.get(o.desc, ot::object::number)].reads; }
  int reads_before = 0;
  int status = 0;
  std::string dir;
};

std::string num4(int i) {
  char s[8];
  std::snprintf(s, sizeof s, "%04d", i);
  return s;
}

TEST_F(Reading, TwoAlternativesSkipTheGapAndStopPastTheLast) {
  Obj t = isam("t", {"x", "y"});
  uint32_t s = b.add_select(0);
  uint32_t from = b.add_from(s, t.desc);
  uint32_t x = b.add_select_field(s, t.field["x"], from, qf::output);
  uint32_t r1 = b.add_range(x);
  b.add_bound(r1, literal("0005"), ot::bound::GE);
  b.add_bound(r1, literal("0005"), ot::bound::LE);
  uint32_t r2 = b.add_range(x);
  b.add_bound(r2, literal("0010"), ot::bound::GE);
  b.add_bound(r2, literal("0020"), ot::bound::LE);
  load_program();
  std::vector<std::string> recs;
  for (int i = 1; i <= 30; i++) recs.push_back(num4(i) + "yyyy");
  fill(t, recs);
  int before = reads(t);
  std::vector<std::string> got = rows(s, 0, 4);
  std::vector<std::string> want = {"0005"};
  for (int i = 10; i <= 20; i++) want.push_back(num4(i));
  EXPECT_EQ(got, want);
  EXPECT_EQ(reads(t) - before, 14);  // 5, 6, 10..21
  EXPECT_EQ(status, 110);
}

TEST_F(Reading, LikeStopsAfterThePrefixFollowedByTheHighestCharacter) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  uint32_t from = b.add_from(s, t.desc);
  uint32_t x = b.add_select_field(s, t.field["x"], from, qf::output);
  b.add_bound(b.add_range(x), literal("AB%"), ot::bound::LIKE);
  load_program();
  fill(t, {"AAZZ", "AB  ", "ABCD", "AB\xFF\xFF", "AC  ", "ZZZZ"});
  int before = reads(t);
  EXPECT_EQ(rows(s, 0, 4), (std::vector<std::string>{"AB  ", "ABCD", "AB\xFF\xFF"}));
  EXPECT_EQ(reads(t) - before, 4);  // the three and AC
}

// Start values that the key cannot hold: rows are neither passed nor
// read for ever.
TEST_F(Reading, StartValuesNeverPassAQualifyingRow) {
  struct Case {
    double bound;
    uint16_t code;
    std::vector<int> keys, want;
  } cases[] = {
      {1.5, ot::bound::GT, {1, 2, 3}, {2, 3}},
      {1.4, ot::bound::GE, {1, 2, 3}, {2, 3}},
      {-1.5, ot::bound::GT, {-2, -1, 0}, {-1, 0}},
      {100000, ot::bound::GE, {1, 2, 3}, {}},
      {100000, ot::bound::LE, {1, 2, 3}, {1, 2, 3}},
  };
  int file = 0;
  for (const Case& c : cases) {
    fresh();
    file++;
    uint32_t field = b.add_field("q", 0x2480, 'N');  // signed binary, 4 digits
    uint32_t o = b.add_object("t", 'I', 2, dir + "/t" + std::to_string(file));
    b.add_record_field(o, field, 0);
    b.add_key_field(b.add_key(o, 1, 0), field);
    uint32_t s = b.add_select(0);
    uint32_t from = b.add_from(s, o);
    uint32_t e = b.add_select_field(s, field, from, qf::output);
    Chain v;
    b.add_number(v, c.bound);
    b.add_bound(b.add_range(e), v.first, c.code);
    load_program();
    Obj t;
    t.desc = o;
    std::vector<std::string> recs;
    for (int k : c.keys) recs.push_back(std::string{char((k >> 8) & 0xFF), char(k & 0xFF)});
    fill(t, recs);
    std::vector<int> got;
    for (const std::string& r : rows(s, 0, 2))
      got.push_back(int16_t((static_cast<unsigned char>(r[0]) << 8) | static_cast<unsigned char>(r[1])));
    EXPECT_EQ(got, c.want) << c.bound;
    EXPECT_LE(reads(t), int(c.keys.size()) + 1) << c.bound;
  }
}

TEST_F(Reading, AnUnmatchedOuterJoinGivesJoinValuesConstantsAndEmpties) {
  Obj c = isam("c", {"k", "n"}), o = isam("o", {"k", "t", "v"});
  key(o, 2, 0, {"k", "t"});
  uint32_t s = b.add_select(0);
  uint32_t fc = b.add_from(s, c.desc);
  uint32_t fo = b.add_from(s, o.desc, 0, 0, 2, 1);
  uint32_t ck = b.add_select_field(s, c.field["k"], fc, qf::output);
  uint32_t ok = b.add_select_field(s, o.field["k"], fo, qf::output);
  uint32_t ot_ = b.add_select_field(s, o.field["t"], fo, qf::output);
  b.add_select_field(s, o.field["v"], fo, qf::output);
  b.join_fields(ck, ok);
  equal(ot_, "TTTT");
  load_program();
  fill(c, {"K001nnnn", "K002nnnn"});
  fill(o, {"K001TTTTv001", "K001XXXXv002"});
  std::vector<std::string> got = rows(s, 0, 16);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "K001K001TTTTv001");
  EXPECT_EQ(got[1], std::string("K002K002TTTT    "));
}

TEST_F(Reading, AGroupedQueryWithoutRowsGivesNoRow) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(ot::select_rec::grouped);
  uint32_t from = b.add_from(s, t.desc);
  b.add_select_field(s, t.field["x"], from, qf::output);
  b.add_aggregate(s, ot::aggregate::COUNT, 0x2100, 0, true);
  load_program();
  fill(t, {});
  EXPECT_TRUE(rows(s, 0, 4).empty());
  EXPECT_EQ(status, 110);
}

TEST_F(Reading, RowsWithoutAQueryAreInternalErrors) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  uint32_t from = b.add_from(s, t.desc);
  uint32_t x = b.add_select_field(s, t.field["x"], from, qf::output);
  uint32_t agg = b.add_aggregate(s, ot::aggregate::COUNT, 0x2100, 0, true);
  Chain c1, c2;
  b.add_query_field_op(c1, x);
  b.add_aggregate_op(c2, agg);
  load_program();
  exec_test::Ended e = run([&] { kor::execute(c1.first); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);  // the run ends with 255
  EXPECT_NE(last_shown().find("Internal error 1 in push_sel_field"), std::string::npos) << last_shown();
  e = run([&] { kor::execute(c2.first); });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("Internal error in push_aggr"), std::string::npos) << last_shown();
}

}  // namespace

}  // namespace select_test
