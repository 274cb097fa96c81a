// The operations of the memory-file driver, each on the current lists;
// each returns 0 (op_open: the handle number) or a status.
#pragma once
#include <cstdint>

#include "runtime/data/memfile/memfile_internal.h"

namespace kor::memfile {

struct Request {
  int op;
  uint32_t flags;
  unsigned char *buffer;
  int length;
  int key_no;
  const unsigned char *object;
};

int op_open_file(const Request& rq, int& result);
int op_close_handle(memfile_handle& h);
int op_remove_file(const Request& rq);
int op_start_at(const Request& rq, memfile_handle& h);
int op_read_record(const Request& rq, memfile_handle& h);
int op_insert_record(const Request& rq, memfile_handle& h);
int op_update_record(const Request& rq, memfile_handle& h);
int op_delete_record(memfile_handle& h);
int op_stat_file(const Request& rq, memfile_handle& h);
int op_position(memfile_handle& h);
int op_direct(const Request& rq, memfile_handle& h);
int op_make_temp_name(const Request& rq);

// Empties a memory file: no records, no trees, no overflow file, every
// handle before the start with no leaf.
void empty_def(memfile_def& d);
// Frees a definition that is on no list any more.
void free_def(memfile_def *d);

// Where a read in a direction goes from a place.
struct Cursor {
  Leaf *leaf;
  int pos;
  uint16_t state;
};
bool step(memfile_def& d, int ix, Cursor& c, bool forward);

}  // namespace kor::memfile
