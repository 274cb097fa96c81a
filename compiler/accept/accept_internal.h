// What the field-entry statements share: the record under construction
// of an ACCEPT, the nested-body compiler, the value reader and the
// field reference of an entry.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/database/access.h"
#include "runtime/optab/op_layout.h"

namespace kor {

// One ACCEPT being compiled.  Its record stays in the buffer until the
// statement ends; find_accept reaches it through the chain of records
// under construction.
struct AcceptBuild {
  unsigned char rec[oprec::accept_record::size] = {};
  std::size_t length = oprec::accept_record::min_size;
  std::uint32_t op = 0;              // the op 25
  std::uint32_t field = 0, object = 0;
  bool alpha = false;
  bool grid = false;                 // made from a DISPLAY
  std::uint64_t given = 0;           // clauses given by the statement
  std::uint64_t given_dict = 0;      // clauses given by the validations
  std::uint16_t stmt_case = 0;       // UPPER-CASE or LOWER-CASE of the statement
  std::uint16_t stmt_justify = 0;
  bool help_key = false, blank_zero = false, blank_decimals = false, no_title = false,
       picture = false;
  bool look_up = false, look_up_key = false;
  Access access;
  AcceptBuild *outer = nullptr;      // the chain of records under construction

  void put(optab::Field f, std::uint32_t v);
  std::uint32_t get(optab::Field f) const;
  void set_flags(optab::Field f, std::uint32_t bits) { put(f, get(f) | bits); }
};

// The innermost ACCEPT under construction (null: none).
extern AcceptBuild *accept_building;

// A nested body of a field entry: statements on a level of their own
// until END, the closing word or a program-unit word, with the list head
// replaced by inside_head.  The closing word is consumed (missing: the
// error text given).  Its chain.
std::uint32_t compile_entry_body(std::uint32_t open_word, std::uint32_t close_word,
                                 std::uint32_t inside_head, const char *missing);

// A value for the field with a fresh type state, IS allowed before it
// when allow_is; a value of the other kind gives mismatch_error.  Its
// chain, 0 when it could not be compiled.
std::uint32_t read_entry_value(std::uint32_t field, bool allow_is, int mismatch_error);

bool field_is_alpha(std::uint32_t field);

// The field of a field entry, the name current: field, object and
// subscript chain.  false when the field is unknown (the statement was
// skipped).
struct EntryField {
  std::uint32_t field = 0, object = 0, subscript = 0;
};
bool read_entry_field(EntryField& f);

// Whether the current unit has a CONFIRM.
bool unit_has_confirm();
// The current unit's proc_flags kind and review flags.
bool in_screen();
bool review_or_grid();
bool data_grid();
bool form_entry();

// The end processing and storing of an ACCEPT record.
void end_accept(AcceptBuild& b);
// The clauses of an ACCEPT up to the next statement word.  from_dict:
// they come from the dictionary validations.  0, or -1 after an error
// that skipped the statement.
int accept_clauses(AcceptBuild& b, bool from_dict);
// The dictionary validations of the field as further clauses.
void compile_validations(AcceptBuild& b);
// A generated help screen (HELP-SCREEN, the word read): its proc_record
// at bytes 75-77.
int compile_help_screen(AcceptBuild& b);

}  // namespace kor
