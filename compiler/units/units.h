// Program units: SCREEN, MENU, PROCEDURE and API.  The header and its
// clauses, the BEFORE, DETAIL and AFTER sections, one proc_record per
// unit in the operations table (found or created by name), and the checks
// at the end of a unit and of the program.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// The header word is held: compile the header, its sections and the
// end-of-unit checks.  Returns when the unit's END is consumed or the next
// program-unit word (or the end of the source) is held.
int compile_program_unit();

// The proc_record of a name (compared on 30 characters), created when
// missing; define is true for a header, false for a reference.
std::uint32_t find_proc(const std::string& name, bool define);
bool proc_exists(const std::string& name);

// PRIMARY of a unit that no header names (the word read): the object and
// its key access into the record, the query begun with the unit current.
// false when no object was named (the statement has been skipped).
bool parse_primary(std::uint32_t proc);

// Compile statements into a fresh level-0 chain until a section word,
// END, the unit's end word, a program-unit word or the end of the source
// (left held).  section_word names the section in the statement header.
// Returns the chain's first operation.
std::uint32_t compile_block(std::uint32_t section_word, std::uint32_t end_word);

// The end of a unit's body: bind the pending REFRESH references; without
// keep also close the body (its chains and lock-tracking state).
void end_proc_body(bool keep);

// End of the program: every unit defined, and used or marked as used.
void check_routines();

// The kind (bits 0-1 of proc_flags) of the current unit; 0 when none.
int current_unit_kind();

}  // namespace kor
