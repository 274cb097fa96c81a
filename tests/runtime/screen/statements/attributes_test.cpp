// The display attribute mapping every shown item shares: the flags word's
// clauses, the frame of DATA, PROMPT and DETAIL items, background texts
// and review items.
#include <gtest/gtest.h>

#include "runtime/screen/statements/display.h"

namespace {

using kor::map_display_attributes;
namespace E = kor::oprec::display_element;

constexpr uint32_t kReview = 1;  // a REVIEW or DATA-GRID screen

struct Case {
  uint32_t word;
  uint32_t screen;
  int field_mode;
  bool in_area;
  uint32_t want;
};

TEST(DisplayAttributes, EveryClauseAndRule) {
  const Case cases[] = {
      {E::BOLD, 0, 0, false, 0x80},
      {E::DIM, 0, 0, false, 0x10 | 0x20000},  // a background text: right-aligned
      {E::INVERSE, 0, 0, false, 0x20},
      {E::FIXED_WIDTH, 0, 0, false, 0x2000000},
      {E::ITALIC, 0, 0, false, 0x200},
      {E::LEFT, 0, 0, false, 0x40000},
      {E::RIGHT, 0, 0, false, 0x20000},
      {E::CENTRE, 0, 0, false, 0x4000},
      {E::RIGHT_COORD, 0, 0, false, 0x20000 | 0x800000},
      {E::CENTRE_COORD, 0, 0, false, 0x4000 | 0x800000},
      {0x0002, 0, 0, false, 0},                        // alone it adds nothing
      {E::LEFT | 0x0002, 0, 0, false, 0x40000},        // LEFT takes no 0x800000
      {E::BLINK, 0, 0, false, 0x100},
      {E::UNDERLINE, 0, 0, false, 0x40},
      {E::BLINK | E::UNDERLINE, 0, 1, false, 0},       // only in field mode 0
      {E::DATA, 0, 0, false, 2},
      {E::PROMPT, 0, 0, false, 0},
      {E::PROMPT | E::DATA, 0, 0, false, 2},
      {E::IN_BODY, 0, 0, false, 2},                    // a DETAIL item is framed
      {E::IN_BODY | E::DIM, 0, 0, false, 0x10 | 0x20000},  // unless on the background
      {E::IN_BODY, kReview, 0, true, 0x2000},          // a review item: loose, no frame
      {E::IN_BODY | E::DATA, kReview, 0, true, 0x2000},
      {E::IN_BODY, kReview, 0, false, 2},              // outside the area: framed
      {E::IN_BODY, 0, 0, true, 2},                     // not a multi-line screen
      {E::IN_BODY, kReview, 1, true, 0x2000},          // review items in field mode 1 too
      {E::DIM | E::INVERSE, 0, 0, false, 0x10 | 0x20},  // placed: no right alignment
      {E::DIM | E::CENTRE, 0, 0, false, 0x10 | 0x4000},
      {E::DIM | E::BLINK, 0, 0, false, 0x10 | 0x100},
      {E::DIM | E::DATA, 0, 0, false, 0x10 | 2 | 0x20000},  // the sunken frame does not place it
  };
  for (const Case& c : cases)
    EXPECT_EQ(map_display_attributes(c.word, c.screen, c.field_mode, c.in_area), c.want)
        << std::hex << "word 0x" << c.word << " screen " << c.screen << " mode " << c.field_mode
        << " in area " << c.in_area;
}

TEST(DisplayAttributes, FieldModeOneNeitherFramesNorAligns) {
  EXPECT_EQ(map_display_attributes(E::DATA, 0, 1, false), 0u);
  EXPECT_EQ(map_display_attributes(E::DIM, 0, 1, false), 0x10u);
  EXPECT_EQ(map_display_attributes(E::IN_BODY, 0, 1, false), 0u);
}

}  // namespace
