// Enquiries that change data: INSERT INTO ... SELECT, UPDATE ... SET and
// DELETE FROM.  Only a level-9 user may run one, on the screen only after
// a confirmation, and every change of one enquiry is one transaction of
// the record manager: committed after the record loop and its last
// group, rolled back on every other way out, so that a user never finds
// one half done.
#pragma once
#include "sql/runner/query/query_model.h"

namespace kor::sql {

// Whether the query inserts, updates or deletes.
inline bool changes_data(const query_header *q) {
  return q && (q->h_flags & (H_INSERT | H_UPDATE | H_DELETE)) != 0;
}

// Before anything is opened: a user below level 9 gets "You require
// level 9 security for data manipulation" and the end with -1; on the
// screen (no -b, -c, -h, -e or -l) the user confirms, anything but Yes gives
// "Aborted!!" and the end with -1.
void check_data_change(query_header *q);

// An object of a data-changing enquiry did not open: the I/O error
// report with "OPEN" names it and the run ends with -1 (a change that did
// nothing is never a success).  Nothing for a SELECT or a check (-c).
void objects_did_not_open(query_header *q);

// Around the record loop of the main query.  begin_changes opens the
// transaction (nothing for a SELECT).  after_change_loop, right after the
// loop, ends the run with the interrupt's number when the loop was
// interrupted (everything rolled back).  commit_changes, after the last
// group, writes what was gathered, commits and closes the objects; a
// failed commit shows the I/O error report with "COMMIT".
void begin_changes(query_header *q);
void after_change_loop(query_header *q);
void commit_changes(query_header *q);

// Rolls back whatever the enquiry changed (every way out but the commit
// calls it before the objects are closed); nothing when no transaction
// is open.
void roll_back_changes();

// A produced row of an INSERT into its target (or kept until the loop
// has ended when the target is read by the SELECT too).
void insert_row(query_header *h);

// The qualifying record of an UPDATE or DELETE just read (with its lock):
// rewritten or deleted, or its position kept for after the loop when the
// UPDATE changes a key of the index it is read by.
void change_record(query_header *h);

// The read mode the loop adds for the object of an UPDATE or DELETE:
// the lock (0x0040), or nothing.
unsigned change_read_mode(const query_header *h);

}  // namespace kor::sql
