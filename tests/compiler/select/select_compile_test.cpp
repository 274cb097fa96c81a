// The query compiler on whole programs: the key-range traces of WHERE
// shapes, the records a SELECT statement, a SCREEN's SELECT clause and a
// PRIMARY clause leave (FROM entries, query fields, join rings, lists,
// aggregates, sections), the errors of bad queries, and random WHEREs
// whose stored ranges must hold every record the condition accepts.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "compiler/expressions/expr.h"
#include "compiler/select/query.h"
#include "tests/compiler/objects/objects_fixture.h"
#include "tests/compiler/select/select_sources.h"
#include "tests/compiler/select/where_gen.h"

namespace kor_test {
namespace {

namespace S = L::select_rec;
namespace F = L::from_entry;
namespace Q = L::query_field;

const char *kObjects = kSelectObjects;

// A plain copy of one query field record, with the field's name already looked up. An offset of 0
// means that no entry was found.
struct Entry {
  std::uint32_t offset = 0, number = 0, from = 0, expr = 0, ring = 0, ranges = 0, flags = 0;
  std::string field;
};

class SelectCompile : public ObjectsTest {
 protected:
  // Compiles the declarations plus one procedure called main, from fresh options and an empty
  // message list. A fatal error is caught and kept in aborted, so a test can tell it from ordinary
  // errors. Tracing goes back to 0 afterwards, so it does not leak into later compiles.
  std::string run(const std::string& body, int trace = 0) {
    kor::compiler_options = kor::CompilerOptions();
    std::string text = std::string(kObjects) + "PROCEDURE main\n" + body + "\n";
    messages.clear();
    aborted = false;
    kor::diag_start_file("");
    kor::lex_open_text(text, "t.spl");
    kor::compiler_options.trace_level = trace;
    try {
      kor::compile_program();
    } catch (const kor::CompileAbort&) {
      aborted = true;
    }
    kor::compiler_options.trace_level = 0;
    return messages;
  }
  // For tests that need just the query; DETAIL gives the statement an empty body. Queries with
  // BEFORE or AFTER sections have to be passed to run() in full.
  std::string statement(const std::string& query, int trace = 0) {
    return run(query + "\nDETAIL\nEND-SELECT", trace);
  }
  // The n-th operation of the opcode in a chain, 0 when none.
  std::uint32_t nth_op(std::uint32_t chain, int opcode, int n = 0) {
    L::Table t = table();
    for (std::uint32_t off = chain; off;) {
      L::Rec r = t.op(off);
      // The count drops only on operations with the wanted opcode, because && skips n-- for the
      // others. With n = 1 the second match is returned.
      if (static_cast<int>(r.get(L::op::opcode)) == opcode && n-- == 0) return off;
      off = r.get(L::op::next);
    }
    return 0;
  }
  std::uint32_t select_op(int n = 0) {
    std::uint32_t p = unit("main");
    return p ? nth_op(table().rec(p, L::proc::size).get(L::proc::detail), L::op::SELECT, n) : 0;
  }
  // A missing statement is recorded as a failure but does not stop the test, and the helper then
  // returns 0. Callers that go on to read the record assert on clean() or on the offset first.
  std::uint32_t query(int n = 0) {
    std::uint32_t op = select_op(n);
    EXPECT_NE(op, 0u) << messages;
    return op ? table().op(op).get(L::op_select::select) : 0;
  }
  std::uint32_t qget(std::uint32_t q, L::Field f) { return table().rec(q, S::size).get(f); }
  std::vector<L::Rec> froms(std::uint32_t q) {
    std::vector<L::Rec> v;
    table().walk(qget(q, S::from), F::size, F::next, [&](const L::Rec& r) { v.push_back(r); });
    return v;
  }
  std::vector<Entry> entries(std::uint32_t q) {
    std::vector<Entry> v;
    table().walk(qget(q, S::fields), Q::size, Q::next, [&](const L::Rec& r) {
      Entry e;
      e.offset = r.offset();
      e.number = r.get(Q::number);
      e.from = r.get(Q::from);
      e.expr = r.get(Q::expr);
      e.ring = r.get(Q::join_ring);
      e.ranges = r.get(Q::ranges);
      e.flags = r.get(Q::flags);
      e.field = field_text(r.get(Q::field));
      v.push_back(e);
    });
    return v;
  }
  // The name alone may not be enough: a key shared by two objects, or a field that is also a host
  // value, has several entries. n picks among them in list order.
  Entry entry(std::uint32_t q, const std::string& field, int n = 0) {
    for (const Entry& e : entries(q))
      if (e.field == field && n-- == 0) return e;
    ADD_FAILURE() << "no entry " << field << "\n" << messages;
    return Entry();
  }
  std::vector<std::uint32_t> list(std::uint32_t first) {
    std::vector<std::uint32_t> v;
    table().walk(first, L::expr_list::size, L::expr_list::next,
                 [&](const L::Rec& r) { v.push_back(r.get(L::expr_list::item)); });
    return v;
  }
  // Warnings do not raise error_count, so a query that only drew warnings still counts as clean.
  bool clean() const { return kor::diag.error_count == 0 && !aborted; }
};

// --- key ranges through the compiler ------------------------------------

struct TraceCase {
  const char *where;
  const char *trace;          // lines that must follow "Range list : code", joined by '|'
  std::uint32_t flags;        // flags the code entry must carry
};

// Collects the range and bound lines that follow a header and joins them with '|'. It returns an
// empty string both when the header is missing and when no such line follows it.
std::string joined(const std::string& messages, const std::string& from) {
  std::size_t at = messages.find(from);
  if (at == std::string::npos) return "";
  std::string rest = messages.substr(at + from.size());
  std::string out;
  // The search starts at the next line end, so whatever is left of the header line is skipped.
  std::size_t line_start = rest.find('\n');
  while (line_start != std::string::npos) {
    std::size_t end = rest.find('\n', line_start + 1);
    std::string line = rest.substr(line_start + 1, end == std::string::npos ? end : end - line_start - 1);
    // Range lines start with one space and the word RANGE, bound lines with two spaces. Anything
    // else is a different message and ends the list.
    if (line.rfind(" RANGE", 0) != 0 && line.rfind("  ", 0) != 0) break;
    out += (out.empty() ? "" : "|") + line;
    line_start = end;
  }
  return out;
}

// These are mostly the shapes of the hand-built key range test, written as source text this time,
// so the expression compiler's operation chains are tested along with the optimiser.
TEST_F(SelectCompile, RangeTracesOfWhereShapes) {
  const TraceCase cases[] = {
      {"code = 5", " RANGE 1|  >= 5|  <= 5", 0x0200},
      {"code BETWEEN 1 AND 9", " RANGE 1|  >= 1|  <= 9", 0},
      {"5 < code", " RANGE 1|  > 5", 0},
      {"code = 1 OR code = 3", " RANGE 1|  >= 1|  <= 1| RANGE 2|  >= 3|  <= 3", 0},
      {"code >= 1 OR code <= 3", " RANGE 1", 0},
      {"(code = 1 OR code = 3) AND code >= 2", " RANGE 1|  >= 3|  <= 3", 0x0200},
      {"code BETWEEN 5 AND 9 AND (code <= 6 OR code >= 8)",
       " RANGE 1|  >= 5|  <= 6| RANGE 2|  >= 8|  <= 9", 0},
      {"price >= 1.25", "", 0},
      {"code = :host", " RANGE 1|  >= host|  <= host", 0x0A00},
      {"code IN (4, 2)", " RANGE 1|  >= 2|  <= 2| RANGE 2|  >= 4|  <= 4", 0},
      {"NOT (code < 3)", " RANGE 1|  >= 3", 0},
  };
  for (const TraceCase& c : cases) {
    statement(std::string("SELECT nm FROM a WHERE ") + c.where, 1);
    ASSERT_TRUE(clean()) << c.where << "\n" << messages;
    EXPECT_EQ(joined(messages, "Range list : code"), c.trace) << c.where << "\n" << messages;
    // A case without a trace may not mention code at all, and then entry() would report a failure.
    if (*c.trace) {
      EXPECT_EQ(entry(query(), "code").flags & 0x0A00, c.flags) << c.where;
    }
  }
  statement("SELECT nm FROM a WHERE price >= 1.25", 1);
  // The >= of the source has to come back as a plain >.
  EXPECT_EQ(joined(messages, "Range list : price"), " RANGE 1|  > 1.25") << messages;
  statement("SELECT code FROM a WHERE nm LIKE 'AB%'", 1);
  EXPECT_NE(messages.find("Range list : nm\n RANGE 1\n  LIKE AB%"), std::string::npos) << messages;
  Entry nm = entry(query(), "nm");
  ASSERT_NE(nm.ranges, 0u);
  L::Rec range = table().rec(nm.ranges, L::range_alt::size);
  EXPECT_EQ(table().rec(range.get(L::range_alt::bounds), L::bound::size).get(L::bound::code), 0x1004u);
  // Neither condition limits code: the first also accepts any code through nm, and the second
  // leaves out only one value. The text is searched for the header itself, because joined() could
  // not tell a missing list from an empty one.
  for (const char *none : {"code = 1 OR nm = 'x'", "code <> 4"}) {
    statement(std::string("SELECT y FROM a, b WHERE ") + none, 1);
    EXPECT_EQ(messages.find("Range list : code"), std::string::npos) << none << "\n" << messages;
  }
}

// The literal is compared with bcode only, yet code must get the same range through the join. The
// two entries name each other in their rings and hold the same ranges offset, so the list is
// stored once.
TEST_F(SelectCompile, JoinedFieldsShareTheirRange) {
  statement("SELECT nm FROM a, b WHERE code = bcode AND bcode = 7", 1);
  ASSERT_TRUE(clean()) << messages;
  EXPECT_NE(messages.find("bcode JOINED TO code"), std::string::npos) << messages;
  std::uint32_t q = query();
  Entry code = entry(q, "code"), bcode = entry(q, "bcode");
  EXPECT_EQ(code.ring, bcode.offset);
  EXPECT_EQ(bcode.ring, code.offset);
  EXPECT_NE(code.ranges, 0u);
  EXPECT_EQ(code.ranges, bcode.ranges);
  EXPECT_EQ(code.flags & 0x0200, 0x0200u);
}

// Operands the optimiser does not read, and host bounds that OR cannot
// order, compile into a table without an internal error.
TEST_F(SelectCompile, UnreadOperandsAndHostBoundsCompile) {
  for (const char *where : {"if_then_else(host = 1, code, price) = 5 AND code = 2",
                            "code = :host OR code = 3 OR code = :hb",
                            "code = :host OR nm LIKE 'A%' OR code = 2 OR code = :hb"}) {
    statement(std::string("SELECT nm FROM a WHERE ") + where, 1);
    EXPECT_TRUE(clean()) << where << "\n" << messages;
    EXPECT_EQ(messages.find("Internal"), std::string::npos) << where << "\n" << messages;
  }
  statement("SELECT nm FROM a WHERE code = :host OR code = 3 OR code = :hb", 1);
  // The two host ranges come first, in the order they were written, and the literal's range
  // follows, although it stood between them in the source.
  EXPECT_EQ(joined(messages, "Range list : code"),
            " RANGE 1|  >= host|  <= host| RANGE 2|  >= hb|  <= hb| RANGE 3|  >= 3|  <= 3")
      << messages;
}

// --- the records ----------------------------------------------------------

TEST_F(SelectCompile, PrefixMadeFromEntryIsNamedByFrom) {
  statement("SELECT a.nm FROM a");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t q = query();
  auto f = froms(q);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].get(F::position), 0u);
  EXPECT_EQ(f[0].get(F::flags), 0x0010u);
  // Bit 0x0001 marks a field of the select list. The next test shows it clear on a field that only
  // the WHERE uses.
  EXPECT_EQ(entry(q, "nm").flags, 0x4101u);
  // the fetch list reads the one selected field, marked 2
  L::Rec fetch = table().rec(f[0].get(F::fetch), L::field_list::size);
  EXPECT_EQ(field_text(fetch.get(L::field_list::field)), "nm");
  EXPECT_EQ(fetch.get(L::field_list::flags), 2u);
  EXPECT_EQ(qget(q, S::flags), 0u);
}

TEST_F(SelectCompile, FieldUsedOnlyInWhereIsNotSelected) {
  statement("SELECT nm FROM a WHERE code = 3");
  std::uint32_t q = query();
  Entry code = entry(q, "code");
  EXPECT_EQ(code.flags & 0x0001, 0u);
  EXPECT_NE(code.ranges, 0u);
  std::vector<std::pair<std::string, std::uint32_t>> fetched;
  table().walk(froms(q)[0].get(F::fetch), L::field_list::size, L::field_list::next, [&](const L::Rec& r) {
    fetched.emplace_back(field_text(r.get(L::field_list::field)), r.get(L::field_list::flags));
  });
  // The condition still needs code from the record, so it is fetched as well, but without the mark
  // 2 that selected fields carry.
  EXPECT_EQ(fetched, (std::vector<std::pair<std::string, std::uint32_t>>{{"nm", 2}, {"code", 0}}));
}

// cust_no exists in both objects, so naming it once makes two entries joined in a ring, although
// there is no WHERE. That ring comes from the shared name, which is why no join may appear in the
// trace.
TEST_F(SelectCompile, SharedFieldsOfTwoObjects) {
  open_sales();
  statement("SELECT cname, cust_no FROM cust, orders", 1);
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(messages.find("JOIN"), std::string::npos) << messages;
  std::uint32_t q = query();
  Entry first = entry(q, "cust_no", 0), second = entry(q, "cust_no", 1);
  // the copy is at the head of the list, bound to orders, in one ring
  EXPECT_EQ(first.flags & 0x0080, 0x0080u);
  EXPECT_EQ(second.flags & 0x0080, 0u);
  EXPECT_EQ(first.ring, second.offset);
  EXPECT_EQ(second.ring, first.offset);
  auto f = froms(q);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(second.from, f[0].offset());
  EXPECT_EQ(first.from, f[1].offset());

  statement("SELECT * FROM cust, orders");
  ASSERT_TRUE(clean()) << messages;
  q = query();
  std::vector<std::string> names;
  for (const Entry& e : entries(q)) names.push_back(e.field);
  // With * the selected fields are not listed one by one. The only entries are the two that tie
  // the objects together.
  EXPECT_EQ(names, (std::vector<std::string>{"cust_no", "cust_no"}));
  // Bit 0x0001 is what * adds to the 0x0010 seen for a query with a field list.
  for (const L::Rec& r : froms(q)) EXPECT_EQ(r.get(F::flags), 0x0011u);
  EXPECT_EQ(qget(q, S::flags), 0x0002u);
}

TEST_F(SelectCompile, ListsAggregatesAndSections) {
  statement("SELECT rgn, y FROM b GROUP BY rgn, y");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t q = query();
  // Without an ORDER BY the grouping also sets the order, and both members hold the same list
  // offset, not two equal lists.
  EXPECT_EQ(qget(q, S::order), qget(q, S::group));
  EXPECT_EQ(list(qget(q, S::group)).size(), 2u);

  // One aggregate stands in the select list and another in the AFTER section, so the checks below
  // can tell which part of the statement each record belongs to.
  run("SELECT n = COUNT(*), rgn FROM b GROUP BY rgn\n"
      "BEFORE rgn\nDISPLAY rgn @ 1,1\n"
      "AFTER rgn\nDISPLAY COUNT(*) @ 1,1\n"
      "BEFORE\nDISPLAY 1 @ 1,1\nEND-SELECT");
  ASSERT_TRUE(clean()) << messages;
  q = query();
  EXPECT_EQ(qget(q, S::flags) & 0x0010, 0x0010u);
  std::vector<L::Rec> aggs;
  table().walk(qget(q, S::aggregates), L::aggregate::size, L::aggregate::next,
               [&](const L::Rec& r) { aggs.push_back(r); });
  ASSERT_EQ(aggs.size(), 2u);
  // newest first: the AFTER section's, then the select list's
  EXPECT_EQ(aggs[0].get(L::aggregate::section_prev), 0u);
  EXPECT_EQ(aggs[1].get(L::aggregate::section_prev), 0x800000u);
  EXPECT_EQ(entry(q, "n").flags & 0x0007, 0x0007u);
  L::Rec op = table().op(select_op());
  std::vector<L::Rec> before, after;
  table().walk(op.get(L::op_select::before), L::select_section::size, L::select_section::next,
               [&](const L::Rec& r) { before.push_back(r); });
  table().walk(op.get(L::op_select::after), L::select_section::size, L::select_section::next,
               [&](const L::Rec& r) { after.push_back(r); });
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 1u);
  // Only the AFTER section uses an aggregate, and it points at the newest record in the list. Both
  // BEFORE sections must have none, or they would claim a count that is not theirs.
  EXPECT_EQ(after[0].get(L::select_section::aggregates), aggs[0].offset());
  EXPECT_EQ(before[0].get(L::select_section::aggregates), 0u);
  EXPECT_EQ(before[1].get(L::select_section::aggregates), 0u);
  EXPECT_EQ(list(before[0].get(L::select_section::breaks)), std::vector<std::uint32_t>{entry(q, "rgn").offset});
  // BEFORE without a field has no break fields, so its list is empty; BEFORE rgn names exactly the
  // rgn entry.
  EXPECT_TRUE(list(before[1].get(L::select_section::breaks)).empty());
}

TEST_F(SelectCompile, JoinGroupsOfOuterAndBracketedLists) {
  statement("SELECT a.code FROM a OUTER b, (c, d) WHERE a.code = b.bcode AND a.code = c.cx AND a.code = d.dx");
  ASSERT_TRUE(clean()) << messages;
  auto f = froms(query());
  ASSERT_EQ(f.size(), 4u);
  // Pairs a FROM entry's own join group with the group around it. The top level is group 1,
  // enclosed by 0.
  auto group = [](const L::Rec& r) { return std::make_pair(r.get(F::group), r.get(F::enclosing_group)); };
  EXPECT_EQ(group(f[0]), std::make_pair(1u, 0u));
  EXPECT_EQ(group(f[1]), std::make_pair(2u, 1u));
  EXPECT_EQ(f[1].get(F::flags) & 0x0004, 0x0004u);
  // the bracketed list without OUTER stays in the top-level group
  EXPECT_EQ(group(f[2]), std::make_pair(1u, 0u));
  EXPECT_EQ(group(f[3]), std::make_pair(1u, 0u));
  EXPECT_EQ(f[2].get(F::flags) & 0x0004, 0u);

  statement("SELECT a.code FROM a LEFT OUTER JOIN b ON a.code = b.bcode OUTER (c, d)", 1);
  ASSERT_TRUE(clean()) << messages;
  // This trace reads JOIN TO, while the equality in JoinedFieldsShareTheirRange is reported as
  // JOINED TO.
  EXPECT_NE(messages.find("code JOIN TO bcode"), std::string::npos) << messages;
  f = froms(query());
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(group(f[1]), std::make_pair(2u, 1u));
  // Here the brackets follow OUTER, so c and d together form the new group 3. It lies directly
  // inside group 1 and not inside b's group 2.
  EXPECT_EQ(group(f[2]), std::make_pair(3u, 1u));
  EXPECT_EQ(group(f[3]), std::make_pair(3u, 1u));
}

// A union is a head record followed by its members through next_member. ORDER BY is written with
// the last member's names and has to be carried over to the head by position in the select list.
TEST_F(SelectCompile, UnionMembersKeepTheirRows) {
  statement("SELECT a.code, a.price FROM a UNION ALL SELECT b.bcode, b.y FROM b ORDER BY y DESC, bcode");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t head = query();
  // Bit 0x0100 marks the union. Bit 0x0001 is clear because ALL keeps duplicate rows; the plain
  // UNION at the end of the test must set both.
  EXPECT_EQ(qget(head, S::flags) & 0x0101, 0x0100u);
  std::uint32_t first = qget(head, S::next_member);
  ASSERT_NE(first, 0u);
  std::uint32_t second = qget(first, S::next_member);
  ASSERT_NE(second, 0u);
  // the last member sorts, it does not collapse rows into groups
  EXPECT_EQ(qget(second, S::group), 0u);
  EXPECT_EQ(list(qget(second, S::order)),
            (std::vector<std::uint32_t>{entry(second, "y").offset, entry(second, "bcode").offset}));
  // the head's order names its own entries at the same places of the
  // select list, which is the first member's
  EXPECT_EQ(qget(head, S::fields), qget(first, S::fields));
  Entry price = entry(head, "price"), code = entry(head, "code");
  // y is the second column of the last member and bcode the first, so the head orders by price and
  // then code.
  EXPECT_EQ(list(qget(head, S::order)), (std::vector<std::uint32_t>{price.offset, code.offset}));
  // Bit 0x1000 is set on both ordering fields and 0x0020 only on the one written with DESC.
  EXPECT_EQ(price.flags & 0x1020, 0x1020u);
  EXPECT_EQ(code.flags & 0x1020, 0x1000u);

  statement("SELECT a.code FROM a UNION SELECT b.bcode FROM b");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(qget(query(), S::flags) & 0x0101, 0x0101u);
}

TEST_F(SelectCompile, ScreenQueriesAndReSelect) {
  std::string src = std::string(kObjects) +
                     "SCREEN s SELECT code, nm FROM a WHERE code > 2 FOR UPDATE\n"
                     "DETAIL\nRE-SELECT\nEND-SCREEN\n";
  messages.clear();
  kor::diag_start_file("");
  kor::lex_open_text(src, "t.spl");
  // This compile does not go through run(), since the unit is a screen and not a procedure. A
  // fatal error is not caught here and would fail the test as an exception.
  kor::compile_program();
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  std::uint32_t q = unit_get("s", L::proc::select);
  ASSERT_NE(q, 0u);
  EXPECT_EQ(qget(q, S::flags), 0x00C0u);
  // The screen has no PRIMARY clause, so its primary object has to be the one its SELECT reads
  // first.
  EXPECT_EQ(unit_get("s", L::proc::primary), froms(q)[0].get(F::object));
  EXPECT_EQ(text(qget(q, S::owner)), "s");
  EXPECT_EQ(head(L::header::first_select), q);
  EXPECT_NE(nth_op(unit_get("s", L::proc::detail), L::op::RESELECT), 0u);
}

// --- PRIMARY ----------------------------------------------------------------

class PrimaryQuery : public SelectCompile {
 protected:
  // Compiles a screen over the object cu, whose second index is region2 descending, then cname,
  // then ccode. Returns the screen's query, or 0 when no screen was written. A fatal error is
  // swallowed, so callers have to check the result.
  std::uint32_t screen(const std::string& header) {
    std::string text = std::string(kObjects) +
                       "OBJECT cu TYPE INDEXED RECORD ccode PIC 9(4) region2 PIC x(4) cname PIC x(8) "
                       "END-RECORD KEY ccode KEY region2 DESC cname ccode\n"  // region2 descending
                       "SCREEN s " + header + "\nDETAIL\nEND-SCREEN\n";
    messages.clear();
    kor::diag_start_file("");
    kor::lex_open_text(text, "t.spl");
    try {
      kor::compile_program();
    } catch (const kor::CompileAbort&) {
    }
    return unit("s") ? unit_get("s", L::proc::select) : 0;
  }
  // Lists the ordering fields by name, each with the flag bits of interest. The default mask keeps
  // 0x1000, set on the ordering fields, and 0x0020, set on the descending ones.
  std::vector<std::pair<std::string, std::uint32_t>> order(std::uint32_t q, std::uint32_t mask = 0x1020) {
    std::vector<std::pair<std::string, std::uint32_t>> v;
    for (std::uint32_t e : list(qget(q, S::order))) {
      L::Rec r = table().rec(e, Q::size);
      v.emplace_back(field_text(r.get(Q::field)), r.get(Q::flags) & mask);
    }
    return v;
  }
  std::uint32_t proc_flags() { return unit_get("s", L::proc::proc_flags); }
  std::uint32_t review_flags() { return unit_get("s", L::proc::review_flags); }
};

TEST_F(PrimaryQuery, OnIndexOrdersByItsKeyFields) {
  std::uint32_t q = screen("PRIMARY cu ON INDEX 2");
  ASSERT_NE(q, 0u) << messages;
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  // The order must repeat the key's fields in sequence, with only region2 marked descending.
  EXPECT_EQ(order(q), (std::vector<std::pair<std::string, std::uint32_t>>{
                          {"region2", 0x1020}, {"cname", 0x1000}, {"ccode", 0x1000}}));
  EXPECT_EQ(qget(q, S::flags), 0x00C0u);
  EXPECT_EQ(froms(q)[0].get(F::flags) & 0x0001, 0x0001u);
  EXPECT_EQ(proc_flags() & 0x0020, 0x0020u);
  EXPECT_EQ(qget(q, S::where), 0u);
}

// SAME ccode is turned into the condition ccode = :ccode, so the field appears twice, once as the
// key and once as the host value it is compared with.
TEST_F(PrimaryQuery, SameFieldsBecomeTheWhere) {
  std::uint32_t q = screen("PRIMARY cu SAME ccode");
  ASSERT_NE(q, 0u) << messages;
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  EXPECT_EQ(proc_flags() & 0x0220, 0u);
  // ccode = :ccode: the key field with a single-value host range
  Entry e, h;
  // Both entries carry the name ccode, so entry() could not separate them by name; the host flag
  // 0x0400 does.
  for (const Entry& x : entries(q))
    if (x.field == "ccode") (x.flags & 0x0400 ? h : e) = x;
  EXPECT_EQ(e.flags & 0x0A00, 0x0A00u);
  EXPECT_NE(h.offset, 0u);
  EXPECT_NE(e.ranges, 0u);
  std::uint32_t where = qget(q, S::where);
  EXPECT_EQ(nth_op(where, L::op::QUERY_FIELD, 0) != 0 && nth_op(where, L::op::QUERY_FIELD, 1) != 0, true);
  EXPECT_EQ(table().op(nth_op(where, L::op::COMPARE)).get(L::op_compare::code), 0x1000u);

  q = screen("PRIMARY cu SAME ccode WHEN cname = 'x'");
  ASSERT_NE(q, 0u) << messages;
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  where = qget(q, S::where);
  // The WHEN condition is joined to the SAME comparison by AND, which gives a second COMPARE. The
  // screen's own when member must then be empty, so the test is not kept in two places.
  EXPECT_NE(nth_op(where, L::op::COMPARE, 1), 0u);
  EXPECT_NE(nth_op(where, L::op::AND), 0u);
  EXPECT_EQ(unit_get("s", L::proc::when), 0u);
}

TEST_F(PrimaryQuery, DifferentFieldsAndReviewFromEnd) {
  std::uint32_t q = screen("PRIMARY cu ON INDEX 2 DIFFERENT region2");
  ASSERT_NE(q, 0u) << messages;
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  EXPECT_EQ(qget(q, S::flags), 0x0041u);
  // DIFFERENT leaves only region2 in the order, even though the index has three fields. It is also
  // a selected field, hence the 0x0001, and keeps the descending direction of the key.
  EXPECT_EQ(order(q, 0x1021), (std::vector<std::pair<std::string, std::uint32_t>>{{"region2", 0x1021}}));
  EXPECT_EQ(froms(q)[0].get(F::flags) & 0x0001, 0u);

  q = screen("REVIEW OCCURS 5 REVIEW-FROM-END PRIMARY cu ON INDEX 2");
  ASSERT_NE(q, 0u) << messages;
  // Reading from the end turns every direction of the index round: region2 loses its descending
  // mark, while cname and ccode gain it.
  EXPECT_EQ(order(q), (std::vector<std::pair<std::string, std::uint32_t>>{
                          {"region2", 0x1000}, {"cname", 0x1020}, {"ccode", 0x1020}}));
  EXPECT_EQ(review_flags() & 0x0006, 0x0002u);
  EXPECT_EQ(proc_flags() & 0x0020, 0u);
}

// --- random WHEREs ------------------------------------------------------------

struct StoredBound {
  std::uint32_t code = 0;
  bool host = false;
  double value = 0;
};

// Builds random WHERE texts, compiles each one and reads the stored ranges back from the table.
// Every code value the condition can accept must lie inside them; ranges that are too wide are
// allowed.
TEST_F(SelectCompile, StoredRangesHoldEveryAcceptedRecord) {
  std::mt19937 pick(fuzz_seed(3636));
  int with_ranges = 0;
  for (int round = 0; round < 400; ++round) {
    WhereGen gen(static_cast<unsigned>(pick()));
    Cond c = gen.make(3);
    statement("SELECT nm FROM a WHERE " + c.text);
    ASSERT_TRUE(clean()) << c.text << "\n" << messages;
    Entry code;  // none when the WHERE names other fields only
    // If code does not occur, the entry keeps its zero offsets. The walk then finds nothing, and
    // inside() accepts every value.
    for (const Entry& e : entries(query()))
      if (e.field == "code") code = e;
    std::vector<std::vector<StoredBound>> ranges;
    table().walk(code.ranges, L::range_alt::size, L::range_alt::next, [&](const L::Rec& r) {
      std::vector<StoredBound> bounds;
      table().walk(r.get(L::range_alt::bounds), L::bound::size, L::bound::next, [&](const L::Rec& b) {
        StoredBound sb;
        sb.code = b.get(L::bound::code);
        std::uint32_t value = b.get(L::bound::value);
        // A bound refers either to a query field, whose value is known only at run time and is
        // passed in as h, or to a literal that can be read now. The assertion on the second leaves
        // only this lambda, not the test.
        if (table().op(value).get(L::op::opcode) == static_cast<std::uint32_t>(L::op::QUERY_FIELD)) sb.host = true;
        else ASSERT_TRUE(kor::literal_number(kor::op_at(value), &sb.value)) << c.text;
        bounds.push_back(sb);
      });
      ranges.push_back(bounds);
    });
    if (!ranges.empty()) ++with_ranges;
    auto inside = [&](double x, double h) {
      if (ranges.empty()) return true;
      for (const auto& r : ranges) {
        bool all = true;
        for (const StoredBound& b : r) {
          double v = b.host ? h : b.value;
          // The mask removes the low bits and leaves the relation. Equality never arrives here as
          // such, because it is stored as a >= and a <= bound, so any other code is reported.
          switch (b.code & 0x7000) {
            case 0x2000: all = all && x > v; break;
            case 0x3000: all = all && x >= v; break;
            case 0x4000: all = all && x < v; break;
            case 0x5000: all = all && x <= v; break;
            default: ADD_FAILURE() << "bound code " << b.code; break;
          }
        }
        if (all) return true;
      }
      return false;
    };
    // records: duplicates, negatives and the values around every literal
    std::vector<double> records = {0, 0, -1, 1, -9999, 9999};
    // Limits go wrong at their edges, so each literal adds its neighbours. For 7.5 these are 6, 7
    // and 8 from the floor, and 7, 8 and 9 from the ceiling.
    for (double v : gen.literals)
      for (double d : {-1.0, 0.0, 1.0}) {
        records.push_back(std::floor(v) + d);
        records.push_back(std::ceil(v) + d);
      }
    for (double host : {-3.0, 0.0, 2.0, 7.0}) {
      std::size_t accepted = 0, kept = 0;
      for (double x : records) {
        if (x < -9999 || x > 9999) continue;
        bool ok = false;
        // Comparisons of other fields may turn out either way, so each bit of m stands for one
        // result, and code x counts as accepted if some combination accepts it. At most 8 are
        // varied, which limits this to 256 evaluations.
        for (unsigned m = 0; m < (1u << std::min(gen.others, 8)) && !ok; ++m) ok = c.eval(x, host, m);
        accepted += ok;
        kept += ok && inside(x, host);
        if (ok) {
          // Each lost record is reported with its values first; the assertion after the loop then
          // ends the test.
          EXPECT_TRUE(inside(x, host)) << c.text << " loses code " << x << " (host " << host << ")";
        }
      }
      ASSERT_EQ(accepted, kept) << c.text;
    }
  }
  // Guards against a generator or optimiser that yields no ranges, in which case the checks above
  // would all pass without testing anything.
  EXPECT_GT(with_ranges, 100);
}

// --- bad input --------------------------------------------------------------

TEST_F(SelectCompile, BadQueriesGiveTheirErrors) {
  for (const BadQuery& c : kBadQueries) {
    run(c.source);
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.source << "\n" << messages;
    EXPECT_GT(kor::diag.error_count, 0) << c.source;
    // A bad query must be reported as an ordinary error, after which the compiler carries on to
    // the end of the program.
    EXPECT_FALSE(aborted) << c.source << "\n" << messages;
  }
}

TEST_F(SelectCompile, WarningsLeaveTheTableWritten) {
  run("SELECT rgn, y FROM b GROUP BY rgn ORDER BY y\nDETAIL\nEND-SELECT");
  EXPECT_NE(messages.find("WARNING  GROUP BY and ORDER BY lists are different"), std::string::npos) << messages;
  EXPECT_EQ(kor::diag.error_count, 0) << messages;
  open_sales();
  // amount is not a field of cust and has no colon. It is accepted as a host field, and the
  // missing prefix draws only a warning.
  run("SELECT cname FROM cust WHERE cust_no = amount\nDETAIL\nEND-SELECT");
  EXPECT_NE(messages.find("Host fields should have a colon (:) prefix - 'amount'"), std::string::npos)
      << messages;
  EXPECT_EQ(kor::diag.error_count, 0) << messages;
}

int count_of(const std::string& s, const std::string& part) {
  int n = 0;
  // The search moves on by one character, so overlapping occurrences are counted too.
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

TEST_F(SelectCompile, RangeSetsTooBigToCombineAreWarnedAboutAndReadWhole) {
  // Sixty two-bound alternatives, ANDed with sixty more: combining the
  // sets runs out of ranges.  The query stays, reading code unbounded.
  std::string where;
  for (int side = 0; side < 2; ++side) {
    std::string part;
    for (int i = 0; i < 60; ++i) {
      if (i) part += "\nOR ";
      // The first side has intervals such as 0 to 5 and the second 0 to 6. Intervals within one
      // side never touch, so all sixty remain separate before the AND.
      part += "(code >= " + std::to_string(i * 10) + " AND code <= " + std::to_string(i * 10 + 5 + side) + ")";
    }
    where += (side ? "\nAND (" : "(") + part + ")";
  }
  statement("SELECT nm FROM a WHERE " + where, 1);
  // The warning must appear once for the field, not once for each pair of ranges that no longer
  // fits.
  EXPECT_EQ(count_of(messages, "WARNING  Range expressions too complicated to optimise - 'code'"), 1) << messages;
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(entry(query(), "code").ranges, 0u);
  // Running out while the bounds are made is silent: no ranges, no message.
  std::string many = "code = 0";
  // Together with code = 0 this makes 101 equalities, the same number the hand-built pool test
  // uses.
  for (int i = 1; i <= 100; ++i) many += "\nOR code = " + std::to_string(i * 3);
  statement("SELECT nm FROM a WHERE " + many, 1);
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(messages.find("too complicated"), std::string::npos) << messages;
  EXPECT_EQ(entry(query(), "code").ranges, 0u);
}

// The ODBC server's build: a plain single-object query over whole records
// becomes FOR UPDATE; anything that cannot be updated stays as written.
TEST_F(SelectCompile, MakeUpdatableTurnsSimpleQueriesForUpdate) {
  struct Case {
    const char *query;  // the text after SELECT
    bool for_update;
  } cases[] = {
      {"* FROM a", true},
      {"* FROM a WHERE code = 3", true},
      {"a.* FROM a", true},
      {"code, nm FROM a", false},
      {"DISTINCT * FROM a", false},
      {"* FROM a, b", false},
      {"rgn FROM b GROUP BY rgn", false},
      {"* FROM t", false},
      {"* FROM a UNION SELECT * FROM a", false},
  };
  for (const Case& c : cases) {
    // An empty procedure is compiled first, so that the objects are declared by the time the query
    // text is parsed on its own.
    run("END-PROCEDURE\n");
    ASSERT_TRUE(clean()) << messages;
    kor::lex_open_text(std::string(c.query) + "\n", "client.sql");
    std::uint32_t q = 0;
    try {
      // The parser is called directly and starts after the word SELECT, which is why the texts in
      // the table leave it out.
      q = kor::parse_select(true, false, 0, 0);
    } catch (const kor::CompileAbort&) {
      aborted = true;
    }
    ASSERT_NE(q, 0u) << c.query << "\n" << messages;
    // Queries that cannot be updated must still compile cleanly; only the flag tells them apart.
    EXPECT_TRUE(clean()) << c.query << "\n" << messages;
    EXPECT_EQ((qget(q, S::flags) & S::for_update) != 0, c.for_update) << c.query;
  }
}

TEST_F(SelectCompile, TooManyJoinsIsFatal) {
  std::string where = "code = 0";
  // host is not a query field, so these equalities use up no join nodes, however many there are.
  for (int i = 0; i < 41; ++i) where += "\nAND code = host";
  statement("SELECT nm FROM a WHERE " + where);
  EXPECT_EQ(messages.find("Internal"), std::string::npos) << messages;
  // joins are between query fields: 41 equalities with another object's field
  std::string joins = "code = bcode";
  for (int i = 0; i < 41; ++i) joins += "\nAND code = bcode";
  statement("SELECT nm FROM a, b WHERE " + joins);
  EXPECT_NE(messages.find("Too many field joins in condition"), std::string::npos) << messages;
  // Running out of join nodes is fatal, unlike running out of ranges, which only leaves the field
  // unbounded.
  EXPECT_TRUE(aborted);
}

// Names longer than any table keeps and random token runs after SELECT
// never crash the compiler.
TEST_F(SelectCompile, RandomTokensAfterSelect) {
  // The list mixes keywords, punctuation and names from the declarations so that some runs get
  // well into a query before they break. LONG stands for a name of 300 characters.
  const char *words[] = {"SELECT", "a.code", "FROM", "a", "b", ",", "(", ")", "{", "}", "oj", "WHERE",
                         "=", "AND", "OR", "OUTER", "LEFT", "JOIN", "ON", "INDEX", "2", "GROUP", "BY",
                         "ORDER", "HAVING", "COUNT(*)", "UNION", "ALL", ".", "*", "a.", ":host", "n",
                         "DESC", "FOR", "UPDATE", "DISTINCT", "'x'", "1.5", "nm", "code", "bcode",
                         "BEFORE", "AFTER", "DETAIL", "END-SELECT", "LONG"};
  std::mt19937 rng(fuzz_seed(36));
  std::string longname(300, 'q');
  for (int round = 0; round < 300; ++round) {
    std::string body = "SELECT";
    int n = 1 + static_cast<int>(rng() % 25);
    for (int i = 0; i < n; ++i) {
      std::size_t k = rng() % (sizeof(words) / sizeof(words[0]));
      body += " ";
      body += std::string(words[k]) == "LONG" ? longname : std::string(words[k]);
    }
    run(body + "\nEND-SELECT");
    // Ordinary errors and fatal ones are both expected here. Only a message about an internal
    // error, or an exception that run() does not catch, makes a round fail.
    EXPECT_EQ(messages.find("Internal"), std::string::npos) << body << "\n" << messages;
  }
}

}  // namespace
}  // namespace kor_test
