// Object descriptors from the dictionary: the records an operations
// table holds for an object (object_desc, field_desc and record-field
// entries, key records and key-field entries, their name texts), built
// from the open dictionaries' records into a descriptor segment in the
// layout of runtime/optab/layout.h, so that the data-access layer uses
// them as it uses a compiled program's objects.
//
// korsql keeps one segment for every object of the enquiry
// (query_descriptors): each object's records are appended and
// query_object::o_desc is its object_desc's offset.  The table create
// and delete utility builds into a segment of its own.
#pragma once
#include <cstdint>

#include "runtime/data/table_files.h"

namespace kor::sql {

// Appends the records of the dictionary object `name` to the segment and
// returns the offset of its object_desc, or -1 with the segment as it was
// when: no open dictionary has the object, a record entry's field is
// missing, a field's size is not the size its type word implies, a field
// has no occurrences, a field that an earlier-opened dictionary also
// defines differs there in type word, letter or occurrences, an ISAM or
// memory object has no index 1, a key field is not in the record, or
// memory runs out.  Key lists stop at the first missing index or the
// first that the dictionary marks database-only.  The table base in
// force before the call is in force after it.
//
// The object_desc: name, record list, file name, key list, flags 0x0010,
// record size, dictionary object id, dictionary number, file type,
// version, separator (type E) and 1 in byte 40 for obj_filler1 'Y'.
// Each field_desc: name, occurrences, type word, element size, letter,
// its record-field entry, dictionary id, column (its own name when the
// dictionary gives none or the same), and its dictionary in bytes 28-29
// and 30-31.  Offsets are the segment's (24 bits), from its start.
int32_t load_object_def(descriptor_segment& segment, const char *name);

// korsql's segment of the enquiry's objects.  Its first 95 bytes are left
// for an operations-table header, so that its offsets can serve as a
// program's operations area.
descriptor_segment& query_descriptors();

}  // namespace kor::sql
