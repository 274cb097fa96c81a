// The objects and fields an enquiry names, resolved against the open
// dictionaries while it is parsed: finding or adding query_objects and
// query_fields of the current query (current_header), loading an
// object's record fields and indexes, attaching fields to objects (the
// auto join) and the column titles.
//
// Parse-time findings are reported as the compiler's diagnostics, so the
// enquiry does not run.  A dictionary that contradicts itself ends the
// program with status -1 after "KORVEL-SQL: <message> '<name>'" (or the
// message's own form): an object whose descriptor or key description
// cannot be built, a record entry without its field, an ISAM object
// without index 1, a key field missing from the dictionary or the record.
#pragma once

#include "sql/runner/query/query_model.h"

namespace kor::sql {

// The object called name (30 characters) in the current query, or a new
// one.  With object_name (a FROM entry) the object is declared: its
// dictionary object is read, the SQL permission table asked, and its
// descriptor, key descriptions, file, type, record size and buffer
// filled in; an object already declared gives "Object multiply defined"
// and is returned as it is.  Without object_name an unknown name is
// looked up in the enclosing queries when search_outer is set and the
// query has a FROM entry (h_nobjects): a hit is copied for this query
// (o_flags 0x0040, the query 0x0080); else a new undeclared object
// (o_flags 0x0100) is put at the head of h_objects.  Null after "Object
// not defined in dictionary" or "You are not permitted access to this
// object": the caller skips the statement.  Numbering FROM entries
// (o_from_pos, h_nobjects) is the caller's.
query_object *get_query_object(const char *name, const char *object_name, bool search_outer);

// The field called name of the object (null: unprefixed) in the current
// query, or a new one at the head of h_fields.  Without define a new
// field is read from the object's dictionary (any dictionary without an
// object or before it is declared); a name no dictionary has gives "Field
// not defined" and becomes a calculated column, as every field made with
// define does.
query_field *find_query_field(query_object *object, const char *name, bool define);

// The GROUP BY or ORDER BY field of the name, with an optional object
// prefix; an aggregate column where aggregates are not allowed gives
// "Aggregate functions invalid here".  Null after "Field not in SELECT
// list" when the query has no such field.
query_field *find_selected_field(const char *prefix, const char *name, bool aggregates_allowed);

// The column title of a dictionary field without one: its documentation
// of type 5, at most 79 characters.
void load_title(query_field *field);

// Every field of the object's record, in record order, into o_fields
// with its offset; under SELECT * or o_flags 0x0400 each is selected (in
// h_selected after o_select_pos, the next after the previous) and titled.
void load_record_fields(query_object *object);

// The indexes of an ISAM object that has none loaded: index 1, 2, ...
// until one is missing or database-only, each with its key parts; key
// fields not yet in o_fields are put at its head.
void load_indexes(query_object *object);

// Attaches the field to the object and returns the attached field: the
// field itself, or when prev (the name's attachment to an earlier object)
// is given a joined copy of prev.  prev is returned when the object's
// record does not hold the field; explicit is set for a field named with
// the object's prefix.
query_field *auto_join(query_object *object, query_field *field, query_field *prev, bool explicit_prefix);

// Every field of the current query gets its object: a prefixed field its
// own, an unprefixed dictionary field every declared object whose record
// holds it (joined copies after the first).  A dictionary field left
// without an object gives "Field not contained in any objects
// referenced".
void resolve_fields();

}  // namespace kor::sql
