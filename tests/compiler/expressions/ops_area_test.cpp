// The operations and data areas: alignment, zero fill, moving the breaks
// back, overflow, the text-item table, and one allocation per run.
#include <cstring>

#include "expr_fixture.h"

namespace kor_test {
namespace {

// Works on the areas that the whole process shares, so a test that needs known offsets calls
// reset_areas first.
class Areas : public ExprTest {
 protected:
  // Run f, which must end the program with a fatal message.
  template <class F>
  std::string fatal(F f) {
    // Clears earlier output so that the returned text is the message of this failure alone, which
    // the callers compare in full. The fatal path throws CompileAbort, which lets the test go on
    // afterwards.
    out.clear();
    EXPECT_THROW(f(), kor::CompileAbort);
    return out;
  }
};

TEST_F(Areas, DataAllocAlignsEvenSizesToFour) {
  kor::reset_areas();
  struct Step {
    std::size_t n;
    std::uint32_t at;
  };
  // Even sizes start at a multiple of four, odd sizes start right at the break. After the 2 bytes
  // at 0, the single byte goes to 2 and moves the break to 3; the next 4 bytes skip to 4. The 5
  // bytes at 22 end at 27, where the last byte fits without a gap, giving a break of 28.
  const Step steps[] = {{2, 0}, {1, 2}, {4, 4}, {3, 8}, {2, 12}, {1, 14}, {6, 16}, {5, 22}, {1, 27}};
  for (const Step& s : steps) EXPECT_EQ(kor::data_offset(kor::data_alloc(s.n)), s.at) << s.n;
  EXPECT_EQ(kor::data_break(), 28u);
}

// Moving the break back hands the same bytes out again. They are filled with a pattern first, so
// the test fails if an allocation relies on the area having been zero from the start.
TEST_F(Areas, AllocationsAreZeroedAfterTheBreakMovesBack) {
  unsigned char *p = kor::op_alloc(16);
  std::memset(p, 0xAB, 16);
  kor::setbss(p);
  unsigned char *q = kor::op_alloc(16);
  EXPECT_EQ(q, p);
  EXPECT_EQ(std::memcmp(q, std::string(16, '\0').data(), 16), 0);
  unsigned char *d = kor::data_alloc(8);
  std::memset(d, 0xCD, 8);
  kor::dsetbss(d);
  EXPECT_EQ(std::memcmp(kor::data_alloc(8), std::string(8, '\0').data(), 8), 0);
}

TEST_F(Areas, StoresAndTextsAreCopies) {
  const char bytes[3] = {1, 2, 3};
  unsigned char *p = kor::op_store(bytes, 3);
  EXPECT_EQ(std::memcmp(p, bytes, 3), 0);
  unsigned char *t = kor::op_savetext("name");
  EXPECT_STREQ(reinterpret_cast<char *>(t), "name");
  // Four letters and the closing zero: the text ends exactly at the break, with no padding behind
  // it.
  EXPECT_EQ(kor::op_break() - kor::op_offset(t), 5u);
  unsigned char *d = kor::data_savetext("abc");
  EXPECT_STREQ(reinterpret_cast<char *>(d), "abc");
  EXPECT_EQ(std::memcmp(kor::data_store(bytes, 3), bytes, 3), 0);
  unsigned char *name = kor::op_savename("x");
  // The name takes two bytes, its letter and the closing zero, so it must start two bytes before
  // the break.
  EXPECT_EQ(name, kor::op_at(static_cast<std::uint32_t>(kor::op_break() - 2)));
}

// The break may move back or stay, never forward, and never before the start of the area. Both
// areas keep this rule, each with its own messages.
TEST_F(Areas, SetbssChecksTheNewBreak) {
  unsigned char *brk = kor::op_start() + kor::op_break();
  kor::setbss(brk);  // the current break changes nothing
  EXPECT_EQ(kor::op_start() + kor::op_break(), brk);
  EXPECT_EQ(fatal([&] { kor::setbss(brk + 1); }),
            "\nFATAL  setbss - new break more than old break");
  EXPECT_EQ(fatal([&] { kor::setbss(kor::op_start() - 1); }),
            "\nFATAL  setbss - new break not in table");
  unsigned char *dbrk = kor::data_start() + kor::data_break();
  EXPECT_EQ(fatal([&] { kor::dsetbss(dbrk + 1); }),
            "\nFATAL  dsetbss - new break more than old break");
  EXPECT_EQ(fatal([&] { kor::dsetbss(kor::data_start() - 1); }),
            "\nFATAL  dsetbss - new break not in table");
  // A null pointer is a valid argument here and empties the operations area, so the full size is
  // free again.
  kor::setbss(nullptr);
  EXPECT_EQ(kor::op_break(), 0u);
  EXPECT_EQ(kor::op_left(), kor::kOpsAreaSize);
}

// A program that needs more than the area stops with the message; the
// next program starts with empty areas, in the same blocks.
TEST_F(Areas, OverflowIsFatalAndTheNextProgramCompiles) {
  int blocks = kor::area_allocations();
  unsigned char *start = kor::op_start();
  // A request for exactly the bytes left succeeds. The area is then full, and one more byte is
  // fatal.
  kor::op_alloc(kor::op_left());
  EXPECT_EQ(kor::op_left(), 0u);
  EXPECT_EQ(fatal([] { kor::op_alloc(1); }),
            "\nFATAL  Exceeded maximum operations table limit");
  kor::data_alloc(kor::data_left() - 1);
  EXPECT_EQ(fatal([] { kor::data_alloc(2); }),
            "\nFATAL  Can't allocate sufficient data space");
  kor::reset_areas();
  EXPECT_EQ(kor::op_offset(kor::op_alloc(95)), 0u);
  EXPECT_EQ(kor::data_offset(kor::data_alloc(2)), 0u);
  EXPECT_EQ(kor::op_start(), start);
  EXPECT_EQ(kor::area_allocations(), blocks);
  Compiled c = expr("1 + 2");
  EXPECT_EQ(c.rc, 0) << out;
}

TEST_F(Areas, TextItems) {
  // Items are numbered from 1. Each entry starts with the letter given by the caller, followed by
  // a length byte.
  int n = kor::add_text("Name", 'D');
  EXPECT_EQ(n, 1);
  const unsigned char *e = kor::text_item_entry(1);
  EXPECT_EQ(e[0], 'D');
  EXPECT_EQ(e[1], 4);
  EXPECT_STREQ(reinterpret_cast<const char *>(kor::op_at(kor::text_item_offset(1))), "Name");
  std::string long_text(300, 'x');
  EXPECT_EQ(kor::add_text(long_text, 'H'), 2);
  EXPECT_EQ(kor::text_item_entry(2)[1], 0);  // 256 or more
  std::uint32_t at = kor::op_offset(kor::op_savetext("own"));
  // A length of 0 asks for the length to be measured from the text already stored at that offset.
  EXPECT_EQ(kor::add_text_item(at, 'M', 0), 3);
  EXPECT_EQ(kor::text_item_entry(3)[1], 3);  // its own length
  EXPECT_EQ(kor::text_item_entry(4), nullptr);
  EXPECT_EQ(kor::text_count(), 3);

  // a literal operation becomes a translatable one
  kor::push_level();
  // Builds a literal by hand, with opcode 11, the offset of "Hi" and its length 2. make_text_op
  // then rewrites the operation in place as opcode 87, which names text item 4 instead, the next
  // free number after the three added above.
  kor::add_op(11);
  unsigned char *op = kor::emit.last_op;
  L::put(op, L::op_literal::value, kor::op_offset(kor::op_savetext("Hi")));
  L::put(op, L::op_literal::type, 2);
  kor::make_text_op(op, 'G');
  kor::pop_level();
  EXPECT_EQ(L::get_raw(op, L::op::opcode), 87u);
  EXPECT_EQ(L::get_raw(op, L::op_text::item), 4u);
  EXPECT_EQ(L::get_raw(op, L::op_text::length), 2u);
  EXPECT_EQ(kor::text_item_entry(4)[0], 'G');

  // Sets the count straight to the limit instead of adding that many texts. The next text must be
  // refused, and after the count is set to 0 the numbering starts at 1 again.
  kor::set_text_count(kor::kTextItemMax);
  EXPECT_EQ(fatal([] { kor::add_text("one more", 'M'); }),
            "\nFATAL  Too many entries in text item table");
  kor::set_text_count(0);
  EXPECT_EQ(kor::add_text("again", 'P'), 1);
}

// Fifty programs in a row must reuse the blocks obtained at first. Anything that allocates afresh
// on a reset would raise the counter.
TEST_F(Areas, TheAreasAreObtainedOncePerRun) {
  int blocks = kor::area_allocations();
  EXPECT_LE(blocks, 3);
  for (int i = 0; i < 50; ++i) {
    kor::reset_areas();
    kor::op_alloc(1000);
    kor::data_alloc(1000);
    kor::add_text("t", 'D');
  }
  EXPECT_EQ(kor::area_allocations(), blocks);
}

}  // namespace
}  // namespace kor_test
