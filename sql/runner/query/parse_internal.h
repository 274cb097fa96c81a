// What the files of the enquiry grammar share.
#pragma once
#include <string>

#include "compiler/lexer/lexer.h"
#include "sql/runner/query/query_model.h"

namespace kor::sql {

// The line of the name just read: the previous token's while a token
// read after it is held.
inline int name_line() { return (token.state & TOK_HELD) ? token.prev_line : token.line; }

// While it lives, diagnostics that show the current token's line show
// the line of a name read earlier (a token peeked after it may be on
// another line, or be the end of the text).
class NameLine {
 public:
  explicit NameLine(int line) : saved_(token.line) { token.line = line; }
  ~NameLine() { token.line = saved_; }
  NameLine(const NameLine&) = delete;
  NameLine& operator=(const NameLine&) = delete;

 private:
  int saved_;
};

// A SELECT from the word after SELECT, in the current header: 0, or -1
// after an error.  A sub-query ends at its ')'; ORDER BY is refused in a
// sub-query and in the SELECT of an INSERT.
int parse_select(bool subquery, bool in_insert);

// The checks and completions of a query that parsed (objects of fields,
// undeclared objects, whole records, indexes, hidden aggregate fields,
// the row layout).
void resolve_query(query_header *h);

// The output offsets of the row: the selected prefix, then the hidden
// fields (h_xtrsize and h_rowsize); the full length, which is past
// 32767 for a row too long to lay out (the sizes are then left alone).
int lay_out_row(query_header *h);

// The number of selected columns (with the mark) of a query.
int selected_count(const query_header *h);

// A name with its object prefix as the lexer gave it (one or more tokens).
std::string qualified_name(const std::string& first);
// Splits object.field; prefix empty when there is none.
void split_query_name(const std::string& name, std::string& prefix, std::string& field);

}  // namespace kor::sql
