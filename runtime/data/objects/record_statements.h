// The statements that work on whole records: EXTRACT, SERIAL, INITIALISE,
// SAVE and PUSH, RESTORE and POP, and the record assignment between
// objects.  Records are named by their offsets in the current program's
// table; objects by their object_desc.
#pragma once
#include <cstdint>

namespace kor {

// EXTRACT: 0, or the operation at which a block stopped the loop.
int32_t extract_statement(uint32_t extract_record);
// One record taken: the AFTER groups of the record before it, the record
// into the record buffer, its BEFORE groups and DETAIL block; the block
// result.
int32_t extract_record_step(uint32_t extract_record, uint32_t object,
                            const unsigned char *new_record,
                            const unsigned char *previous_record, bool first);
// -1 stop (FINISH), 0 skip (not WHERE), 1 take.
int extract_test(uint32_t extract_record, uint32_t object, const unsigned char *new_record,
                 const unsigned char *previous_record);
// 1 when a field of the list (a name_list) differs between the record
// image and the object's fields.
int extract_group_changed(uint32_t field_list, uint32_t object, const unsigned char *record);

// SERIAL: 0, or the failure status that the statement's ON ERROR takes.
int serial_statement(uint32_t serial_record, uint32_t on_error, uint32_t status_list);

// INITIALISE: every field of the record but the LEAVING ones (a
// name_list) by its type; the joined fields follow.
void initialise_record(uint32_t object, uint32_t leaving_list);
// Every element of the field at address.
void initialise_field(uint32_t field, unsigned char *address);

// SAVE (stack false) and PUSH (stack true).
void save_record(uint32_t object, bool stack);
// RESTORE and POP; flags 1 POP, 2 LEAVING ALL, 4 the list names the
// fields restored (else those left alone).
void restore_saved_record(uint32_t object, uint32_t field_list, int flags);
// The copies of SAVE and PUSH, freed.
void free_saved_records(uint32_t object);

// The record assignment: left = right; either may be 0.
void copy_fields(uint32_t left_object, uint32_t right_object);

}  // namespace kor
