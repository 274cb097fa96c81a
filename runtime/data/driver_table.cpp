// The driver table by file-type letter, the file layer's status word and
// position buffer, and file_call for table-defined files.

#include "runtime/data/btrieve.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/memfile/memfile.h"
#include "runtime/data/table_files.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor {

int32_t iserrno = 0;
unsigned char position_buffer[position_size] = {};

namespace {

struct driver_entry {
  char letter;
  file_driver driver;
};

const driver_entry driver_table[] = {
    {'I', btrieve_driver},      // record-manager ISAM files
    {'M', memfile_call},        // in-memory ISAM
    {'S', fixed_driver},        // fixed-length records
    {'T', text_driver},         // text, trailing blanks cut
    {'E', delimited_driver},    // delimited text
    {'P', csv_driver},          // comma-separated text
    {'D', dbfixed_driver},      // fixed-length records, D to a file server
    {'C', dat_driver},          // fixed-length records with newlines, read only
    {'t', text_driver_raw},     // text written as it stands
    {'N', pipe_driver},         // raw byte stream
    {0, nullptr},
};

// The drivers file_call knows: D and S go to the fixed-record core, never
// to a file server by themselves.
file_driver file_call_driver(char letter) {
  switch (letter) {
    case 'C': return dat_driver;
    case 'D': case 'S': return fixed_core;
    case 'I': return btrieve_driver;
    case 'T': return text_driver;
    case 't': return text_driver_raw;
    default: return nullptr;
  }
}

}  // namespace

file_driver find_driver(char letter) {
  for (const driver_entry *e = driver_table; e->letter; e++)
    if (e->letter == letter) return e->driver;
  return nullptr;
}

namespace {

// One call of the driver that pick chooses by the segment's file-type
// letter; -1 with iserrno unchanged when it chooses none.
int segment_call(file_driver (*pick)(char), int op, uint32_t flags, int handle, void *buffer,
                 int length, const key_desc *keys, int key_no, descriptor_segment& segment) {
  TableBaseScope scope(segment.base());
  optab::Rec object = base_rec(0, optab::object::size);
  file_driver driver = pick(char(object.get(optab::object::file_type)));
  if (!driver) return -1;
  if (length < 1) length = int(object.get(optab::object::record_size));
  return driver(op, flags, handle, buffer, length, keys, key_no, segment.object(), 0);
}

file_driver table_driver(char letter) {
  file_driver d = find_driver(letter);
  if (!d) iserrno = st_bad_argument;
  return d;
}

}  // namespace

int file_call(int op, uint32_t flags, int handle, void *buffer, int length,
              const key_desc *keys, int key_no, descriptor_segment& segment) {
  return segment_call(file_call_driver, op, flags, handle, buffer, length, keys, key_no, segment);
}

int object_file_call(int op, uint32_t flags, int handle, void *buffer, int length,
                     const key_desc *keys, int key_no, descriptor_segment& segment) {
  return segment_call(table_driver, op, flags, handle, buffer, length, keys, key_no, segment);
}

}  // namespace kor
