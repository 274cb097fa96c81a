// Field entries over built tables, seen in the screen model: a SCREEN
// unit with program fields, ACCEPT, CHECK-BOX and RADIO-BUTTON operations
// with their records laid out as the compiler lays them, an optional
// customisation, and a 20 x 80 window at 0,0 as the frame's.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/bridge.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"
#include "tests/runtime/interp/exec_fixture.h"
#include "tests/runtime/screen/screen_fixture.h"

namespace entry_test {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace A = rc::accept_record;
using Chain = kor_test::OptabBuilder::Chain;

struct EntryTest : exec_test::ExecTest {
  BoxScreen model_screen;
  RecordingBridge bridge;
  kor::GuiBridge *old_bridge = nullptr;
  kor::ScreenFrame top;
  kor::custom_list *lists = nullptr;
  std::string path;
  uint32_t proc = 0;
  Chain detail;

  void SetUp() override {
    ExecTest::SetUp();
    kor::set_screen(&model_screen);
    old_bridge = kor::set_bridge(&bridge);
    proc = b.add_proc("main", ot::proc::SCREEN);
  }
  void TearDown() override {
    kor::free_screen_custom({lists, path});
    kor::free_root_window();
    kor::set_bridge(old_bridge);
    kor::set_screen(&services.screen);
    ExecTest::TearDown();
  }

  // An alpha literal chain, as an operand or a label.
  uint32_t literal(const std::string& text) {
    Chain c;
    b.add_alpha_literal(c, text);
    return c.first;
  }
  uint32_t number_chain(double v) {
    Chain c;
    b.add_number(c, v);
    return c.first;
  }
  // An ACCEPT of field at row, column (record of length bytes) appended to
  // the DETAIL chain; its record is returned through rec.
  uint32_t accept(uint32_t field, uint32_t row, uint32_t column, uint16_t flags = 0,
                  uint32_t *rec = nullptr, int length = A::size) {
    uint32_t r = b.op_alloc(A::size);
    b.set(r, A::row, row);
    b.set(r, A::column, column);
    b.set(r, A::field, field);
    b.set(r, A::entry_flags, flags);
    uint16_t type = type_word(field);
    b.set(r, A::type, type);
    b.set(r, A::width, width_of(type));
    uint32_t op = b.add_op(detail, rc::ACCEPT);
    b.set(op, rc::op_accept::record, r);
    b.set(op, rc::op_accept::length, static_cast<uint32_t>(length));
    if (rec) *rec = r;
    return op;
  }
  uint32_t check_box(uint32_t field, uint32_t row, uint32_t column, uint32_t *rec = nullptr) {
    namespace C = rc::check_box_record;
    uint32_t r = b.op_alloc(C::size);
    b.set(r, C::row, row);
    b.set(r, C::column, column);
    b.set(r, C::field, field);
    uint32_t op = b.add_op(detail, rc::CHECK_BOX);
    b.set(op, rc::op_check_box::record, r);
    if (rec) *rec = r;
    return op;
  }
  // A radio group's record; buttons are added with radio_button.
  uint32_t radio_group(uint32_t field) {
    uint32_t g = b.op_alloc(rc::radio_group_record::size);
    b.set(g, rc::radio_group_record::field, field);
    return g;
  }
  uint32_t radio_button(uint32_t group, uint32_t row, uint32_t column, uint32_t value,
                        uint32_t title = 0) {
    namespace I = rc::radio_item_record;
    uint32_t item = b.op_alloc(I::size);
    b.set(item, I::row, row);
    b.set(item, I::column, column);
    b.set(item, I::value, value);
    b.set(item, I::title, title);
    uint32_t op = b.add_op(detail, rc::RADIO_BUTTON);
    b.set(op, rc::op_radio_button::item, item);
    b.set(op, rc::op_radio_button::group, group);
    if (!b.get(group, rc::radio_group_record::first_button))
      b.set(group, rc::radio_group_record::first_button, op);
    return op;
  }
  uint16_t type_word(uint32_t field) {
    return static_cast<uint16_t>(b.get(field, ot::field::type));
  }
  static uint16_t width_of(uint16_t type) {
    if (!(type & 0x7800)) return type;
    return static_cast<uint16_t>(((type >> 5) & 0x1F) + (type & 0x1F ? (type & 0x1F) + 1 : 0) + 1);
  }

  // Loads the table and makes the window; custom is the body of the
  // screen's customisation block.
  kor::model_window *ready(const std::string& custom = "") {
    b.set(proc, ot::proc::detail, detail.first);
    load();
    kor::set_program(&frame);
    top.proc = proc;
    top.program = &frame;
    top.window = kor::new_window(nullptr, 0, 20, 80, 0, 0);
    kor::show_window(kor::as_model(top.window), "");
    if (!custom.empty()) {
      kor::parse_custom_text({lists, path}, "/q/p.qvd", ("screen main\n{\n" + custom + "}\n").c_str());
      top.customisation = reinterpret_cast<const unsigned char *>(kor::find_custom_screen(lists, "main"));
    }
    kor::set_screen_top(&top);
    kor::reset_review_cache();
    kor::display_follow_on() = {};
    return kor::as_model(top.window);
  }
  kor::accept_desc decode(uint32_t op, bool with_text = true) {
    kor::accept_desc d;
    kor::get_acc(op, &d, with_text);
    return d;
  }
  // An object's text without the blanks that pad an alpha field.
  static std::string text_of(const kor::display_object *o) {
    std::string t = o && o->control ? *static_cast<const std::string *>(o->control) : "";
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
  // The object of a type at a window-relative place (nullptr when none).
  static kor::display_object *at(kor::model_window *w, uint8_t type, int row, int column) {
    for (kor::display_object *o = w->oldest; o; o = o->newer)
      if (o->type == type && o->row == row && o->column == column) return o;
    return nullptr;
  }
  static int count(kor::model_window *w, uint8_t type) {
    int n = 0;
    for (kor::display_object *o = w->oldest; o; o = o->newer) n += o->type == type;
    return n;
  }
  // The text the fatal reports showed.
  std::string said() const {
    std::string s;
    for (const std::string& box : model_screen.boxes) s += box + "\n";
    return s;
  }
};

}  // namespace entry_test
