// What the query-object tests share: objects of 4-byte alpha fields with
// keys, select records built field by field (equalities and ranges as the
// key and range optimiser leaves them, joins as rings), planning a query
// without opening it, and a one-line summary of a plan.
#pragma once
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/interp/select/sel_info.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/select_internal.h"
#include "runtime/interp/select/select_services.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace select_test {

namespace ot = kor::optab;
using exec_test::Chain;

struct Obj {
  uint32_t desc = 0;
  std::string name;
  std::map<std::string, uint32_t> field;
};

class SelectTest : public exec_test::ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    kor::set_sel_info_mode(0);
    kor::install_select_services();
    kor::object_state() = kor::ObjectState{};
  }
  void TearDown() override {
    if (frame.loaded()) run([] {
        kor::sel_close_all();
        kor::close_all_objects(1);
      });
    kor::sel_info_finish();  // its window belongs to this test's screen
    kor::set_sel_info_mode(0);
    ExecTest::TearDown();
  }

  // Back to an empty table and program (for tables of cases).
  void fresh() {
    if (frame.loaded()) run([] {
        kor::sel_close_all();
        kor::close_all_objects(1);
      });
    kor::set_program(nullptr);
    b = kor_test::OptabBuilder{};
    frame.~ProgFrame();  // a frame is not assignable: made anew in place
    new (&frame) kor::ProgFrame();
    kor::init_run_frame(frame);
  }

  // An object whose fields are 4-byte alpha fields in the order given.
  Obj object(const std::string& name, const std::vector<std::string>& fields, char letter = 'M',
             const std::string& file = "", int width = 4) {
    Obj o;
    o.name = name;
    o.desc = b.add_object(name, letter, width * int(fields.size()), file.empty() ? name : file);
    int at = 0;
    for (const std::string& f : fields) {
      o.field[f] = b.add_field(f, uint16_t(width), 'A');
      b.add_record_field(o.desc, o.field[f], at);
      at += width;
    }
    return o;
  }
  // A key over the fields; "-name" is a descending segment.
  uint32_t key(Obj& o, int index, uint16_t flags, const std::vector<std::string>& fields) {
    uint32_t k = b.add_key(o.desc, index, flags);
    for (const std::string& f : fields) {
      bool desc = f[0] == '-';
      b.add_key_field(k, o.field.at(desc ? f.substr(1) : f), desc);
    }
    return k;
  }

  uint32_t literal(const std::string& text) {
    Chain c;
    b.add_alpha_literal(c, text);
    return c.first;
  }
  // field = value, as the optimiser writes it: one alternative of a >= and
  // a <= bound on the same value, and the equality flag.
  void equal(uint32_t entry, const std::string& value = "K001") {
    uint32_t r = b.add_range(entry);
    uint32_t v = literal(value);
    b.add_bound(r, v, ot::bound::GE);
    b.add_bound(r, v, ot::bound::LE);
    b.set(entry, ot::query_field::flags, b.get(entry, ot::query_field::flags) | ot::query_field::equality);
  }
  // field > value.
  void above(uint32_t entry, const std::string& value = "K001") {
    b.add_bound(b.add_range(entry), literal(value), ot::bound::GT);
  }

  // Load the table and make its program current, objects as the loader leaves them.
  void load_program() {
    load();
    kor::set_program(&frame);
    frame.table.walk(frame.table.head(ot::header::first_object), ot::object::size, ot::object::next,
                     [&](const ot::Rec& o) {
                       frame.objects[o.get(ot::object::number)].obj_flags =
                           o.get(ot::object::flags) | kor::of_at_start | kor::of_at_end;
                     });
  }

  // The query made and planned as sel_open does, without opening it.
  std::unique_ptr<kor::SelQuery> prepare(uint32_t select, const kor::SortItem *items = nullptr) {
    auto q = std::make_unique<kor::SelQuery>();
    q->select = select;
    q->flags = b.get(select, ot::select_rec::flags) | kor::qf_at_start;
    kor::sel_prepare(*q, items);
    return q;
  }

  std::string object_name(const kor::FromNode *n) {
    return frame.table.name(frame.table.rec(n->object, ot::object::size).get(ot::object::name));
  }
  std::string field_name(const kor::FieldNode *f) {
    return frame.table.name(frame.table.rec(f->field, ot::field::size).get(ot::field::name));
  }

  // "cust/1s ord/2 sort": each object in extraction order with its index,
  // r for a reverse scan, s for a single row; then the query's sort and
  // DISTINCT-by-key flags.
  std::string summary(const kor::SelQuery& q) {
    std::string s;
    for (const kor::FromNode *n = q.from; n; n = n->next) {
      if (!s.empty()) s += ' ';
      s += object_name(n) + "/" + std::to_string(n->index);
      if (n->flags & kor::nf_reverse_scan) s += 'r';
      if (n->flags & kor::nf_single_row) s += 's';
    }
    if (q.flags & kor::qf_sort_required) s += " sort";
    if (q.flags & kor::qf_distinct_by_key) s += " dkey";
    return s;
  }

  // The lines the information window printed, in order.
  std::vector<std::string> printed() const {
    std::vector<std::string> lines;
    for (const std::string& c : services.screen.calls_of("print_at")) lines.push_back(c.substr(9));
    return lines;
  }
};

}  // namespace select_test
