// Column filters at run time: the filtered fetch of a screen's rows with
// its "Filtering..." popup and Cancel, the test of the row in the record
// buffers against the user's and the customisation's filters, one filter
// against the row, and its values converted to the field's type.
#include <cstdio>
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

// The characters of a CONTAINS value as a LIKE pattern; one buffer is
// enough, as every comparison consumes its value before the next push.
char contains_pattern[ColumnFilter::text_size + 3];

const char *value_text(const ColumnFilter& f, int index) {
  return index < f.value_count() ? f.value(index) : "";
}

bool is_alpha(const FieldInfo& fi) { return !tw_numeric(fi.type); }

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

// The field against the value at index, on a stack reset before and after.
bool compare_value(ColumnFilter& f, const FieldInfo& fi, int index, int flags) {
  stack_clear();
  push_field_value(fi);
  push_filter_value(f, fi, index);
  bool r = op_cmp(flags) != 0;
  stack_clear();
  return r;
}

}  // namespace

void push_filter_value(ColumnFilter& f, const FieldInfo& fi, int index) {
  const char *text = value_text(f, index);
  if (is_alpha(fi)) {
    if ((f.op & 0xF) == filter_contains) {
      std::snprintf(contains_pattern, sizeof contains_pattern, "%%%s%%", text);
      text = contains_pattern;
    }
    push_tmp(text, static_cast<type_word>(std::strlen(text)));
    return;
  }
  double v = 0;
  switch (fi.letter) {
    case TL_DATE: {
      int d = parse_date(text);
      if (d < 0) bad_value(f, "Invalid DATE value for filter", text);
      v = d < 0 ? 0 : d;
      break;
    }
    case TL_TIME: {
      int t = parse_time(text);
      if (t < 0) bad_value(f, "Invalid TIME value for filter", text);
      v = t < 0 ? 0 : t;
      break;
    }
    case TL_DATETIME: case TL_LOCALTIME: {
      int64_t t = parse_date_time(text);
      if (t >= -4 && t <= -1) {
        bad_value(f, "Invalid DATE-TIME value for filter", text);
        t = 0;
      }
      if (fi.letter == TL_DATETIME && t != 0) t -= local_offset();
      v = static_cast<double>(t);
      break;
    }
    default: {
      type_word tw = TW_COMPUTED;
      if (parse_number(text, &v, &tw) != 0) {
        bad_value(f, "Invalid NUMERIC value for filter", text);
        v = 0;
        tw = TW_COMPUTED;
      }
      push_tmp(&v, tw);
      return;
    }
  }
  push_tmp(&v, fi.type);
}

bool filter_passes(ColumnFilter& f) {
  int nibble = f.op & 0xF;
  // An entry that is no comparison no longer filters; the row is judged
  // by the other entries.
  if (nibble == 0 || nibble >= 8) {
    switch_off(f);
    return true;
  }
  FieldInfo fi = field_info(f.field);
  if ((nibble == filter_like || nibble == filter_contains) && !is_alpha(fi)) {
    if (f.state == 0)
      filter_message(nibble == filter_like ? "LIKE filter not valid for non-ALPHA fields"
                                           : "CONTAINS filter not valid for non-ALPHA fields");
    switch_off(f);
    f.state = 1;
    return true;
  }
  int flags = comparison_flags(f.op);
  bool r = compare_value(f, fi, 0, flags);
  if (nibble == filter_between && r)
    r = compare_value(f, fi, 1, CMP_LESS | CMP_EQUAL | (flags & CMP_NOCASE));
  if (nibble == filter_in)
    for (int i = 1; !r && i < f.value_count(); ++i) r = compare_value(f, fi, i, flags);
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
