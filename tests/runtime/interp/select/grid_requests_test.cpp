// The data grid's requests on a screen's query: sort columns found by
// their ACCEPT or DISPLAY, the bottom-to-top inversion, columns that
// cannot be used; the sort's progress box and Cancel; column filters from
// the grid and from the customisation's texts; the column-aggregates
// window as the screen shows it.
#include <algorithm>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/gui.h"
#include "runtime/interp/select/custom_items.h"
#include "runtime/interp/select/grid_requests.h"
#include "tests/runtime/interp/select/rows_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;
namespace rc = kor::oprec;

// The window of the aggregates as the screen shows it, taken when it waits.
class WindowScreen : public kor_test::RecordingScreen {
 public:
  int show_window(kor::screen_window *w, const char *title) override {
    this->title = title ? title : "";
    return RecordingScreen::show_window(w, title);
  }
  // The text is read here because the window is complete once it waits for an answer. Returning at
  // once lets the test go on without a key.
  int wait_acknowledge(kor::screen_window *w) override {
    text = window_text(w);
    return -1;
  }
  std::string title, text;
};

// A clock that moves a second at every look, and may press Cancel.
class RunningClock : public kor::PlainGui {
 public:
  // Time passes only when someone looks, so a sort of eight rows seems slow without any real
  // waiting. With cancel_at at 0 Cancel is never pressed.
  int64_t clock_ms() override {
    ms += 1000;
    if (cancel_at && ms >= cancel_at) kor::screen().state().progress_cancel = true;
    return ms;
  }
  int64_t ms = 0, cancel_at = 0;
};

// make builds the table and its screen program, open puts the screen on top with its query,
// sort_by leaves a request as the grid would, and keys reads the rows back to show the order in
// force. The tests do this inside run, whose result tells whether the program was ended on the
// way.
class GridRequests : public RowsTest {
 protected:
  // t(k, y, qty) keyed on k, qty numeric; the screen shows ACCEPT y (upper
  // case when asked) and DISPLAY qty.
  struct Row {
    // Both texts must be exactly 4 characters, blanks included, since record joins them without
    // padding.
    std::string k, y;
    double qty;
  };
  void make(const std::vector<Row>& rows, bool upper = false, bool invert = false) {
    std::filesystem::remove(dir + "/t.btr");
    t.field["k"] = b.add_field("k", 4, 'A');
    t.field["y"] = b.add_field("y", 4, 'A');
    qty = b.add_field("qty", exec_test::kNum, 'N');
    // The size of qty follows from its format, so it is asked for rather than written down; the
    // record length, 8 + qty_size, and the bytes made by record both depend on it.
    qty_size = int(b.get(qty, ot::field::elem_size));
    t.desc = b.add_object("t", 'I', 8 + qty_size, dir + "/t");
    b.add_record_field(t.desc, t.field["k"], 0);
    b.add_record_field(t.desc, t.field["y"], 4);
    b.add_record_field(t.desc, qty, 8);
    b.add_key_field(b.add_key(t.desc, 1, 1), t.field["k"]);
    s = b.add_select(kor::qf_screen_query);
    uint32_t from = b.add_from(s, t.desc, ot::from_entry::whole_record);
    b.add_select_field(s, t.field["k"], from, qf::output);
    b.add_select_field(s, t.field["y"], from, qf::output);
    b.add_select_field(s, qty, from, qf::output);
    proc = b.add_proc("grid", ot::proc::SCREEN);
    b.set(proc, ot::proc::select, s);
    if (invert) b.set(proc, ot::proc::review_flags, ot::proc::review | ot::proc::bottom_to_top);
    Chain c;
    uint32_t accept = b.add_op(c, rc::ACCEPT);
    // Requests name a column by its ACCEPT or DISPLAY element, not by the field, so the offsets of
    // both elements are kept for the tests.
    y_column = b.op_alloc(rc::accept_record::size);
    b.set(accept, rc::op_first, y_column);
    b.set(y_column, rc::accept_record::field, t.field["y"]);
    if (upper) b.set(y_column, rc::accept_record::entry_flags, rc::accept_record::UPPER_CASE);
    uint32_t display = b.add_op(c, rc::DISPLAY);
    qty_column = b.op_alloc(rc::display_element::display_long);
    b.set(display, rc::op_first, qty_column);
    Chain v;
    b.add_field_push(v, qty);
    b.set(qty_column, rc::display_element::value, v.first);
    b.set(proc, ot::proc::detail, c.first);
    load_program();
    std::vector<std::string> records;
    for (const Row& r : rows) records.push_back(record(r.k.c_str(), r.y.c_str(), r.qty));
    fill(t, records);
  }
  // The requests are not given a screen or query as a parameter: they find both through the screen
  // top, which must be set before they are called.
  void open() {
    top.proc = proc;
    top.program = &frame;
    kor::set_screen_top(&top);
    top.query = kor::sel_open(s, nullptr, false);
  }
  // The query is tested first because it may be missing. Clearing the pointer keeps a second close
  // from closing it twice, and gives one test its screen without a query.
  void close() {
    if (top.query) kor::sel_close(static_cast<kor::SelQuery *>(top.query));
    top.query = nullptr;
    top.grid.reset();
    kor::set_screen_top(nullptr);
  }
  // The keys of the screen query's rows.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    auto *q = static_cast<kor::SelQuery *>(top.query);
    // The query is read again from its start, as a request may have left it anywhere. The row
    // holds the object's record at row_offset, and k is its first 4 bytes.
    kor::sel_restart(q, false, false, false);
    int offset = q->from->row_offset;
    while (kor::sel_get(q, kor::sel_next) == 0 && out.size() < 50)
      out.emplace_back(reinterpret_cast<const char *>(q->current_row) + offset, 4);
    return out;
  }
  // The whole request is replaced, so no column of an earlier one remains. Direction 1 is
  // ascending and 0 descending.
  void sort_by(uint32_t column, unsigned char direction) {
    kor::gui().sort_request = kor::grid_sort_request{};
    kor::gui().sort_request.column[0] = column;
    kor::gui().sort_request.direction[0] = direction;
  }
  std::vector<std::string> messages() const { return services.screen.calls_of("message_line"); }
  std::string record(const char *k, const char *y, double n) {
    std::string r = std::string(k) + y;
    // dbl_to_fld puts the number in field format into this buffer, and only the first qty_size
    // bytes go into the record. The string is built with a length because those bytes may include
    // zeros.
    unsigned char q[16] = {};
    double v = n;
    kor::dbl_to_fld(&v, exec_test::kNum, q);
    return r + std::string(reinterpret_cast<char *>(q), size_t(qty_size));
  }
  std::vector<Row> three() { return {{"0001", "pear", 5}, {"0002", "fig ", 1.5}, {"0003", "appl", 3}}; }

  Obj t;
  int qty_size = 0;
  uint32_t qty = 0, s = 0, proc = 0, y_column = 0, qty_column = 0;
  kor::ScreenFrame top;
};

TEST_F(GridRequests, SortsByTheColumnsAcceptOrDisplay) {
  struct Case {
    bool invert;
    bool by_qty;
    unsigned char direction;
    std::vector<std::string> want;
  };
  // By y the rows are appl, fig, pear, which is 0003, 0002, 0001; by qty they are 1.5, 3, 5, which
  // is 0002, 0003, 0001. On the bottom-to-top screen ascending y comes out the other way round.
  for (const Case& c : std::vector<Case>{{false, false, 1, {"0003", "0002", "0001"}},
                                         {false, false, 0, {"0001", "0002", "0003"}},
                                         {true, false, 1, {"0001", "0002", "0003"}},
                                         {false, true, 1, {"0002", "0003", "0001"}}}) {
    fresh();
    make(three(), false, c.invert);
    std::vector<std::string> got;
    exec_test::Ended e = run([&] {
      open();
      sort_by(c.by_qty ? qty_column : y_column, c.direction);
      kor::apply_grid_sort();
      got = keys();
      EXPECT_EQ(kor::gui().sort_request.column[0], 0u);  // the request is consumed
      close();
    });
    ASSERT_FALSE(e.ended) << last_shown();
    EXPECT_EQ(got, c.want) << c.invert << c.by_qty << int(c.direction) << " " << (messages().empty() ? "" : messages().back());
  }
}

TEST_F(GridRequests, ColumnsThatCannotBeUsed) {
  make(three());
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    open();
    // No element has this offset, so the request is refused with a message and the rows keep the
    // order of key k.
    sort_by(12345, 1);
    kor::apply_grid_sort();
    got = keys();
    close();
    top.proc = proc;
    kor::set_screen_top(&top);  // the screen without its query
    sort_by(y_column, 1);
    kor::apply_grid_sort();
    kor::set_screen_top(nullptr);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "message_line|Cannot sort, filter or aggregate this field",
                            "message_line|Cannot change sort order for this screen"}));
}

TEST_F(GridRequests, ASlowSortShowsItsProgressOnceAndCancelRevertsTheOrder) {
  RunningClock clock;
  kor::GuiServices *was = kor::set_gui(&clock);
  std::vector<Row> records;
  // Odd keys get "odd " and even keys "even", so y has just two values. Descending puts odd first,
  // and rows with equal y follow in key order.
  for (int i = 1; i <= 8; i++) records.push_back({num4(i), i % 2 ? "odd " : "even", double(i)});
  make(records);
  std::vector<std::string> got, cancelled;
  std::vector<std::string> progress, notes;
  exec_test::Ended e = run([&] {
    open();
    sort_by(y_column, 0);
    kor::apply_grid_sort();
    got = keys();
    progress = services.screen.calls_of("show_progress");
    services.screen.calls.clear();
    // The clock gains 1000 at each look, so Cancel comes at the third look from here, while the
    // second sort is under way.
    clock.cancel_at = clock.ms + 3000;
    sort_by(y_column, 1);
    kor::apply_grid_sort();
    cancelled = keys();
    notes = messages();
    EXPECT_EQ(kor::screen().state().break_allowed, 0);
    EXPECT_FALSE(kor::screen().state().progress_cancel);
    close();
  });
  // The clock is a local object, so the former services return before the ASSERT, which can leave
  // the test early.
  kor::set_gui(was);
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"0001", "0003", "0005", "0007", "0002", "0004", "0006",
                                           "0008"}));
  EXPECT_EQ(progress, (std::vector<std::string>{"show_progress|1", "show_progress|0"}));
  EXPECT_EQ(cancelled.size(), 8u);
  // A finished ascending sort would begin with 0002 and end with 0007, so 0001 and 0008 show that
  // it was dropped.
  EXPECT_EQ(cancelled.front(), "0001");
  EXPECT_EQ(cancelled.back(), "0008");  // the default order again
  EXPECT_NE(std::find(notes.begin(), notes.end(), "message_line|Reverting to default sort order!"),
            notes.end());
}

TEST_F(GridRequests, FiltersTakeTheirColumnsCaseAndRefuseWhatDoesNotFit) {
  make(three(), true);
  std::vector<std::string> values;
  size_t filters_after_remove = 0, filters = 0;
  exec_test::Ended e = run([&] {
    open();
    EXPECT_EQ(kor::apply_column_filter(y_column, nullptr, kor::filter_in, "'a,b',c", 0, 0, 0), 0);
    const kor::ColumnFilter& f = kor::grid_state(top).grid_filters.front();
    // The values are copied now because the calls below change the list that f refers into.
    for (int i = 0; i < f.value_count(); i++) values.push_back(f.value(i));
    EXPECT_EQ(kor::apply_column_filter(qty_column, nullptr, kor::filter_like, "1%", 0, 0, 0), -1);
    // Operator 0 removes the column's filter; where there is none to remove the result is still 0.
    EXPECT_EQ(kor::apply_column_filter(qty_column, nullptr, 0, "", 0, 0, 0), 0);  // none there
    filters = kor::grid_state(top).grid_filters.size();
    EXPECT_EQ(kor::apply_column_filter(y_column, nullptr, 0, "", 0, 0, 0), 0);
    filters_after_remove = kor::grid_state(top).grid_filters.size();
    close();
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(values, (std::vector<std::string>{"A,B", "C"}));
  EXPECT_EQ(filters, 1u);
  EXPECT_EQ(filters_after_remove, 0u);
  EXPECT_EQ(messages(), (std::vector<std::string>{"message_line|LIKE only valid for alpha columns: qty"}));
}

TEST_F(GridRequests, TheGridsPendingFiltersAreApplied) {
  make(three());
  kor::GuiServices& g = kor::gui();
  int16_t op = 0;
  std::string value;
  uint32_t flags = 0;
  exec_test::Ended e = run([&] {
    open();
    std::strcpy(g.filter_values, "xxfig");
    // The value lies in the shared text at position 2 with length 3: the xx before it is skipped
    // and fig is taken.
    g.filters[0] = kor::column_filter{y_column, 0, kor::filter_equal, 2, 3, 0, 0, 2};
    g.filter_count = 1;
    kor::apply_column_filters();
    const kor::ColumnFilter& f = kor::grid_state(top).grid_filters.front();
    op = f.op;
    value = f.value(0);
    flags = top.flags;
    EXPECT_EQ(g.filter_count, 0);
    close();
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(op, kor::filter_equal);
  EXPECT_EQ(value, "fig");
  EXPECT_EQ(flags & (kor::SF_FILTER_HIGHLIGHT | kor::SF_FILTER_PASSING), kor::SF_FILTER_HIGHLIGHT);
}

TEST_F(GridRequests, CustomisationFilterTexts) {
  make(three());
  std::vector<int16_t> ops;
  exec_test::Ended e = run([&] {
    open();
    auto& items = kor::custom_field_items(proc);
    // Items give their column by field name. The last has no name and leaves neither a filter nor
    // a message, while foo is no operator and gives the message checked below.
    items = {{"y", "!like,AB%", ""}, {"qty", "between,1,5", ""}, {"qty", "<=,5", ""},
             {"y", "foo,1", ""}, {"", "=,1", ""}};
    kor::parse_qvd_filter();
    for (const kor::ColumnFilter& f : kor::grid_state(top).custom_filters) ops.push_back(f.op);
    kor::clear_custom_field_items();
    close();
  });
  ASSERT_FALSE(e.ended) << last_shown();
  // Newest first; the second qty filter replaced the first.
  EXPECT_EQ(ops, (std::vector<int16_t>{kor::filter_negated | kor::filter_greater,
                                       kor::filter_negated | kor::filter_like}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"message_line|Invalid QVD filter operation: foo,1"}));
}

TEST_F(GridRequests, ColumnAggregatesWindow) {
  // A label ends at column 13, its value starts at column 15.
  auto line = [](const std::string& label, const std::string& value) {
    // For Rows: this is 9 blanks and 5 characters. A blank value adds nothing, to match the rows
    // below, whose trailing blanks are cut.
    std::string l = std::string(14 - label.size(), ' ') + label;
    return value.empty() ? l : l + " " + value;
  };
  struct Case {
    bool by_qty;
    bool empty;
    std::vector<std::string> values;
  };
  // The three quantities add up to 9.50, and 9.50 / 3 rounds to 3.17. A text column has no total
  // or average; with no rows the total is 0.00 but minimum, maximum and average stay blank.
  const std::vector<Case> cases = {
      {true, false, {"3", "1.50", "5.00", "9.50", "3.17"}},
      {false, false, {"3", "appl", "pear", "", ""}},
      {true, true, {"0", "", "", "0.00", ""}},
  };
  const char *labels[] = {"Rows:", "Minimum:", "Maximum:", "Total:", "Average:"};
  for (const Case& c : cases) {
    fresh();
    make(c.empty ? std::vector<Row>{} : three());
    WindowScreen window;
    window.state().batch_mode = false;
    kor::ScreenServices *was = kor::set_screen(&window);
    exec_test::Ended e = run([&] {
      open();
      kor::gui().aggregate_request = c.by_qty ? qty_column : y_column;
      kor::show_column_aggregates();
      close();
    });
    // The window is local to the loop, so the former screen is put back before a failing ASSERT
    // can leave the test.
    kor::set_screen(was);
    ASSERT_FALSE(e.ended) << last_shown();
    EXPECT_EQ(window.title, std::string("Aggregates for: ") + (c.by_qty ? "qty" : "y"));
    std::vector<std::string> rows;
    size_t at = 0;
    for (size_t nl; (nl = window.text.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::string row = window.text.substr(at, nl - at);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    // The five lines of values lie between a first and a last row that are not compared; hence the
    // i + 1 below.
    ASSERT_EQ(rows.size(), 7u) << window.text;
    for (int i = 0; i < 5; i++) EXPECT_EQ(rows[size_t(i + 1)], line(labels[i], c.values[size_t(i)])) << window.text;
  }
}

}  // namespace

}  // namespace select_test
