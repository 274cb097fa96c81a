// The delimited text rows of a SELECT: the pipe form (FORMAT EXTERNAL,
// -e) and the comma form (FORMAT LOTUS, CSV and PRN, -l), written to the
// enquiry's ".txt" or ".prn" file in the current directory or to standard
// output, one row a line ended by CR LF.
#pragma once
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::sql {

struct query_header;

// Creates the text file of a LOTUS, CSV, PRN or EXTERNAL format (named
// after the file part of the -f name, else of the enquiry), empty, never
// through a link; a failure ends the run with -1.  Nothing for the other
// formats.
void open_text_output();

// Whether the main query's rows go out as text rows.
bool text_rows_wanted();

// The main query's output row as a text row.
void write_text_row(const query_header *h);

// One value as the text forms show it: numbers without their leading
// blanks, alpha values without their trailing blanks (an all-blank value
// is one blank); alpha values wider than 299 are shown in 299.
std::string edited_value(const unsigned char *data, type_word type, char letter);

// Closes the text file; its name ("" when none was made).
std::string close_text_output();

// The closing words of a run that made the text file, "Lotus format file
// '<name>' created" or "External format file '<name>' created"; "" when
// none was made.
std::string text_output_created();

}  // namespace kor::sql
