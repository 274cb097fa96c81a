// What the data-changing run keeps between the record loop and the
// commit: whether the transaction is open, and the work file of rows
// (INSERT whose target its SELECT reads) or record positions (UPDATE of a
// key of the index it reads by) gathered during the loop and applied
// after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sql/runner/query/query_model.h"

namespace kor::sql {

enum class Gathering { none, rows, positions };

struct ChangeRun {
  bool transaction = false;  // open in the record manager
  Gathering gathering = Gathering::none;
  int fd = -1;               // the gathered work file
  std::string name;
  std::size_t item_size = 0; // bytes of one gathered row or position
  std::int32_t kept = 0;     // items in the file
};

ChangeRun& change_run();

// The object an UPDATE or DELETE changes: the one in its FROM.
query_object *changed_object(const query_header *h);

// Appends one item (item_size bytes) to the work file; reads item n back.
void keep_item(const unsigned char *item);
void read_item(std::int32_t n, unsigned char *item);

// The writes themselves: a row into the INSERT target, the record just
// read of an UPDATE (its assignments) or DELETE.  A failure ends with the
// I/O error report.
void write_target_row(query_header *h);
void apply_record_change(query_header *h, query_object *o);

// After the loop: every gathered row inserted, every gathered position
// re-read with its lock and changed.
void apply_gathered(query_header *h);

// Removes the work file (safe to call twice).
void drop_gathered();

// Ends the run with the interrupt's number when SIGINT came: the changes
// are rolled back first.
void stop_when_interrupted();

}  // namespace kor::sql
