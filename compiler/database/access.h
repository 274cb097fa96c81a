// The record access of the database statements: the access_desc that says
// how a statement reaches a record (object, index, direction, key values,
// lock) and the clause readers that fill it, shared by GET, POSITION,
// SERIAL, EXTRACT, the PRIMARY clause of a screen and the look-up of
// ACCEPT.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

// One access being read: its access_desc and what its clauses said.
struct Access {
  std::uint32_t desc = 0;     // the access_desc
  std::uint32_t object = 0;
  bool key_given = false;     // KEY IS read
  bool index_given = false;   // ON INDEX read
  bool index_by_fields = false;  // ON INDEX named the index by its fields
  bool last_key_alpha = false;  // the last key field given a value is alpha
  std::vector<std::uint32_t> same_fields;  // SAME / DIFFERENT fields
};

// A new access_desc for the object (index 1, PRIMARY_INDEX).
Access new_access(std::uint32_t object);
void use_primary_index(Access& a);
std::uint16_t access_mode(const Access& a);
void set_access_mode(Access& a, std::uint16_t bits);

// KEY [IS] values (the word KEY read).  0, or -1 after an error that skips
// to the next clause.
int parse_key_is(Access& a);
// ON INDEX n | fields (the word ON read, INDEX next).  0, or -1.
int parse_index(Access& a);
int find_index_by_fields(Access& a);
// NEXT or PREVIOUS (the word read) with SAME or DIFFERENT fields.
int get_key_fields(Access& a, bool previous);
// The SAME/DIFFERENT fields against the index (none: nothing to check).
int check_same_diff(Access& a, bool with_fields);
// field field ... FROM (or IN) object, the first name already read: the
// field_list into *slot; the object, or 0 after an error that skipped the
// statement.
std::uint32_t parse_field_list_from(std::uint32_t *slot, const std::string& first,
                                    std::uint32_t joining_word);

// A database statement's header and operation; the operation.
unsigned char *statement_op(std::uint32_t verb, int opcode);
// The object a statement names: 0 after its diagnostic (the statement
// skipped).
std::uint32_t statement_object();
// The target of GET, UPDATE, POP and RESTORE: an object, `*` FROM (IN)
// object, or fields FROM (IN) object, the list into *fields.  The object,
// or 0 after an error that skipped the statement.
std::uint32_t parse_target(std::uint32_t joining_word, std::uint32_t *fields);
// A word no clause takes: error 5, the statement skipped; -1.
int invalid_clause();

// The LOOKUP's field list: one entry naming the first key field of the
// object's first index.
void lookup_entry(Access& a);
// One more KEY IS value, the chain of its expression.
void add_key_value(Access& a, std::uint32_t chain);
// The key_record of the access's index on its object, or 0.
std::uint32_t access_key(const Access& a);
// The object's file type is one of the letters (error 50 otherwise).
bool file_type_in(std::uint32_t object, const char *types);

}  // namespace kor
