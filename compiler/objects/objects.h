// Objects: one object_desc per table or file the program reads or writes,
// with its keys and its record.  An object comes from the data dictionary
// (its first reference loads its file, keys and record buffer; its fields
// are entered at the end of the program, as far as the program needs
// them) or from an OBJECT statement.  The dictionaries themselves are
// opened by the driver (dictionaries.h).
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// The object_desc of the name: the program's own, or one loaded from the
// dictionary; 0 after error 15 when neither has it.
std::uint32_t find_object(const std::string& name);

// OBJECT name clauses (the statement word already read).
int compile_object();

// The key records of a dictionary object of type I or M that has none.
void loadkeys(std::uint32_t object);

// The record of a dictionary object that has none: with all, every field
// of the dictionary record becomes a field of the program; otherwise only
// the fields the program already has are entered (the record is then
// incomplete).
void loadfields(std::uint32_t object, bool all);

// End of the program: the records of the objects, as far as the program
// uses them.
void load_object_fields();

// Whether the field belongs to the object: in its record, or, for a
// dictionary object, in the dictionary's record of it.
bool field_in_object(std::uint32_t object, std::uint32_t field);

// The start of a program: the field finder's object and dictionary hooks
// installed (those a host set are kept), nothing remembered of an earlier
// program.
void begin_program_objects();

// Reading and writing an object_desc.
std::string declared_object_name(std::uint32_t object);
char object_file_type(std::uint32_t object);
// Whether the object came from a dictionary (bytes 32-33 not 0xFFFF).
bool object_from_dictionary(std::uint32_t object);
// OR bits into the object's flags.
void set_object_flags(std::uint32_t object, std::uint16_t bits);

}  // namespace kor
