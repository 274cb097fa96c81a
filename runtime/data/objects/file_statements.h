// The file statements at the record level: GET in every mode a program
// writes (NEXT, PREVIOUS, FIRST, LAST, CURRENT, SAME, DIFFERENT, LOCK, key
// values, partial keys, a full key with LAST), POSITION, and the
// positioning of a data-entry screen's PRIMARY object.  A GET keeps the
// object's scroll log in step and brings joined fields up to date; its
// failure goes to the statement's ON ERROR or to the I/O error report.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/data/objects/key_assembly.h"

namespace kor {

int position_statement(const Access& access);
inline int position_statement(uint32_t access) { return position_statement(read_access(access)); }
// on_error: the statement has ON ERROR (1 from SERIAL and EXTRACT, which
// handle failures themselves); status_list: the statuses it takes.
int get_statement(uint32_t access, uint32_t on_error, uint32_t status_list);
// The same for an access a statement has rewritten (EXTRACT, SERIAL).
int get_statement(Access access, uint32_t on_error, uint32_t status_list);

int get_same(const Access& access, unsigned char *buffer);
int get_different(const Access& access, unsigned char *buffer);
int get_full_last(Access access, unsigned char *buffer);
int reposition_at_record(const Access& access, bool probe);
// direction: -1 back, 0 stay, 1 forward.
void position_primary(uint32_t proc, int direction);

// The operation text a failed GET is reported with.
std::string get_operation_text(uint32_t rewritten_mode);

}  // namespace kor
