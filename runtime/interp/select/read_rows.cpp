// Reading the rows of a query: the nested loop over the FROM objects in
// extraction order (positioning each on its key ranges and joins, reading
// on while the ranges hold), outer joins' null rows, completing a row
// (partners, calculated fields, WHERE, grouping), UNION members read one
// after the other, and the re-read, re-check and unload of a single row.
#include <algorithm>
#include <cstring>

#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/interp/select/sort_files.h"

namespace kor {

namespace ot = optab;

namespace {

int16_t inside_read_ = 0;
std::array<unsigned char, position_size> last_read_{};

int elem_size(uint32_t field) { return int(field_info(field).elem_size); }

bool node_forward(const FromNode *n, bool forward) {
  return forward != ((n->flags & nf_reverse_scan) != 0);
}

// Key-path fields beyond the key length: lowest (or highest) values in the
// key's order; with from_current the ordered fields keep the program's.
void fill_key_tail(const SelQuery& q, FromNode *n, bool high) {
  int off = 0;
  for (FieldNode *f = n->key_path; f; f = f->next_in_key) {
    int size = elem_size(f->field);
    bool tail = off >= n->key_length;
    off += size;
    if (!tail) continue;
    if ((q.flags & qf_from_current) && (f->flags & ff_ordered)) continue;
    bool h = high != ((f->flags & ff_desc_segment) != 0);
    key_limit_value(key_buffer() + f->record_offset, f->field, h);
  }
}

void save_key(FromNode *n) {
  int off = 0;
  for (FieldNode *f = n->key_path; f; f = f->next_in_key) {
    int size = elem_size(f->field);
    if (off + size > n->key_length) break;
    std::memcpy(n->saved_key.data() + off, key_buffer() + f->record_offset, size_t(size));
    off += size;
  }
}

// The key values of a node from its state field on (step 3 of the loop).
void build_key(SelQuery& q, FromNode *n, bool nfwd) {
  int off = 0;
  FieldNode *f = n->key_path;
  for (; f && (n->mode == 4 || f != n->state_field); f = f->next_in_key) {
    int size = elem_size(f->field);
    if (off + size > n->key_length) break;
    std::memcpy(key_buffer() + f->record_offset, n->saved_key.data() + off, size_t(size));
    off += size;
  }
  if (n->mode != 4) {
    bool past = n->mode == 2;
    for (f = n->state_field; f && ((f->flags & ff_joined) || f->ranges); f = f->next_in_key) {
      if (past) {
        bool high = nfwd != ((f->flags & ff_desc_segment) != 0);
        key_limit_value(key_buffer() + f->record_offset, f->field, high);
      } else {
        // The fields after the one repositioned start again from their
        // first alternative: any of them may hold for its new value.
        bool first = n->first_time != 0 || f != n->state_field;
        n->mode = int16_t(range_start_value(q, f, nfwd, first));
        past = n->mode == 2;
      }
    }
  }
  n->first_time = 0;
}

void position(SelQuery& q, FromNode *n, bool nfwd) {
  uint32_t word;
  if (n->mode == 3) {
    word = nfwd ? 0x0010 : 0x0020;
  } else {
    bool past = n->mode != 1;
    fill_key_tail(q, n, past == nfwd);
    // Forward: at or past the key; backward: at or before it.
    word = nfwd ? (past ? 0x0200 : 0) : (past ? 0x0100 : 0x0200);
  }
  position_object(n->object, word, key_buffer(), fetch_list(n));
  n->mode = 0;
}

[[gnu::always_inline]] inline void row_store_object(SelQuery& q, const FromNode *n,
                                                    const unsigned char *record) {
  if (n->flags & nf_whole_record) {
    std::memcpy(q.current_row + n->row_offset, record, n->record_length);
    return;
  }
  for (const CopyRun& r : n->store_runs)
    std::memcpy(q.current_row + r.row_offset, record + r.record_offset, size_t(r.bytes));
}

void outer_null_row(SelQuery& q, const FromNode *n) {
  unsigned char *row = q.current_row;
  if (n->flags & nf_whole_record) {
    table().walk(table().rec(n->object, ot::object::size).get(ot::object::record),
                 ot::record_field::size, ot::record_field::next_field, [&](const ot::Rec& r) {
                   FieldInfo fi = field_info(r.get(ot::record_field::field));
                   fill_by_type(row + n->row_offset + r.get(ot::record_field::offset), fi.type,
                                fi.letter, fi.occurs);
                 });
  }
  for (const FieldNode *f = n->object_fields; f; f = f->next_in_object) {
    unsigned char *dest = row + f->row_offset;
    if (const FieldNode *partner = joined_earlier(q, f)) {
      partner_value(q, f, partner, dest);
    } else if (!range_equality(q, f, dest) && !(n->flags & nf_whole_record)) {
      FieldInfo fi = field_info(f->field);
      fill_by_type(dest, fi.type, fi.letter, fi.occurs);
    }
  }
}

// The WHERE or HAVING condition of the row, compared in the national order.
bool condition_holds(uint32_t chain) {
  EvalStack& s = eval_stack();
  s.default_alpha_flags = CMP_NATIONAL;
  bool truth = exec::condition_true(chain, "SELECT");
  s.default_alpha_flags = 0;
  return truth;
}

void compute_field(SelQuery& q, const FieldNode *f) {
  FieldInfo fi = field_info(f->field);
  stack_clear();
  execute(f->expression);
  pop_fld(q.current_row + f->row_offset, fi.type, fi.letter);
}

}  // namespace

int16_t& inside_select_read() { return inside_read_; }
std::array<unsigned char, position_size>& last_read_position() { return last_read_; }

void compute_calculated(SelQuery& q, bool after_aggregation) {
  for (const FieldNode *f = q.calculated; f; f = f->next_in_key)
    if (((f->flags & ff_after_aggregation) != 0) == after_aggregation) compute_field(q, f);
}

bool having_holds(const SelQuery& q) { return !q.having || condition_holds(q.having); }

int finish_row(SelQuery& q, bool count) {
  for (const FieldNode *f = q.equal_partners ? q.fields : nullptr; f; f = f->next) {
    if (!(f->flags & ff_equal_partner) || f->join_ring == f) continue;
    if (std::memcmp(q.current_row + f->row_offset, q.current_row + f->join_ring->row_offset,
                    size_t(f->bytes)) != 0)
      return 0;
  }
  if (q.calculated) compute_calculated(q, false);
  if (q.where && !condition_holds(q.where)) return 0;
  if (count) q.delivered++;
  if ((q.flags & qf_grouped) && !(q.flags & qf_sort_required) && group_step(q, false) < 0) return 0;
  q.flags &= ~(qf_at_start | qf_from_current);
  if (count && (q.flags & qf_for_update) && q.from) {
    ObjectInfo& info = object_info(q.from->object);
    if (is_empty_position(info.saved_position.data())) get_position(q.from->object);
  }
  if (count && q.scroll_log) log_delivered_row(q);
  return 1;
}

namespace {

FromNode *last_node(const SelQuery& q) {
  FromNode *n = q.from;
  while (n && n->next) n = n->next;
  return n;
}

// Reads the node's next record into the key buffer and checks its key
// ranges.
[[gnu::always_inline]] inline void read_node(SelQuery& q, FromNode *n, ObjectInfo& info,
                                             unsigned char *record, bool nfwd) {
  ObjectState& st = object_state();
  st.internal_get = true;
  st.get_with_read = &info;  // the row's get is counted with its read
  inside_read_ = 1;
  int r = get_next_prev(n->object, nfwd ? 0x0001 : 0x0002, record, n->fetch);
  inside_read_ = 0;
  st.internal_get = false;
  if (st.get_with_read) {  // no read was counted
    st.get_with_read = nullptr;
    int status = iserrno;
    count_record_operation(info, RecordCount::get);
    iserrno = status;
  }
  info.row_owner = int32_t(q.select);
  if (r != 0) {
    n->state = -1;
    return;
  }
  n->state = 0;
  if (n->key_length <= 0) return;
  save_key(n);
  FieldNode *from = nullptr;
  n->state = check_key_ranges(q, n->key_path, n, record, nfwd, &from);
  if (n->state == 1) n->state_field = from;
}

// Before a read for the query: the object must not have moved since its
// last row (a statement of the query's own block that moved it ends the
// run), and must be on the node's index.
[[gnu::always_inline]] inline void claim_object(SelQuery& q, const FromNode *n, ObjectInfo& info) {
  if (!(q.flags & qf_screen_query) && info.row_owner != int32_t(q.select)) {
    q.flags |= qf_before_first | qf_after_last;
    io_error_report("GET NEXT (SELECT)", n->object, 10002, 0);
  }
  if (n->index > 0 && (info.handle < 0 || info.cur_index != n->index)) select_index(n->object, n->index);
}

// The conditions on the record's other fields and the joins checked
// after the read.
bool other_conditions_hold(SelQuery& q, FromNode *n, const unsigned char *record) {
  return (!n->condition_fields && !(n->flags & nf_post_join_checks)) ||
         check_other_conditions(q, n, record);
}

void take_program_values(SelQuery& q, FromNode *n) {
  const unsigned char *record = record_area(n->object);
  for (FieldNode *f = n->object_fields; f; f = f->next_in_object)
    if ((f->flags & ff_ordered) && !(f->flags & (ff_joined | ff_equality)))
      std::memcpy(key_buffer() + f->record_offset, record + f->record_offset,
                  size_t(elem_size(f->field)));
  n->mode = (q.flags & qf_skip_current) ? 2 : 1;
}

// 1 with a row, 0 when the node was passed through, -1 on a failure.
enum class Step { row, on, fail };

Step read_loop(SelQuery& q, FromNode *&n, bool forward) {
  while (n->state != -1) {
    bool nfwd = node_forward(n, forward);
    if (n->mode < 0) {
      n->mode = 0;
      n->state = 0;
    }
    if (n->restart) {
      n->restart = 0;
      if (n->outer_leader == n) n->group_count = q.delivered;
      for (FieldNode *f = n->key_path; f; f = f->next_in_key) f->current_alt = 0;
      n->state = n->key_path ? 1 : 0;
      n->state_field = n->key_path;
      n->mode = n->key_path ? 1 : 3;
      n->first_time = 1;
    }
    if (n->state == 1) build_key(q, n, nfwd);
    ObjectInfo& info = object_info(n->object);
    claim_object(q, n, info);
    if (q.flags & qf_from_current) take_program_values(q, n);
    if (n->mode) position(q, n, nfwd);
    info.row_owner = int32_t(q.select);
    unsigned char *record = key_buffer();
    read_node(q, n, info, record, nfwd);
    if (n->state == 0) {
      if (other_conditions_hold(q, n, record)) {
        row_store_object(q, n, record);
        n->state = (n->flags & nf_single_row) ? -1 : 0;
        if (n->next) {
          n = n->next;
          n->restart = 1;
          n->state = 0;
          continue;
        }
        if (!finish_row(q, true)) continue;
        // A row read into the sort file is locked when the file gives it.
        if ((q.flags & qf_for_update) && !(q.flags & (qf_screen_query | qf_sort_required))) {
          if (sel_reread(n->object, &q, true, false) != 0) {
            if (iserrno == 107 || !record_gone_status(iserrno)) return Step::fail;
            continue;  // gone or no longer qualifying
          }
        }
        if (q.flags & qf_distinct_by_key) {
          n->mode = 4;
          n->state = 1;
          n->state_field = n->key_path;
        }
        return Step::row;
      } else if (n->flags & nf_single_row) {
        n->state = -1;
      }
    }
    q.flags &= ~(qf_from_current | qf_skip_current);
  }
  return Step::on;
}

// The next (or previous) row of a started plain query: the node's next
// record, as it is, is the row.  The end, or a failure, goes on as the
// nested loop takes it.
int plain_next(SelQuery& q, FromNode *n, int direction);

int nested_loop(SelQuery& q, int direction) {
  bool forward = direction == sel_next || direction == sel_first;
  FromNode *n;
  if (!(q.flags & (qf_at_start | qf_from_current)) &&
      (direction == sel_next || direction == sel_previous)) {
    n = last_node(q);
    for (FromNode *m = q.from; m; m = m->next)
      if (m != n) m->restart = 0;
    if (q.group_row_current) take_row_read_last(q);
  } else {
    q.group_row_current = false;
    for (FromNode *m = q.from; m; m = m->next) {
      m->restart = 1;
      object_info(m->object).row_owner = int32_t(q.select);
    }
    n = q.from;
    n->state = 0;
    q.delivered = 0;
  }
  if (!n) return -1;
  for (;;) {
    Step s = read_loop(q, n, forward);
    if (s == Step::row) return 0;
    if (s == Step::fail) return -1;
    // A read that failed for another reason than the end of the records
    // ends the query's reading with its status: the rows are not complete.
    // The node stays where it was, so that the next read tries again.
    if (read_fault(iserrno)) {
      n->state = 0;
      return -1;
    }
    if (n->outer_leader == n && q.delivered == n->group_count) {
      n->group_count--;
      FromNode *m = n;
      for (; m && m->group == n->group; m = m->next) {
        outer_null_row(q, m);
        m->state = -1;
      }
      if (m) {
        n = m;
        n->restart = 1;
        n->state = 0;
        continue;
      }
      if (finish_row(q, true)) return 0;
    }
    n = n->previous;
    if (n) continue;
    q.flags |= forward ? qf_after_last : qf_before_first;
    if (q.delivered > 0 && (q.flags & qf_grouped) && !(q.flags & qf_sort_required) &&
        group_step(q, true) == 0) {
      log_delivered_row(q);
      return 0;
    }
    iserrno = 110;
    return -1;
  }
}

int plain_next(SelQuery& q, FromNode *n, int direction) {
  ObjectInfo& info = object_info(n->object);
  claim_object(q, n, info);
  unsigned char *record = key_buffer();
  read_node(q, n, info, record, node_forward(n, direction == sel_next));
  if (n->state != 0) return nested_loop(q, direction);
  row_store_object(q, n, record);
  q.delivered++;
  return 0;
}

// Whether the query's next row may be read by plain_next: a plain query
// that has delivered rows, going on in its direction.
bool plain_step(const SelQuery& q, int direction) {
  constexpr uint32_t moved = qf_at_start | qf_from_current | qf_skip_current | qf_before_first |
                             qf_after_last | qf_sort_built;
  if (!q.plain_rows || (q.flags & moved) || q.scroll_log) return false;
  const FromNode *n = q.from;
  return (direction == sel_next || direction == sel_previous) && n->state == 0 && n->mode == 0 &&
         !n->restart;
}

// Copies the member's output fields into the union's, in order.
void copy_member_row(SelQuery& q, const SelQuery& m) {
  const FieldNode *to = q.fields, *from = m.fields;
  for (;;) {
    while (to && !(to->flags & ff_output)) to = to->next;
    while (from && !(from->flags & ff_output)) from = from->next;
    if (!to || !from) return;
    FieldInfo d = field_info(to->field), s = field_info(from->field);
    unsigned char *dest = q.current_row + to->row_offset;
    const unsigned char *src = m.current_row + from->row_offset;
    if (d.type == s.type && d.letter == s.letter) {
      std::memcpy(dest, src, size_t(field_bytes(to->field)));
    } else {
      for (int i = 0; i < std::max(d.occurs, 1); i++)
        push_pop(i < std::max(s.occurs, 1) ? src + i * s.elem_size : src, s.type, s.letter,
                 dest + i * d.elem_size, d.type, d.letter);
    }
    to = to->next;
    from = from->next;
  }
}

int union_get(SelQuery& q, int direction) {
  if (!q.member) {
    uint32_t first = table().rec(q.select, ot::select_rec::size).get(ot::select_rec::next_member);
    if (!first || !(q.member = sel_open(first, nullptr, false))) return -1;
  }
  for (;;) {
    if (sel_get(q.member, direction) == 0) {
      copy_member_row(q, *q.member);
      current_query() = &q;
      if (q.scroll_log && !(q.flags & qf_sort_built)) log_delivered_row(q);
      return 0;
    }
    if (iserrno != 110) return -1;
    uint32_t next = table().rec(q.member->select, ot::select_rec::size).get(ot::select_rec::next_member);
    sel_close(q.member);
    q.member = next ? sel_open(next, nullptr, false) : nullptr;
    current_query() = &q;
    if (!q.member) {
      iserrno = 110;
      return -1;
    }
  }
}

}  // namespace

uint32_t fetch_list(const FromNode *n) { return n->fetch; }

int sel_get(SelQuery *q, int direction) {
  iserrno = 0;
  current_query() = q;
  q->flags &= ~qf_no_row;
  // A started plain query going on: none of the cases below applies.
  if (plain_step(*q, direction)) return plain_next(*q, q->from, direction);
  if (q->flags & qf_from_current) {
    bool reverse = q->flags & qf_reverse;
    if ((!reverse && direction == sel_previous) || (reverse && direction != sel_previous))
      q->flags &= ~qf_from_current;
  }
  if (q->scroll_log && !(q->flags & qf_from_current)) {
    int r = read_row_log(*q, direction);
    if (r <= 0) return r;
  }
  if (q->flags & (qf_before_first | qf_after_last)) {
    iserrno = 110;
    bool from_current = q->flags & qf_from_current;
    if (q->scroll_log ||
        (!from_current && ((direction == sel_next && (q->flags & qf_after_last)) ||
                           (direction == sel_previous && (q->flags & qf_before_first)))))
      return -1;
    q->flags &= ~(qf_before_first | qf_after_last);
    q->flags |= qf_at_start | qf_group_delivered;
  }
  if (q->flags & qf_sort_built) return read_sort_file(*q, direction);
  if (q->flags & qf_union) return union_get(*q, direction);
  return nested_loop(*q, direction);
}

int sel_take_row(SelQuery *q, bool take) {
  current_query() = q;
  FromNode *n = q->from;
  if (take) {
    object_info(n->object).row_owner = int32_t(q->select);
    q->flags &= ~(qf_before_first | qf_after_last);
  }
  if (n->key_path && n->key_length > 0) {
    FieldNode *from = nullptr;
    int16_t mode = n->mode;
    int r = check_key_ranges(*q, n->key_path, n, key_buffer(), node_forward(n, true), &from);
    n->mode = mode;
    if (r != 0) return 0;
  }
  if (!other_conditions_hold(*q, n, key_buffer())) return 0;
  row_store_object(*q, n, key_buffer());
  return finish_row(*q, take);
}

int sel_reread(uint32_t object, SelQuery *q, bool lock, bool unload) {
  uint32_t mode = lock ? 0x0040 : 0;
  if (!q) {
    ObjectInfo& info = object_info(object);
    if (info.obj_flags & of_no_current) {
      iserrno = 111;
      return -1;
    }
    if (get_current(object, mode, nullptr, 0) != 0) return -1;
    propagate_joined_fields(object);
    return 0;
  }
  if (!q->from || q->from->object != object) misc_error("Internal error - lost object in sel_reread");
  // The same record read again does not move the object: the query that
  // read it still owns its row.
  ObjectInfo& info = object_info(object);
  int32_t owner = info.row_owner;
  int r = get_current(object, mode, key_buffer(), fetch_list(q->from));
  int status = iserrno;
  info.row_owner = owner;
  iserrno = status;
  if (r != 0) return -1;
  if (sel_take_row(q, false)) {
    if (unload) sel_unload_row(q);
    return 0;
  }
  iserrno = 111;
  q->flags |= qf_no_row;
  return -1;
}

namespace {

// The copies of the current row into the program, in the order they are
// made: whole records first, then the other output fields.
void make_unload_plan(SelQuery& q) {
  UnloadPlan& plan = q.unload;
  plan.items.clear();
  plan.has_locals = false;
  for (FromNode *n = q.from; n; n = n->next) {
    if (!(n->flags & nf_whole_record)) continue;
    UnloadItem& it = plan.items.emplace_back();
    it.dest = record_area(n->object);
    it.row_offset = n->row_offset;
    it.bytes = n->record_length;
    it.object = n->object;
  }
  for (FieldNode *f = q.fields; f; f = f->next) {
    if (!(f->flags & ff_output) || (f->flags & (ff_equal_partner | ff_host_field))) continue;
    bool whole = f->owner && (f->owner->flags & nf_whole_record);
    if (!(f->flags & ff_calculated) && whole) continue;
    uint32_t object = f->owner ? f->owner->object : 0;
    const FieldInfo fi = cached_field(f->field);
    UnloadItem it;
    // The first element's place, checked with every element inside its area.
    it.dest = field_element(fi, object, 0, 1);
    it.row_offset = f->row_offset;
    it.occurs = int16_t(std::max(fi.occurs, 1));
    it.elem_size = fi.elem_size;
    it.bytes = uint32_t(it.occurs) * fi.elem_size;
    it.object = object;
    it.field = f->field;
    it.joins = (f->flags & ff_unload_joins) != 0;
    plan.has_locals = plan.has_locals || fi.local;
    // A field whose storage and row place follow the one before goes in
    // the same copy.
    UnloadItem *last = plan.items.empty() ? nullptr : &plan.items.back();
    if (last && last->field && !last->joins && !it.joins && last->dest + last->bytes == it.dest &&
        last->row_offset + int32_t(last->bytes) == it.row_offset) {
      last->bytes += it.bytes;
      last->occurs = it.occurs;  // its last element is the one the copy ends on
      continue;
    }
    plan.items.push_back(it);
  }
  plan.copies_only = true;
  plan.last_sub = -1;
  for (const UnloadItem& it : plan.items) {
    plan.copies_only = plan.copies_only && it.field && !it.joins;
    if (it.field) plan.last_sub = int16_t(it.occurs - 1);
  }
  ProgFrame *p = current_program();
  ScreenFrame *top = screen_top();
  plan.program = p;
  plan.data = p->data.data();
  plan.data_size = p->data.size();
  plan.top = top;
  plan.locals = top ? top->locals.data() : nullptr;
  plan.locals_size = top ? top->locals.size() : 0;
  plan.made = true;
}

bool unload_plan_holds(const UnloadPlan& plan) {
  ProgFrame *p = current_program();
  if (!plan.made || plan.program != p || plan.data != p->data.data() || plan.data_size != p->data.size())
    return false;
  if (!plan.has_locals) return true;
  ScreenFrame *top = screen_top();
  return plan.top == top && top && plan.locals == top->locals.data() &&
         plan.locals_size == top->locals.size();
}

}  // namespace

void sel_unload_row(SelQuery *q) {
  current_query() = q;
  if (!unload_plan_holds(q->unload)) make_unload_plan(*q);
  const unsigned char *row = q->current_row;
  if (q->unload.copies_only) {
    for (const UnloadItem& it : q->unload.items) std::memcpy(it.dest, row + it.row_offset, it.bytes);
    if (q->unload.last_sub >= 0) exec_state().curr_sub = q->unload.last_sub;
    return;
  }
  int16_t sub = -1;
  for (const UnloadItem& it : q->unload.items) {
    if (!it.field) {
      std::memcpy(it.dest, row + it.row_offset, it.bytes);
      propagate_joined_fields(it.object);
      continue;
    }
    sub = int16_t(it.occurs - 1);
    if (!it.joins) {
      std::memcpy(it.dest, row + it.row_offset, it.bytes);
      continue;
    }
    for (int i = 0; i < it.occurs; i++) {
      std::memcpy(it.dest + i * it.elem_size, row + it.row_offset + i * it.elem_size, it.elem_size);
      exec_state().curr_sub = int16_t(i);
      join_field(it.field, it.object);
    }
  }
  // As the element-by-element copy leaves it: the last field's last element.
  if (sub >= 0) exec_state().curr_sub = sub;
}

}  // namespace kor
