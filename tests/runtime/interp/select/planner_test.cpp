// The join planner: which object is read first and on which index, when
// a key order serves ORDER BY or DISTINCT and when a sort file is needed,
// outer-join groups, a screen's natural order, the estimates, and the
// information window with its lines and acknowledgements.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "gui/headless/headless.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "tests/runtime/interp/select/select_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;

// The fixture for the planner tests. A test builds its tables with the inherited builder b, loads
// them with load_program, and only then calls prepare, so a table entry added after the load comes
// too late for that plan.
class Planner : public SelectTest {
 protected:
  // One object t(a, b, c) in a query with the given flags; the entries of
  // its fields (flags each) in field order.
  uint32_t single(uint16_t select_flags, std::vector<uint16_t> field_flags, Obj& t,
                  std::vector<uint32_t>& entries, int fixed_index = 0) {
    // The three-name array below limits field_flags to three entries. Entries are appended, so the
    // caller's vector must start empty if e[0] is to mean field a.
    uint32_t sel = b.add_select(select_flags);
    uint32_t from = b.add_from(sel, t.desc, 0, fixed_index);
    const char *names[] = {"a", "b", "c"};
    for (size_t i = 0; i < field_flags.size(); i++)
      entries.push_back(b.add_select_field(sel, t.field[names[i]], from, field_flags[i]));
    return sel;
  }
};

// One row of the table test. build adds keys and a select to an object that the loop has just
// made, leaves the field entries in the vector and returns the select's entry. plan is the text
// summary() must give, such as "t/2" for object t read on index 2.
struct Case {
  const char *what;
  std::function<uint32_t(Obj&, std::vector<uint32_t>&)> build;
  const char *plan;
};

TEST_F(Planner, ChoosesOrdersIndexesAndSortsAsTheTableSays) {
  // desc includes ord, so a descending field is still marked as output and ordered.
  const uint16_t out = qf::output, ord = qf::output | qf::ordered, desc = ord | qf::descending;
  // Adds the items one at a time in the order given, which is the order of the ORDER BY list and
  // may differ from field order.
  auto order = [&](uint32_t sel, std::vector<uint32_t> items) {
    for (uint32_t e : items) b.add_order(sel, e);
  };
  // The lambdas only describe the cases. They run later in the loop, after fresh(), so they may
  // capture b and the fixture by reference without one case leaving entries in the next.
  std::vector<Case> cases = {
      {"ORDER BY a, b over (a, b)",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"a", "b"});
         uint32_t s = single(0, {ord, ord}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1"},
      {"ORDER BY a, b over (a, b, c)",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // The key has one segment more than the ORDER BY. That is harmless: records sorted by a,
         // b, c are also sorted by a, b.
         key(t, 1, 0, {"a", "b", "c"});
         uint32_t s = single(0, {ord, ord, out}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1"},
      {"ORDER BY a, b over (a, c)",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // Only the first item matches a segment. Within one value of a the records come in order
         // of c, not b, so a sort file is needed even though index 1 remains the read path.
         key(t, 1, 0, {"a", "c"});
         uint32_t s = single(0, {ord, ord, out}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1 sort"},
      {"ORDER BY a, b over (b, a)",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // The key holds both fields but in the wrong order: it sorts by b first, so a=2,b=1 would
         // come before a=1,b=2.
         key(t, 1, 0, {"b", "a"});
         uint32_t s = single(0, {ord, ord}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1 sort"},
      {"all items descending over ascending segments",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"a", "b"});
         // Reading an ascending key backwards turns round every segment at once, which is just
         // what two descending items ask for. The expected "r" stands for that reversed read.
         uint32_t s = single(0, {desc, desc}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1r"},
      {"mixed directions",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"a", "b"});
         // Reading forwards gives b ascending and reading backwards gives a descending. Neither
         // direction gives a ascending with b descending, so the plan must sort.
         uint32_t s = single(0, {ord, desc}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1 sort"},
      {"descending items over descending segments",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // A minus sign makes the segment descending. The key's own order already matches the
         // items, so no reversed read is expected, unlike the ascending key two cases earlier.
         key(t, 1, 0, {"-a", "-b"});
         uint32_t s = single(0, {desc, desc}, t, e);
         order(s, {e[0], e[1]});
         return s;
       },
       "t/1"},
      {"equality on every segment of a unique key",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"c"});
         // With both segments of a unique key fixed there is at most one matching record, which
         // the "s" in the plan marks. Index 1 comes first in the list but has no condition on c,
         // so it must lose.
         key(t, 2, 1, {"a", "b"});
         uint32_t s = single(0, {out, out}, t, e);
         equal(e[0]);
         equal(e[1]);
         return s;
       },
       "t/2s"},
      {"equality on every segment of a key with duplicates",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // The same two equalities on a key that allows duplicates can match several records, so
         // the plan carries no "s".
         key(t, 1, 0, {"a", "b"});
         uint32_t s = single(0, {out, out}, t, e);
         equal(e[0]);
         equal(e[1]);
         return s;
       },
       "t/1"},
      {"equal scores keep the first key listed",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // Index 2 is added before index 1, and neither has a condition. The expected "t/2" shows
         // that a tie goes to the position in the list, not to the lower index number.
         key(t, 2, 0, {"a"});
         key(t, 1, 0, {"b"});
         return single(0, {out, out}, t, e);
       },
       "t/2"},
      {"a range beats no condition",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"a"});
         key(t, 2, 0, {"b"});
         uint32_t s = single(0, {out, out}, t, e);
         // Only b has a condition, so index 2 narrows the read while index 1 would go through the
         // whole object.
         above(e[1]);
         return s;
       },
       "t/2"},
      {"a fixed index is kept",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 1, {"a"});
         key(t, 2, 0, {"b"});
         // The last argument fixes index 2 in the FROM entry. The equality on a would otherwise
         // favour the unique index 1, so the case fails if the planner scores the choice anew.
         uint32_t s = single(0, {out, out}, t, e, 2);
         equal(e[0]);
         return s;
       },
       "t/2"},
      {"a DB-only index is never tried",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"a"});
         // The equality on b fits index 2 alone, yet the plan must fall back to index 1, on which
         // there is no condition.
         key(t, 2, 2, {"b"});
         uint32_t s = single(0, {out, out}, t, e);
         equal(e[1]);
         return s;
       },
       "t/1"},
      {"DISTINCT whose key begins with exactly the selected fields",
       [&](Obj& t, std::vector<uint32_t>& e) {
         // Records with equal a and b lie next to each other in this key, so duplicates can be
         // dropped by comparing neighbours and no sort file is needed.
         key(t, 1, 0, {"a", "b", "c"});
         uint32_t s = single(ot::select_rec::distinct, {out, out}, t, e);
         above(e[0]);
         return s;
       },
       "t/1 dkey"},
      {"DISTINCT over fields the key does not begin with",
       [&](Obj& t, std::vector<uint32_t>& e) {
         key(t, 1, 0, {"a", "b", "c"});
         // Field b is in the query but not in its output. Key order may give (a,b,c) as 1,1,5 then
         // 1,2,6 then 1,3,5: the equal pairs (1,5) are not neighbours, so DISTINCT needs a sort.
         uint32_t s = single(ot::select_rec::distinct, {out, 0, out}, t, e);
         above(e[0]);
         return s;
       },
       "t/1 sort"},
  };
  for (const Case& c : cases) {
    // Clears the tables of the previous case. The object must be made after this, because entries
    // from before it belong to tables that no longer exist.
    fresh();
    Obj t = object("t", {"a", "b", "c"});
    std::vector<uint32_t> entries;
    uint32_t sel = c.build(t, entries);
    load_program();
    std::unique_ptr<kor::SelQuery> q;
    // prepare runs inside run() so that a program-ending error is reported with the case's name
    // and the message shown. This failure leaves the whole test, whereas a wrong plan below still
    // lets the other cases run.
    ASSERT_FALSE(run([&] { q = prepare(sel); }).ended) << c.what << ": " << last_shown();
    EXPECT_EQ(summary(*q), c.plan) << c.what;
  }
}

// FROM ord, cust WHERE ord.custno = cust.custno AND cust.custno = 100.
class WorkedPlan : public Planner {
 protected:
  // Builds the tables but does not load them. Each test calls load_program itself, before it sets
  // the information mode and prepares.
  void SetUp() override {
    Planner::SetUp();
    ord = object("ord", {"ordno", "custno"});
    cust = object("cust", {"custno", "name"});
    key(ord, 1, 1, {"ordno"});
    // A customer can have many orders, so this key allows duplicates, while the customer's own key
    // is unique. That difference decides which object should come first.
    key(ord, 2, 0, {"custno"});
    key(cust, 1, 1, {"custno"});
    sel = b.add_select(0);
    uint32_t from_ord = b.add_from(sel, ord.desc);
    uint32_t from_cust = b.add_from(sel, cust.desc);
    b.add_select_field(sel, ord.field["ordno"], from_ord, qf::output);
    // No flags: the order's custno serves the join and the condition but is not part of the
    // output.
    uint32_t oc = b.add_select_field(sel, ord.field["custno"], from_ord, 0);
    uint32_t cc = b.add_select_field(sel, cust.field["custno"], from_cust, qf::output);
    b.add_select_field(sel, cust.field["name"], from_cust, qf::output);
    b.join_fields(oc, cc);
    // The condition names only cust.custno, but the join makes both fields equal, so the constant
    // is put on both. This lets the planner also consider starting with ord on its customer key.
    equal(oc, "0100");
    equal(cc, "0100");
  }
  Obj ord, cust;
  uint32_t sel = 0;
};

TEST_F(WorkedPlan, ReadsTheCustomerOnItsUniqueKeyThenItsOrders) {
  load_program();
  auto q = prepare(sel);
  EXPECT_EQ(summary(*q), "cust/1s ord/2");
  kor::FromNode *c = q->from, *o = c->next;
  // Stops the test before the checks below would follow a null key path.
  ASSERT_TRUE(c->key_path && o->key_path);
  EXPECT_EQ(field_name(c->key_path), "custno");
  EXPECT_EQ(c->key_length, 4);
  // The two key fields get their values differently: the customer's from the constant, the order's
  // from the customer row already read. Only the second is marked as joined.
  EXPECT_FALSE(c->key_path->flags & kor::ff_joined);
  EXPECT_TRUE(o->key_path->flags & kor::ff_joined);
  EXPECT_EQ(o->key_length, 4);
  // joined_earlier looks among the objects read before the field's own. For ord it finds the
  // customer's field; for cust, which comes first, there is nothing to find.
  EXPECT_EQ(kor::joined_earlier(*q, o->key_path), c->key_path);
  EXPECT_EQ(kor::joined_earlier(*q, c->key_path), nullptr);
  EXPECT_EQ(c->estimate, 999);
}

TEST_F(WorkedPlan, TheInformationWindowShowsTheExtractionOrder) {
  load_program();
  kor::set_sel_info_mode(1);
  auto q = prepare(sel);
  // The closing acknowledgement belongs to finishing the window, so this has to come before the
  // recorded calls are counted.
  kor::sel_info_finish();
  std::vector<std::string> expected = {"Extraction order:", "  cust - index 1", "    custno - range",
                                       "  ord - index 2", "    ord.custno joined to cust.custno"};
  EXPECT_EQ(printed(), expected);
  // Five lines fit on the screen, so the only wait is the one at the end.
  EXPECT_EQ(services.screen.calls_of("wait_acknowledge").size(), 1u);
}

TEST_F(WorkedPlan, TheHeadlessDumpShowsTheWindow) {
  load_program();
  kor::headless::HeadlessGui clock;
  // The script first dumps the screen to stderr and then presses enter, which acknowledges the
  // window. Without the key the wait would have no answer from the script.
  kor::headless::HeadlessBridge bridge(kor::headless::KeyScript::from_text("dump\nkey enter\n"), &clock);
  kor::headless::HeadlessScreen headless(&bridge);
  // Each setter returns the service it replaces. All three must be put back, since the headless
  // ones are locals of this test.
  kor::ScreenServices *old_screen = kor::set_screen(&headless);
  kor::GuiServices *old_gui = kor::set_gui(&clock);
  kor::GuiBridge *old_bridge = kor::set_bridge(&bridge);
  kor::set_sel_info_mode(1);
  // Capturing has to begin before prepare and last until the window is finished, because the dump
  // is written while the window waits for its key.
  testing::internal::CaptureStderr();
  auto q = prepare(sel);
  kor::sel_info_finish();
  std::string err = testing::internal::GetCapturedStderr();
  // Done while the headless services are still installed, before the old ones come back.
  kor::free_root_window();
  kor::set_bridge(old_bridge);
  kor::set_gui(old_gui);
  kor::set_screen(old_screen);
  EXPECT_NE(err.find(": SELECT information\n"), std::string::npos) << err;
  for (const char *line : {"|Extraction order:\n", "|  cust - index 1\n", "|    custno - range\n",
                           "|  ord - index 2\n", "|    ord.custno joined to cust.custno\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
}

TEST_F(WorkedPlan, ListingModeShowsEveryCombinationTriedAndMarksTheBest) {
  load_program();
  // Mode -1 adds the list of combinations before the extraction order; mode 1 in the test above
  // shows the order alone.
  kor::set_sel_info_mode(-1);
  auto q = prepare(sel);
  std::vector<std::string> lines = printed();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Object/Index combinations tried:");
  // Written order first: ord on its customer key, then the customer by join.
  EXPECT_EQ(lines[1], "  ord(2) 37 cust(1) 9 (1/370)*");
  // The customer first is cheaper, moved or not.
  EXPECT_EQ(lines[2], "  cust(1) 2 ord(2) 21 (1/258)*");
  EXPECT_EQ(lines[3], "Extraction order:");
}

TEST_F(Planner, TheWindowWaitsWheneverItIsFull) {
  // A chain of four objects: enough combinations to fill a 10-row screen.
  std::vector<Obj> objs;
  uint32_t s = b.add_select(0);
  // Zero means there is no previous object yet, so the first one is not joined backwards.
  uint32_t previous = 0;
  for (int i = 0; i < 4; i++) {
    objs.push_back(object("o" + std::to_string(i), {"k", "next"}));
    key(objs.back(), 1, 0, {"k"});
    uint32_t from = b.add_from(s, objs.back().desc);
    uint32_t k = b.add_select_field(s, objs.back().field["k"], from, qf::output);
    uint32_t n = b.add_select_field(s, objs.back().field["next"], from, 0);
    // Joins the next field of the object before to this object's k, giving o0.next = o1.k, o1.next
    // = o2.k and o2.next = o3.k.
    if (previous) b.join_fields(previous, k);
    previous = n;
  }
  load_program();
  // Must be set before prepare, which prints the lines. Ten rows leave room for nine lines between
  // two waits.
  services.screen.state().screen_rows = 10;
  kor::set_sel_info_mode(-1);
  auto q = prepare(s);
  kor::sel_info_finish();
  int lines = 0, total = 0;
  // Replays the recorded calls in order. lines counts what was printed since the last wait and
  // total counts everything so far.
  for (const std::string& c : services.screen.calls) {
    if (c.rfind("print_at|", 0) == 0) {
      lines++;
      total++;
    } else if (c == "wait_acknowledge") {
      // Once all lines are out, the wait may follow a page that is not full. With 20 lines, for
      // example, the waits come after 9, 18 and 20, and the last of these is left out of the
      // nine-line check.
      if (total == int(printed().size())) break;  // the final acknowledgement
      EXPECT_EQ(lines, 9) << "after line " << total;
      lines = 0;
    }
  }
  // More than two full pages, so the nine-line check in the loop has really been made.
  EXPECT_GT(total, 18);
  // One wait for each full page and one at the end: 20 lines give 20 / 9 + 1 = 3.
  EXPECT_GE(services.screen.calls_of("wait_acknowledge").size(), size_t(total / 9 + 1));
  EXPECT_EQ(services.screen.calls.back(), "wait_acknowledge");
}

TEST_F(Planner, OneObjectIsScoredAloneWithNoEstimate) {
  Obj t = object("t", {"a", "b"}, 'S');
  key(t, 1, 0, {"a"});
  std::vector<uint32_t> e;
  uint32_t s = single(0, {qf::output, qf::output}, t, e);
  load_program();
  kor::set_sel_info_mode(-1);
  auto q = prepare(s);
  // With a single object there is no order to choose, so no record count is worked out and the
  // estimate stays 0, even for type 'S'.
  EXPECT_EQ(q->from->estimate, 0);
  EXPECT_EQ(kor::plan_positions_scored(), 1);
  std::vector<std::string> lines = printed();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "  t(1) 0 (0/0)*");
}

TEST_F(Planner, AnSObjectIsEstimatedByItsRecordCount) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char dir[] = "/tmp/korselXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/fixed.dat";
  FILE *f = std::fopen(file.c_str(), "w");
  // Each record is eight bytes, four for a and four for b. The file is therefore 296 bytes long,
  // and 296 / 8 gives the 37 expected below.
  for (int i = 0; i < 37; i++) std::fputs("AAAABBBB", f);
  std::fclose(f);
  Obj fixed = object("fixed", {"a", "b"}, 'S', file);
  Obj other = object("other", {"a", "b"});
  uint32_t s = b.add_select(0);
  b.add_select_field(s, fixed.field["a"], b.add_from(s, fixed.desc), qf::output);
  b.add_select_field(s, other.field["a"], b.add_from(s, other.desc), qf::output);
  load_program();
  auto q = prepare(s);
  for (kor::FromNode *n = q->from; n; n = n->next)
    EXPECT_EQ(n->estimate, object_name(n) == "fixed" ? 37 : 999) << object_name(n);
  // The smaller file is read first.
  EXPECT_EQ(object_name(q->from), "fixed");
  // Closes the objects before their directory is deleted, since counting the records may have left
  // the file open.
  run([] { kor::close_all_objects(1); });
  std::filesystem::remove_all(dir);
}

TEST_F(Planner, OuterJoinGroupsStayTogetherAfterTheirParentInEveryOrderTried) {
  // FROM x, y OUTER (p, q) with p and q before x and y in the written list.
  Obj p = object("p", {"k"}), qq = object("q", {"k"}), x = object("x", {"k"}), y = object("y", {"k"});
  for (Obj *o : {&p, &qq, &x, &y}) key(*o, 1, 0, {"k"});
  uint32_t s = b.add_select(0);
  // The same last two arguments put p and q into one outer-join group; x and y leave them at their
  // defaults.
  uint32_t fp = b.add_from(s, p.desc, 0, 0, 2, 1), fq = b.add_from(s, qq.desc, 0, 0, 2, 1);
  uint32_t fx = b.add_from(s, x.desc), fy = b.add_from(s, y.desc);
  uint32_t ep = b.add_select_field(s, p.field["k"], fp, qf::output);
  uint32_t eq = b.add_select_field(s, qq.field["k"], fq, qf::output);
  uint32_t ex = b.add_select_field(s, x.field["k"], fx, qf::output);
  b.add_select_field(s, y.field["k"], fy, qf::output);
  // Both members hang on x, so they can only be looked up by key once x has been read. Nothing is
  // joined to y, which is free to move.
  b.join_fields(ep, ex);
  b.join_fields(eq, ex);
  load_program();
  kor::set_sel_info_mode(-1);
  auto q = prepare(s);
  int tried = 0;
  for (const std::string& line : printed()) {
    // Keeps only the lines that list a combination. Headings do not start with two spaces, and the
    // extraction order's lines either contain " - " or have no bracket.
    if (line.rfind("  ", 0) != 0 || line.find('(') == std::string::npos || line.find(" - ") != std::string::npos)
      continue;
    tried++;
    std::string names;
    // Collects the first letter of each word, which is the whole name because the objects have
    // one-letter names. A line beginning "  x(1) 5 p(1)" gives "xp".
    for (size_t i = 2; i < line.size(); i++)
      if (std::isalpha(static_cast<unsigned char>(line[i])) && (i == 2 || line[i - 1] == ' ')) names += line[i];
    names = names.substr(0, 4);
    size_t at_p = names.find('p'), at_q = names.find('q');
    ASSERT_NE(at_p, std::string::npos) << line;
    // The smaller position is taken from the larger because size_t cannot go below zero. A
    // distance of 1 means that nothing stands between p and q.
    EXPECT_EQ(at_p > at_q ? at_p - at_q : at_q - at_p, 1u) << line;
    EXPECT_GT(std::min(at_p, at_q), 0u) << line;
  }
  // Guards against a change in the line format: if the filter matched nothing, the checks in the
  // loop would pass without having been made.
  EXPECT_GT(tried, 0);
  EXPECT_NE(object_name(q->from), "p");
  EXPECT_NE(object_name(q->from), "q");
  kor::FromNode *leader = nullptr;
  for (kor::FromNode *n = q->from; n; n = n->next) {
    bool outer = object_name(n) == "p" || object_name(n) == "q";
    // The leader is whichever of p and q comes first in the finished plan, not in the written
    // list. Both members point to it, the leader to itself, while x and y have none.
    if (outer && !leader) leader = n;
    EXPECT_EQ(n->outer_leader, outer ? leader : nullptr) << object_name(n);
  }
}

TEST_F(Planner, AScreenQueryWithoutAnOrderTakesItsFirstObjectsKeyFields) {
  Obj t = object("t", {"a", "b", "c"});
  // The key order b, a differs from the field order a, b, c, so the result shows which of the two
  // the planner copied.
  key(t, 1, 0, {"b", "a"});
  std::vector<uint32_t> e;
  uint32_t s = single(ot::select_rec::screen_query, {qf::output, qf::output, qf::output}, t, e);
  load_program();
  auto q = prepare(s);
  std::string order;
  for (kor::OrderItem *i = q->order; i; i = i->next) {
    order += field_name(i->field) + " ";
    EXPECT_TRUE(i->field->flags & kor::ff_ordered);
  }
  // Field c is not a segment of the key and so is no part of the natural order.
  EXPECT_EQ(order, "b a ");
  EXPECT_EQ(summary(*q), "t/1");
  // Not a screen query: the unconditioned key path is dropped.
  fresh();
  t = object("t", {"a", "b", "c"});
  key(t, 1, 0, {"b", "a"});
  // The old entries belong to the cleared tables. single() appends, so without this e[0] would
  // still be one of them.
  e.clear();
  s = single(0, {qf::output, qf::output, qf::output}, t, e);
  load_program();
  q = prepare(s);
  EXPECT_EQ(q->order, nullptr);
  // No condition narrows the read and no order is asked for, so the key offers nothing here.
  EXPECT_EQ(q->from->key_path, nullptr);
}

TEST_F(Planner, ConditionFieldsAndJoinsCheckedAfterTheRead) {
  // x(k, v) and y(k, w): joined on k and on v = w; y keyed on k only; a
  // range on w that no key serves.
  Obj x = object("x", {"k", "v"}), y = object("y", {"k", "w"});
  // x is unique on k, so the equality makes it a single-record read and puts it first. That leaves
  // y with both joins to satisfy.
  key(x, 1, 1, {"k"});
  key(y, 1, 0, {"k"});
  uint32_t s = b.add_select(0);
  uint32_t fx = b.add_from(s, x.desc), fy = b.add_from(s, y.desc);
  uint32_t xk = b.add_select_field(s, x.field["k"], fx, qf::output);
  uint32_t xv = b.add_select_field(s, x.field["v"], fx, qf::output);
  uint32_t yk = b.add_select_field(s, y.field["k"], fy, qf::output);
  uint32_t yw = b.add_select_field(s, y.field["w"], fy, qf::output);
  b.join_fields(xk, yk);
  b.join_fields(xv, yw);
  equal(xk);
  equal(yk);
  // This range cannot narrow the read of y, whose key holds only k, so it must be tested on each
  // record read.
  above(yw);
  load_program();
  auto q = prepare(s);
  ASSERT_EQ(summary(*q), "x/1s y/1");
  kor::FromNode *second = q->from->next;
  ASSERT_NE(second->condition_fields, nullptr);
  EXPECT_EQ(field_name(second->condition_fields), "w");
  // The list holds w alone: k is already settled by the key and must not be checked again.
  EXPECT_EQ(second->condition_fields->next_in_key, nullptr);
  // The key lookup ensures x.k = y.k but not x.v = y.w, so the second join has to be compared once
  // y's record is there. x is read first and has nothing to compare with.
  EXPECT_TRUE(second->flags & kor::nf_post_join_checks);
  EXPECT_TRUE(second->condition_fields->flags & kor::ff_join_checked);
  EXPECT_FALSE(q->from->flags & kor::nf_post_join_checks);
}

TEST_F(Planner, TooManyObjectsEndTheRun) {
  uint32_t s = b.add_select(0);
  // 21 objects are one more than the planner accepts. They need neither keys nor joins, as the
  // count alone must stop the run.
  for (int i = 0; i < 21; i++) {
    Obj o = object("o" + std::to_string(i), {"k"});
    b.add_select_field(s, o.field["k"], b.add_from(s, o.desc), qf::output);
  }
  load_program();
  // Goes through sel_open inside run(), so the error arrives as the end of the program with its
  // exit code and message.
  exec_test::Ended e = run([&] { kor::sel_open(s, nullptr, false); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(last_shown().find("***  MISCELLANEOUS ERROR  ***"), std::string::npos);
  EXPECT_NE(last_shown().find("Too many objects in FROM list"), std::string::npos);
}

}  // namespace

}  // namespace select_test
