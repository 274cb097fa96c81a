// What the files of the object and field resolution share.
#pragma once
#include <string>

#include "sql/runner/query/query_model.h"

namespace kor::sql {

// A dictionary inconsistency: the text on a line of its own, then the
// end of the program with status -1.
[[noreturn]] void dictionary_fatal(const std::string& text);
// "KORVEL-SQL: <message> <name>", the name quoted or not.
std::string titled(int message, const std::string& name, bool quoted);

// A new field at the head of the current query's h_fields, alone in its
// join ring and in no object's chain.
query_field *new_query_field(const char *name, query_object *object);

// Puts the field at the head of the object's o_fields chain.
void chain_to_object(query_object *object, query_field *field);

}  // namespace kor::sql
