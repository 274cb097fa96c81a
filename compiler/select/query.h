// The SQL query compiler: the SELECT statement, a SCREEN's SELECT clause
// and the implicit query of a SCREEN's PRIMARY clause all become a
// select_record with its FROM entries, query field entries, aggregate
// entries and GROUP BY and ORDER BY lists.  While a query is compiled,
// field names of expressions resolve against the query's objects
// (operation 76) and aggregate functions become aggregate entries; after
// it has been read, the key and range optimiser gives each field the key
// ranges its WHERE implies.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/optab/layout.h"

namespace kor {

// Names are cut at this many characters (objects and fields alike).
inline constexpr std::size_t kQueryNameMax = 30;

// What the query compiler keeps while a query is being compiled; saved
// on entry to parse_select and restored when it returns.
struct QueryState {
  std::uint32_t query = 0;        // the current select_record (0: none)
  bool in_query = false;          // field names resolve against the query
  bool in_having = false;
  bool whole_query = true;        // aggregates chain to the whole query
  std::uint32_t section_chain = 0;  // else the newest aggregate of the section
  bool item_aggregate = false;    // the select item being read holds an aggregate
  bool entire_array = false;      // a whole array may be named
  bool host_warnings = true;      // unbound dictionary fields are warned about
  int join_group = 0;             // the last join group given out
  std::uint32_t union_head = 0;   // the head, while a later member of a UNION is read
};
extern QueryState query_state;

// The start of a program: no query, the expression compiler's field and
// aggregate hooks and the ACCEPT compiler's SELECT-list test installed.
void begin_program_queries();

// SELECT query {BEFORE|AFTER [fields] statements | DETAIL statements}
// END-SELECT, and RE-SELECT (the statement word already consumed).
int compile_select();
int compile_re_select();

// One query from the word after SELECT; its select_record, or 0 after an
// error that skipped the statement.  make_updatable turns a simple
// single-object query into a FOR UPDATE one (the ODBC server's build);
// with paren a closing parenthesis ends it; union_head is set for later
// members of a UNION; a non-zero owner (the offset of a SCREEN's name)
// enters the query in the program's query list.
std::uint32_t parse_select(bool make_updatable, bool paren, std::uint32_t union_head,
                           std::uint32_t owner);

// SELECT in a SCREEN header (SELECT already read): the unit's query.
void parse_screen_select(std::uint32_t proc);

// Field and object references of the current query.  query_selects_field
// answers the ACCEPT compiler's query_has_field for the current screen.
std::uint32_t add_field(std::uint32_t from, const std::string& name);
std::uint32_t select_object(const std::string& name);
std::uint32_t find_query_field(const std::string& name, bool may_add);
bool query_selects_field(std::uint32_t query, std::uint32_t object, std::uint32_t field);
void move_field_last(std::uint32_t query, std::uint32_t entry);
// Join "obj", ".", "name" (or "*") read as separate tokens onto buffer,
// which is then cut at size characters.
void scan_qualified_name(std::string& buffer, std::size_t size);
// Operation 76 for a field named inside a query: 0, or -1 after an error
// that skipped the statement.
int put_select_field(const std::string& name);

// The PRIMARY clause of a SCREEN as its query.
void primary_select();
int conv_primary_when(bool with_condition);
void conv_primary();
void put_same_fld(std::uint32_t field);
// The end of a unit header: a primary object without a SELECT clause
// becomes the unit's query; no query is current afterwards.
void end_header_query(bool has_select);

// The parts of the query compiler the other files share.
namespace query_impl {
std::uint32_t new_query(std::uint32_t owner);
// Append a 6-byte list entry for item to the list whose head is at the
// record's field; returns the new entry.
std::uint32_t append_list(std::uint32_t rec, optab::Field head, std::uint32_t item);
// A new query field entry at the end of the field list.
std::uint32_t new_entry(std::uint32_t query, std::uint32_t field, std::uint32_t from, bool host);
// The object prefix and the field name of a qualified name, each cut.
void split_name(const std::string& name, std::string& prefix, std::string& field);
bool object_no_joins(std::uint32_t object);
// A query field entry's flags.
std::uint16_t eflags(std::uint32_t entry);
void add_eflags(std::uint32_t entry, std::uint16_t bits);
void resolve_fields(std::uint32_t query, bool keep_order);
void optimise_query(std::uint32_t query);
}  // namespace query_impl

}  // namespace kor
