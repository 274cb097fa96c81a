// The driver table by file-type letter, the file layer's status word and
// position buffer, and file_call for table-defined files.
#include <cstring>

#include "runtime/data/btrieve.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/memfile/memfile.h"
#include "runtime/data/table_files.h"

namespace kor {

int32_t iserrno = 0;
unsigned char position_buffer[position_size] = {};

namespace {

// The drivers of the letters whose files are not built yet.
int driver_not_present(int, uint32_t, int, void *, int, const key_desc *, int,
                       const unsigned char *, uint32_t) {
  iserrno = st_bad_argument;
  return -1;
}

struct driver_entry {
  char letter;
  file_driver driver;
};

const driver_entry driver_table[] = {
    {'I', btrieve_driver},      // record-manager ISAM files
    {'M', memfile_call},        // in-memory ISAM
    {'S', driver_not_present},  // fixed-length records
    {'T', driver_not_present},  // text, trailing blanks cut
    {'E', driver_not_present},  // delimited text
    {'P', driver_not_present},  // comma-separated text
    {'D', driver_not_present},  // fixed-length records, D to a file server
    {'C', driver_not_present},  // fixed-length records with newlines, read only
    {'t', driver_not_present},  // text written as it stands
    {'N', driver_not_present},  // raw byte stream
    {0, nullptr},
};

// The letters file_call knows.
bool file_call_letter(char letter) { return letter && std::strchr("CDSITt", letter); }

}  // namespace

file_driver find_driver(char letter) {
  for (const driver_entry *e = driver_table; e->letter; e++)
    if (e->letter == letter) return e->driver;
  return nullptr;
}

int file_call(int op, uint32_t flags, int handle, void *buffer, int length,
              const key_desc *keys, int key_no, descriptor_segment& segment) {
  TableBaseScope scope(segment.base());
  optab::Rec object = base_rec(0, optab::object::size);
  char letter = char(object.get(optab::object::file_type));
  if (!file_call_letter(letter)) return -1;
  if (length < 1) length = int(object.get(optab::object::record_size));
  return find_driver(letter)(op, flags, handle, buffer, length, keys, key_no, segment.object(), 0);
}

}  // namespace kor
