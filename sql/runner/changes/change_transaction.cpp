// The one transaction of a data-changing enquiry: begun before its record
// loop over every object it writes, committed after the loop and its last
// group, rolled back on every other way out.  Also what the loop must not
// meet again: an INSERT whose SELECT reads its own target keeps its rows
// until the loop has ended, and an UPDATE that changes a key of the index
// it reads by keeps the positions of its records, so that no record is
// read, inserted or updated twice.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/fatal_reports.h"
#include "sql/runner/changes/changes_internal.h"
#include "sql/runner/changes/data_changes.h"
#include "sql/runner/plan/open_objects.h"
#include "sql/runner/query/query_ops.h"
#include "sql/runner/rows/record_loop.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

ChangeRun run;

bool same_text(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

// Whether the query or one of its sub-queries reads the INSERT target's
// file.
bool reads_target(const query_object *t) {
  for (const query_header *h = first_header; h; h = h->h_headers)
    for (const query_object *o = h->h_objects; o; o = o->o_next)
      if (o != t && (same_text(o->o_file, t->o_file) || same_text(o->o_objname, t->o_objname)))
        return true;
  return false;
}

// Whether two fields share bytes of the record.
bool overlaps(const query_field *a, const query_field *b) {
  int a_end = a->f_offset + a->f_occurs * a->f_size;
  int b_end = b->f_offset + b->f_occurs * b->f_size;
  return a->f_offset < b_end && b->f_offset < a_end;
}

// Whether the UPDATE assigns a field of the index its object is read by.
bool assigns_read_key(const query_header *h, const query_object *o) {
  int read_by = o->o_plan_index > 0 ? o->o_plan_index : object_info(uint32_t(o->o_desc)).cur_index;
  const query_index *x = o->o_indexes;
  while (x && x->qi_number != read_by) x = x->qi_next;
  if (!x) return false;
  for (const query_op *op = h->h_assign; op; op = op->q_next) {
    if (op->q_opcode != QOP_ASSIGN) continue;
    const query_field *f = op_ptr<query_field>(op->q_second);
    for (const key_part *kp = x->qi_parts; kp; kp = kp->kp_next)
      if (overlaps(f, kp->kp_field)) return true;
  }
  return false;
}

void gather(Gathering what, std::size_t item_size) {
  int fd = temp_file_open("", "SE", "", run.name);
  if (fd < 0) work_file_fail(get_msg(MSG_CANT_CREATE), temp_dir() + "/SE", errno);
  run.fd = fd;
  run.gathering = what;
  run.item_size = item_size;
  run.kept = 0;
}

}  // namespace

ChangeRun& change_run() { return run; }

void begin_changes(query_header *q) {
  if (!changes_data(q) || sql_run().options.check_only) return;
  if (q->h_flags & H_INSERT) {
    query_object *t = q->h_into_objects;
    outer_join_fill(t);
    if (reads_target(t)) gather(Gathering::rows, std::size_t(q->h_rowsize));
  } else if (q->h_flags & H_UPDATE) {
    query_object *o = changed_object(q);
    if (o && assigns_read_key(q, o)) gather(Gathering::positions, std::size_t(position_size));
  }
  if (begin_transaction(0, 0) != 0) io_error_report("BEGIN TRANS", 0, -1, 0);
  run.transaction = true;
}

void objects_did_not_open(query_header *q) {
  if (!changes_data(q) || sql_run().options.check_only) return;
  int status = iserrno;
  // the objects open in order (those read, then the INSERT target): the
  // first closed one failed
  for (bool targets : {false, true})
    for (const query_header *h = first_header; h; h = h->h_headers)
      for (const query_object *o = targets ? h->h_into_objects : h->h_objects; o; o = o->o_next)
        if (o->o_desc >= 0 && object_info(uint32_t(o->o_desc)).handle < 0) {
          iserrno = status;
          io_error_report("OPEN", uint32_t(o->o_desc), -1, 0);
        }
  iserrno = status;
  io_error_report("OPEN", 0, -1, 0);
}

void after_change_loop(query_header *q) {
  if (changes_data(q)) stop_when_interrupted();
}

void commit_changes(query_header *q) {
  if (!changes_data(q)) return;
  if (run.transaction) {
    apply_gathered(q);
    stop_when_interrupted();
    run.transaction = false;
    if (commit_transaction() != 0) io_error_report("COMMIT", 0, -1, 0);
  }
  drop_gathered();
  close_query_objects();
}

void roll_back_changes() {
  if (run.transaction) {
    run.transaction = false;
    rollback_transaction();
  }
  drop_gathered();
}

void drop_gathered() {
  if (run.fd >= 0) close(run.fd);
  run.fd = -1;
  if (!run.name.empty()) unlink(run.name.c_str());
  run.name.clear();
  run.gathering = Gathering::none;
  run.kept = 0;
}

}  // namespace kor::sql
