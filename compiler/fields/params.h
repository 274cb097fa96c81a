// A unit's own fields and its parameter lists: the LOCAL, PARAMETERS and
// RETURNING clauses of a unit header, and the matching of those lists
// with the argument lists of DO statements, whichever comes first.  A DO
// met before the unit's definition records each argument's kind (alpha or
// numeric) and occurrence count in the unit's lists; the definition and
// every later DO are checked against what is recorded.
#pragma once
#include <cstdint>

namespace kor {

// Which list of a unit.
enum class UnitFieldKind { local = 0, parameters = 1, returning = 2 };

// The clause's names (its word already read) with their field clauses,
// for the current unit: new names become the unit's own fields; the
// PARAMETERS and RETURNING lists are built, or checked against and
// rewritten over the list an earlier DO made (errors 57, 140, 110).  The
// list ends at a statement word or any word that is no plain name, which
// is held.  0, or -1 after an error that skipped the statement.
int parse_unit_fields(UnitFieldKind kind);

// A DO's PARAMETERS or RETURNING list against the called unit: begin it
// (existed: the unit was known before this DO), give each argument's kind
// and occurrence count, and end it.
struct DoArguments {
  std::uint32_t proc = 0;
  UnitFieldKind kind = UnitFieldKind::parameters;
  bool check = false;          // arguments are checked against the unit's list
  std::uint32_t formal = 0;    // the next entry of the unit's list to check
};
DoArguments begin_do_arguments(std::uint32_t proc, UnitFieldKind kind, bool existed);
// One argument: 0, or -1 after error 110 (no formal entry left; the
// statement has been skipped).  A wrong kind gives error 57, a different
// occurrence count error 140.
int do_argument(DoArguments& a, bool numeric, int occurs);
// PARAMETERS that leave formal entries unmatched give error 110.
void end_do_arguments(const DoArguments& a);

}  // namespace kor
