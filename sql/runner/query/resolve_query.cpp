// The resolution of a query that parsed: every field gets its object,
// undeclared objects are reported, whole records and indexes are
// loaded, fields used only inside aggregates join the row, the INSERT
// columns are matched with the SELECT, and the row is laid out.
#include <algorithm>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/type_word.h"
#include "sql/runner/rows/extraction_file.h"
#include "sql/runner/query/parse_internal.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// The query's declared objects in FROM order.
std::vector<query_object *> in_from_order(query_header *h) {
  std::vector<query_object *> v;
  for (query_object *o = h->h_objects; o; o = o->o_next) v.push_back(o);
  std::stable_sort(v.begin(), v.end(), [](const query_object *a, const query_object *b) {
    return a->o_from_pos < b->o_from_pos;
  });
  return v;
}

query_field *last_of(query_field *f) {
  while (f && f->f_selected) f = f->f_selected;
  return f;
}

void load_objects(query_header *h) {
  for (query_object *o : in_from_order(h)) {
    if (o->o_flags & O_UNDECLARED) {
      error_str(get_msg(MSG_NOT_DECLARED), o->o_name);
      continue;
    }
    if ((h->h_flags & H_SELECT_ALL) || (o->o_flags & O_WHOLE_RECORD)) {
      if (h->h_flags & H_SELECT_ALL) o->o_select_pos = last_of(h->h_selected);
      load_record_fields(o);
    }
    load_indexes(o);
  }
}

// Fields used inside aggregates that are not in the row yet.
void hidden_aggregate_fields(query_header *h) {
  if (!h->h_aggregates) return;
  query_field *last = last_of(h->h_selected);
  for (query_field *f = h->h_fields; f; f = f->f_next) {
    if (!(f->f_flags & F_IN_AGGREGATE) || (f->f_flags & (F_SELECTED | F_CALCULATED))) continue;
    bool in_row = false;
    for (query_field *s = h->h_selected; s && !in_row; s = s->f_selected) in_row = s == f;
    if (in_row) continue;
    if (last)
      last->f_selected = f;
    else
      h->h_selected = f;
    last = f;
  }
}

const char *name_of(const query_field *f) { return f->f_name ? f->f_name : ""; }

void match_insert(query_header *h) {
  const query_field *c = h->h_into_fields, *s = h->h_selected;
  for (; c && s && (s->f_flags & F_SELECTED); c = c->f_selected, s = s->f_selected) {
    if (tw_numeric(c->f_type) != tw_numeric(s->f_type)) {
      error_str(get_msg(MSG_INSERT_TYPE), name_of(c));
      return;
    }
    if (c->f_occurs != s->f_occurs) {
      error_str(get_msg(MSG_INSERT_OCCURS), name_of(c));
      return;
    }
  }
  if (c || (s && (s->f_flags & F_SELECTED))) error_str(get_msg(MSG_INSERT_COUNT), "");
}

}  // namespace

int lay_out_row(query_header *h) {
  int offset = 0;
  for (query_field *f = h->h_selected; f; f = f->f_selected) {
    if (offset > kMaxOutputRow) return offset;
    f->f_outoff = static_cast<std::int16_t>(offset);
    offset += f->f_size * std::max<int>(f->f_occurs, 1);
    if (f->f_flags & F_SELECTED && offset <= kMaxOutputRow)
      h->h_xtrsize = static_cast<std::int16_t>(offset);
  }
  if (offset <= kMaxOutputRow) h->h_rowsize = static_cast<std::int16_t>(offset);
  return offset;
}

int selected_count(const query_header *h) {
  int n = 0;
  for (const query_field *f = h->h_selected; f; f = f->f_selected)
    if (f->f_flags & F_SELECTED) ++n;
  return n;
}

void resolve_query(query_header *h) {
  query_header *saved = current_header;
  current_header = h;
  resolve_fields();
  load_objects(h);
  if (h->h_flags & H_INSERT) match_insert(h);
  hidden_aggregate_fields(h);
  lay_out_row(h);
  current_header = saved;
}

}  // namespace kor::sql
