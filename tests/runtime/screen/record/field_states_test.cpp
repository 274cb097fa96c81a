// The enabled state of fields and options with a WHEN, kept in step with
// the values: a check box changed, and a FORM-ENTRY screen's entries,
// seen in the screen model as the objects' disabled flag.
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/base/install/user.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;
namespace O = rc::option_record;

struct FieldStates : EntryTest {
  uint32_t sent = 0, note = 0;
  uint32_t box = 0, entry = 0, print = 0, audit = 0;  // operations
  uint32_t note_rec = 0, print_rec = 0, audit_rec = 0;
  int saved_level = 0;

  void SetUp() override {
    EntryTest::SetUp();
    saved_level = kor::user_profile().security_level;
    kor::user_profile().security_level = 5;
  }
  void TearDown() override {
    kor::user_profile().security_level = saved_level;
    EntryTest::TearDown();
  }
  // WHEN sent = 'Y'.
  uint32_t when_sent() {
    Chain c;
    b.add_field_push(c, sent);
    b.add_alpha_literal(c, "Y");
    uint32_t cmp = b.add_op(c, rc::COMPARE);
    b.set(cmp, ot::op_compare::code, ot::op_compare::EQ);
    return c.first;
  }
  uint32_t option(uint32_t row, uint32_t column, const std::string& label, uint32_t security,
                  uint32_t *rec) {
    *rec = b.op_alloc(O::size);
    b.set(*rec, O::row, row);
    b.set(*rec, O::column, column);
    b.set(*rec, O::title, literal(label));
    b.set(*rec, O::when, when_sent());
    b.set(*rec, O::security, security);
    uint32_t op = b.add_op(detail, rc::OPTION);
    b.set(op, rc::op_option::record, *rec);
    b.set(op, rc::op_option::length, O::size);
    return op;
  }
  // A check box sent, a note shown with its value when sent is Y, and
  // two options with the same WHEN, the second above the user's level.
  kor::model_window *screen() {
    b.set(proc, ot::proc::entry_flags, 0x0004);  // FORM-ENTRY: shown disabled by their WHEN
    sent = b.add_field("sent", 1, 'A');
    note = b.add_field("note", 10, 'A');
    box = check_box(sent, 3, 5);
    entry = accept(note, 5, 20, A::SHOW_VALUE, &note_rec);
    b.set(note_rec, A::when, when_sent());
    print = option(7, 10, "Print", 0, &print_rec);
    audit = option(7, 30, "Audit", 7, &audit_rec);
    kor::model_window *w = ready();
    set_text(sent, "N");
    for (uint32_t op : {box, entry})
      kor::display_accept_field(decode(op), false, kor::kNoExtraAttributes, kor::AV_CURRENT, false);
    kor::display_menu_screen(proc);
    return w;
  }
  // Whether the object of an id is disabled ('-' when there is none).
  std::string states(kor::model_window *w) {
    std::string s;
    for (uint32_t id : {note_rec, print_rec, audit_rec}) {
      kor::display_object *o = kor::find_display_object_at(w, kor::OBJ_ANY, id, -1, -1, 0, 0, 0);
      s += !o ? '-' : (o->flags & kor::DF_DISABLED) ? 'd' : 'e';
    }
    return s;
  }
  void key(int k) { bridge.keys.push_back(k); }
};

TEST_F(FieldStates, ACheckBoxChangedEnablesWhatItsValueAllows) {
  kor::model_window *w = screen();
  EXPECT_EQ(states(w), "ddd");
  std::string at_note;
  bridge.on_edit = [&](kor::display_object *) { at_note = states(w); };
  key(' ');  // checked, then Enter: on to the note, which may be entered now
  key(0);
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, box, 0, nullptr, false, false), -1);
  EXPECT_EQ(text(sent), "Y");
  EXPECT_EQ(at_note, "eed");  // the option above the user's level stays as drawn
  key('n');  // unchecked, then Escape: the loop itself does nothing more
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, box, 0, nullptr, false, false), -1);
  EXPECT_EQ(text(sent), "N");
  EXPECT_EQ(states(w), "ddd");
}

TEST_F(FieldStates, FormEntryBringsTheStatesUpToDateBeforeTheFirstEntry) {
  kor::model_window *w = screen();
  EXPECT_EQ(states(w), "ddd");
  set_text(sent, "Y");  // changed behind the screen's back
  std::string at_note;
  bridge.on_edit = [&](kor::display_object *) { at_note = states(w); };
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, entry, 0, nullptr, false, false), -1);
  EXPECT_EQ(at_note, "eed");
  set_text(sent, "N");
  kor::update_field_states(proc);
  EXPECT_EQ(states(w), "ddd");
  kor::update_field_states(proc);  // nothing to change: the objects are left alone
  EXPECT_EQ(states(w), "ddd");
}

}  // namespace
