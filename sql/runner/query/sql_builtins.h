// korsql's built-in functions: the codes an enquiry may call, run by the
// interpreter's handlers with no program loaded, and the field argument
// of size_of and its kin taken from a query_field.
#pragma once

namespace kor {
struct BuiltinCall;
}

namespace kor::sql {

struct query_field;

// Whether the code is one of korsql's.
bool sql_builtin_supported(int code);

// Runs built-in code with argc arguments on the evaluation stack; any
// other code shows "Internal error - Function unknown (code = N)" and
// ends the run with -1.
void call_builtin(int code, int argc);

// The current field operand from the query_field whose address is the
// number in argument position: its type word, element size, letter,
// occurrences and (asked for) address: a calculated column's in the
// output row of its query, any other field's in its object's record.
void load_field_operand(const BuiltinCall& c, int position, bool with_address);

// The value opcode 27 pushes for a field argument.
double field_reference(const query_field *field);

// Puts korsql's field loader and the ends of the interpreter's fatal
// reports (korsql's messages, then its own exit) in place.
void install_sql_builtins();

}  // namespace kor::sql
