// The sort files of the query objects: a query whose order no key gives
// is read once into an in-memory ISAM file keyed on its order and then
// read from there in both directions.  The sort object describes the file
// to the in-memory ISAM; the service below makes the query layer use them.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/data/file_driver.h"

#include "runtime/interp/select/select.h"
#include "runtime/interp/select/select_links.h"

namespace kor {

// Whether the field is kept in the sort record by itself: an output or
// ordered field that is calculated or of an object not carried whole.
bool carried_alone(const FieldNode& f);
// The sort object's block (offsets relative to it); an order item the
// row does not hold ends the run with "Internal error in gen_sort_ob".
std::vector<unsigned char> gen_sort_ob(const SelQuery& q);

// One in-memory ISAM call on the query's sort file, with the table base
// switched to its sort object for the call and put back on every exit.
int sort_file_call(SelQuery& q, int op, uint32_t mode, void *buffer, int length, int key_no);

// Creates and fills the sort file: 0, or -1 (quiet failure or cancel).
int build_sort_file(SelQuery& q, bool quiet);
// Merges the sorted rows of a grouped query into their groups.
int group_sort_file(SelQuery& q, bool quiet);
// sel_get's directions: 0 with the row, or -1 at an end (before_first or
// after_last set) or on a locked FOR_UPDATE record (107).
int read_sort_file(SelQuery& q, int direction);
// Writes the current row (op_start, op_insert, op_update, op_delete);
// position: the FOR_UPDATE record position or none.  0, or -1 quiet; a
// duplicate in a DISTINCT query is 0.
int sort_file_write(SelQuery& q, int op, const unsigned char *position, bool quiet);
// Opens a closed sort file again at its saved position.
void sort_file_reopen(SelQuery& q);
// Frees the query's sort object.
void free_sort_object(SelQuery& q);

// Makes the queries' open sort files candidates of free_file_handle.
void join_sort_file_pool();

// The driver the sort files are kept by: the in-memory ISAM (nullptr puts
// it back); returns the one it replaces.
file_driver set_sort_file_driver(file_driver d);

// The ODBC server sorts without timing or progress box.
void set_sort_without_screen(bool on);

// The sort files as the query layer reaches them.
class MemSortFiles : public SortFileService {
 public:
  int build(SelQuery& q, bool quiet) override;
  int start(SelQuery& q, bool at_last) override;
  void close(SelQuery& q) override;
  int remove(SelQuery& q) override;
  int position(SelQuery& q, unsigned char *position) override;
};

}  // namespace kor
