// Fields: one field_desc per field in the operations table.  DEFINE (and
// the LOCAL, PARAMETERS and RETURNING clauses of a unit) compile the field
// clauses into a type word, a letter and a size; statements find fields
// by name through a small cache; a field gets its storage at its first
// reference (program fields in the data area, a unit's own fields in the
// unit's local data); at the end of the program every field's storage
// receives the empty value of its type, which the table carries as the
// field's initial value.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor {

// Bytes of a unit's local field data at most.
inline constexpr int kLocalDataMax = 65500;
// Storage of one field (size x occurs) at most.
inline constexpr int kFieldStorageMax = 32767;
// Occurrences of a field at most.
inline constexpr int kOccursMax = 32767;
// Entries of the field-name cache.
inline constexpr int kFieldCacheSize = 10;

// What the field finder asks of the object and dictionary compilers.
// Unset members give the plain answers noted.
struct FieldLookupHooks {
  // The object_desc of an object name, or 0 after its diagnostic.  Unset:
  // error 15 "Object not defined in dictionary".
  std::function<std::uint32_t(const std::string& name)> find_object;
  // A field of the dictionary not yet in the program: its new field_desc
  // (appended to the program's list), or 0 when no dictionary has it.
  // Unset: 0.
  std::function<std::uint32_t(const std::string& name)> dictionary_field;
};
extern FieldLookupHooks field_lookup_hooks;

// The object an object prefix names, through the lookup hook; 0 (after
// error 15) when there is no object to find it in.
std::uint32_t find_prefix_object(const std::string& prefix);

// The start of a program: no fields cached, the expression compiler's
// field hooks installed.
void begin_program_fields();

// DEFINE (FIELD, FIELDS): names with their clauses up to the next
// statement word.  0, or -1 after an error that skipped the statement.
int compile_define_field();

// A new field_desc from the clauses that follow (the name already read).
// local: a field of the current unit (origin 0xFFFE), left for the caller
// to link; otherwise a program field appended to the program's list.
std::uint32_t define_field(const std::string& name, bool local);

// The field_desc of a name (with an optional object prefix), or 0 after
// error 16.  A field without storage gets it here.  *object, when given,
// receives the object the prefix named (0 for none); without it a prefix
// is error 120.
std::uint32_t find_field(const std::string& name, std::uint32_t *object);

// Whether the name, object prefix dropped, is a field of the program (or
// of the dictionary).
bool is_field(const std::string& name);

// A field already in the current unit's list or the program's list, or 0.
std::uint32_t find_program_field(const std::string& name);

// A field of the unit's own list, or 0.
std::uint32_t find_unit_field(std::uint32_t proc, const std::string& name);

// PICTURE's operand with its optional IS (the PICTURE word already
// read; the picture is read as raw text): -1 after an
// error, 0 a plain picture, 1 an edited picture (the type word in *type,
// ROUNDED included), 2 a picture given as an expression.  An expression
// is written into operand as a 3-byte expression operand; without an
// operand it is refused (error 139).  declaration: an alpha picture
// longer than a display picture may be is taken up to the 2047
// characters an alpha type word holds; a longer one is error 79 and type 0.
// The picture's own text goes to *text when it is given.
int parse_picture(unsigned char *operand, type_word *type, bool declaration = false,
                  std::string *text = nullptr);

// An alpha expression compiled on a level of its own, the expression
// bookkeeping kept as it was: its chain, or 0 after error 51
// "Alphanumeric expression required" (a numeric or failing expression).
std::uint32_t compile_alpha_chain();

// Fold a field's type into the type bookkeeping of the expression being
// compiled.
void track_field_type(std::uint32_t field);

// Storage for a field that has none and no object holds: a unit-local
// field in its unit's local data, any other in the data area.
void give_field_storage(std::uint32_t field);

// End of a unit, after its own fields that were never referenced got
// info 109: its PARAMETERS and RETURNING fields get storage anyway.
void give_parameter_storage(std::uint32_t proc);

// End of the program: storage and initial values of the program's
// fields (info 109 for those never referenced).
void settle_field_storage();

// A dictionary field's documentation text of a kind (4 the column title,
// 5 the drill-back line) from its definition dictionary; empty when there
// is none.  The dictionary compiler installs it; unset, nothing is found.
extern std::function<std::string(std::uint32_t field, int kind)> field_documentation;

// A dictionary field without a drill-back text takes its documentation
// line as one (the DISPLAY, PRINT and ACCEPT compilers ask for it).
void load_field_doc(std::uint32_t field);

// Reading a field_desc.
std::string field_name(std::uint32_t field);
type_word field_type(std::uint32_t field);
char field_letter(std::uint32_t field);
int field_occurs(std::uint32_t field);

}  // namespace kor
