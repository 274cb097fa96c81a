// The enquiry parser's entry: the whole text from the lexer's current
// position.
#pragma once

namespace kor::sql {

struct query_header;

// The main query, or nullptr when an error was reported (the caller reads
// the line of the first error from the diagnostics' error flag).
//
// Until the grammar is built it answers the statement word: the words of
// other SQL statements give "Statement not implemented", any other word
// "SELECT/UPDATE/INSERT/DELETE required"; SELECT, INSERT, UPDATE and
// DELETE read the text to its end (its parameter words are checked) and
// then give "Statement not implemented" at the statement's line.
query_header *parse_query();

}  // namespace kor::sql
