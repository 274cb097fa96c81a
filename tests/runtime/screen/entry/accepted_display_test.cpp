// Accepted fields shown in the screen model: WHEN without SHOW-VALUE,
// FORM-ENTRY, READ-ONLY as framed text, check boxes and radio buttons,
// one-shot values, BLANK, NO-CLEAR, the window's edge, defaults with
// FILL, and CLEAR DATA.
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;

// The tests keep one order: records and conditions are built first, ready() loads the table and
// makes the window, and field values are set after that. Rows and columns given to accept() count
// from 1 while at() wants them from 0, so a field placed at 4,20 is looked for at 3,19.
struct Accepted : EntryTest {
  uint32_t flag = 0;  // a numeric field the WHEN conditions read

  void SetUp() override {
    EntryTest::SetUp();
    flag = b.add_field("flag", exec_test::kNum, 'N');
  }
  // A WHEN condition: flag = 1.
  uint32_t when_flag() {
    // The chain is in postfix order: flag, the number 1, then COMPARE with its code set to EQ. A
    // record refers to its condition by the offset of the first operation, so that is what goes
    // back, not the offset of the COMPARE.
    Chain c;
    b.add_field_push(c, flag);
    b.add_number(c, 1);
    uint32_t cmp = b.add_op(c, rc::COMPARE);
    b.set(cmp, ot::op_compare::code, ot::op_compare::EQ);
    return c.first;
  }
  // Decodes again on each call, so nothing in an earlier descriptor carries over; only the tables,
  // the field values and the customisation node do.
  void show(uint32_t op, int kind = kor::AV_CURRENT) {
    kor::accept_desc d = decode(op);
    kor::display_accept_field(d, false, kor::kNoExtraAttributes, kind, false);
  }
};

TEST_F(Accepted, WhenFalseDeletesTheFieldUnlessFormEntryShowsItDisabled) {
  uint32_t name = b.add_field("name", 20, 'A');
  uint32_t rec = 0;
  uint32_t op = accept(name, 4, 20, 0, &rec);
  b.set(rec, A::when, when_flag());
  kor::model_window *w = ready();
  set_text(name, "Smith");
  set_number(flag, 1);
  show(op);
  kor::display_object *o = at(w, kor::OBJ_FIELD, 3, 19);
  ASSERT_TRUE(o);
  EXPECT_EQ(text_of(o), "Smith");
  EXPECT_EQ(o->id, rec);
  // With flag at 0 the condition fails and the object shown above must go: a count of 0 proves
  // that it is removed and not merely emptied.
  set_number(flag, 0);
  show(op);
  EXPECT_EQ(count(w, kor::OBJ_FIELD), 0);
}

TEST_F(Accepted, FormEntryShowsAFalseWhenDisabled) {
  b.set(proc, ot::proc::entry_flags, 0x0004);
  uint32_t name = b.add_field("name", 20, 'A');
  uint32_t rec = 0;
  uint32_t op = accept(name, 4, 20, A::SHOW_VALUE, &rec);
  b.set(rec, A::when, when_flag());
  kor::model_window *w = ready();
  set_text(name, "Smith");
  // flag has not been set since the load and is not 1, so the WHEN is false on this first show.
  show(op);
  kor::display_object *o = at(w, kor::OBJ_FIELD, 3, 19);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->flags & kor::DF_DISABLED);
  EXPECT_EQ(text_of(o), "Smith");
  set_number(flag, 1);
  show(op);
  o = at(w, kor::OBJ_FIELD, 3, 19);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->flags & kor::DF_DISABLED);
  // Enabling the field must not leave the disabled object beside a second one.
  EXPECT_EQ(count(w, kor::OBJ_FIELD), 1);
}

TEST_F(Accepted, ReadOnlyIsAFramedText) {
  uint32_t name = b.add_field("name", 10, 'A');
  uint32_t op = accept(name, 6, 10, A::READ_ONLY | A::OPTIONAL);
  kor::model_window *w = ready();
  set_text(name, "Fixed");
  show(op);
  kor::display_object *o = at(w, kor::OBJ_TEXT, 5, 9);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->flags & kor::DF_FRAME_MASK, 2u);
  EXPECT_TRUE(o->flags & kor::DF_DISABLED);
  EXPECT_EQ(text_of(o), "Fixed");
  EXPECT_EQ(count(w, kor::OBJ_FIELD), 0);
}

TEST_F(Accepted, CheckBoxesWithoutACheckedValue) {
  uint32_t paid = b.add_field("paid", exec_test::kNum, 'N');
  uint32_t sent = b.add_field("sent", 1, 'A');
  uint32_t p = check_box(paid, 3, 5), s = check_box(sent, 4, 5);
  kor::model_window *w = ready();
  // With no checked value in the record, the number 1 or a capital Y checks the box. The third
  // case shows that another nonzero number, 2, and a small y do not.
  struct Case {
    double number;
    const char *text;
    bool paid, sent;
  } cases[] = {{1, "Y", true, true}, {0, "N", false, false}, {2, "y", false, false}};
  for (const Case& c : cases) {
    set_number(paid, c.number);
    set_text(sent, c.text);
    show(p);
    show(s);
    kor::display_object *a = at(w, kor::OBJ_CHECK, 2, 4), *e = at(w, kor::OBJ_CHECK, 3, 4);
    ASSERT_TRUE(a && e);
    EXPECT_EQ(static_cast<bool>(a->flags & kor::DF_CHECKED), c.paid) << c.number;
    EXPECT_EQ(static_cast<bool>(e->flags & kor::DF_CHECKED), c.sent) << c.text;
  }
  EXPECT_EQ(count(w, kor::OBJ_CHECK), 2);  // reused, not made again
}

TEST_F(Accepted, RadioButtonIsSelectedWhenItsValueIsTheField) {
  uint32_t freq = b.add_field("freq", 1, 'A');
  uint32_t g = radio_group(freq);
  radio_button(g, 6, 12, literal("D"));
  uint32_t weekly = radio_button(g, 0, 0, literal("W"));
  kor::model_window *w = ready();
  set_text(freq, "W");
  // The second button is decoded, yet both are drawn. It was built at 0,0, so it goes one row
  // under the first: 6,12 leads to 7,12, which is cell 6,11.
  kor::display_radio_group(decode(weekly));
  kor::display_object *d = at(w, kor::OBJ_RADIO, 5, 11), *wk = at(w, kor::OBJ_RADIO, 6, 11);
  ASSERT_TRUE(d && wk);
  EXPECT_FALSE(d->flags & kor::DF_CHECKED);
  EXPECT_TRUE(wk->flags & kor::DF_CHECKED);
}

TEST_F(Accepted, OneShotValueIsShownOnceThenTheCurrentValue) {
  uint32_t name = b.add_field("name", 10, 'A');
  uint32_t op = accept(name, 4, 20);
  // The block gives the field a customisation node of its own. A field without one decodes to the
  // shared empty node, and the text set below would land there.
  kor::model_window *w = ready("accept\n{\nname = name\n}\n");
  set_text(name, "Current");
  kor::accept_desc d = decode(op);
  // Each decode of this operation yields the same node, so the text set through d reaches the show
  // calls, which decode for themselves. The first show uses it up.
  d.custom->one_shot = "Once";
  show(op, kor::AV_ONE_SHOT);
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 3, 19)), "Once");
  show(op, kor::AV_ONE_SHOT);
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 3, 19)), "Current");
}

TEST_F(Accepted, BlankNoClearAndTheWindowEdge) {
  uint32_t pass = b.add_field("pass", 8, 'A');
  uint32_t note = b.add_field("note", 30, 'A');
  uint32_t kept_rec = 0;
  uint32_t blank = accept(pass, 2, 5, A::BLANK);
  uint32_t kept = accept(note, 3, 5, A::NO_CLEAR, &kept_rec);
  b.set(kept_rec, A::when, when_flag());
  // Column 71 is cell 70, which leaves 80 - 70 = 10 columns for a field 30 wide.
  uint32_t edge = accept(note, 4, 71);
  kor::model_window *w = ready();
  set_text(pass, "secret");
  set_text(note, "Shown before");
  set_number(flag, 1);
  show(blank);
  show(kept);
  show(edge);
  // BLANK shows no value: no field is made for it, and its input hides what is typed.
  EXPECT_EQ(at(w, kor::OBJ_FIELD, 1, 4), nullptr);
  EXPECT_TRUE(kor::input_options(decode(blank)) & kor::DF_PASSWORD);
  kor::display_object *e = at(w, kor::OBJ_FIELD, 3, 70);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->width, 10);  // 30 wide, cut to the columns left
  // NO-CLEAR meets a WHEN that turns false: the field must neither vanish nor be redrawn, so the
  // new text must not appear.
  set_number(flag, 0);
  set_text(note, "Changed");
  show(kept);
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 2, 4)), "Shown before");
}

TEST_F(Accepted, DefaultWithFillAndClearDataKeepsTheFields) {
  uint32_t code = b.add_field("code", 5, 'A');
  uint32_t name = b.add_field("name", 10, 'A');
  uint32_t rec = 0;
  uint32_t op = accept(code, 2, 5, A::OPTIONAL | A::FILL_LEADING, &rec);
  b.set(rec, A::default_value, literal("12"));
  // Leading fill pads the two characters of 12 to the field's width of 5 with three zeros in
  // front.
  b.set(rec, A::fill, '0');
  uint32_t other = accept(name, 3, 5);
  kor::model_window *w = ready();
  set_text(name, "Smith");
  kor::display_accept_default(decode(op));
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 1, 4)), "00012");
  show(other);
  // Both objects hold text by now, so the empty texts below come from the clearing, which has to
  // leave the objects themselves in place.
  kor::clear_screen_data(proc, 0);
  EXPECT_EQ(count(w, kor::OBJ_FIELD), 2);
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 1, 4)), "");
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 2, 4)), "");
}

}  // namespace
