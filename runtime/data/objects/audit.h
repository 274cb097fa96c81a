// The audit log: AUDIT ON and OFF register objects of the current program
// (counted, so two ONs need two OFFs), every successful read of an audited
// object keeps the record as its before-image, and every successful
// insert, update and delete of one appends an entry to the program's
// audit file: a header line (who, when, which object), the key lines and,
// for an update, one line per changed field element with its old and new
// value.  An entry is appended with one write, so entries of several
// processes never mix; a failed write ends the program.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// objects: a name_list of object_descs; name_expr: the file-name
// expression (0: keep the program's name, else "audit.log").
void audit_on(uint32_t objects, uint32_t name_expr);
// objects: a name_list, 0 for every object of the program.
void audit_off(uint32_t objects);

void audit_get(uint32_t object, const unsigned char *record);
// kind: 'I' insert, 'U' update, 'D' delete.  The record written is not
// what is compared: an update logs what the program changed, the record
// buffer against the before-image (SERIAL's counter excepted).
void audit_log(uint32_t object, char kind, const unsigned char *record);
// SERIAL's update is written from the key buffer: while a field is set
// here (0 clears it), the update of the object logs that element's old
// value against the key buffer's.
void audit_serial(uint32_t field, int element, const unsigned char *old_value);

// One value as the audit writes it: edited, trailing blanks and control
// characters cut (numbers: leading blanks too), and escaped so that it
// can hold neither a separator nor a line end.
std::string audit_value(const unsigned char *value, uint32_t field);
std::string audit_escape(const std::string& text);

}  // namespace kor
