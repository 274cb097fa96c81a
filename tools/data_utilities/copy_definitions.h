// The two objects of one copy as the compiler would lay them out for a
// program that uses them: an operations table built in the compiler's
// areas from the dictionary (object, field links, fields, keys, record
// buffers), installed as the current program so that data access opens,
// reads and writes them.  Side 0 is the source, side 1 the destination.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kor::datautil {

struct CopyTable {
  uint32_t object[2] = {0, 0};  // object_desc offsets, 0 when not built
  bool failed = false;          // a definition or join failed
};
CopyTable& copy_table();

// A fresh operations table: the header and the data area's first bytes,
// no objects.
void start_copy_table();
// The object's definition from the dictionary as side 0 or 1; 0 after an
// error (reported; the copy fails with worst status 2).
uint32_t load_object_definition(const std::string& name, int side);
// The flat file's side takes the other side's definition, with its own
// file type (E with '|', or P) and file name.
uint32_t flat_side_definition(int side, const std::string& file);
// Joins each destination field to the source field of its name (update
// runs: its dictionary id, then its history); false when none is joined.
bool match_fields();
// The field_desc of the object's field of that name (30 characters), 0
// when there is none.
uint32_t find_object_field(uint32_t object, const std::string& name);

// The table's two areas as built (the header's lengths set).
struct TableImage {
  const unsigned char *ops;
  size_t ops_length;
  const unsigned char *data;
  size_t data_length;
};
TableImage copy_table_image();
// The table as the current program, each object's entry fresh.
void install_copy_frame();
// Whether the side is a flat file (type E or P), named on the command line
// or so defined in the dictionary.
bool flat_side(int side);
// The object's file name as the dictionary or the command line gave it,
// with its version character: the name korcopy's messages show.
std::string shown_file_name(uint32_t object);

}  // namespace kor::datautil
