// Detail lines, breaks, subtotals, totals, labels and report links.
#include "sql/reports/lst/lst_print.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/hooks.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "sql/reports/calc/report_links.h"
#include "sql/reports/lst/lst_calc.h"
#include "sql/reports/lst/lst_messages.h"
#include "sql/reports/lst/lst_output.h"

namespace kor::reports {

namespace {

LstLayout &layout() { return lst_layout(); }

bool printed(const report_field *f) { return !(f->rf_flags & RF_SUPPRESS); }

double number_of(const report_field *f, const unsigned char *record) {
  double v = 0;
  fld_to_dbl(record + f->rf_offset, f->rf_type, &v);
  return v;
}

// Numeric fields are compared as doubles after conversion, others by their stored bytes and type.
int compare_field(const report_field *f, const unsigned char *a, const unsigned char *b) {
  if (tw_numeric(f->rf_type)) {
    double x = number_of(f, a), y = number_of(f, b);
    return val_cmp(&x, &y, TW_COMPUTED, TW_COMPUTED);
  }
  return val_cmp(a + f->rf_offset, b + f->rf_offset, f->rf_type, f->rf_type);
}

// One differing field is enough; an empty set never differs.
bool set_differs(const field_set &set, const unsigned char *a, const unsigned char *b) {
  for (const report_field *f : set)
    if (compare_field(f, a, b) != 0) return true;
  return false;
}

std::string edited(const stack_item &value, const report_field *f) {
  // The buffer has at least one character even for a width of 0. It is then cut to the length
  // edit_at returns, and a negative length gives an empty text.
  std::string out(static_cast<std::size_t>(std::max(f->rf_width, 1)), ' ');
  int n = edit_at(out.data(), f->rf_width, value, f->rf_disp_type,
                  f->rf_disp_letter ? f->rf_disp_letter : f->rf_letter,
                  f->rf_has_picture ? &f->rf_picture : nullptr);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

std::string edit_field(const report_field *f, const unsigned char *record) {
  // The value stack is emptied before and after, so nobody may keep a value on it across this
  // call.
  stack_clear();
  push_fld(record + f->rf_offset, f->rf_type, f->rf_letter);
  std::string text = edited(stack_top_item(), f);
  stack_clear();
  return text;
}

std::string edit_number(double v, const report_field *f) {
  stack_clear();
  push_number(v);
  std::string text = edited(stack_top_item(), f);
  stack_clear();
  return text;
}

// "<title lines> = " and the value.
std::string title_and_value(const report_field *f, const std::string &value) {
  // Blank title lines are left out. Titles "Net" and "Amount" with the value "12.50" give "Net
  // Amount =  12.50".
  std::string text;
  for (const std::string &t : f->rf_titles) {
    std::string line = without_blanks(t);
    if (!line.empty()) text += line + " ";
  }
  return text + "= " + " " + without_blanks(value);
}

// ---- report links --------------------------------------------------------

report_field *field_named(const std::string &name) {
  // The first match in list order is taken, so an extracted field comes before a work field of the
  // same name, and element 0 before the others.
  for (report_field &f : layout().fields)
    if (names_match(f.rf_name, name)) return &f;
  return nullptr;
}

// Hands the field to the shared link code as an untyped pointer; line_link casts it back.
const void *field_of_name(const std::string &name) { return field_named(name); }

// The field's link with its value for this line.
drill_template *line_link(report_desc &r, const report_field *f, const unsigned char *record) {
  drill_template *d = report_link(r, f, f->rf_name, f->rf_link_text, field_of_name);
  // The references in the link are filled from the given record, so this has to be repeated for
  // each printed line.
  report_link_value(d, field_of_name, [&](const void *ref) {
    return edit_field(static_cast<const report_field *>(ref), record);
  });
  return d;
}

void mark_link(PrintLine &line, const report_field *f, const std::string &value,
               const unsigned char *record) {
  LstOutput &out = lst_output();
  if (!out.xml_report() || f->rf_link_text.empty()) return;
  std::size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return;
  std::size_t last = value.find_last_not_of(' ');
  drill_template *d = line_link(out.report(), f, record);
  // Only the visible part of the value is linked. The value "  42" in a field at column 10 marks
  // columns 12 and 13.
  for (std::size_t i = first; i <= last; ++i) {
    std::size_t col = static_cast<std::size_t>(f->rf_column) + i;
    if (col < line.links.size()) line.links[col] = d;
  }
}

// ---- labels --------------------------------------------------------------

struct LabelRow {
  // One text for each title line, holding the labels placed side by side so far; count says how
  // many.
  std::vector<std::string> lines;
  int count = 0;
};
LabelRow labels;

void add_label() {
  LstLayout &l = layout();
  run_title_blocks();
  // A full row is printed only when another label arrives, so the last row stays pending until
  // flush_labels is called at the end.
  if (labels.count == l.labels_across) flush_labels();
  if (labels.lines.empty()) labels.lines.assign(static_cast<std::size_t>(l.title_lines), "");
  std::size_t at = static_cast<std::size_t>(labels.count * l.label_width);
  for (int k = 0; k < l.title_lines; ++k) {
    std::string &row = labels.lines[static_cast<std::size_t>(k)];
    // Pads the row up to where this label begins. With a label width of 40 the third label (count
    // 2) starts at column 80, however short the earlier ones are.
    row.resize(at, ' ');
    row +=
        l.headings[static_cast<std::size_t>(k)].substr(0, static_cast<std::size_t>(l.label_width));
  }
  ++labels.count;
}

// ---- the value lines of breaks and totals --------------------------------

PrintLine &fresh(PrintLine &line) {
  line.clear();
  return line;
}

// A line of '-' under each field, then one of their values; whether any
// was printed.
template <class Value>
bool value_lines(const std::vector<report_field *> &fields, Value value) {
  if (fields.empty()) return false;
  LstOutput &out = lst_output();
  PrintLine line;
  fresh(line).bold_row = true;
  for (const report_field *f : fields)
    line.put(f, std::string(static_cast<std::size_t>(f->rf_width), '-'), true, true);
  // Keeps the underline and the values together on one page, except on the screen.
  out.hold_on_page();
  out.print(line);
  // Set again because print has cleared the line.
  line.bold_row = true;
  for (const report_field *f : fields) line.put(f, edit_number(value(f), f), true, true);
  out.print(line);
  return true;
}

void span_line(const std::string &text, bool left) {
  PrintLine line;
  fresh(line).set_span(text, left);
  lst_output().print(line);
}

}  // namespace

namespace {

// Whether a level with WITHIN values breaks at the record, its range
// moved on over every value not above the record's.
bool within_break(subtotal_level &lv, const unsigned char *record) {
  // Only the first break field is compared with the WITHIN values.
  const report_field *b = lv.sl_breaks->front();
  bool broke = false;
  if (!lv.sl_within.empty()) {
    double v = number_of(b, record);
    // The values must ascend, as the loop stops at the first one above the record's. With 100,
    // 200, 300 and a record of 250, sl_range goes from 0 to 2 and the level breaks; a following
    // 260 moves nothing and does not break.
    while (lv.sl_range < static_cast<int>(lv.sl_within.size()) &&
           lv.sl_within[static_cast<std::size_t>(lv.sl_range)] <= v) {
      ++lv.sl_range;
      broke = true;
    }
    return broke;
  }
  // The record's bytes are taken at full field length, which is why the WITHIN texts are padded to
  // the same length.
  std::string v(reinterpret_cast<const char *>(record + b->rf_offset),
                static_cast<std::size_t>(b->rf_size));
  while (lv.sl_range < static_cast<int>(lv.sl_within_text.size()) &&
         lv.sl_within_text[static_cast<std::size_t>(lv.sl_range)] <= v) {
    ++lv.sl_range;
    broke = true;
  }
  return broke;
}

}  // namespace

void reset_subtotals(const unsigned char *record) {
  for (subtotal_level &lv : layout().subtotals) {
    lv.sl_value = 0;
    lv.sl_range = 0;
    // The result is dropped on purpose: limits already reached by the starting record are passed
    // over and do not count as a break later.
    if (lv.sl_within_count() > 0) within_break(lv, record);
  }
}

void test_breaks(const unsigned char *current, const unsigned char *previous) {
  auto &levels = layout().subtotals;
  // The first level that breaks takes all later ones with it. If level 1 of 0, 1, 2 breaks, the
  // subtotals of 1 and 2 are printed together, level 2's range is worked out anew, and the search
  // ends, so no level is printed twice.
  for (std::size_t i = 0; i < levels.size(); ++i) {
    subtotal_level &lv = levels[i];
    bool broke = lv.sl_within_count() > 0 ? within_break(lv, current)
                                          : set_differs(*lv.sl_breaks, current, previous);
    if (!broke) continue;
    print_subtotals(static_cast<int>(i));
    // the later levels' ranges from the current record
    for (std::size_t j = i + 1; j < levels.size(); ++j) {
      subtotal_level &later = levels[j];
      later.sl_range = 0;
      if (later.sl_within_count() > 0) within_break(later, current);
    }
    return;
  }
}

// Extracted fields are added in the first pass and work fields in the second. A field flagged for
// both adds the same value to its total and its subtotal.
void accumulate(const unsigned char *record) {
  for (bool work : {false, true}) {
    for (report_field &f : layout().fields) {
      if (!(f.rf_flags & (RF_TOTAL | RF_SUBTOTAL)) || ((f.rf_flags & RF_WORK) != 0) != work)
        continue;
      double v = number_of(&f, record);
      if (f.rf_flags & RF_TOTAL) f.rf_total += v;
      if ((f.rf_flags & RF_SUBTOTAL) && f.rf_subtotal) f.rf_subtotal->sl_value += v;
    }
  }
}

bool unique_record_changed(const unsigned char *current, const unsigned char *previous) {
  const field_set *set = layout().unique_record;
  // Without a unique record set the answer is false.
  return set && set_differs(*set, current, previous);
}

// The printed values come from shown, while current and previous serve only to detect changes. The
// first line has nothing to be compared with and skips those tests.
void detail_line(const unsigned char *shown, const unsigned char *current,
                 const unsigned char *previous, bool first) {
  LstLayout &l = layout();
  LstOutput &out = lst_output();
  if (!first) {
    for (const field_set *set : l.new_page_sets)
      if (set_differs(*set, current, previous)) out.new_page();
    for (const field_set *set : l.unique_sets) {
      bool changed = set_differs(*set, current, previous);
      for (report_field *f : *set) {
        // RF_BLANK stays on the field between lines, so a change has to clear it as well as a
        // repeat set it. Where a field is in several sets, the last set decides.
        if (changed)
          f->rf_flags &= static_cast<std::uint16_t>(~RF_BLANK);
        else
          f->rf_flags |= RF_BLANK;
      }
    }
  }
  // Labels still get the page and blanking tests above, but no detail line of their own.
  if (l.flags & LF_LABELS) {
    add_label();
    return;
  }
  PrintLine line;
  line.clear();
  bool delimited = (l.flags & LF_NO_HEADINGS) != 0;
  for (const report_field &f : l.fields) {
    if (!printed(&f) || (f.rf_flags & RF_BLANK)) continue;
    bool numeric = tw_numeric(f.rf_type);
    // Such a field shows the subtotal collected so far in its column, in place of the record's
    // value.
    if ((f.rf_flags & RF_SHOWS_SUBTOTAL) && f.rf_subtotal) {
      line.put(&f, edit_number(f.rf_subtotal->sl_value, &f), numeric, true);
    } else {
      std::string value = edit_field(&f, shown);
      line.put(&f, value, numeric);
      mark_link(line, &f, value, shown);
    }
    // The bar goes into the column right after the field, in the text only, so an HTML table does
    // not show it.
    if (delimited) line.put_text(f.rf_column + f.rf_width, "|");
  }
  out.print(line);
}

// Works from the given level to the last, in three steps: printed fields as one row of values
// under their columns, suppressed fields as a titled line each, then the fields calculated at
// subtotal time.
void print_subtotals(int from) {
  auto &levels = layout().subtotals;
  std::vector<report_field *> shown;
  std::vector<subtotal_level *> range;
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < levels.size(); ++i) {
    range.push_back(&levels[i]);
    report_field *f = levels[i].sl_field;
    if (printed(f) && !(f->rf_flags & RF_SHOWS_SUBTOTAL)) shown.push_back(f);
  }
  bool any = value_lines(shown, [](const report_field *f) { return f->rf_subtotal->sl_value; });
  for (subtotal_level *lv : range) {
    report_field *f = lv->sl_field;
    if (printed(f) || (f->rf_flags & RF_SUBTOTAL_TIME)) continue;
    span_line(title_and_value(f, edit_number(lv->sl_value, f)), false);
    any = true;
  }
  for (subtotal_level *lv : range) {
    report_field *f = lv->sl_field;
    if (!(f->rf_flags & RF_SUBTOTAL_TIME)) continue;
    // The chain runs before its line is edited, so that line shows sl_value as it stands after the
    // calculation.
    run_lst_chain(f->rf_calc);
    span_line(title_and_value(f, edit_number(lv->sl_value, f)), false);
    any = true;
  }
  if (any && lst_output().page_full()) lst_output().new_page();
  // Reset only after every line is out, because the chains run above may still need the other
  // levels' subtotals.
  for (subtotal_level *lv : range) lv->sl_value = 0;
}

void print_totals() {
  LstLayout &l = layout();
  if (!(l.flags & (LF_TOTAL | LF_SUBTOTAL))) return;
  // Printed totals share one row under their columns; the suppressed ones follow as "Total "
  // lines.
  std::vector<report_field *> shown;
  for (report_field &f : l.fields)
    if ((f.rf_flags & RF_TOTAL) && printed(&f)) shown.push_back(&f);
  value_lines(shown, [](const report_field *f) { return f->rf_total; });
  if (!(l.flags & LF_SUBTOTAL) && lst_output().page_full()) lst_output().new_page();
  for (report_field &f : l.fields)
    if ((f.rf_flags & RF_TOTAL) && !printed(&f))
      span_line(get_msg(LM_TOTAL) + title_and_value(&f, edit_number(f.rf_total, &f)), true);
  // Calculated last, when the accumulated totals are complete and already printed.
  for (report_field &f : l.fields) {
    if (!(f.rf_flags & RF_TOTAL_TIME)) continue;
    run_lst_chain(f.rf_calc);
    span_line(title_and_value(&f, edit_number(f.rf_total, &f)), false);
  }
}

void flush_labels() {
  LstLayout &l = layout();
  // With no label pending nothing is printed, so calling this twice does no harm.
  if (labels.count == 0) return;
  for (const std::string &row : labels.lines) {
    PrintLine line;
    line.clear();
    // A row wider than the report is cut at the report width.
    line.put_text(0, row.substr(0, static_cast<std::size_t>(l.report_width)));
    lst_output().print(line);
  }
  // Emptied so that add_label sets up fresh rows for the next label.
  labels.lines.clear();
  labels.count = 0;
}

}  // namespace kor::reports
