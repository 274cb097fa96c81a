// The enquiry's objects opened for the run: numbered, given entries in a
// program frame of korsql's own (its operations area the descriptor
// segment, its data area the objects' record buffers) that stays current
// for the whole run, opened without an I/O error report, and counted.
#pragma once

namespace kor::sql {

// Numbers every object of every query from 0 (bytes 24-25 of its
// descriptor), makes the frame and opens each object; o_records from the
// file statistics, 999 when they fail.  False at the first object that
// does not open (nothing is then read).
bool open_query_objects();

// Closes the objects that were opened; safe to call twice.
void close_query_objects();

}  // namespace kor::sql
