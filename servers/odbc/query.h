// A statement's SQL query: compiled from its text into a program of its
// own, opened in the SELECT engine, read a row at a time, described
// column by column, closed and freed.
#pragma once
#include "servers/odbc/requests.h"

namespace kor::odbc {

// Compiles and opens the statement's text: the number of result columns,
// or -1 (the reason, if any, in the error text).
int execute_query(statement& s);

// The next row: 0 with the row and its length, else the failure status
// with its detail (the reason, if any, in the error text).
int fetch_query_row(statement& s, int& detail, const unsigned char *&row, int& length);

// One description frame per result column, sent.
void describe_query_columns(statement& s);

// Ends the open query and closes the objects of the program.
void close_query(statement& s);

// Frees the statement's compiled program.
void free_query_program(statement& s);

// Makes the statement's program the runtime's current program (none for
// a statement without one, or for null).
void load_statement_program(statement *s);

}  // namespace kor::odbc
