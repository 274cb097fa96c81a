// The record loop of the main query: each level reads its object on the
// planned index from the first record, the levels after it run for every
// record, and each complete row is tested and written.  A read that fails
// with anything but the end of the records ends the run with the I/O
// error report: a short result is never reported as complete.
#include "sql/runner/rows/record_loop.h"

#include <unistd.h>

#include <cerrno>
#include <signal.h>

#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

#include "runtime/base/edit/edit.h"
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/verb_codes.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/base/messages/messages.h"
#include "sql/runner/query/sql_builtins.h"
#include "sql/runner/changes/data_changes.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/error_reports.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/rows/external_sort.h"
#include "sql/runner/rows/extraction_writer.h"
#include "sql/runner/rows/excel_output.h"
#include "sql/runner/rows/text_output.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/query/query_ops.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Row combinations of the main query that reached qualify_row, counted before WHERE is tested.
long tested = 0;
bool interrupted = false;  // SIGINT during the loop: it unwinds and the run goes on
bool row_mode = false;  // while a finished row is grouped: fields from the output row
bool written_any = false;              // a row was written (for DISTINCT)
// Needed because grouping uses h_prev_outbuf for the row after the group, which leaves no room
// there for the row written last.
unsigned char *grouped_last = nullptr; // the row written last while grouping

constexpr uint32_t kModeFirst = 0x0010, kModeNext = 0x0001;

}  // namespace

// Finds the op after which evaluation goes on once a condition is known. A true result on an
// or-linked op, or a false one on an op not or-linked, has settled the connective, so the walk
// climbs through q_first and skips the other side; otherwise it stops. In "A OR B" with A
// or-linked, a false A returns A itself, and B is evaluated next through q_next. An op without a
// link ends the climb.
const query_op *condition_walk(const query_op *op, bool truth) {
  for (;;) {
    bool or_linked = (op->q_operand & kOrLink) != 0;
    if (truth != or_linked) return op;
    const query_op *up = op_ptr<query_op>(op->q_first);
    if (!up) return op;
    op = up;
  }
}

namespace {

unsigned char *field_data(const query_field *f) {
  // Calculated columns have no place in a record. In row mode the record buffers already hold a
  // later record than the group's, so stored columns come from the output row as well.
  if ((f->f_flags & F_CALCULATED) || row_mode) return current_header->h_outbuf + f->f_outoff;
  return f->f_object->o_record + f->f_offset;
}

const query_op *pushselect(const query_op *op);

// An aggregate's value for the group just ended.
void aggregate_value(aggregate_entry *e) {
  if (e->ag_token == VERB_COUNT) {
    push_number(e->ag_count);
    return;
  }
  // An aggregate that took in no value gives the number 0.
  if (!e->ag_accumulator) {
    double zero = 0;
    push_tmp(&zero, TW_COMPUTED);
    return;
  }
  if (e->ag_token == VERB_AVERAGE && e->ag_count > 0) *static_cast<double *>(e->ag_accumulator) /= e->ag_count;
  push_tmp(e->ag_accumulator, e->ag_type);
}

}  // namespace

// Runs a chain of postfix ops on the evaluation stack, following q_next. Comparisons, connectives
// and sub-queries may replace op with a later one, and the q_next of that op is then taken.
// Subscripts and call arguments are chains of their own, run by recursion.
void run_expression(const query_op *op) {
  while (op) {
    switch (op->q_opcode) {
      case 0: break;
      case QOP_COMPARE: op = condition_walk(op, op_cmp(op->q_operand) != 0); break;
      // An AND reached in sequence passes on true and an OR false; the opposite results are led on
      // by condition_walk from the operand that settled them.
      case QOP_AND: op = condition_walk(op, true); break;
      case QOP_OR: op = condition_walk(op, false); break;
      case QOP_MUL: op_mul(); break;
      case QOP_DIV: op_div(); break;
      case QOP_ADD: op_add(); break;
      case QOP_SUB: op_sub(); break;
      case QOP_REM: op_mod(); break;
      case QOP_NEG: op_neg(); break;
      case QOP_FIELD: {
        const query_field *f = op_ptr<query_field>(op->q_second);
        push_fld(field_data(f) + element_offset(f, op_ptr<query_op>(op->q_third)), f->f_type, f->f_letter);
        break;
      }
      case QOP_LITERAL: {
        char letter = tw_numeric(op->q_operand) ? TL_NUMBER : TL_ALPHA;
        push_fld(op_ptr<unsigned char>(op->q_first), op->q_operand, letter);
        break;
      }
      case QOP_ARGUMENT: run_expression(op_ptr<query_op>(op->q_first)); break;
      case QOP_CALL: call_builtin(int(op->q_first), op->q_operand); break;
      case QOP_FIELD_REF: push_number(field_reference(op_ptr<query_field>(op->q_first))); break;
      case QOP_AGGREGATE: aggregate_value(op_ptr<aggregate_entry>(op->q_first)); break;
      // pushselect also carries out a comparison that follows the sub-query, so it returns the op
      // from which to go on.
      case QOP_SUBQUERY: op = pushselect(op); break;
      default: exec_error("%s", "Internal error in operations table - aborting");
    }
    op = op->q_next;
  }
}

std::size_t element_offset(const query_field *f, const query_op *subscript) {
  if (!subscript) return 0;
  run_expression(subscript);
  long n = dbl_to_long(entry_number(stack_top_item()));
  // Takes the subscript off again, so the operands below it are as they were for the enclosing
  // expression.
  --eval_stack().top;
  // Subscripts count from 1: with 12 elements of 4 bytes, 3 gives offset 8, while 0 and 13 are
  // reported as errors.
  if (n < 1 || n > f->f_occurs) subscript_error(f->f_name, n);
  return std::size_t(n - 1) * std::size_t(f->f_size);
}

long rows_tested() { return tested; }
int query_interrupted() { return interrupted ? SIGINT : 0; }

void interrupt_query(int sig) {
  // The handler is replaced first, so a second SIGINT leaves through prog_exit. The first one just
  // sets the flag, which read_next and join_level test to unwind the levels.
  catch_signal(SIGINT, [](int second) { prog_exit(second); });
  interrupted = true;
  sql_message(std::string(get_msg(MSG_INTERRUPTED)) + " " + std::to_string(sig));
}
void start_query_loop() {
  interrupted = false;
  catch_signal(SIGINT, interrupt_query);
}
void end_query_loop() { interrupted = false; }
void reset_rows_tested() { tested = 0; }

namespace {

// Computes the calculated columns into the output row, then tests WHERE. The stack is cleared
// before each expression, and WHERE must leave exactly one entry on it, whose nonzero value
// accepts the row. Without WHERE the row is accepted.
bool qualify_row() {
  query_header *h = current_header;
  if (h == first_header) ++tested;
  for (query_field *f = h->h_selected; f; f = f->f_selected) {
    // Columns with an aggregate are left out, as their value is not known until the group ends;
    // group_row fills them.
    if ((f->f_flags & (F_CALCULATED | F_AGGREGATE)) != F_CALCULATED) continue;
    stack_clear();
    run_expression(f->f_expr);
    pop_fld(h->h_outbuf + f->f_outoff, f->f_type, f->f_letter);
  }
  if (!h->h_where) return true;
  stack_clear();
  run_expression(h->h_where);
  if (stack_depth() != 1) exec_error("%s", "Internal error in operations table - aborting");
  return entry_number(stack_top_item()) != 0;
}

// Aggregates or HAVING without a GROUP BY list are enough: the whole result is then one group.
bool grouped(const query_header *h) { return h->h_aggregates || h->h_group || h->h_having; }

bool same_column(const query_header *h, const query_field *f) {
  // After the swap in group_row, h_outbuf holds the earlier row and h_prev_outbuf the one just
  // produced.
  return key_cmp(h->h_outbuf + f->f_outoff, h->h_prev_outbuf + f->f_outoff, std::size_t(f->f_size),
                 f->f_type) == 0;
}

// Takes the row in the output row into one aggregate.
void proc_aggr(query_header *h, aggregate_entry *e, bool group_ends) {
  // A DISTINCT aggregate on a plain field skips a value that the next row repeats and takes the
  // last of the run. For 5, 5, 7 the first 5 is skipped, the second is taken, and 7 is taken
  // because the group ends there. Equal values must therefore be neighbours to count once.
  if (e->ag_distinct && !group_ends && e->ag_arg && e->ag_arg->q_opcode == QOP_FIELD &&
      same_column(h, op_ptr<query_field>(e->ag_arg->q_second)))
    return;
  if (e->ag_token == VERB_COUNT) {
    ++e->ag_count;
    return;
  }
  stack_clear();
  run_expression(e->ag_arg);
  stack_item& v = stack_top_item();
  bool number = entry_is_number(v);
  // A count of 0 marks the first value of a group, which sets the accumulator and its type instead
  // of being combined with what the last group left.
  if (e->ag_count == 0) {
    if (number) {
      if (!e->ag_accumulator || !tw_numeric(e->ag_type)) e->ag_accumulator = bss_alloc(sizeof(double));
      e->ag_type = TW_COMPUTED;
      *static_cast<double *>(e->ag_accumulator) = v.num;
    } else {
      e->ag_accumulator = bss_savemem(v.text, tw_alpha_len(v.type));
      e->ag_type = v.type;
    }
  } else if (e->ag_token == VERB_SUM || e->ag_token == VERB_AVERAGE) {
    *static_cast<double *>(e->ag_accumulator) += entry_number(v);
  } else if (e->ag_token == VERB_MAX || e->ag_token == VERB_MIN) {
    int c;
    if (number) {
      c = val_cmp(e->ag_accumulator, &v.num, TW_COMPUTED, TW_COMPUTED);
    } else {
      c = coll_cmp(static_cast<const unsigned char *>(e->ag_accumulator), tw_alpha_len(e->ag_type), v.text,
                   tw_alpha_len(v.type));
    }
    // c is the order of the kept value against the new one: with 4 kept and 9 new it is negative,
    // so MAX takes 9 and MIN stays at 4.
    if ((e->ag_token == VERB_MAX) ? c < 0 : c > 0) {
      if (number) {
        *static_cast<double *>(e->ag_accumulator) = v.num;
      } else {
        e->ag_accumulator = bss_savemem(v.text, tw_alpha_len(v.type));
        e->ag_type = v.type;
      }
    }
  } else {
    misc_error("%s", "Internal error in proc_aggr");
  }
  ++e->ag_count;
  stack_clear();
}

// A produced row into its group: 0 when the group in the output row is
// to be written, -1 when the row was absorbed or the group refused.
int group_row(query_header *h, bool last) {
  // Grouping runs one row behind. The swap puts the new row aside and brings back the one before
  // it, which is taken into the aggregates now that its successor is known. For A1, A2, B1 grouped
  // by letter, A1 is held, A2 absorbs A1, B1 absorbs A2 and ends group A, and the final call with
  // last set absorbs B1 and ends group B.
  std::swap(h->h_outbuf, h->h_prev_outbuf);
  // The first row has no predecessor; it is just held, and the cleared flag tells finish_groups
  // that a group is open.
  if (h->h_flags & H_NOT_GROUPED) {
    h->h_flags &= uint16_t(~H_NOT_GROUPED);
    return -1;
  }
  // With an empty group list, same stays true until the final call, which makes the whole result
  // one group.
  bool same = !last;
  if (same)
    for (const field_list *g = h->h_group; g && same; g = g->fl_next) same = same_column(h, g->fl_field);
  row_mode = true;
  // The row in h_outbuf belongs to the group even when that group ends, so it is taken in before
  // any aggregate column is computed.
  for (aggregate_entry *e = h->h_aggregates; e; e = e->ag_next) proc_aggr(h, e, !same);
  row_mode = false;
  if (same) return -1;
  for (query_field *f = h->h_selected; f; f = f->f_selected) {
    if (!(f->f_flags & F_AGGREGATE)) continue;
    stack_clear();
    run_expression(f->f_expr);
    pop_fld(h->h_outbuf + f->f_outoff, f->f_type, f->f_letter);
  }
  bool keep = true;
  if (h->h_having) {
    row_mode = true;
    stack_clear();
    run_expression(h->h_having);
    row_mode = false;
    if (stack_depth() != 1) exec_error("%s", "Internal error in operations table - aborting");
    keep = entry_number(stack_top_item()) != 0;
  }
  // Reset also when HAVING refuses the group, since proc_aggr starts a new accumulator at a count
  // of 0.
  for (aggregate_entry *e = h->h_aggregates; e; e = e->ag_next) e->ag_count = 0;
  return keep ? 0 : -1;
}

// DISTINCT: whether the row equals the one written last (kept aside).
bool repeated_row(query_header *h) {
  if (!(h->h_flags & H_DISTINCT)) return false;
  unsigned char *last = h->h_prev_outbuf;
  if (grouped(h)) {
    if (!grouped_last) grouped_last = static_cast<unsigned char *>(bss_alloc(std::size_t(h->h_rowsize) + 1));
    last = grouped_last;
  }
  // Compares the h_xtrsize bytes that go to the file, byte by byte, and with the last written row
  // alone; equal rows are dropped when they come one after another.
  if (written_any && std::memcmp(last, h->h_outbuf, std::size_t(h->h_xtrsize)) == 0) return true;
  std::memcpy(last, h->h_outbuf, std::size_t(h->h_xtrsize));
  written_any = true;
  return false;
}

// The order matters: grouping first decides whether there is a row, DISTINCT then drops a repeat,
// and what remains is counted in h_numrecs and handed on. Inserts, text and Excel output are for
// the main query; a sub-query's rows go to append_row.
void output_row(bool last) {
  query_header *h = current_header;
  if (grouped(h) && group_row(h, last) < 0) return;
  if (repeated_row(h)) return;
  ++h->h_numrecs;
  if (h == first_header && (h->h_flags & H_INSERT)) {
    insert_row(h);
  } else if (h == first_header && text_rows_wanted()) {
    write_text_row(h);
  } else if (h == first_header && excel_rows_wanted()) {
    write_excel_row(h);
  } else {
    append_row(h);
  }
}

void proc_rec() {
  query_header *h = current_header;
  // UPDATE and DELETE work on the record itself and need no output row.
  if (h == first_header && (h->h_flags & (H_UPDATE | H_DELETE))) {
    change_record(h);
    return;
  }
  for (query_field *f = h->h_fields; f; f = f->f_next) {
    // Calculated columns are skipped because qualify_row has already put them into the output row.
    if ((f->f_flags & F_CALCULATED) || !(f->f_flags & (F_SELECTED | F_IN_AGGREGATE)) || !f->f_object) continue;
    std::memcpy(h->h_outbuf + f->f_outoff, f->f_object->o_record + f->f_offset,
                std::size_t(f->f_occurs) * std::size_t(f->f_size));
  }
  if (!h->h_order) {
    output_row(false);
    return;
  }
  // kept for the sort: the whole row, at its row number
  off_t at = off_t(h->h_numrecs) * h->h_rowsize;
  if (pwrite(h->h_sortfd, h->h_outbuf, std::size_t(h->h_rowsize), at) != h->h_rowsize)
    work_file_fail(get_msg(MSG_ERROR_WRITING), h->h_sortname ? h->h_sortname : "", errno);
  // Until sort_output resets it, h_numrecs counts the rows in the sort file and so gives the next
  // row's place: with 200-byte rows, row 3 lies at 600.
  ++h->h_numrecs;
}

// Row n of the sort work file into buffer.
void read_sorted_row(query_header *h, int32_t n, unsigned char *buffer) {
  off_t at = off_t(n) * h->h_rowsize;
  ssize_t got = pread(h->h_sortfd, buffer, std::size_t(h->h_rowsize), at);
  // A short read is fatal too; it sets no errno, so 0 is passed for it.
  if (got != h->h_rowsize)
    work_file_fail(get_msg(MSG_ERROR_READING), h->h_sortname ? h->h_sortname : "", got < 0 ? errno : 0);
}

// Both keys are packed in list order, as sort_output's key callback builds them, so a and b move
// on by f_size after each equal part. Numbers are compared as doubles taken from the stack, text
// by coll_cmp. A descending part turns just its own result round: 5 against 8 gives 1 instead of
// -1, and 8 comes first.
int sort_key_compare(const field_list *order, const unsigned char *a, const unsigned char *b) {
  for (const field_list *l = order; l; l = l->fl_next) {
    const query_field *f = l->fl_field;
    int c;
    if (tw_numeric(f->f_type)) {
      stack_clear();
      push_fld(a, f->f_type, f->f_letter);
      push_fld(b, f->f_type, f->f_letter);
      double x = eval_stack().items[0].num, y = eval_stack().items[1].num;
      c = x < y ? -1 : x > y ? 1 : 0;
      stack_clear();
    } else {
      c = coll_cmp(a, std::size_t(f->f_size), b, std::size_t(f->f_size));
    }
    if (c) return (f->f_flags & F_DESCENDING) ? -c : c;
    a += f->f_size;
    b += f->f_size;
  }
  return 0;
}

}  // namespace

// Sorts the rows that proc_rec kept and passes them through output_row in key order. The sort sees
// keys and row numbers; the rows themselves are read back from the sort file one at a time.
// Without an order list or without rows it only sets current_header.
void sort_output(query_header *h) {
  current_header = h;
  if (!h->h_order || h->h_numrecs == 0) return;
  int key_size = 0;
  for (const field_list *l = h->h_order; l; l = l->fl_next) key_size += l->fl_field->f_size;
  int32_t kept = h->h_numrecs;
  std::vector<unsigned char> row(std::size_t(h->h_rowsize) + 1);
  const field_list *order = h->h_order;
  sort_records(
      key_size, kept,
      [&](int32_t n, unsigned char *key) {
        // A key length of 0 tells sort_records that there are no more rows.
        if (n >= kept) return 0;
        read_sorted_row(h, n, row.data());
        int at = 0;
        for (const field_list *l = order; l; l = l->fl_next) {
          std::memcpy(key + at, row.data() + l->fl_field->f_outoff, std::size_t(l->fl_field->f_size));
          at += l->fl_field->f_size;
        }
        return key_size;
      },
      [order](const unsigned char *a, const unsigned char *b) { return sort_key_compare(order, a, b); });
  // The list is parked in h_sorted, from where sub_query puts it back before its next run.
  h->h_sorted = h->h_order;
  h->h_order = nullptr;
  // From here h_numrecs counts output rows, which grouping and DISTINCT can make fewer than kept.
  h->h_numrecs = 0;
  int32_t read = 0;
  for (int32_t n = sort_read_next(); n >= 0; n = sort_read_next()) {
    // h_outbuf is taken afresh for each row, because group_row swaps the two buffers.
    read_sorted_row(h, n, h->h_outbuf);
    ++read;
    output_row(false);
  }
  sort_cleanup();
  // A sort that gave back another number of rows than it was given ends the run.
  if (read != kept) runner_fail(get_msg(MSG_SORT_MISMATCH));
}

namespace {

constexpr uint32_t kAtOrAfter = 0x0000, kAfter = 0x0200;

bool key_bound(const query_field *f) { return (f->f_flags & (F_JOIN_BOUND | F_RANGED)) != 0; }

unsigned char *record_data(const query_field *f) { return f->f_object->o_record + f->f_offset; }

// The member of a joined field's ring read at an earlier level (or copied
// from the enclosing query).
const query_field *join_partner(const query_field *f) {
  // The ring must be closed, as the walk ends on coming back to f. Another object's field counts
  // only if that object stands before f's own in h_objects, since its record is then already read.
  // Null means that no such member exists.
  for (const query_field *m = f->f_join; m != f; m = m->f_join) {
    if (m->f_flags & F_OUTER_FIELD) return m;
    if (!m->f_object) continue;
    for (const query_object *p = current_header->h_objects; p && p != f->f_object; p = p->o_next)
      if (p == m->f_object) return m;
  }
  return nullptr;
}

void push_field(const query_field *f) { push_fld(record_data(f), f->f_type, f->f_letter); }

void push_literal(const query_op *op) {
  char letter = tw_numeric(op->q_operand) ? TL_NUMBER : TL_ALPHA;
  push_fld(op_ptr<unsigned char>(op->q_first), op->q_operand, letter);
}

// The order of a field's value against a second value pushed by push_b.
template <class Push>
int order_of(const query_field *f, Push push_b) {
  stack_clear();
  push_field(f);
  push_b();
  if (op_cmp(CMP_EQUAL)) return 0;
  // Both values are pushed again for the second comparison.
  stack_clear();
  push_field(f);
  push_b();
  return op_cmp(CMP_LESS) ? -1 : 1;
}

// A key part's ranges in key order: ascending parts read their ranges
// from the lowest, low bound first; descending parts from the highest,
// high bound first.
struct KeyOrder {
  // f_ranges is linked in ascending order. For the ranges 1-3, 5-7 and 10-12, a descending part
  // visits 10-12, 5-7, 1-3 and starts each at its high bound.
  bool desc;
  key_range *first(const query_field *f) const {
    key_range *r = f->f_ranges;
    while (desc && r && r->kr_next) r = r->kr_next;
    return r;
  }
  key_range *next(const query_field *f, const key_range *r) const {
    if (!desc) return r->kr_next;
    // The list has no back links, so the range before r is found by walking from the head.
    for (key_range *p = f->f_ranges; p; p = p->kr_next)
      if (p->kr_next == r) return p;
    return nullptr;
  }
  const query_op *start_bound(const key_range *r) const { return desc ? r->kr_high : r->kr_low; }
  const query_op *end_bound(const key_range *r) const { return desc ? r->kr_low : r->kr_high; }
  bool start_inclusive(const key_range *r) const {
    return (r->kr_flags & (desc ? KR_HIGH_INCLUSIVE : KR_LOW_INCLUSIVE)) != 0;
  }
  bool end_inclusive(const key_range *r) const {
    return (r->kr_flags & (desc ? KR_LOW_INCLUSIVE : KR_HIGH_INCLUSIVE)) != 0;
  }
  // The field's value against a bound, in key order.
  int compare(const query_field *f, const query_op *bound) const {
    int c = order_of(f, [bound] { push_literal(bound); });
    // Negated for a descending part: 4 against a bound of 7 gives 1, meaning that 4 comes later in
    // key order.
    return desc ? -c : c;
  }
};

// Sets a key part's field in the record buffer to where reading starts;
// the mode for the positioning.
uint32_t key_part_start(query_field *f, bool desc) {
  stack_clear();
  // A join value wins over the part's ranges. A bound field without an earlier partner goes on to
  // the ranges below.
  if (f->f_flags & F_JOIN_BOUND) {
    if (const query_field *m = join_partner(f)) {
      push_field(m);
      pop_fld(record_data(f), f->f_type, f->f_letter);
      return kAtOrAfter;
    }
  }
  KeyOrder order{desc};
  key_range *r = f->f_range_cur ? f->f_range_cur : order.first(f);
  const query_op *bound = r ? order.start_bound(r) : nullptr;
  if (!bound) {
    // the first value in key order, so that a negative number is not skipped
    if (desc)
      high_value(record_data(f), f->f_type, f->f_letter);
    else
      low_value(record_data(f), f->f_type);
    return kAtOrAfter;
  }
  push_literal(bound);
  pop_fld(record_data(f), f->f_type, f->f_letter);
  // An exclusive bound is itself put into the key, and reading then starts after it.
  return order.start_inclusive(r) ? kAtOrAfter : kAfter;
}

// 0: the value just read holds; 1: past the end; -1: reposition at the
// current range's start.
int key_part_check(query_field *f, bool desc) {
  if (f->f_flags & F_JOIN_BOUND) {
    if (const query_field *m = join_partner(f)) return order_of(f, [m] { push_field(m); }) == 0 ? 0 : 1;
  }
  KeyOrder order{desc};
  key_range *first = order.first(f);
  key_range *start = f->f_range_cur ? f->f_range_cur : first;
  bool moved = false;
  // Looks for the range that the value falls in, from the current one on. With 1-3 and 5-7, a
  // value of 4 is past the first range and before the second, which becomes current, and -1 asks
  // to reposition at 5; 6 holds; 9 is past both and gives 1.
  for (key_range *r = start; r; r = order.next(f, r)) {
    if (const query_op *end = order.end_bound(r)) {
      int c = order.compare(f, end);
      if (c > 0 || (c == 0 && !order.end_inclusive(r))) {
        moved = true;
        continue;
      }
    }
    const query_op *bound = order.start_bound(r);
    // A range without a start bound is open on that side, so the value counts as inside it.
    int c = bound ? order.compare(f, bound) : 1;
    f->f_range_cur = r;
    if (c > 0 || (c == 0 && order.start_inclusive(r))) return 0;
    if (r == first || moved) return -1;
    // The value lies before a later range that was current from the start, as happens when an
    // earlier key part has moved on and this one begins low again. With 5-7 current and a value of
    // 2, the search starts over at 1-3, where 2 holds. It recurs once at most, because start is
    // then the first range.
    f->f_range_cur = first;
    return key_part_check(f, desc);
  }
  f->f_range_cur = nullptr;
  return 1;
}

}  // namespace

namespace {

// What to do after a record was read on a bound key prefix.
struct KeyCheck {
  int outcome;       // 0 in range, 1 past the end, -1 restart
  key_part *restart; // the part to set again
  uint32_t mode;
};

// Tests the bound parts from the left up to the first one without a bound. The first part past its
// end finishes the level. For a later part the earlier ones may still have values to come: with
// part one in 1-9, part two in 2-3 and a record (4,5), part two is set again with kAfter, so
// reading goes on behind all records with 4.
KeyCheck check_key_parts(key_part *parts) {
  for (key_part *kp = parts; kp && key_bound(kp->kp_field); kp = kp->kp_next) {
    int c = key_part_check(kp->kp_field, kp->kp_descending != 0);
    if (c < 0) return {-1, kp, kAtOrAfter};
    if (c > 0) {
      if (kp == parts) return {1, nullptr, 0};
      // the next value of the part before this one is wanted
      return {-1, kp, kAfter};
    }
  }
  return {0, nullptr, 0};
}

[[noreturn]] void read_failed(uint32_t desc) { io_error_report("READ", desc, iserrno, false); }

// Reads one record: false at the end of the records; a fault ends the run.
bool read_next(uint32_t desc) {
  dispatch_signals();
  // Tested right after dispatch_signals, so an interrupt stops the level before another record is
  // read.
  if (interrupted) return false;
  if (get_next_prev(desc, kModeNext | change_read_mode(current_header), nullptr, 0) == 0) return true;
  // A status that read_fault does not count as a fault is taken as the end of the records.
  if (read_fault(iserrno)) read_failed(desc);
  return false;
}

// Positions on the record buffer's key: false when no record is there.
bool position_on(uint32_t desc, uint32_t mode) {
  if (position_object(desc, mode, nullptr, 0) == 0) return true;
  if (!no_record_status(iserrno)) read_failed(desc);
  return false;
}

// A key part's first (lowest) or last (highest) value in key order: a
// descending part is the other way round.
void key_edge(const key_part *kp, bool last) {
  query_field *f = kp->kp_field;
  // The high value is wanted for the last edge of an ascending part and for the first edge of a
  // descending one.
  if (last != (kp->kp_descending != 0))
    high_value(record_data(f), f->f_type, f->f_letter);
  else
    low_value(record_data(f), f->f_type);
}

// The parts at or beyond the bound prefix: first values to read at or
// after the prefix, last ones to read after it.
void fill_key_rest(query_object *o, key_part *parts, uint32_t mode) {
  int at = 0;
  for (key_part *kp = parts; kp; kp = kp->kp_next) {
    // o_keylen is compared with the byte position of each part: with parts of 4, 8 and 2 bytes and
    // a prefix of 4, the second and third, at 4 and 12, are filled.
    if (at >= o->o_keylen) key_edge(kp, mode == kAfter);
    at += kp->kp_field->f_size;
  }
}

// Reads the object along the index, skipping the gaps between ranges. Each turn positions if a
// restart is pending, reads one record and checks its key parts; a record in range runs the inner
// levels, one outside either ends the level or names the part to restart from.
void keyed_level(query_object *o, query_index *x) {
  uint32_t desc = uint32_t(o->o_desc);
  // The level runs again for each record of the level before it, so the range positions of the
  // last run must not carry over.
  for (key_part *kp = x->qi_parts; kp; kp = kp->kp_next) kp->kp_field->f_range_cur = nullptr;
  key_part *restart = x->qi_parts;
  uint32_t mode = kAtOrAfter;
  for (;;) {
    if (restart) {
      // Parts before restart keep the values of the record just read. Once the mode is kAfter, the
      // bound parts that follow get their last values: for "part one > 5" the key becomes 5 with
      // the highest part two, and reading starts behind all records with 5.
      for (key_part *kp = restart; kp && key_bound(kp->kp_field); kp = kp->kp_next) {
        if (mode == kAfter)
          key_edge(kp, true);
        else
          mode = key_part_start(kp->kp_field, kp->kp_descending != 0);
      }
      fill_key_rest(o, x->qi_parts, mode);
      if (!position_on(desc, mode)) return;
    }
    if (!read_next(desc)) return;
    KeyCheck k = check_key_parts(x->qi_parts);
    if (k.outcome > 0) return;
    if (k.outcome < 0) {
      restart = k.restart;
      mode = k.mode;
      continue;
    }
    join_level(o->o_next);
    // The next record follows in index order, so no new positioning is needed.
    restart = nullptr;
  }
}

// Reads the object from its first record without key checks; selection is left to qualify_row.
void scan_level(query_object *o) {
  uint32_t desc = uint32_t(o->o_desc);
  if (!position_on(desc, kModeFirst)) return;
  while (read_next(desc)) join_level(o->o_next);
}

query_index *planned_index(const query_object *o) {
  for (query_index *x = o->o_indexes; x; x = x->qi_next)
    if (x->qi_number == o->o_plan_index) return x;
  return nullptr;
}

}  // namespace

void finish_groups(query_header *h) {
  // If H_NOT_GROUPED is still set, no row reached group_row and there is no last group to write.
  if (grouped(h) && !(h->h_flags & H_NOT_GROUPED)) {
    current_header = h;
    output_row(true);
  }
}

void outer_join_fill(query_object *o) {
  for (query_field *f = o->o_fields; f && f != not_in_object(); f = f->f_fldobj) {
    // Joined fields take the value of the record they were to match; the others are filled
    // according to their type.
    const query_field *m = (f->f_flags & F_JOIN_BOUND) || (o->o_flags & O_OPTIONAL) ? join_partner(f) : nullptr;
    if (m)
      push_pop(record_data(m), m->f_type, m->f_letter, record_data(f), f->f_type, f->f_letter);
    else
      fill_by_type(record_data(f), f->f_type, f->f_letter, f->f_occurs);
  }
}

void join_level(query_object *o) {
  // Stops the recursion at each depth after an interrupt, so that no further row is produced.
  if (interrupted) return;
  // a copy of an enclosing query's object is read by that query
  while (o && ((o->o_flags & O_OUTER_COPY) || o->o_from_pos <= 0)) o = o->o_next;
  // Past the last object, a record of each level is in its buffer, and the combination is tested
  // and taken as a row.
  if (!o) {
    if (qualify_row()) proc_rec();
    return;
  }
  query_header *h = current_header;
  int32_t produced = h->h_numrecs;
  uint32_t desc = uint32_t(o->o_desc);
  // The index must be chosen before positioning, because positions and reads follow it.
  if (o->o_plan_index > 0 && select_index(desc, o->o_plan_index) != 0) read_failed(desc);
  query_index *x = planned_index(o);
  // A negative o_keylen, or a planned index that is not in the object's list, leads to a scan.
  if (x && o->o_keylen >= 0)
    keyed_level(o, x);
  else
    scan_level(o);
  // If h_numrecs has not grown since this level began, the optional object's fields are filled in
  // and the levels after it run once with them.
  if ((o->o_flags & O_OPTIONAL) && h->h_numrecs == produced) {
    outer_join_fill(o);
    join_level(o->o_next);
  }
}

// Runs a sub-query in the middle of the caller's expression. The header, the stack and written_any
// are shared with the caller, so they are saved first and restored at the end.
void sub_query(query_header *s) {
  query_header *caller = current_header;
  current_header = s;
  // A rerun empties the work file and goes back to its start, since write_all continues at the
  // file position.
  if (s->h_numrecs != 0 && (ftruncate(s->h_fd, 0) != 0 || lseek(s->h_fd, 0, SEEK_SET) != 0))
    work_file_fail(get_msg(MSG_CANT_RECREATE), s->h_xtrname ? s->h_xtrname : "", errno);
  if (s->h_sorted && !s->h_order) s->h_order = s->h_sorted;
  open_sort_file(s);
  EvalStack& st = eval_stack();
  if (stack_depth() > 2) misc_error("%s", get_msg(MSG_SUBQUERY_INTERNAL));
  // The caller may have up to two operands pending, which are copied because the stack is cleared
  // below.
  stack_item saved[2] = {st.items[0], st.items[1]};
  int saved_top = st.top;
  bool saved_written = written_any;
  written_any = false;
  stack_clear();
  s->h_flags |= H_NOT_GROUPED;
  s->h_numrecs = 0;
  join_level(s->h_objects);
  // Sorting comes first, as it feeds the rows to the grouping; finish_groups then writes the last
  // group.
  sort_output(s);
  finish_groups(s);
  // Cleared even if no row was found, so pushselect does not run an uncorrelated sub-query a
  // second time.
  s->h_flags &= uint16_t(~H_NOT_GROUPED);
  written_any = saved_written;
  st.items[0] = saved[0];
  st.items[1] = saved[1];
  st.top = saved_top;
  current_header = caller;
}

namespace {

// A sub-query's row n into its own row buffer: its selected column.
const query_field *subquery_row(query_header *s, int32_t n) {
  // The work file has no header, so rows start at offset 0; a row that cannot be read whole is an
  // internal error.
  off_t at = off_t(n) * s->h_xtrsize;
  if (pread(s->h_fd, s->h_outbuf, std::size_t(s->h_xtrsize), at) != s->h_xtrsize)
    misc_error("%s", get_msg(MSG_PUSHSELECT_INTERNAL));
  return s->h_selected;
}

const query_op *pushselect(const query_op *op) {
  query_header *s = op_ptr<query_header>(op->q_first);
  // A sub-query that does not depend on the enclosing row runs once, and its work file serves the
  // later rows; a correlated one runs each time.
  if (s->h_flags & (H_NOT_GROUPED | H_CORRELATED)) sub_query(s);
  uint16_t kind = op->q_operand;
  if (kind == SQ_EXISTS) {
    push_number(s->h_numrecs);
    return op;
  }
  if (kind == SQ_VALUE && s->h_numrecs != 1)
    runner_fail(std::string(get_msg(MSG_SUBQUERY_RETURNED)) + " " + std::to_string(s->h_numrecs) + " " +
                get_msg(MSG_RECORDS) + ", " + get_msg(MSG_USE_ALL_ANY));
  const query_op *cmp = op->q_next;
  // With no op after it, the sub-query's single value is the result of the expression.
  if (kind == SQ_VALUE && !cmp) {
    const query_field *f = subquery_row(s, 0);
    push_fld(s->h_outbuf + f->f_outoff, f->f_type, f->f_letter);
    return op;
  }
  if (!cmp || cmp->q_opcode != QOP_COMPARE) misc_error("%s", get_msg(MSG_PUSHSELECT_INTERNAL));
  int code = cmp->q_operand & ~(CMP_CHAIN | CMP_CHAIN_TRUE | CMP_KEEP);
  // IN with an equality needs one matching row, while IN without it has to hold against all rows.
  bool all = kind == SQ_ALL || (kind == SQ_IN && !(code & CMP_EQUAL));
  EvalStack& st = eval_stack();
  int below_at = st.top;
  // The left operand is kept aside and put back for each row, because a comparison uses up its
  // operands.
  stack_item below = st.items[below_at];
  // With no rows, ALL gives true and the other kinds false.
  bool truth = all;
  for (int32_t n = 0; n < s->h_numrecs; ++n) {
    const query_field *f = subquery_row(s, n);
    st.top = below_at;
    st.items[below_at] = below;
    push_fld(s->h_outbuf + f->f_outoff, f->f_type, f->f_letter);
    bool holds = op_cmp(code) != 0;
    // The first row that settles the answer ends the loop. For 5 > ALL (3, 7), 3 holds and the
    // loop goes on, then 7 fails and the result is false.
    if (holds != all) {
      truth = holds;
      break;
    }
  }
  stack_clear();
  push_number(truth ? 1 : 0);
  // The comparison has been done here, so evaluation goes on from cmp as if it had run in
  // sequence.
  return condition_walk(cmp, truth);
}

}  // namespace

}  // namespace kor::sql
