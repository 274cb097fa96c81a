// The data grid's sort, filter and aggregate requests on the current
// screen's query.  A column is named by the operand offset of the ACCEPT
// or DISPLAY that shows it in the screen's detail list.
#include "runtime/interp/select/grid_requests.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/values/storage.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/select/custom_items.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/interp/select/sort_files.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

// A column of the screen: the operation's identity, its field, and the
// case its ACCEPT forces on what is typed.
struct Column {
  uint32_t id = 0;
  // Stays 0 for a subscripted field or a value that is more than one plain field; find_column
  // passes over such columns.
  uint32_t field = 0;
  FilterCase letter_case = FilterCase::as_typed;
};

std::string field_name(uint32_t field) {
  return table().name(table().rec(field, ot::field::size).get(ot::field::name));
}

// The field a DISPLAY element shows when its value is one plain field.
uint32_t displayed_field(uint32_t element) {
  uint32_t value = table().rec(element, rc::display_element::size).get(rc::display_element::value);
  if (!value) return 0;
  // The short header is read first, as the operation's code in byte 3 decides whether the longer
  // FIELD record may be read. A following operation makes the value an expression, which has no
  // single field to sort or filter by.
  ot::Rec op = table().rec(value, ot::op::min_size);
  if (op.bytes()[3] != rc::FIELD || op.get(ot::op::next)) return 0;
  ot::Rec f = table().rec(value, ot::op::size_of(rc::FIELD, false));
  return f.get(ot::op_field::subscript) ? 0 : f.get(ot::op_field::field);
}

// Finds the column among the screen's ACCEPT and DISPLAY operations: by
// field name when one is given, else by identity.
bool find_column(uint32_t proc, uint32_t id, const char *name, Column& out) {
  // Caps the walk at the length of the operations, so a chain that leads back into itself still
  // ends.
  uint64_t limit = table().ops_length();
  for (uint32_t op = table().rec(proc, ot::proc::size).get(ot::proc::detail); op && limit--;) {
    ot::Rec r = table().rec(op, ot::op::min_size);
    int code = r.bytes()[3];
    Column c;
    if (code == rc::ACCEPT || code == rc::DISPLAY) {
      c.id = table().rec(op, 7).get(rc::op_first);
      if (code == rc::ACCEPT) {
        ot::Rec a = table().rec(c.id, rc::accept_record::min_size);
        if (!a.get(rc::accept_record::subscript)) c.field = a.get(rc::accept_record::field);
        uint32_t flags = a.get(rc::accept_record::entry_flags);
        if (flags & rc::accept_record::UPPER_CASE) c.letter_case = FilterCase::upper;
        else if (flags & rc::accept_record::LOWER_CASE) c.letter_case = FilterCase::lower;
      } else {
        c.field = displayed_field(c.id);
      }
      if (c.field && (name ? field_name(c.field) == name : c.id == id)) {
        out = c;
        return true;
      }
    }
    op = r.get(ot::op::next);
  }
  return false;
}

void cannot_use() { screen().message_line(get_msg(10047)); }

void cannot_use(uint32_t field) {
  screen().message_line_fmt("%s: %s", get_msg(10047), field_name(field).c_str());
}

uint32_t proc_select(const ScreenFrame& top) {
  return table().rec(top.proc, ot::proc::size).get(ot::proc::select);
}

void clear_cancel() {
  screen().state().break_request = false;
  screen().state().progress_cancel = false;
}

bool cancelled() { return screen().state().break_request || screen().state().progress_cancel; }

// Opens the screen's query again with the frame's sort items.
SelQuery *reopen_query(ScreenFrame& top) {
  if (top.query) sel_close(static_cast<SelQuery *>(top.query));
  top.query = nullptr;
  GridState& g = grid_state(top);
  // sel_open gets the list as a bare pointer, so apply_grid_sort ends it with a blank item; an
  // empty list goes as null, which opens the query without sort items.
  top.query = sel_open(proc_select(top), g.sort_items.empty() ? nullptr : g.sort_items.data(), false);
  return static_cast<SelQuery *>(top.query);
}

// A field read inside a whole record may have no node of its own, so find_field_node can miss it
// and the record has to be asked.
bool whole_record_holds(const SelQuery& q, uint32_t field) {
  for (const FromNode *n = q.from; n; n = n->next)
    if ((n->flags & nf_whole_record) && object_holds(n->object, field)) return true;
  return false;
}

// The filter's colour: 0x8000 and 5 bits each of red, green and blue.
uint32_t filter_colour(uint32_t rgb) {
  // Red comes from the low byte and moves to the top bits: 0x0000FF gives 31 << 10 with 0x8000, or
  // 0xFC00. Black gives 0x8000, which keeps it apart from the 0 stored for a filter that isn't a
  // highlight.
  uint32_t red = (rgb & 0xFF) >> 3, green = ((rgb >> 8) & 0xFF) >> 3, blue = ((rgb >> 16) & 0xFF) >> 3;
  return 0x8000 | red << 10 | green << 5 | blue;
}

}  // namespace

GridState& grid_state(ScreenFrame& frame) {
  if (!frame.grid) frame.grid = std::make_shared<GridState>();
  return *static_cast<GridState *>(frame.grid.get());
}

const GridState *find_grid_state(const ScreenFrame& frame) {
  return static_cast<const GridState *>(frame.grid.get());
}

// Counts a field only when the query delivers it, as an output field or inside a whole record;
// other entries in the field list don't count. The walks are not told to stop, but once found is
// set the || skips further lookups.
int select_uses_field(uint32_t select, uint32_t field) {
  bool found = false;
  ot::Rec s = table().rec(select, ot::select_rec::size);
  table().walk(s.get(ot::select_rec::fields), ot::query_field::size, ot::query_field::next,
               [&](const ot::Rec& r) {
                 found = found || ((r.get(ot::query_field::flags) & ff_output) &&
                                   r.get(ot::query_field::field) == field);
               });
  table().walk(s.get(ot::select_rec::from), ot::from_entry::size, ot::from_entry::next,
               [&](const ot::Rec& r) {
                 uint32_t object = r.get(ot::from_entry::object);
                 found = found || ((r.get(ot::from_entry::flags) & nf_whole_record) &&
                                   object_holds(object, field));
               });
  return found ? 1 : 0;
}

void apply_grid_sort() {
  ScreenFrame *top = screen_top();
  if (!top) return;
  grid_sort_request& req = gui().sort_request;
  if (!proc_select(*top) || !top->query) {
    screen().message_line(get_msg(10048));
    req.column[0] = 0;
    return;
  }
  bool invert = table().rec(top->proc, ot::proc::size).bytes()[69] & 0x02;
  std::vector<SortItem> items;
  for (int i = 0; i < 5 && req.column[i]; i++) {
    Column c;
    if (!find_column(top->proc, req.column[i], nullptr, c)) {
      cannot_use();
      // Columns before the bad one still sort: with A, an unusable B and C, only A is used. If the
      // first is bad the list is empty, and the query opens without sort items.
      break;
    }
    bool ascending = req.direction[i] != 0;
    if (invert) ascending = !ascending;
    items.push_back(SortItem{c.field, ascending ? 1u : 0u});
  }
  req.column[0] = 0;
  GridState& g = grid_state(*top);
  g.sort_items = items;
  if (!items.empty()) g.sort_items.push_back(SortItem{});
  // When the sorted open fails, the items are dropped and the query is opened plain, so that the
  // screen still has rows to read. With no items a second try would only repeat the same call.
  if (!reopen_query(*top) && !items.empty()) {
    g.sort_items.clear();
    reopen_query(*top);
  }
  clear_cancel();
}

// Sets, replaces or removes one column's filter; 0 when done, -1 when refused. A null name means
// the grid's own request, found by operand offset; a name means a customisation filter, kept in a
// separate list so that neither replaces the other. The query isn't restarted here;
// apply_column_filters does that after its last filter.
int apply_column_filter(uint32_t column, const char *name, int op, const std::string& text,
                        int highlight, uint32_t colour1, uint32_t colour2) {
  ScreenFrame *top = screen_top();
  if (!top) return -1;
  SelQuery *q = static_cast<SelQuery *>(top->query);
  Column c;
  if (!find_column(top->proc, column, name, c)) {
    cannot_use();
    return -1;
  }
  // A column may show a field that the query doesn't read; its value isn't in the rows, so it
  // can't be filtered.
  if (!q || (!find_field_node(*q, c.field, nullptr) && !whole_record_holds(*q, c.field))) {
    cannot_use(c.field);
    return -1;
  }
  // Drops the negated and ignore-case bits, so that 0x16, a negated LIKE, is checked as 6.
  int kind = op & 0x0F;
  FieldInfo fi = field_info(c.field);
  if ((kind == filter_like || kind == filter_contains) && tw_numeric(fi.type)) {
    screen().message_line_fmt("%s: %s",
                              kind == filter_like ? "LIKE only valid for alpha columns"
                                                  : "CONTAINS only valid for alpha columns",
                              field_name(c.field).c_str());
    return -1;
  }
  GridState& g = grid_state(*top);
  // A plain grid request also drops the field's highlights, even when it only removes the filter,
  // as this comes before the op test.
  if (!highlight && !name)
    g.grid_filters.remove_if([&](const ColumnFilter& f) { return f.highlight && f.field == c.field; });
  std::list<ColumnFilter>& list = name ? g.custom_filters : g.grid_filters;
  auto found = list.end();
  // A highlight isn't looked up, so each one adds an entry and a field can have several; a plain
  // filter has at most one per field in its list.
  if (!highlight)
    found = std::find_if(list.begin(), list.end(), [&](const ColumnFilter& f) {
      return !f.highlight && f.field == c.field;
    });
  if (op < 1) {
    if (found != list.end()) list.erase(found);
    return 0;
  }
  if (found == list.end()) {
    list.emplace_front();
    found = list.begin();
  }
  ColumnFilter& f = *found;
  f.field = c.field;
  f.column = c.id;
  f.op = int16_t(op);
  f.highlight = int16_t(highlight ? 1 : 0);
  f.colour1 = highlight ? filter_colour(colour1) : 0;
  f.colour2 = highlight ? filter_colour(colour2) : 0;
  // An entry used again may still be marked evaluated from its old values.
  f.state = 0;
  set_filter_values(f, text, c.letter_case);
  return 0;
}

void apply_column_filters() {
  ScreenFrame *top = screen_top();
  GuiServices& g = gui();
  if (!top || g.filter_count == 0) return;
  int count = std::min<int>(g.filter_count, int(std::size(g.filters)));
  // The first filter's mode stands for the whole request: 1 sets both HIGHLIGHT and PASSING, 2
  // only HIGHLIGHT, and another value leaves all three flags off.
  top->flags &= ~(SF_FILTER_HIGHLIGHT | SF_FILTER_PASSING | SF_FILTER_MODE_3);
  unsigned char mode = g.filters[0].mode;
  if (mode == 1) top->flags |= SF_FILTER_HIGHLIGHT | SF_FILTER_PASSING;
  else if (mode == 2) top->flags |= SF_FILTER_HIGHLIGHT;
  for (int i = 0; i < count; i++) {
    const column_filter& e = g.filters[i];
    std::string value;
    size_t at = e.value_offset, length = e.value_length;
    // The values share one buffer; an offset beyond it gives an empty value, and a length past the
    // end is cut. An op below 1 removes the filter, so its text isn't needed.
    if (e.op >= 1 && at < sizeof g.filter_values)
      value.assign(g.filter_values + at, std::min(length, sizeof g.filter_values - at));
    apply_column_filter(e.column, nullptr, int16_t(e.op), value, e.highlight, e.colour1, e.colour2);
  }
  if (top->query) sel_restart(static_cast<SelQuery *>(top->query), false, false, false);
  g.filter_count = 0;
}

void parse_qvd_filter() {
  ScreenFrame *top = screen_top();
  if (!top) return;
  for (const CustomFieldItem& item : custom_field_items(top->proc)) {
    if (item.field_name.empty() || item.filter.empty()) continue;
    int16_t op = 0;
    std::string values;
    // "!=,10,20" gives op 0x11 and the values "10,20". A bad operator costs only its own item; the
    // loop goes on with the rest.
    if (!parse_filter_operator(item.filter, op, values)) {
      screen().message_line_fmt("Invalid QVD filter operation: %s", item.filter.c_str());
      continue;
    }
    apply_column_filter(0, item.field_name.c_str(), op, values, 0, 0, 0);
  }
}

namespace {

// What the column-aggregates window shows of one column.
struct ColumnTotals {
  bool numeric = false, totals = false;
  uint32_t rows = 0;
  double min = 0, max = 0, total = 0;
  std::string min_text, max_text;
};

void take_value(ColumnTotals& t, const unsigned char *p, const FieldInfo& fi) {
  // The first row sets both limits, so the zeros they start from don't count as values.
  bool first = t.rows == 0;
  t.rows++;
  if (t.numeric) {
    double v = 0;
    fld_to_dbl(p, fi.type, &v);
    if (first || v < t.min) t.min = v;
    if (first || v > t.max) t.max = v;
    t.total += v;
    return;
  }
  // Alpha values compare as keys, over at most 99 characters; an equal
  // value keeps the first.
  auto as_value = [](const std::string& s) {
    SelValue r;
    r.text = reinterpret_cast<const unsigned char *>(s.data());
    r.length = int(s.size());
    return r;
  };
  std::string text(reinterpret_cast<const char *>(p), std::min<size_t>(fi.elem_size, 99));
  if (first || sel_compare(as_value(text), as_value(t.min_text)) < 0) t.min_text = text;
  if (first || sel_compare(as_value(text), as_value(t.max_text)) > 0) t.max_text = text;
}

// Reads every row of the query into the totals: false when cancelled.
bool scan_rows(SelQuery& q, const FieldNode& f, bool filtered, ColumnTotals& t) {
  FieldInfo fi = field_info(f.field);
  ScreenState& st = screen().state();
  // While this is set, an interrupt in an interactive run only marks break_request and doesn't
  // raise the abort prompt, so the user can stop the scan and keep the program.
  st.break_allowed = 1;
  clear_cancel();
  int64_t start = gui().clock_ms();
  bool shown = false;
  // A field of a whole record is read inside the record in the row.
  int at = f.row_offset;
  if (f.owner && (f.owner->flags & nf_whole_record) && !(f.flags & ff_calculated))
    at = f.owner->row_offset + record_offset(f.owner->object, f.field);
  bool done = true;
  while (sel_get(&q, sel_next) == 0) {
    if (filtered) {
      sel_unload_row(&q);
      if (screen_statements().row_passes_filters() != 0) continue;
    }
    take_value(t, q.current_row + at, fi);
    if (cancelled()) {
      done = false;
      break;
    }
    if (!shown && gui().clock_ms() - start > 2000) {
      screen().show_progress(2);
      shown = true;
    }
  }
  if (shown) screen().show_progress(0);
  st.break_allowed = 0;
  clear_cancel();
  // The loop ends the same way at the last row and on a read error; iserrno tells them apart.
  if (done && read_fault(iserrno)) {
    // Totals of the rows read so far would pass for all of them.
    screen().display_message_fmt("%s", io_error_text(iserrno));
    done = false;
  }
  return done;
}

void print_label(screen_window *w, int row, int message) {
  const char *label = get_msg(message);
  // Right-aligns the label before the values at column 15: five characters start at 9, and 14 or
  // more start at 0.
  int column = std::max(0, 14 - int(std::strlen(label)));
  screen().print_at(w, 0, row, column, label);
}

std::string edit_number(double v, const FieldInfo& fi) {
  char out[64];
  type_word tw = fi.type;
  bool date = fi.letter == 'D' || fi.letter == 'T' || fi.letter == 'J' || fi.letter == 'L';
  if (!date) {
    int decimals = tw_decimals(fi.type);
    // A total can outgrow the field's own width, so the format is widened: 2 decimals give 16 << 5
    // | 2 beside the flags.
    tw = type_word(TW_FLOAT | TW_SIGNED | ((18 - decimals) << 5) | decimals);
  }
  size_t n = edit_value(out, sizeof out, &v, tw, fi.letter, 0);
  std::string text(out, n);
  text.erase(0, text.find_first_not_of(' '));  // the value starts at its column
  return text;
}

void show_totals(const std::string& title, const FieldInfo& fi, const ColumnTotals& t) {
  ScreenServices& s = screen();
  screen_window *w = s.new_window(s.state().default_window, 0, 7, 50, 5, 1);
  if (!w) {
    s.message_line("Can't allocate window");
    return;
  }
  s.show_window(w, title.c_str());
  for (int m = 10093; m <= 10097; m++) print_label(w, m - 10092, m);
  s.print_at_fmt(w, 0, 1, 15, "%u", t.rows);
  auto cut = [](std::string v) {
    while (!v.empty() && v.back() == '\0') v.pop_back();
    // 34 characters from column 15 end at 48, inside the 50-column window.
    return v.substr(0, 34);
  };
  if (t.rows > 0) {
    if (t.numeric) {
      s.print_at(w, 0, 2, 15, edit_number(t.min, fi).c_str());
      s.print_at(w, 0, 3, 15, edit_number(t.max, fi).c_str());
    } else {
      s.print_at(w, 0, 2, 15, cut(t.min_text).c_str());
      s.print_at(w, 0, 3, 15, cut(t.max_text).c_str());
    }
  }
  if (t.totals) {
    s.print_at(w, 0, 4, 15, edit_number(t.total, fi).c_str());
    if (t.rows > 0) s.print_at(w, 0, 5, 15, edit_number(t.total / t.rows, fi).c_str());
  }
  s.wait_acknowledge(w);
  s.free_window(w);
}

}  // namespace

void show_column_aggregates() {
  ScreenFrame *top = screen_top();
  SelQuery *q = top ? static_cast<SelQuery *>(top->query) : nullptr;
  if (!q) return;
  Column c;
  if (!find_column(top->proc, gui().aggregate_request, nullptr, c)) {
    cannot_use();
    return;
  }
  std::string label;
  for (const CustomFieldItem& item : custom_field_items(top->proc))
    if (item.field_name == field_name(c.field) && !item.label.empty()) label = item.label;
  // Without a customised label the column's name serves, and failing that the field's.
  if (label.empty()) {
    uint32_t column_name = table().rec(c.field, ot::field::size).get(ot::field::column);
    label = column_name ? table().name(column_name) : field_name(c.field);
  }
  std::string title = get_msg(10092);
  if (!label.empty()) title += " " + label;
  FieldNode *f = find_field_node(*q, c.field, nullptr);
  if (!f) {
    // A field read only as part of a whole record gets a node here, tied to that record's entry,
    // from which scan_rows works out its place in the row.
    for (FromNode *n = q->from; n && !f; n = n->next)
      if ((n->flags & nf_whole_record) && object_holds(n->object, c.field))
        f = new_field_node(*q, n, c.field);
  }
  if (!f) {
    cannot_use();
    return;
  }
  FieldInfo fi = field_info(c.field);
  ColumnTotals t;
  t.numeric = tw_numeric(fi.type);
  bool date = fi.letter == 'D' || fi.letter == 'T' || fi.letter == 'J' || fi.letter == 'L';
  // Dates can be numeric and have a minimum and maximum, but a sum or average of them means
  // nothing.
  t.totals = t.numeric && !date;
  // The screen may have read part of the query already; the totals must start at the first row.
  sel_restart(q, false, false, false);
  const GridState *g = find_grid_state(*top);
  bool filtered = g && (!g->grid_filters.empty() || !g->custom_filters.empty());
  if (!scan_rows(*q, *f, filtered, t)) return;
  show_totals(title, fi, t);
}

}  // namespace kor
