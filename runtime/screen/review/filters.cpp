// Column filters at run time: the filtered fetch of a screen's rows with
// its "Filtering..." popup and Cancel, the test of the row in the record
// buffers against the user's and the customisation's filters, one filter
// against the row, and its values converted to the field's type.
#include <cstdio>
#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/select/grid_requests.h"
#include "runtime/screen/io.h"
#include "runtime/screen/review/review.h"

namespace kor {

namespace {

// Milliseconds a filtered fetch runs before its popup shows.
constexpr int64_t kPopupDelayMs = 2000;
// The progress popup's kind for filtering.
constexpr int kFilteringPopup = 3;

constexpr const char *kFiltersDropped =
    "NOTE: Ignoring all existing column filters!\n"
    "Exit the data grid or change views to reactivate filters.";

// The message of a filter found unusable, then the message line flushed.
void filter_message(const char *text) {
  screen().message_box(app_title(), text);
  screen().flush_message_line();
}

void switch_off(ColumnFilter& f) { f.op = 0; }

// A value that does not fit the field: its message once per entry.
void bad_value(ColumnFilter& f, const char *what, const char *value) {
  if (f.state != 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s '%s'", what, value);
  filter_message(text);
  f.state = -1;
}

bool is_alpha(const FieldInfo& fi) { return !tw_numeric(fi.type); }

constexpr int kMaxValues = ColumnFilter::text_size + 1;

// An entry's values converted to its field's type once, kept while the
// entry (its place, field, operator and text) stays the same.  A value
// that does not fit keeps its message, shown when the value is used.
struct Prepared {
  const ColumnFilter *entry = nullptr;
  const ProgFrame *program = nullptr;
  uint32_t field = 0;
  int16_t op = 0;
  std::array<char, ColumnFilter::text_size> text{};
  FieldInfo fi;
  int count = 0;
  std::array<double, kMaxValues> number{};
  std::array<type_word, kMaxValues> type{};
  std::array<uint8_t, kMaxValues> length{};
  std::array<const char *, kMaxValues> bad{};  // the message of a value that does not fit
  // A CONTAINS value as a LIKE pattern: "%" + text + "%".
  std::array<char, ColumnFilter::text_size + 3> pattern{};
  uint8_t pattern_length = 0;

  bool holds(const ColumnFilter& f) const {
    return entry == &f && program == current_program() && field == f.field && op == f.op &&
           text == f.text;
  }
};

constexpr int kPreparedSlots = 32;
Prepared prepared[kPreparedSlots];
int next_slot = 0;

void convert(Prepared& p, const char *text, int i) {
  p.length[size_t(i)] = static_cast<uint8_t>(std::strlen(text));
  p.type[size_t(i)] = p.fi.type;
  double& v = p.number[size_t(i)];
  const char *&bad = p.bad[size_t(i)];
  switch (is_alpha(p.fi) ? TL_ALPHA : p.fi.letter) {
    case TL_ALPHA:
      break;
    case TL_DATE: {
      int d = parse_date(text);
      if (d < 0) bad = "Invalid DATE value for filter";
      v = d < 0 ? 0 : d;
      break;
    }
    case TL_TIME: {
      int t = parse_time(text);
      if (t < 0) bad = "Invalid TIME value for filter";
      v = t < 0 ? 0 : t;
      break;
    }
    case TL_DATETIME: case TL_LOCALTIME: {
      int64_t t = parse_date_time(text);
      if (t >= -4 && t <= -1) {
        bad = "Invalid DATE-TIME value for filter";
        t = 0;
      }
      if (p.fi.letter == TL_DATETIME && t != 0) t -= local_offset();
      v = static_cast<double>(t);
      break;
    }
    default: {
      type_word tw = TW_COMPUTED;
      if (parse_number(text, &v, &tw) != 0) {
        bad = "Invalid NUMERIC value for filter";
        v = 0;
        tw = TW_COMPUTED;
      }
      p.type[size_t(i)] = tw;
      break;
    }
  }
}

Prepared& prepare(const ColumnFilter& f) {
  for (Prepared& p : prepared)
    if (p.holds(f)) return p;
  Prepared& p = prepared[next_slot];
  next_slot = (next_slot + 1) % kPreparedSlots;
  p = Prepared{};
  p.entry = &f;
  p.program = current_program();
  p.field = f.field;
  p.op = f.op;
  p.text = f.text;
  p.fi = field_info(f.field);
  p.count = std::max(f.value_count(), 2);  // BETWEEN reads a second value, "" when missing
  for (int i = 0; i < p.count && i < kMaxValues; ++i)
    convert(p, i < f.value_count() ? f.value(i) : "", i);
  int n = std::snprintf(p.pattern.data(), p.pattern.size(), "%%%s%%", f.value(0));
  p.pattern_length = static_cast<uint8_t>(std::clamp(n, 0, int(p.pattern.size()) - 1));
  return p;
}

void push_prepared(ColumnFilter& f, const Prepared& p, int index) {
  size_t i = size_t(index);
  if (p.bad[i]) bad_value(f, p.bad[i], index < f.value_count() ? f.value(index) : "");
  if (!is_alpha(p.fi)) {
    push_tmp(&p.number[i], p.type[i]);
    return;
  }
  if ((f.op & 0xF) == filter_contains && index == 0) {
    push_tmp(p.pattern.data(), p.pattern_length);
    return;
  }
  push_tmp(index < f.value_count() ? f.value(index) : "", p.length[i]);
}

// The field's value as it stands in the record buffers.
void push_field_value(const FieldInfo& fi) {
  push_fld(field_element(fi, 0, 0, 0), fi.type, fi.letter);
}

// The comparison flags of the operator's low nibble.
int comparison_flags(int16_t op) {
  int flags;
  switch (op & 0xF) {
    case filter_less: flags = CMP_LESS; break;
    case filter_greater: flags = CMP_GREATER; break;
    case filter_between: flags = CMP_GREATER | CMP_EQUAL; break;
    case filter_like: case filter_contains: flags = CMP_EQUAL | CMP_LIKE; break;
    default: flags = CMP_EQUAL; break;
  }
  if (op & filter_ignore_case) flags |= CMP_NOCASE;
  return flags;
}

// The field against the values of one filter: the field's value is taken
// from the record buffers once, and each comparison runs on a stack reset
// before and after it.
struct Comparison {
  ColumnFilter& f;
  const Prepared& p;
  stack_item field;
  Comparison(ColumnFilter& entry, const Prepared& prepared) : f(entry), p(prepared) {
    stack_clear();
    push_field_value(p.fi);
    field = stack_top_item();
    stack_clear();
  }
  bool against(int index, int flags) {
    EvalStack& st = eval_stack();
    st.items[0] = field;
    st.top = 0;
    push_prepared(f, p, index);
    bool r = op_cmp(flags) != 0;
    stack_clear();
    return r;
  }
};

}  // namespace

void push_filter_value(ColumnFilter& f, int index) {
  const Prepared& p = prepare(f);
  if (index >= 0 && index < p.count) push_prepared(f, p, index);
}

bool filter_passes(ColumnFilter& f) {
  int nibble = f.op & 0xF;
  // An entry that is no comparison no longer filters; the row is judged
  // by the other entries.
  if (nibble == 0 || nibble >= 8) {
    switch_off(f);
    return true;
  }
  const Prepared& p = prepare(f);
  if ((nibble == filter_like || nibble == filter_contains) && !is_alpha(p.fi)) {
    if (f.state == 0)
      filter_message(nibble == filter_like ? "LIKE filter not valid for non-ALPHA fields"
                                           : "CONTAINS filter not valid for non-ALPHA fields");
    switch_off(f);
    f.state = 1;
    return true;
  }
  int flags = comparison_flags(f.op);
  Comparison c(f, p);
  bool r = c.against(0, flags);
  if (nibble == filter_between && r) r = c.against(1, CMP_LESS | CMP_EQUAL | (flags & CMP_NOCASE));
  if (nibble == filter_in)
    for (int i = 1; !r && i < f.value_count(); ++i) r = c.against(i, flags);
  if (f.state == -1) {
    switch_off(f);
    f.state = 1;
    return true;
  }
  f.state = 1;
  return (f.op & filter_negated) ? !r : r;
}

int filter_list_passes(std::list<ColumnFilter>& list) {
  for (ColumnFilter& f : list) {
    if (f.highlight || f.op == 0) continue;
    if (!filter_passes(f)) return -1;
  }
  return 0;
}

int row_passes_filters() {
  ScreenFrame *s = screen_top();
  if (!s) return 0;
  s->flags &= ~SF_ROW_MARKED;
  if (!find_grid_state(*s)) return 0;
  GridState& g = grid_state(*s);
  if (!g.grid_filters.empty()) {
    bool highlight = s->flags & SF_FILTER_HIGHLIGHT;
    bool mark_passing = s->flags & SF_FILTER_PASSING;
    if (filter_list_passes(g.grid_filters) != 0) {
      if (!highlight) return -1;
      if (!mark_passing) s->flags |= SF_ROW_MARKED;
    } else if (highlight && mark_passing) {
      s->flags |= SF_ROW_MARKED;
    }
  }
  if (!g.custom_filters.empty() && filter_list_passes(g.custom_filters) != 0) return -1;
  return 0;
}

int fetch_row(int direction) {
  ScreenFrame *s = screen_top();
  auto *q = s ? static_cast<SelQuery *>(s->query) : nullptr;
  if (!q || (s->flags & SF_FILTERS_DROPPED)) return -1;
  const GridState *g = find_grid_state(*s);
  bool timed = g && !g->grid_filters.empty() && !(s->flags & SF_EXPORT);
  ScreenState& st = screen().state();
  auto saved_allowed = st.break_allowed;
  int64_t start = 0;
  if (timed) {
    st.break_allowed = 1;
    st.progress_cancel = false;
    start = gui().clock_ms();
  }
  bool popup = false, cancelled = false;
  int result = -1;
  for (;;) {
    if (sel_get(q, direction) != 0) break;
    sel_unload_row(q);
    if (row_passes_filters() == 0) {
      result = 0;
      break;
    }
    if (!timed) continue;
    gui().gui_idle_pump();
    if (popup) {
      if (st.progress_cancel) {
        cancelled = true;
        break;
      }
    } else if (gui().clock_ms() - start > kPopupDelayMs) {
      screen().show_progress(kFilteringPopup);
      popup = true;
    }
  }
  st.break_allowed = saved_allowed;
  if (popup) {
    screen().clear_message_line();
    screen().show_progress(0);
    if (cancelled && !(s->flags & SF_EXPORT)) {
      grid_state(*s).grid_filters.clear();
      screen().message_box(app_title(), kFiltersDropped);
      s->flags |= SF_FILTERS_DROPPED;
      result = -1;
    }
  }
  st.progress_cancel = false;
  return result;
}

}  // namespace kor
