// A REVIEW screen over a query, in the screen model: an ISAM object of
// one 4-character key field filled with records, a SELECT of it, the
// screen's DETAIL showing the field in its review area, and the frame
// with the query open.
#pragma once
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/select_services.h"
#include "runtime/screen/review/review.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace review_test {

using namespace entry_test;
namespace qf = ot::query_field;

struct ReviewTest : EntryTest {
  std::string dir;
  uint32_t item = 0, code = 0, select = 0;
  int rows = 4, start_row = 5;

  void SetUp() override {
    EntryTest::SetUp();
    kor::install_select_services();
    kor::object_state() = kor::ObjectState{};
    char tmpl[] = "/tmp/korreviewXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    item = b.add_object("item", 'I', 4, dir + "/item");
    code = b.add_field("code", 4, 'A');
    b.add_record_field(item, code, 0);
    b.add_key_field(b.add_key(item, 1, 0), code);
    select = b.add_select(0);
    b.add_select_field(select, code, b.add_from(select, item), qf::output);
    b.set(proc, ot::proc::select, select);
  }
  void TearDown() override {
    if (frame.loaded()) run([] {
        kor::sel_close_all();
        kor::close_all_objects(1);
      });
    EntryTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // The screen made with the review options, its file filled with records
  // R01 .. Rn and its query opened.
  kor::model_window *screen_of(int records, uint16_t review_flags = ot::proc::review) {
    b.set(proc, ot::proc::review_flags, review_flags);
    b.set(proc, ot::proc::review_rows, static_cast<uint32_t>(rows));
    b.set(proc, ot::proc::review_lines, 1);
    b.set(proc, ot::proc::review_start_row, static_cast<uint32_t>(start_row));
    accept(code, static_cast<uint32_t>(start_row), 3, A::DETAIL);
    kor::model_window *w = ready();
    exec_test::Ended e = run([&] {
      kor::open_object(item, 0, kor::open_create_mode, 0, false);
      for (int i = 1; i <= records; ++i) {
        char r[16];
        std::snprintf(r, sizeof r, "R%02d ", i);
        std::memcpy(kor::record_area(item), r, 4);  // "Rnn "
        kor::insert_object(item, 0, nullptr);
      }
      top.query = kor::sel_open(select, nullptr, false);
    });
    EXPECT_FALSE(e.ended) << said();
    kor::create_review_area(proc);
    top.flags |= kor::SF_OWN_LIST;  // as while the screen runs
    return w;
  }
  // The review rows' texts, "" for a cleared row.
  std::vector<std::string> shown(kor::model_window *w) {
    std::vector<std::string> out;
    for (int i = 0; i < rows; ++i) {
      std::string t;
      for (kor::display_object *o = w->oldest; o; o = o->newer)
        if (o->type == kor::OBJ_FIELD && o->row == start_row - 1 + i) t = text_of(o);
      out.push_back(t);
    }
    return out;
  }
  // The review row that is marked current (-1 none).
  int marked(kor::model_window *w) {
    for (kor::display_object *o = w->oldest; o; o = o->newer)
      if (o->type == kor::OBJ_REGION) return o->width_percent ? o->width_percent - (start_row - 1) : -1;
    return -2;
  }
};

}  // namespace review_test
