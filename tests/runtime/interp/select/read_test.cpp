// Reading rows: key ranges with several alternatives (and how many
// records they read), LIKE prefixes, start values that do not fit the
// key, outer joins, grouped queries without rows or over a join,
// aggregates and the internal errors of rows read without a query.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "runtime/base/values/storage.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/frames/screen_frame.h"
#include "tests/runtime/data/objects/records_fixture.h"
#include "tests/runtime/interp/select/rows_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;

using Reading = RowsTest;

// The key values 1 to 30 lie on either side of the gap from 7 to 9, so the read count tells
// whether the reader jumps it. Record 6 is read because only a value past 0005 shows that the
// first alternative is over. The next start is 0010, and 21 ends the query, leaving 22 to 30
// unread: 2 + 12 = 14 reads.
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

// AAZZ sorts before the prefix and ZZZZ well after it, so neither may be read. The record with two
// 0xFF bytes is the last one the prefix can match. An end value that stopped short of it, or
// compared characters as signed, would lose that row.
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
// read for ever, forward and backward (ORDER BY ... DESC).
TEST_F(Reading, StartValuesNeverPassAQualifyingRow) {
  constexpr uint16_t binary2 = 0x2480, zoned4 = 0x1080, alpha3 = 3;
  // One key type with one bound, run forward and in reverse. A case with text uses an alpha
  // program field and leaves bound unused. A case without it uses bound, either as a number
  // literal or through a numeric program field.
  struct Case {
    const char *name;
    uint16_t type;  // the key field's
    char letter;
    bool host;      // the bound is a program field (:h), else a literal
    // A whole-number key cannot hold a fraction. With > -1.5, cutting the start to -1 and then
    // going past it would lose the row -1. With >= 1.4, a start cut to 1 meets the row 1, which
    // the condition itself must still turn away.
    double bound;
    const char *text;  // an alpha bound
    uint16_t code;
    // Both lists are in ascending key order. ABCD does not fit a key of three characters, and its
    // first three, ABC, sort below it. So >= must leave ABC out and <= must keep it, though both
    // bounds shorten to the same key value.
    std::vector<std::string> keys, want;
  } cases[] = {
      {"> 1.5", binary2, 'N', false, 1.5, nullptr, ot::bound::GT, {"1", "2", "3"}, {"2", "3"}},
      {">= :h, h = 1.4", binary2, 'N', true, 1.4, nullptr, ot::bound::GE, {"1", "2", "3"}, {"2", "3"}},
      {"> -1.5", binary2, 'N', false, -1.5, nullptr, ot::bound::GT, {"-2", "-1", "0"}, {"-1", "0"}},
      {">= 100000 on 9(4)", zoned4, 'Z', false, 100000, nullptr, ot::bound::GE, {"1", "2", "3"}, {}},
      {"<= 100000 on 9(4)", zoned4, 'Z', false, 100000, nullptr, ot::bound::LE, {"1", "2", "3"},
       {"1", "2", "3"}},
      {">= :h, h = ABCD on x(3)", alpha3, 'A', true, 0, "ABCD", ot::bound::GE,
       {"ABB", "ABC", "ABD", "ABE"}, {"ABD", "ABE"}},
      {"<= :h, h = ABCD on x(3)", alpha3, 'A', true, 0, "ABCD", ot::bound::LE,
       {"ABB", "ABC", "ABD", "ABE"}, {"ABB", "ABC"}},
  };
  // Each case and direction gets a file of its own, t1 to t14, because the temporary directory
  // lasts for the whole test and records of an earlier case would mix with the new ones.
  int file = 0;
  for (const Case& c : cases) {
    // Turning the direction round swaps the roles of the bound: a lower bound is where a forward
    // read starts and where a reverse read stops. Each case therefore tries its odd value both as
    // a start and as a stop.
    for (bool desc : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (desc ? " DESC" : ""));
      fresh();
      int size = kor::value_size(c.type);
      uint32_t field = b.add_field("q", c.type, c.letter);
      uint32_t h = c.text ? b.add_field("h", 4, 'A') : b.add_field("h", exec_test::kNum, 'N');
      uint32_t o = b.add_object("t", 'I', size, dir + "/t" + std::to_string(++file));
      // The record is nothing but the key field at offset 0, so a row of size bytes can be
      // compared directly with a stored record image.
      b.add_record_field(o, field, 0);
      b.add_key_field(b.add_key(o, 1, 0), field);
      uint32_t s = b.add_select(0);
      uint32_t from = b.add_from(s, o);
      uint16_t flags = qf::output | (desc ? qf::ordered | qf::descending : 0);
      uint32_t e = b.add_select_field(s, field, from, flags);
      if (desc) b.add_order(s, e);
      // The bound takes the operation that yields its value, not the value itself. For a program
      // field this means that the value is fetched when the query runs, so setting h after the
      // load still takes effect.
      Chain v;
      if (c.host) b.add_field_push(v, h);
      else b.add_number(v, c.bound);
      b.add_bound(b.add_range(e), v.first, c.code);
      load_program();
      if (c.text) set_text(h, c.text);
      else set_number(h, c.bound);
      // Only the descriptor is filled in, which is enough here because fill and reads use nothing
      // else of an Obj.
      Obj t;
      t.desc = o;
      // Builds a record image from a readable key. Alpha keys are laid over blanks, so k may not
      // be longer than the field. Numbers are converted to the storage form of the key's type, the
      // same form in which the rows come back.
      auto stored = [&](const std::string& k) {
        std::string r(size_t(size), ' ');
        if (c.letter == 'A') {
          r.replace(0, k.size(), k);
        } else {
          double d = std::stod(k);
          kor::dbl_to_fld(&d, c.type, reinterpret_cast<unsigned char *>(r.data()));
        }
        return r;
      };
      std::vector<std::string> recs, want;
      for (const std::string& k : c.keys) recs.push_back(stored(k));
      for (const std::string& k : c.want) want.push_back(stored(k));
      if (desc) std::reverse(want.begin(), want.end());
      fill(t, recs);
      int before = reads(t);
      EXPECT_EQ(rows(s, 0, size), want);
      // One read beyond the number of records is allowed, for finding the end. With three keys
      // that makes four, so a reader that goes back over records it has already passed fails here
      // even if its rows are right.
      EXPECT_LE(reads(t) - before, int(c.keys.size()) + 1);
      EXPECT_EQ(status, 110);
    }
  }
}

// K001 has a partner and K002 has none. For K002 the row is still made up: k comes from the join,
// t from the constant it is compared with, and v, about which nothing is known, is blank. The
// record with XXXX shows that the constant still filters real partners.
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
  // A row holds the four output fields in the order they were added, four bytes each: k of c, then
  // k, t and v of o.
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
  // An empty list still creates the file, since fill opens the object in create mode before it
  // looks at the records. The query therefore meets an empty object and not a missing one.
  fill(t, {});
  EXPECT_TRUE(rows(s, 0, 4).empty());
  EXPECT_EQ(status, 110);
}

// The two operations are run without any query having been opened. They sit in separate chains and
// separate runs because the first one ends its run, and the second would never be reached behind
// it.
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

// A bound's operand is one operation of the WHERE chain, linked on into
// the comparison: only it is pushed.  A text item is pushed as its text.
TEST_F(Reading, ABoundIsItsOwnOperationAndATextItemIsItsText) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  uint32_t x = b.add_select_field(s, t.field["x"], b.add_from(s, t.desc), qf::output);
  Chain where, text;
  // The literal is the head of a longer chain that goes on to push x and compare. Running on from
  // low would leave the result of the comparison, not K002, as the bound's value.
  uint32_t low = b.add_alpha_literal(where, "K002");
  b.add_field_push(where, t.field["x"]);
  // The chain reads K002 <= x, with the literal on the left, which is why the bound on x made from
  // it further down is GE.
  b.set(b.add_op(where, kor::oprec::COMPARE), kor::oprec::op_flags, ot::bound::LE);
  int item = b.add_text("K004", 'D');
  uint32_t high = b.add_op(text, kor::oprec::TEXT);
  b.set(high, ot::op_text::item, uint32_t(item));
  // The length has to agree with the text of the item: K004 has four characters, the width of the
  // key.
  b.set(high, ot::op_text::length, 4);
  uint32_t r = b.add_range(x);
  b.add_bound(r, low, ot::bound::GE);
  b.add_bound(r, high, ot::bound::LE);
  load_program();
  fill(t, {"K001", "K002", "K003", "K004", "K005"});
  EXPECT_EQ(rows(s, 0, 4), (std::vector<std::string>{"K002", "K003", "K004"}));
  EXPECT_EQ(status, 110);
}

TEST_F(Reading, AFullyMatchedUniqueKeyIsReadOncePerOuterRow) {
  Obj c = isam("c", {"k", "n"}), o = isam("o", {"k", "v"}, 4, 1);
  uint32_t s = b.add_select(0);
  uint32_t fc = b.add_from(s, c.desc), fo = b.add_from(s, o.desc);
  uint32_t ck = b.add_select_field(s, c.field["k"], fc, qf::output);
  uint32_t ok = b.add_select_field(s, o.field["k"], fo, qf::output);
  b.add_select_field(s, o.field["v"], fo, qf::output);
  b.join_fields(ck, ok);
  // Every key in c is above K000, so this condition drops no row and does not change the result.
  above(ck, "K000");  // so that the planner reads c outside
  load_program();
  fill(c, {"K001nnnn", "K002nnnn", "K003nnnn"});
  fill(o, {"K001v001", "K003v003", "K004v004"});
  int before = reads(o), gets_before = gets(o);
  EXPECT_EQ(rows(s, 0, 12), (std::vector<std::string>{"K001K001v001", "K003K003v003"}));
  // Three outer rows cost three reads. K002 finds no partner but still counts as a fetch, and
  // after a match on K001 or K003 no further read is made to look for a second one, since the key
  // is unique.
  EXPECT_EQ(reads(o) - before, 3);
  EXPECT_EQ(gets(o) - gets_before, 3);  // each fetch is a get of the object
}

// A grouped query takes its rows one behind, in two row buffers: the
// inner rows read after an outer row's first one still join that outer
// row, so each group counts all of them (the outer object read on its
// key range, the inner one on the join).
TEST_F(Reading, AGroupedJoinCountsEveryInnerRowOfItsOuterRow) {
  Obj c = isam("c", {"k", "n"}, 4, 1), o = isam("o", {"k", "t"});
  uint32_t s = b.add_select(ot::select_rec::grouped);
  uint32_t fc = b.add_from(s, c.desc), fo = b.add_from(s, o.desc);
  uint32_t ck = b.add_select_field(s, c.field["k"], fc, qf::output);
  // The inner key has no output flag: it only carries the join, so the row starts with k of c.
  uint32_t ok = b.add_select_field(s, o.field["k"], fo, 0);
  b.join_fields(ck, ok);
  above(ck, "K000");  // so that the planner reads c outside
  b.add_group(s, ck);
  // COUNT is not part of the row bytes. It is fetched by running this one-operation chain while
  // the query stands on the group.
  uint32_t count_op = aggregate_chain(b.add_aggregate(s, ot::aggregate::COUNT, 0x2100, 0, true));
  load_program();
  fill(c, {"K001nnnn", "K002nnnn", "K003nnnn"});
  fill(o, {"K001TTT1", "K001TTT2", "K001TTT3", "K002TTT1", "K003TTT1", "K003TTT2"});
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    // The counts only prove something about inner rows if c really is the outer object, so the
    // order the planner chose is checked first.
    ASSERT_EQ(object_name(q->from), "c");
    // The limit of ten stops a reader that never reports its end. Three groups are expected, and
    // the count must be taken before the next sel_get moves on.
    while (got.size() < 10 && kor::sel_get(q, kor::sel_next) == 0)
      got.push_back(std::string(reinterpret_cast<const char *>(q->current_row), 4) + "/" +
                    std::to_string(int(number_of(count_op))));
    // The status is saved before the query is closed, because closing may itself change it.
    status = kor::iserrno;
    kor::sel_close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"K001/3", "K002/1", "K003/2"}));
  EXPECT_EQ(status, 110);
}

// Every fetch counts in the screen whose procedure runs it, also when the
// screen frame or its procedure changes while the query is read.
TEST_F(Reading, EachFetchCountsInTheScreenThatRunsIt) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  b.add_select_field(s, t.field["x"], b.add_from(s, t.desc), qf::output);
  uint32_t one = b.add_proc("one", ot::proc::PROCEDURE), two = b.add_proc("two", ot::proc::PROCEDURE);
  load_program();
  fill(t, {"K001", "K002", "K003", "K004"});
  int before = gets(t);
  kor::ScreenFrame a, c;
  a.program = c.program = &frame;
  a.proc = one;
  c.proc = two;
  std::vector<int> results;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    kor::set_screen_top(&a);
    for (int i = 0; i < 2; i++) results.push_back(kor::sel_get(q, kor::sel_next));
    kor::set_screen_top(&c);
    results.push_back(kor::sel_get(q, kor::sel_next));
    c.proc = one;  // the same frame, another procedure
    results.push_back(kor::sel_get(q, kor::sel_next));
    kor::set_screen_top(nullptr);
    results.push_back(kor::sel_get(q, kor::sel_next));  // the end: a get without a screen
    kor::sel_close(q);
  });
  // Set again outside the run, because a run that ends early skips the reset inside it, and the
  // frames are locals of this test that must not stay on top after it returns.
  kor::set_screen_top(nullptr);
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, -1}));
  // Procedure one runs the first two fetches in frame a and the fourth in frame c, which makes 3.
  // Procedure two runs only the third. The fifth fetch has no screen and shows up only in the
  // object's own count of 5.
  EXPECT_EQ(frame.screen_stats[b.get(one, ot::proc::unit_number)].gets, 3u);
  EXPECT_EQ(frame.screen_stats[b.get(two, ot::proc::unit_number)].gets, 1u);
  EXPECT_EQ(gets(t) - before, 5);
}

// A query of one object without conditions reads its next record for
// each row: it turns back where it is, ends with 110 at either end, and
// starts again from the first record.
TEST_F(Reading, AQueryWithoutConditionsTurnsBackAndStartsAgain) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  b.add_select_field(s, t.field["x"], b.add_from(s, t.desc), qf::output);
  load_program();
  fill(t, {"K001", "K002", "K003"});
  int before = reads(t);
  std::vector<std::string> got;
  std::vector<int> ends;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    auto take = [&](int direction) {
      // The status is only looked at when the fetch fails, directly after the call, before another
      // one can replace it.
      int r = kor::sel_get(q, direction);
      if (r == 0) got.emplace_back(reinterpret_cast<const char *>(q->current_row), 4);
      else ends.push_back(kor::iserrno);
    };
    // Three steps forward give K001 to K003, two back give K002 and K001, and the third back runs
    // off the front with 110. Then sel_first gives K001 again and the last step K002. That is
    // seven rows and one end, and the end counts as a read too, hence 8.
    for (int direction : {kor::sel_next, kor::sel_next, kor::sel_next, kor::sel_previous,
                          kor::sel_previous, kor::sel_previous, kor::sel_first, kor::sel_next})
      take(direction);
    kor::sel_close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"K001", "K002", "K003", "K002", "K001", "K001", "K002"}));
  EXPECT_EQ(ends, std::vector<int>{110});
  EXPECT_EQ(reads(t) - before, 8);
}

// A row goes into the local storage of the screen frame on top when it is
// copied into the program, whichever frame that is.
TEST_F(Reading, TheRowGoesIntoTheLocalsOfTheFrameOnTop) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  uint32_t x = b.add_select_field(s, t.field["x"], b.add_from(s, t.desc), qf::output);
  uint32_t one = b.add_proc("one", ot::proc::PROCEDURE);
  uint32_t local = b.add_local_field(one, "copy", 4, 'A', 1);
  // This entry belongs to no object. Its target is the local field and its expression is the value
  // of x, so unloading a row copies x into the local.
  uint32_t e = b.add_select_field(s, local, 0, qf::output | qf::calculated);
  b.set(e, qf::expr, field_chain(x));
  load_program();
  fill(t, {"K001", "K002", "K003"});
  // The field's storage is an offset into the locals of a frame and not an address, so the same
  // field lies in a different place for each frame.
  uint32_t at = b.get(local, ot::field::storage);
  kor::ScreenFrame a, c;
  for (kor::ScreenFrame *f : {&a, &c}) {
    f->program = &frame;
    f->proc = one;
    // The locals must have their full size before a row is unloaded, since the copy is written
    // straight into them. The blanks also make a frame that never received a row easy to tell.
    f->locals.assign(b.get(one, ot::proc::local_size), ' ');
  }
  exec_test::Ended ended = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    // Frame a receives K001, c receives K002, and a then has its value replaced by K003. A target
    // worked out once and kept would leave c blank.
    for (kor::ScreenFrame *f : {&a, &c, &a}) {
      kor::set_screen_top(f);
      if (kor::sel_get(q, kor::sel_next) == 0) kor::sel_unload_row(q);
    }
    kor::sel_close(q);
  });
  kor::set_screen_top(nullptr);
  ASSERT_FALSE(ended.ended) << last_shown();
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(a.locals.data()) + at, 4), "K003");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.locals.data()) + at, 4), "K002");
}

// The end of the first member must not be taken for the end of the union: 110 may only come after
// the second member's rows. The second member gives y, which is not its key, so the values show
// which field was taken.
TEST_F(Reading, AUnionWhoseFirstMemberIsEmptyGoesOnToTheSecond) {
  Obj a = isam("a", {"x"}), c = isam("c", {"x", "y"});
  uint32_t head = b.add_select(ot::select_rec::union_head);
  uint32_t out = b.add_field("u", 4, 'A');
  b.add_select_field(head, out, 0, qf::output);
  uint32_t m1 = b.add_select(0), m2 = b.add_select(0);
  b.add_select_field(m1, a.field["x"], b.add_from(m1, a.desc), qf::output);
  uint32_t fc = b.add_from(m2, c.desc);
  b.add_select_field(m2, c.field["y"], fc, qf::output);
  // The members form a list through next_member, from the head to m1 and on to m2, which is also
  // the order in which their rows come.
  b.set(head, ot::select_rec::next_member, m1);
  b.set(m1, ot::select_rec::next_member, m2);
  load_program();
  fill(a, {});
  fill(c, {"K001y001", "K002y002"});
  EXPECT_EQ(rows(head, 0, 4), (std::vector<std::string>{"y001", "y002"}));
  EXPECT_EQ(status, 110);
}

TEST_F(Reading, ACorrelatedQueryTakesItsOuterFieldAsKnown) {
  Obj c = isam("c", {"k", "n"}), o = isam("o", {"k", "v"});
  uint32_t outer = b.add_select(0);
  uint32_t fc = b.add_from(outer, c.desc);
  b.add_select_field(outer, c.field["k"], fc, qf::output);
  uint32_t inner = b.add_select(ot::select_rec::outer_refs);
  uint32_t fo = b.add_from(inner, o.desc);
  uint32_t ok = b.add_select_field(inner, o.field["k"], fo, qf::output);
  b.add_select_field(inner, o.field["v"], fo, qf::output);
  // The field belongs to the outer query's object, and the flag marks it as a value already known,
  // so the inner query joins on it without reading c.
  uint32_t ref = b.add_select_field(inner, c.field["k"], fc, qf::outer_ref);
  b.join_fields(ok, ref);
  load_program();
  // The outer object is left empty on purpose: K002 can then come only from the program's field
  // and not from a record.
  fill(c, {});
  fill(o, {"K001v001", "K002v002", "K002v003", "K003v004"});
  set_text(c.field["k"], "K002");  // the outer row, as the program holds it
  int before = reads(o);
  EXPECT_EQ(rows(inner, 0, 8), (std::vector<std::string>{"K002v002", "K002v003"}));
  EXPECT_EQ(reads(o) - before, 3);  // the two and K003
}

// The detail runs after the first row and moves the object the query is reading. The error is
// raised by the query's next fetch and not by the detail's own GET, as the operation named in the
// message shows.
TEST_F(Reading, ADetailThatMovesAQueryObjectEndsTheRun) {
  Obj t = isam("t", {"x"});
  uint32_t s = b.add_select(0);
  b.add_select_field(s, t.field["x"], b.add_from(s, t.desc), qf::output);
  Chain detail, main;
  get_first(detail, t.desc);
  b.add_select_op(main, s, detail.first);
  load_program();
  fill(t, {"K001", "K002", "K003"});
  exec_test::Ended e = execute(main.first);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(last_shown().find("I/O OPERATION: GET NEXT (SELECT)"), std::string::npos) << last_shown();
  EXPECT_NE(last_shown().find("10002"), std::string::npos) << last_shown();
}

TEST_F(Reading, RereadingAnObjectThatIsNotTheFirstIsAnInternalError) {
  Obj c = isam("c", {"k"}), o = isam("o", {"k"});
  uint32_t s = b.add_select(0);
  uint32_t ck = b.add_select_field(s, c.field["k"], b.add_from(s, c.desc), qf::output);
  uint32_t ok = b.add_select_field(s, o.field["k"], b.add_from(s, o.desc), qf::output);
  b.join_fields(ck, ok);
  load_program();
  fill(c, {"K001"});
  fill(o, {"K001"});
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    ASSERT_EQ(kor::sel_get(q, kor::sel_next), 0);
    // The object is taken from the query's own list, because the planner decides which of the two
    // is read first.
    uint32_t second = q->from->next->object;
    kor::sel_reread(second, q, false, false);
  });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(last_shown().find("MISCELLANEOUS ERROR"), std::string::npos) << last_shown();
  EXPECT_NE(last_shown().find("Internal error - lost object in sel_reread"), std::string::npos)
      << last_shown();
}

// FOR UPDATE rows are re-read locked: a record another process holds,
// under NO_WAIT, is -1 with 107 from sel_get, and the SELECT statement
// reports it instead of ending quietly after the rows before it.
TEST_F(Reading, AForUpdateRowAnotherProcessHoldsIsReportedNotPassedOver) {
  Obj t = isam("t", {"k", "v"}, 8);
  uint32_t s = b.add_select(ot::select_rec::for_update);
  uint32_t from = b.add_from(s, t.desc);
  b.add_select_field(s, t.field["k"], from, qf::output);
  b.add_select_field(s, t.field["v"], from, qf::output);
  uint32_t n = b.add_field("n", exec_test::kNum, 'N');
  Chain detail, count, main;
  b.add_field_push(count, n);
  b.add_number(count, 1);
  b.add_op(count, kor::oprec::ADD);
  b.add_assign(detail, n, count.first);
  b.add_select_op(main, s, detail.first);
  load_program();
  frame.locking_method = 1;  // NO_WAIT
  fill(t, {"K0001   aaaaaaaa", "K0002   bbbbbbbb", "K0003   cccccccc"});
  // fill leaves the object open, so it is closed here before the other process opens the file and
  // locks its record.
  exec_test::Ended e = run([&] { kor::close_object(t.desc, 0); });
  ASSERT_FALSE(e.ended);
  records_test::Peer peer("lock:K0002", dir + "/t.btr");
  ASSERT_TRUE(peer.ready());
  // Rows of a FOR UPDATE query start with the record's position, so the first field begins
  // position_size bytes in.
  std::vector<std::string> got = rows(s, kor::position_size, 8);
  // K0002 is the locked record. The reading stops there, and K0003, though free, is not given.
  EXPECT_EQ(got, std::vector<std::string>{"K0001   "});
  EXPECT_EQ(status, 107);

  // The detail adds 1 to n for each row, so n tells how many rows the statement handled before the
  // lock ended the run. The peer is still in scope and holds its record.
  e = execute(main.first);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(number(n), 1);  // the row before it was taken
  EXPECT_NE(last_shown().find("GET NEXT (SELECT)"), std::string::npos) << last_shown();
  EXPECT_NE(last_shown().find("107"), std::string::npos) << last_shown();
}

}  // namespace

}  // namespace select_test
