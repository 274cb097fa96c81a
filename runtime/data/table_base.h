// The table base of the data layer: the operations area (or descriptor
// segment) and data area through whose offsets the drivers read record
// layouts.  The current program sets it; file_call puts a descriptor
// segment in its place for one call and puts the previous one back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/optab/layout.h"

namespace kor {

struct TableBase {
  const unsigned char *ops = nullptr;
  size_t ops_length = 0;
  unsigned char *data = nullptr;
  size_t data_length = 0;
};

const TableBase& table_base();
// Makes b current (set_program: the program's areas; file_call: a
// descriptor segment); returns the bases it replaces, which the caller
// keeps and hands back to restore_table_base.
TableBase select_table_base(const TableBase& b);
void restore_table_base(const TableBase& saved);

// The same as a scope: selected on construction, put back on destruction,
// one level per scope, so nested selections never lose the outer bases.
class TableBaseScope {
 public:
  explicit TableBaseScope(const TableBase& b) : saved_(select_table_base(b)) {}
  ~TableBaseScope() { restore_table_base(saved_); }
  TableBaseScope(const TableBaseScope&) = delete;
  TableBaseScope& operator=(const TableBaseScope&) = delete;

 private:
  TableBase saved_;
};

// The record of `size` bytes at `off` in the current base; one that does
// not lie wholly inside it ends the program as a broken table.
optab::Rec base_rec(uint32_t off, size_t size);
// The offset of a record of the current base from a pointer to it.
uint32_t base_offset(const unsigned char *p);

// The offset of field in the record of object, or -1 when the object
// does not hold it.
int field_offset_in(uint32_t object, uint32_t field);

// The offset of field (field_desc) in the record of object (object_desc),
// both offsets in the current base.  A field the object does not hold is
// an internal error: "Internal error in rec_offs", and the program ends.
int rec_offs(uint32_t object, uint32_t field);

}  // namespace kor
