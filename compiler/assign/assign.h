// Assignment: the SET statement in all its forms (a field, a compound
// operator, every element of an array, the report settings, one object's
// record copied into another's), the STRING statement that edits an alpha
// field in place, and the small routines other statement compilers share
// with them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kor {

// The rest of a SET statement, the SET word taken.  The FOR form (the
// word after FOR is current) takes no keyword forms and no whole array.
// Returns the assignment operation (FOR uses it), or 0 when none was
// made or after an error that skipped the statement.
std::uint32_t compile_set(bool for_form);

// SET a.* = b.*, the left side's name (or "*") just read.  True when the
// name was of that form and the statement has been compiled (or reported
// and skipped); false when the name is no object-copy form.
bool compile_object_copy(const std::string& name);

// A field reference (operation 10) in the current level's chain.
void emit_field_ref(std::uint32_t object, std::uint32_t field, std::uint32_t subscript);

// A screen mode by name: its mode_record, -1 for the word show when no
// mode has that name, 0 when there is none.
std::int32_t mode_or_show(const std::string& name);

// The report_record of a report name, created as a reference when
// missing (the report statements install it).  Unset: the name is
// refused with error 117 "REPORT name not defined".
extern std::function<std::uint32_t(const std::string& name)> report_reference;

}  // namespace kor
