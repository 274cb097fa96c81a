// The colours a screen shows: the 4GL's colour codes, the decision of a
// control's text and background from its object, window and kind, one
// row for each case of the decision, and the buttons' complement rule.
#include <gtest/gtest.h>

#include "gui/qt/screen_colours.h"

using namespace kor;
using namespace kor::qt;

namespace {

// Checks how colours are chosen in three steps: 16-bit codes convert to RGB and back, the built-in
// roles hold their default values, and ctl_color picks text, background and brush for one control.
// The Decision tests share one object and one window, change a flag, row or colour, and ask again,
// so a later assertion in a test builds on what earlier ones left set. The roles live in the set
// behind screen_colours(), which outlasts each test; SetUp overwrites it and TearDown puts the
// defaults back.
TEST(ColourCodes, FiveBitPartsBecomeEightBitOnesAndBack) {
  struct {
    uint16_t code;
    colorref rgb;
  } cases[] = {
      {0xFFFF, make_rgb(255, 255, 255)},
      {0x8000, make_rgb(0, 0, 0)},
      {0x8000 | 16 << 10, make_rgb(128, 0, 0)},
      {0x8000 | 16 << 5, make_rgb(0, 128, 0)},
      {0x8000 | 16, make_rgb(0, 0, 128)},
      {0x8000 | 30 << 10 | 1 << 5 | 31, make_rgb(240, 8, 255)},
      {0x7FFF, make_rgb(255, 255, 255)},  // bit 15 is not looked at
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(colour_to_rgb(c.code), c.rgb);
  }
  EXPECT_EQ(rgb_to_colour(make_rgb(255, 255, 255)), 0xFFFF);
  // Black becomes 0x8000 rather than 0 because bit 15 is set in each converted code. That matters
  // to ctl_color, which takes a zero foreground or background as no explicit colour.
  EXPECT_EQ(rgb_to_colour(make_rgb(0, 0, 0)), 0x8000);
  EXPECT_EQ(rgb_to_colour(make_rgb(128, 0, 0)), 0x8000 | 16 << 10);
  EXPECT_EQ(rgb_to_colour(make_rgb(0, 0, 128)), 0x8000 | 16);
}

TEST(ColourCodes, TheBuiltInRolesAreTheDefaultScheme) {
  colour_set s = default_colours();
  EXPECT_EQ(s.normal.text, make_rgb(0, 0, 128));
  EXPECT_EQ(s.normal.background, make_rgb(192, 192, 192));
  EXPECT_EQ(s.dim.text, make_rgb(0, 0, 0));
  EXPECT_EQ(s.reverse.background, make_rgb(0, 0, 128));
  EXPECT_EQ(s.blink.background, make_rgb(0, 128, 0));
  EXPECT_EQ(s.datareview.text, make_rgb(255, 255, 255));
  EXPECT_EQ(s.datastatic.background, make_rgb(192, 192, 192));
  EXPECT_EQ(s.defbutton.text, make_rgb(255, 255, 255));
  EXPECT_TRUE(s.button_theme);
}

// Every role with colours of its own, so that each case shows which
// role it took; the built-in roles come back afterwards.
struct Decision : testing::Test {
  model_window w;
  display_object o;
  // A reference to the shared set, not a copy, so the values written in SetUp are the ones
  // ctl_color reads.
  colour_set& s = screen_colours();
  void SetUp() override {
    int n = 1;
    for (colour_role *r : {&s.normal, &s.dim, &s.reverse, &s.blink, &s.datacurr, &s.datanorm,
                           &s.datastatic, &s.datareview, &s.dataaltrow, &s.button, &s.defbutton}) {
      // Red numbers the role and blue tells text (1) from background (2): datacurr, fifth in the
      // list, gets (5,0,1) on (5,0,2). As the two differ in every role, the complement rule stays
      // out of the ordinary cases.
      r->text = make_rgb(n, 0, 1);
      r->background = make_rgb(n, 0, 2);
      ++n;
    }
    o.window = &w;
    o.type = OBJ_FIELD;
    o.height = 1;
    o.width = 5;
    o.row = 2;
  }
  void TearDown() override {
    s = default_colours();
    // The pointer may still name this fixture's o, which is destroyed after the test, so it has to
    // be cleared here.
    copy_highlighted() = nullptr;
  }
  ctl_colours edit() { return ctl_color(&o, &w, ctl_kind::edit); }
  ctl_colours prompt() { return ctl_color(&o, &w, ctl_kind::static_text); }
};

TEST_F(Decision, TheCurrentOneRowFieldIsDatacurrAndATwoRowOneIsNot) {
  w.focus = &o;
  EXPECT_EQ(edit().text, s.datacurr.text);
  EXPECT_EQ(edit().background, s.datacurr.background);
  // The brush has to follow the background, or the area around the text would be filled in another
  // colour.
  EXPECT_EQ(edit().brush_colour, s.datacurr.background);
  o.height = 2;
  EXPECT_EQ(edit().background, s.datanorm.background);
  o.height = 1;
  o.flags = DF_DISABLED;  // nor a disabled one
  // The focus still points at o here, so being disabled outranks being current.
  EXPECT_EQ(edit().background, s.datastatic.background);
}

TEST_F(Decision, FieldsOfAScrollRegionAreStripedOnOddRows) {
  o.flags = DF_LOOSE;
  o.row = 3;
  EXPECT_EQ(edit().text, s.dataaltrow.text);
  EXPECT_EQ(edit().background, s.dataaltrow.background);
  o.row = 4;
  EXPECT_EQ(edit().text, s.datanorm.text);
  EXPECT_EQ(edit().background, s.datanorm.background);
  // Disabled in a region: still not static.
  o.flags |= DF_DISABLED;
  EXPECT_EQ(edit().background, s.datanorm.background);
  // The current row of the region is in the review colours.
  o.flags = DF_LOOSE | DF_REGION_ROW;
  o.row = 3;
  // Row 3 is odd and would be striped, yet the current-row flag wins over the stripe.
  EXPECT_EQ(edit().text, s.datareview.text);
  EXPECT_EQ(edit().background, s.datareview.background);
  EXPECT_EQ(edit().brush_colour, s.datareview.background);
}

TEST_F(Decision, ExplicitAttributeAndStaticCasesOfAField) {
  o.flags = DF_DISABLED;
  EXPECT_EQ(edit().background, s.datastatic.background);
  EXPECT_EQ(edit().text, s.datastatic.text);
  o.flags = 0;
  o.foreground = 0x8000 | 31 << 10;  // explicit text, no background: datanorm's
  // Only the red part is set, at its full 31, so the code gives (255,0,0). Text and background are
  // settled separately, each falling back to datanorm when its own code is 0.
  EXPECT_EQ(edit().text, make_rgb(255, 0, 0));
  EXPECT_EQ(edit().background, s.datanorm.background);
  o.background = 0x8000 | 31;
  EXPECT_EQ(edit().background, make_rgb(0, 0, 255));
  EXPECT_EQ(edit().brush_colour, make_rgb(0, 0, 255));
  o.foreground = 0;  // a background alone keeps the datanorm text
  EXPECT_EQ(edit().text, s.datanorm.text);
  EXPECT_EQ(edit().background, make_rgb(0, 0, 255));
  o.background = 0;
  // The flags are assigned, not added, so each attribute is seen alone: DF_ATTR1 leads to the
  // reverse role and DF_STRETCH to blink.
  o.flags = DF_ATTR1;
  EXPECT_EQ(edit().background, s.reverse.background);
  o.flags = DF_STRETCH;
  EXPECT_EQ(edit().background, s.blink.background);
  o.flags = 0;
  EXPECT_EQ(edit().text, s.datanorm.text);
  EXPECT_EQ(edit().background, s.datanorm.background);
}

TEST_F(Decision, PromptsBoxesAndTheirWindow) {
  o.type = OBJ_TEXT;
  o.flags = DF_WINDOWLESS;
  EXPECT_EQ(prompt().text, s.dim.text);
  EXPECT_EQ(prompt().background, s.normal.background);
  // Window colours replace dim and normal for a windowless prompt. They stay set to the end of
  // this test, so the later cases also show which choices outrank them.
  w.foreground = 0x8000 | 31 << 5;
  w.background = 0x8000 | 31;
  EXPECT_EQ(prompt().text, make_rgb(0, 255, 0));
  EXPECT_EQ(prompt().background, make_rgb(0, 0, 255));
  // A box's title in that window is on the normal background.
  o.type = OBJ_BOX;
  o.flags = DF_ATTR1 | 2;  // a box counts as windowless only
  EXPECT_EQ(prompt().background, s.normal.background);
  EXPECT_EQ(prompt().text, make_rgb(0, 255, 0));
  o.foreground = 0x8000 | 31 << 10;  // explicit: on the window's background
  EXPECT_EQ(prompt().text, make_rgb(255, 0, 0));
  EXPECT_EQ(prompt().background, make_rgb(0, 0, 255));
  o.foreground = 0;
  o.type = OBJ_TEXT;
  o.flags = 0;  // a windowed prompt: normal text on the window's background
  // Without DF_WINDOWLESS the window's foreground is ignored while its background still counts,
  // hence normal text on blue.
  EXPECT_EQ(prompt().text, s.normal.text);
  EXPECT_EQ(prompt().background, make_rgb(0, 0, 255));
  o.flags = 2;
  EXPECT_EQ(prompt().background, s.datastatic.background);
  o.flags = 1;
  // Flags 1 and 2 part ways on the background: 2 takes datastatic's, 1 keeps datanorm's under
  // datastatic text.
  EXPECT_EQ(prompt().text, s.datastatic.text);
  EXPECT_EQ(prompt().background, s.datanorm.background);
  o.flags = DF_LOOSE;
  o.row = 3;
  EXPECT_EQ(prompt().text, s.dataaltrow.text);
  EXPECT_EQ(prompt().background, s.dataaltrow.background);
  o.row = 4;
  // An even region row gives a prompt the same pair as flag 1, where a field would have datanorm
  // text.
  EXPECT_EQ(prompt().text, s.datastatic.text);
  EXPECT_EQ(prompt().background, s.datanorm.background);
  // DF_REGION_ROW is enough without DF_LOOSE, and row 4 shows that the review colours do not
  // depend on an odd row.
  o.flags = DF_REGION_ROW;
  EXPECT_EQ(prompt().background, s.datareview.background);
}

TEST_F(Decision, AnUnreadableTextIsDrawnInTheComplement) {
  o.type = OBJ_TEXT;
  // Equal codes would make the text vanish. The background is kept and each part of the text is
  // taken from 255: (128,0,0) gives (127,255,255).
  o.foreground = o.background = 0x8000 | 16 << 10;
  ctl_colours c = prompt();
  EXPECT_EQ(c.background, make_rgb(128, 0, 0));
  EXPECT_EQ(c.text, make_rgb(127, 255, 255));
}

TEST_F(Decision, TheCopyHighlightSwapsBothColours) {
  copy_highlighted() = &o;
  EXPECT_EQ(edit().text, s.datanorm.background);
  EXPECT_EQ(edit().background, s.datanorm.text);
  o.type = OBJ_TEXT;
  o.flags = DF_WINDOWLESS;
  // The swap comes after the role is chosen: a windowless prompt is dim text on normal background,
  // and those two change places.
  EXPECT_EQ(prompt().text, s.normal.background);
  EXPECT_EQ(prompt().background, s.dim.text);
}

TEST_F(Decision, ButtonsTakeTheirRoleAndLoseAnUnreadableOneForGood) {
  // The last argument selects the role: true reads button, false reads defbutton.
  ctl_colours pushed = ctl_color(&o, &w, ctl_kind::button, true);
  EXPECT_EQ(pushed.text, s.button.text);
  EXPECT_EQ(pushed.background, s.button.background);
  EXPECT_EQ(ctl_color(&o, &w, ctl_kind::button, false).background, s.defbutton.background);
  // Making the pair equal triggers the repair, which ctl_color writes into the shared set; that is
  // why its result is ignored and s is examined instead.
  s.button.text = s.button.background;
  ctl_color(&o, &w, ctl_kind::button, true);
  EXPECT_EQ(s.button.text, complement(s.button.background));
  s.defbutton.background = s.defbutton.text;
  ctl_color(&o, &w, ctl_kind::button, false);
  // Here the text survives and the background is replaced, the opposite of the button role.
  EXPECT_EQ(s.defbutton.background, complement(s.defbutton.text));
}

}  // namespace
