// ACCEPT: the length and bytes of its record, its flags from clauses and
// surroundings, the lists it hangs off the record, and its diagnostics.
#include "compiler/expressions/expr.h"
#include "tests/compiler/accept/accept_fixture.h"

namespace kor_test {
namespace {

namespace AV = R::allowed_value;
namespace OK = R::on_key_entry;

// The value of a chain of one numeric literal (-1 for any other chain).
double literal(std::uint32_t chain) {
  // Gives -1 for a null chain too, so a missing value fails a comparison instead of being read as
  // an op. Expected literals must therefore differ from -1.
  double v = -1;
  return chain && kor::literal_number(kor::op_at(chain), &v) ? v : -1;
}

// Each case adds one clause to the case before it. The stored record grows with them, from 26 to
// 72 with the colours and to 89 with SCALE.
TEST_F(AcceptTest, RecordLengthGrowsWithTheClauses) {
  struct Case {
    const char *accept;
    std::uint32_t length;
  } cases[] = {
      {"ACCEPT s @ 5,1", 26},
      {"ACCEPT s @ 5,1 COLOUR RED ON BLUE", 72},
      {"ACCEPT s @ 5,1 COLOUR RED ON BLUE SCALE 2", 89},
  };
  for (const Case& c : cases) {
    in_screen("", c.accept);
    EXPECT_TRUE(clean()) << c.accept << messages;
    EXPECT_EQ(accept_length(), c.length) << c.accept;
    std::uint32_t r = accept_rec();
    // Row, column and field are read back at every length, to show that a longer record leaves the
    // first fields where they were.
    EXPECT_EQ(get(r, A::row), 5u);
    EXPECT_EQ(get(r, A::column), 1u);
    EXPECT_EQ(get(r, A::field), field_desc("s"));
  }
}

// READ-ONLY, SUPPRESS and BLANK OPTIONAL each set bit 0x0001 beside their own bit, the same bit
// that DEFAULT sets alone. UPPER-CASE and NO-CLEAR leave it clear.
TEST_F(AcceptTest, EntryFlags) {
  struct Case {
    const char *clauses;
    std::uint32_t flags;
  } cases[] = {
      {"READ-ONLY", 0x4001}, {"SUPPRESS", 0x2001}, {"DEFAULT 'x'", 0x0001},
      {"UPPER-CASE", 0x0002}, {"NO-CLEAR", 0x0100}, {"BLANK OPTIONAL", 0x0201},
  };
  for (const Case& c : cases) {
    in_screen("", std::string("ACCEPT s @ 5,1 ") + c.clauses);
    // The whole word is compared, so a stray extra bit fails as well: READ-ONLY must give exactly
    // 0x5001.
    EXPECT_TRUE(clean()) << c.clauses << messages;
    // The DETAIL of a screen adds 0x1000.
    EXPECT_EQ(get(accept_rec(), A::entry_flags), c.flags | 0x1000u) << c.clauses;
  }
}

// One screen holds an ACCEPT in BEFORE and another in DETAIL, so the flags that depend on the
// section can be compared within a single compile.
TEST_F(AcceptTest, SectionFlags) {
  compile_source(std::string(kFlowFields) +
                 "SCREEN s\nBEFORE\nACCEPT s @ 5,1\nDETAIL\nACCEPT n @ 6,1\nEND-SCREEN\n");
  EXPECT_TRUE(clean()) << messages;
  // accept_rec() looks only in the DETAIL, so the ACCEPT in BEFORE is reached through the screen's
  // own BEFORE chain.
  std::uint32_t before = find_op(field("s", L::proc::before), R::ACCEPT);
  ASSERT_NE(before, 0u);
  std::uint32_t b = get(before, R::op_accept::record);
  EXPECT_EQ(get(b, A::display_flags), 0x0200u);
  // Only the DETAIL bit is tested here. The ACCEPT in BEFORE carries 0x0200 in its display flags
  // instead, which the one in DETAIL must not have.
  EXPECT_EQ(get(b, A::entry_flags) & 0x1000u, 0u);
  std::uint32_t d = accept_rec();
  EXPECT_EQ(get(d, A::entry_flags), 0x1000u);
  EXPECT_EQ(get(d, A::display_flags), 0u);
}

// The entries are chained with the latest at the head, so the walk meets the keys in the reverse
// of their source order.
TEST_F(AcceptTest, OnKeysNewestFirst) {
  in_screen("",
            "ACCEPT s @ 5,1\n"
            "ON UP-ARROW\nSET n = 1\nEND-ON\n"
            "ON RIGHT-ARROW\nSET n = 2\nEND-ON\n"
            "ON LEFT-ARROW\nSET n = 3\nEND-ON\n"
            "ON HELP-KEY\nSET n = 4\nEND-ON\n"
            "ON DOWN-ARROW\nSET n = 5\nEND-ON\n");
  EXPECT_TRUE(clean()) << messages;
  std::vector<int> keys;
  for (std::uint32_t e = get(accept_rec(), A::on_keys); e; e = get(e, OK::next)) {
    // Key codes are negative 16-bit numbers, and the cast brings the sign back: a stored 0xFFF8
    // reads as -8.
    keys.push_back(static_cast<std::int16_t>(get(e, OK::key)));
    EXPECT_EQ(opcode(get(e, OK::body)), R::ASSIGN);
  }
  // From the head these are DOWN-ARROW, HELP-KEY, LEFT-ARROW, RIGHT-ARROW and UP-ARROW, the last
  // one written first.
  EXPECT_EQ(keys, (std::vector<int>{-8, -5, -10, -9, -7}));
}

// Unlike the ON keys, this chain keeps the order of the source. The clause makes three entries:
// the value 3, the range 1 to 2 with its title, and the value 7.
TEST_F(AcceptTest, AllowedValuesInSourceOrder) {
  in_screen("", "ACCEPT n @ 5,1 ALLOW 3 1 TO 2 VALUE-TITLE 'low' 7");
  EXPECT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> entries;
  for (std::uint32_t e = get(accept_rec(), A::allowed); e; e = get(e, AV::next)) entries.push_back(e);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(literal(get(entries[0], AV::value)), 3);
  EXPECT_EQ(literal(get(entries[1], AV::value)), 1);
  EXPECT_EQ(literal(get(entries[1], AV::high)), 2);
  // VALUE-TITLE belongs to the entry written before it, here the range, and not to the 7 that
  // follows.
  EXPECT_NE(get(entries[1], AV::title), 0u);
  EXPECT_EQ(literal(get(entries[2], AV::value)), 7);
  // A single value leaves the upper bound at 0, which tells it from a range.
  EXPECT_EQ(get(entries[2], AV::high), 0u);
}

TEST_F(AcceptTest, Diagnostics) {
  const Diagnosed cases[] = {
      {"ACCEPT s @ 5,1 RIGHT CENTRE", "Duplicate or incompatible clause"},
      {"ACCEPT s @ 5,1 TITLE 'a' TITLE 'b'", "Duplicate or incompatible clause"},
      {"ACCEPT s @ 5,1 SCALE 1 SCALE 2", "Duplicate or incompatible clause"},
      {"ACCEPT s @ 5,1 ON HELP-KEY\nSET n = 1\nEND-ON ON HELP-KEY\nSET n = 2\nEND-ON",
       "Duplicate or incompatible clause"},
      {"ACCEPT s @ 5,1 NO-CLEAR SHOW-VALUE", "Duplicate or incompatible clause"},
      {"ACCEPT s @ 5,1 TIME-OUT 5", "TIMEOUT requires ON ERROR"},
      {"ACCEPT s", "Row/Column coordinates are mandatory"},
      {"ACCEPT s @ 5,1 DEFAULT 5", "Value not compatible with field"},
      {"ACCEPT n @ 5,1 DEFAULT 'x'", "Value not compatible with field"},
      {"ACCEPT n @ 5,1 ALLOW 'x'", "Literal value not compatible with field"},
      {"ACCEPT n @ 5,1 FILL SPACES", "Can only fill an alpha field"},
      {"ACCEPT n @ 5,1 JUSTIFY", "Can only justify an alpha field"},
      {"ACCEPT s @ 5,1 EDIT", "EDIT clause no longer supported"},
      {"ACCEPT s @ 5,1 HIDDEN", "Invalid clause"},
      {"ACCEPT 5", "Field name expected"},
      {"ACCEPT s @ 5,1 TITLE 5", "Alphanumeric expression required"},
      {"ACCEPT s @ 5,1 VALIDATIONS\nSET n = 1\n", "END-VALIDATIONS missing"},
  };
  for (const Diagnosed& c : cases) {
    // A further statement follows each faulty one, so the compile has more source to read after
    // the error. In the VALIDATIONS case it falls inside the section left open.
    in_screen("", std::string(c.body) + "\nSET i = 1");
    // The count must be exactly 1: a message that is lost fails, and so does one given twice for
    // the same mistake.
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
  }
}

// Repeating the same justification is no conflict, whereas RIGHT with CENTRE is refused in the
// Diagnostics cases.
TEST_F(AcceptTest, SameJustificationTwiceIsAccepted) {
  in_screen("", "ACCEPT s @ 5,1 RIGHT RIGHT");
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(get(accept_rec(), A::display_flags) & A::JUSTIFY_MASK, A::RIGHT);
}

// SUPPRESS lifts the demand for coordinates that a bare ACCEPT s meets, and the record then gets
// row 1, column 1.
TEST_F(AcceptTest, SuppressWithoutPositionStandsAtTheCorner) {
  in_screen("", "ACCEPT s SUPPRESS");
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(get(accept_rec(), A::row), 1u);
  EXPECT_EQ(get(accept_rec(), A::column), 1u);
}

// ON ERROR is written after TIME-OUT, so whether it is there can be judged only after the later
// clauses have been read.
TEST_F(AcceptTest, TimeOutWithOnError) {
  in_screen("", "ACCEPT s @ 5,1 TIME-OUT 30 ON ERROR\nSET n = 1\nEND-ON");
  EXPECT_EQ(count("TIMEOUT requires ON ERROR"), 0) << messages;
  EXPECT_EQ(get(accept_rec(), A::time_out), 30u);
}

// An entry does not count as previous to itself: inside the BEFORE-ACCEPT of s, RE-ENTER s is
// refused although n was accepted earlier, while RE-ENTER n compiles cleanly.
TEST_F(AcceptTest, BeforeAcceptSeesOnlyEarlierEntries) {
  in_screen("",
            "ACCEPT n @ 4,1\n"
            "ACCEPT s @ 5,1 BEFORE-ACCEPT\nRE-ENTER s\nEND-BEFORE-ACCEPT");
  EXPECT_EQ(count("No previous ACCEPT statement in screen"), 1) << messages;
  in_screen("",
            "ACCEPT n @ 4,1\n"
            "ACCEPT s @ 5,1 BEFORE-ACCEPT\nRE-ENTER n\nEND-BEFORE-ACCEPT");
  EXPECT_TRUE(clean()) << messages;
}

TEST_F(AcceptTest, OnLeftArrowAllowsGetPrevious) {
  // The two sources differ only in the key name, so a different outcome for GET PREVIOUS can come
  // only from the ON key around it.
  auto source = [](const char *key) {
    return std::string(kFlowFields) +
           "OBJECT cust TYPE INDEXED RECORD a PIC 9(4) END-RECORD KEY a\n"
           "SCREEN s\nACCEPT s @ 5,1 ON " + key + "\nGET cust PREVIOUS\nEND-ON\nEND-SCREEN\n";
  };
  compile_source(source("LEFT-ARROW"));
  EXPECT_EQ(count("Clause not supported on relational databases"), 0) << messages;
  compile_source(source("DOWN-ARROW"));
  // The same GET under DOWN-ARROW draws the message, which also proves that its absence under
  // LEFT-ARROW is not for want of a check.
  EXPECT_EQ(count("Clause not supported on relational databases"), 1) << messages;
}

}  // namespace
}  // namespace kor_test
