// The catalog result sets: tables, columns, the row identifier, indexes,
// primary and foreign keys and the data types, answered from the open
// dictionaries.  One set is kept at a time; it belongs to the statement
// that made the last catalog request (the request loop keeps which).
#pragma once

namespace kor::odbc {

// Reads the parameters of a catalog request (code 10, 12, 14 to 18) and
// positions the dictionaries; the set replaces the one kept before.
// Returns the number of columns of the set.
int catalog_request(int code, const unsigned char *data, int length);

// Builds the next row of the set into out (at least 4096 bytes): its
// length, or -1 when no row remains (and none will from then on).
int catalog_row(unsigned char *out);

// One description frame per column of the set of the request code, sent.
void describe_catalog_columns(int code);

// Forgets the set kept: no rows remain.
void forget_catalog();

}  // namespace kor::odbc
