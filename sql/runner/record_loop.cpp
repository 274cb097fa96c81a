// The record loop of the main query: each level reads its object on the
// planned index from the first record, the levels after it run for every
// record, and each complete row is tested and written.  A read that fails
// with anything but the end of the records ends the run with the I/O
// error report: a short result is never reported as complete.
#include "sql/runner/record_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/values/stack.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/fatal_reports.h"
#include "sql/runner/query_ops.h"
#include "sql/runner/sql_state.h"

namespace kor::sql {

namespace {

// Counts rows of the main query alone, before its condition is tested, so rows that fail the
// condition are included.
long tested = 0;

constexpr uint32_t kModeFirst = 0x0010, kModeNext = 0x0001;
constexpr int kAlphaShownMax = 299;

// The walk of a decided condition along its links: the operation after
// which evaluation goes on.
const query_op *condition_walk(const query_op *op, bool truth) {
  // A true result under an OR link, or a false one under an AND link, already decides the
  // enclosing condition, so the walk climbs through q_first and asks the same question there.
  // Otherwise it stops, and run_expression goes on with the q_next of the operation returned. For
  // "a or b" with a true, b is skipped; with a false, the walk stops at a and b is evaluated next.
  for (;;) {
    bool or_linked = (op->q_operand & kOrLink) != 0;
    if (truth != or_linked) return op;
    const query_op *up = op_ptr<query_op>(op->q_first);
    if (!up) return op;
    op = up;
  }
}

// Calculated columns live in the current query's output row, stored fields in their object's
// record, so current_header must be the query being evaluated.
unsigned char *field_data(const query_field *f) {
  if (f->f_flags & F_CALCULATED) return current_header->h_outbuf + f->f_outoff;
  return f->f_object->o_record + f->f_offset;
}

}  // namespace

// Runs a chain in postfix order: operands are pushed first and each operator works on the stack,
// so the caller clears the stack beforehand and finds the result there.
void run_expression(const query_op *op) {
  while (op) {
    switch (op->q_opcode) {
      case 0: break;
      case QOP_COMPARE: op = condition_walk(op, op_cmp(op->q_operand & ~(CMP_CHAIN | CMP_CHAIN_TRUE | CMP_KEEP)) != 0); break;
      // Arriving at an AND means that no operand has decided it as false, so it counts as true; an
      // OR reached in this way counts as false. The walk carries that result outward.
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
        push_fld(field_data(f), f->f_type, f->f_letter);
        break;
      }
      case QOP_LITERAL: {
        char letter = tw_numeric(op->q_operand) ? TL_NUMBER : TL_ALPHA;
        push_fld(op_ptr<unsigned char>(op->q_first), op->q_operand, letter);
        break;
      }
      // An argument is a chain of its own, run to its end before this chain goes on.
      case QOP_ARGUMENT: run_expression(op_ptr<query_op>(op->q_first)); break;
      default: exec_error("%s", "Internal error in operations table - aborting");
    }
    op = op->q_next;
  }
}

long rows_tested() { return tested; }
void reset_rows_tested() { tested = 0; }

namespace {

bool qualify_row() {
  query_header *h = current_header;
  if (h == first_header) ++tested;
  for (query_field *f = h->h_selected; f; f = f->f_selected) {
    // Only calculated columns that are not aggregates pass. They are computed before the condition
    // is run because it may read them from the output row, and in list order, so a column that
    // uses another sees this row's value only if the other comes first.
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

// One element as text: numbers without their leading blanks, alpha
// values without their trailing blanks (one blank when all are).
std::string element_text(const unsigned char *data, type_word t, char letter) {
  char buf[kAlphaShownMax + 64];
  type_word shown = t;
  // Longer alpha values are cut to 299 characters so that the edited text fits buf.
  if (!tw_numeric(t) && tw_alpha_len(t) > kAlphaShownMax) shown = kAlphaShownMax;
  std::size_t n = edit_fld(buf, sizeof buf, data, shown, letter);
  std::string s(buf, n);
  if (tw_numeric(t)) {
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  } else {
    std::size_t last = s.find_last_not_of(' ');
    s.resize(last == std::string::npos ? (s.empty() ? 0 : 1) : last + 1);
  }
  return s;
}

void text_row(const query_header *h, bool comma) {
  std::string line;
  bool first = true;
  for (const query_field *f = h->h_selected; f; f = f->f_selected) {
    if (!(f->f_flags & F_SELECTED)) continue;
    for (int e = 0; e < f->f_occurs; ++e) {
      if (!first) line += comma ? ',' : '|';
      first = false;
      std::string v = element_text(h->h_outbuf + f->f_outoff + e * f->f_size, f->f_type, f->f_letter);
      // With commas, text of letter A or S is quoted and its inner quotes doubled: 5" pipe is
      // written as "5"" pipe".
      if (comma && !tw_numeric(f->f_type) && std::strchr("AS", f->f_letter)) {
        line += '"';
        for (char c : v) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
      } else {
        line += v;
      }
    }
  }
  line += "\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void output_row() {
  query_header *h = current_header;
  ++h->h_numrecs;
  const SqlOptions& o = sql_run().options;
  // The main query's rows go to standard output as text under either option, and its extraction
  // file is then not written; other queries still write theirs as raw bytes. A partial write
  // counts as a failure.
  if (h == first_header && (o.external || o.lotus)) {
    text_row(h, o.lotus);
  } else if (h->h_xtrname && h->h_fd > 0 && write(h->h_fd, h->h_outbuf, std::size_t(h->h_xtrsize)) != h->h_xtrsize) {
    exec_error("Error writing to '%s' (errno=%d)", h->h_xtrname ? h->h_xtrname : "", errno);
  }
}

void proc_rec() {
  query_header *h = current_header;
  for (query_field *f = h->h_fields; f; f = f->f_next) {
    // Calculated columns are skipped because qualify_row has already put them in the output row;
    // copying waits until the condition has passed.
    if ((f->f_flags & F_CALCULATED) || !(f->f_flags & (F_SELECTED | F_IN_AGGREGATE)) || !f->f_object) continue;
    std::memcpy(h->h_outbuf + f->f_outoff, f->f_object->o_record + f->f_offset,
                std::size_t(f->f_occurs) * std::size_t(f->f_size));
  }
  output_row();
}

}  // namespace

// Each level calls itself for the next object, and a null object means that every level holds a
// record. Two objects of 2 and 3 records thus give 6 rows to test.
void join_level(query_object *o) {
  if (!o) {
    if (qualify_row()) proc_rec();
    return;
  }
  uint32_t desc = uint32_t(o->o_desc);
  if (o->o_plan_index > 0 && select_index(desc, o->o_plan_index) != 0)
    io_error_report("READ", desc, iserrno, 0);
  // Positioning is repeated on every entry; without it the second outer record would find this
  // object still at its end.
  if (position_object(desc, kModeFirst, nullptr, 0) != 0) {
    // An error that is not a read fault, such as an empty object, just ends this level with no
    // rows.
    if (read_fault(iserrno)) io_error_report("READ", desc, iserrno, 0);
    return;
  }
  for (;;) {
    if (get_next_prev(desc, kModeNext, nullptr, 0) != 0) {
      if (read_fault(iserrno)) io_error_report("READ", desc, iserrno, 0);
      return;
    }
    join_level(o->o_next);
  }
}

}  // namespace kor::sql
