// The rows of a data-changing enquiry: a SELECT's row converted into the
// INSERT target's record and inserted, the record an UPDATE read given
// its assignments and rewritten, the record a DELETE read deleted; and
// the rows or positions gathered during the loop, applied after it.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/values/stack.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/fatal_reports.h"
#include "sql/runner/changes/changes_internal.h"
#include "sql/runner/changes/data_changes.h"
#include "sql/runner/query/query_ops.h"
#include "sql/runner/rows/record_loop.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

constexpr int kMsgSubscriptError = 21045, kMsgFieldName = 21046, kMsgSubscriptValue = 21047;
constexpr int kMsgInsert = 21057, kMsgUpdate = 21058, kMsgDelete = 21059;
constexpr uint32_t kModeCurrent = 0x0080, kModeLock = 0x0040;

[[noreturn]] void change_failed(int operation, const query_object *o) {
  io_error_report(get_msg(operation), uint32_t(o->o_desc), -1, 1);
}

// A subscript outside its field's occurrences ends the run.
[[noreturn]] void subscript_failed(const query_field *f, long value) {
  runner_message(std::string("*** ") + get_msg(kMsgSubscriptError) + " ***");
  runner_message(std::string(get_msg(kMsgFieldName)) + "      : " + (f->f_name ? f->f_name : ""));
  runner_fail(std::string(get_msg(kMsgSubscriptValue)) + " : " + std::to_string(value));
}

// The element an assignment stores into: 0 without a subscript.
int assigned_element(const query_op *assign, const query_field *f) {
  // The subscript expression is optional. Without one the assignment goes to the first occurrence,
  // element 0.
  const query_op *sub = op_ptr<query_op>(assign->q_third);
  if (!sub) return 0;
  stack_clear();
  run_expression(sub);
  double v = entry_number(stack_top_item());
  stack_clear();
  long n = long(v);
  // Subscripts count from 1 and must be whole. With f_occurs 3, a value of 3 gives element 2,
  // while 0, 4 and 2.5 end the run (2.5 truncates to 2, which no longer equals the value).
  if (double(n) != v || n < 1 || n > f->f_occurs) subscript_failed(f, n);
  return int(n - 1);
}

// Every assignment of the SET list into the record buffer.
void run_assignments(const query_header *h) {
  for (const query_op *op = h->h_assign; op; op = op->q_next) {
    if (op->q_opcode != QOP_ASSIGN) continue;
    query_field *f = op_ptr<query_field>(op->q_second);
    // Worked out before the value, because the subscript and the value are both evaluated on the
    // same stack and assigned_element clears it on the way out.
    int element = assigned_element(op, f);
    stack_clear();
    run_expression(op_ptr<query_op>(op->q_first));
    // Pops the result straight into the record buffer, converted to the field's type. With
    // f_offset 10, f_size 4 and element 2 it lands at byte 18.
    pop_fld(f->f_object->o_record + f->f_offset + element * f->f_size, f->f_type, f->f_letter);
    stack_clear();
  }
}

void write_all(int fd, const unsigned char *bytes, std::size_t n, const std::string& name) {
  while (n > 0) {
    ssize_t w = write(fd, bytes, n);
    // An interrupted write is simply tried again. A short write moves the pointer on and the loop
    // sends the rest, so an item is never left half written without a report.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) work_file_fail(get_msg(MSG_ERROR_WRITING), name, errno);
    bytes += w;
    n -= std::size_t(w);
  }
}

}  // namespace

// Takes the first object that has a FROM position and is not an outer-join copy, or gives null
// when there is none.
query_object *changed_object(const query_header *h) {
  for (query_object *o = h->h_objects; o; o = o->o_next)
    if (o->o_from_pos > 0 && !(o->o_flags & O_OUTER_COPY)) return o;
  return nullptr;
}

void keep_item(const unsigned char *item) {
  ChangeRun& c = change_run();
  write_all(c.fd, item, c.item_size, c.name);
  // Counted only once the whole item is written, so kept never covers a partial item.
  ++c.kept;
}

void read_item(std::int32_t n, unsigned char *item) {
  ChangeRun& c = change_run();
  // Items have one fixed size and no header, so item 3 of 40 bytes starts at byte 120. Widening
  // both factors first keeps the product out of 32-bit arithmetic.
  off_t at = off_t(n) * off_t(c.item_size);
  if (pread(c.fd, item, c.item_size, at) != ssize_t(c.item_size))
    work_file_fail(get_msg(MSG_ERROR_READING), c.name, errno);
}

void write_target_row(query_header *h) {
  query_object *t = h->h_into_objects;
  const query_field *s = h->h_selected;
  const query_field *d = h->h_into_fields;
  // Pairs selected columns with target fields by position, not by name, and stops when either list
  // runs out.
  for (; s && (s->f_flags & F_SELECTED) && d; s = s->f_selected, d = d->f_selected) {
    const unsigned char *from = h->h_outbuf + s->f_outoff;
    unsigned char *to = t->o_record + d->f_offset;
    // Each occurrence is converted separately, and the two pointers advance by their own field's
    // size, since source and target may differ in type and width.
    for (int e = 0; e < d->f_occurs; ++e) {
      push_pop(from, s->f_type, s->f_letter, to, d->f_type, d->f_letter);
      from += s->f_size;
      to += d->f_size;
    }
  }
  if (insert_object(uint32_t(t->o_desc), 0, nullptr) != 0) {
    // Takes the failed row out of the count before the report. A successful insert adds nothing
    // here, unlike apply_record_change, which counts each record after its change.
    --h->h_numrecs;
    change_failed(kMsgInsert, t);
  }
}

// Expects the record to be the current one of its object already, read either by the record loop
// or by apply_gathered.
void apply_record_change(query_header *h, query_object *o) {
  uint32_t desc = uint32_t(o->o_desc);
  if (h->h_flags & H_UPDATE) {
    run_assignments(h);
    if (update_object(desc, kModeCurrent, nullptr, 0) != 0) change_failed(kMsgUpdate, o);
  } else if (delete_object(desc) != 0) {
    change_failed(kMsgDelete, o);
  }
  ++h->h_numrecs;
}

void insert_row(query_header *h) {
  stop_when_interrupted();
  // The target is left untouched while the SELECT is still reading it. The raw output row is kept,
  // and conversion waits for apply_gathered.
  if (change_run().gathering == Gathering::rows) {
    keep_item(h->h_outbuf);
    return;
  }
  write_target_row(h);
}

void change_record(query_header *h) {
  query_object *o = changed_object(h);
  if (!o) return;
  if (change_run().gathering != Gathering::positions) {
    apply_record_change(h, o);
    return;
  }
  // Fills position_buffer, which is then saved in place of the record.
  if (get_position(uint32_t(o->o_desc)) != 0) change_failed(kMsgUpdate, o);
  keep_item(position_buffer);
}

unsigned change_read_mode(const query_header *h) {
  if (h != first_header || !(h->h_flags & (H_UPDATE | H_DELETE))) return 0;
  // Only the outermost query of an UPDATE or DELETE reads with a lock. When positions are gathered
  // the loop reads without one, and apply_gathered locks each record as it reads it again.
  return change_run().gathering == Gathering::positions ? 0 : kModeLock;
}

void apply_gathered(query_header *h) {
  ChangeRun& c = change_run();
  if (c.gathering == Gathering::none) return;
  std::int32_t kept = c.kept;
  if (c.gathering == Gathering::rows) {
    for (std::int32_t n = 0; n < kept; ++n) {
      stop_when_interrupted();
      // Goes back into h_outbuf because write_target_row takes its source fields from there.
      read_item(n, h->h_outbuf);
      write_target_row(h);
    }
    return;
  }
  query_object *o = changed_object(h);
  uint32_t desc = uint32_t(o->o_desc);
  for (std::int32_t n = 0; n < kept; ++n) {
    stop_when_interrupted();
    // Must come before get_by_position, which is given no position and relies on this buffer.
    read_item(n, position_buffer);
    // the record as it stands now, locked until the commit
    if (get_by_position(desc, 0, true) != 0 || get_current(desc, kModeLock, nullptr, 0) != 0)
      change_failed(kMsgUpdate, o);
    apply_record_change(h, o);
  }
}

void stop_when_interrupted() {
  // Pending signals are handled first, so that an interrupt which has just arrived is seen by the
  // test below.
  dispatch_signals();
  if (!query_interrupted()) return;
  roll_back_changes();
  prog_exit(query_interrupted());
}

}  // namespace kor::sql
