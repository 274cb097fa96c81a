// korsql's side of the extraction file and its work files: the output
// row laid out, the extraction file created with its header and
// descriptors, one work file per sub-query and one sort file per query
// with an ORDER BY list, and their removal at the end.
#pragma once
#include "sql/runner/query/query_model.h"

namespace kor::sql {

// Lays out the main query's row, creates its sort file and then its
// extraction file ("Sextract" in the current directory with keep_in_cwd,
// else SE... in the temporary directory).  INSERT gets the row and the
// sort file (its groups are sorted too) but no extraction file.
// Fatal errors end through prog_exit with -1.
void write_extraction_header(query_header *h, bool keep_in_cwd);

// Every sub-query header: its row laid out and a work file created.
void open_subquery_files();

// (Re)creates the sort work file of a query with an ORDER BY list (or a
// sorted sub-query's list); nothing without one.
void open_sort_file(query_header *h);

// Appends a row (h_xtrsize bytes of the output row) to the query's
// extraction or work file.  The main query's rows are gathered and
// written in blocks (its file is read only after the run); a sub-query's
// go straight to its work file, which the run reads back.
void append_row(query_header *h);
// Writes the main query's gathered rows out.
void flush_rows();

// Writes out and closes the main query's extraction file, which stays
// until the end (a report runner reads it meanwhile).
void close_main_extraction_file();

// Closes the extraction file (deleted unless keep) and every work file
// (always deleted); safe to call twice.
void close_extraction_files(bool keep);

}  // namespace kor::sql
