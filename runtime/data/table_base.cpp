// The current table base, checked reads through it, and rec_offs.
#include "runtime/data/table_base.h"

#include "runtime/base/messages/fatal.h"
#include "runtime/data/data_hooks.h"

namespace kor {

namespace ot = optab;

namespace {
// Holds the one current table base and turns offsets in its ops area into bounds-checked records.
// An offset has meaning only in the base it was taken from, so code that selects another base must
// restore the saved one before it uses older offsets.
TableBase current;
}

const TableBase& table_base() { return current; }

// Only pointers and lengths are copied, so the areas must stay alive as long as the base is
// selected.
TableBase select_table_base(const TableBase& b) {
  TableBase old = current;
  current = b;
  return old;
}

void restore_table_base(const TableBase& saved) { current = saved; }

ot::Rec base_rec(uint32_t off, size_t size) {
  // off is checked first, so the subtraction cannot wrap. With a length of 100, offset 90 and size
  // 10 pass, while size 11 aborts.
  if (!current.ops || off > current.ops_length || size > current.ops_length - off)
    optab_error_abort();
  return ot::Rec(current.ops + off, off, uint32_t(size));
}

uint32_t base_offset(const unsigned char *p) {
  if (!current.ops || p < current.ops || size_t(p - current.ops) >= current.ops_length)
    optab_error_abort();
  return uint32_t(p - current.ops);
}

int field_offset_in(uint32_t object, uint32_t field) {
  ot::Rec f = base_rec(field, ot::field::size);
  // A list longer than the base could hold runs in a circle.
  size_t limit = current.ops_length / ot::record_field::size + 1;
  // Offset 0 ends the list. A circular list uses up the limit and gives -1.
  for (uint32_t at = f.get(ot::field::objects); at != 0 && limit-- > 0;) {
    ot::Rec rf = base_rec(at, ot::record_field::size);
    if (rf.get(ot::record_field::object) == object) return int(rf.get(ot::record_field::offset));
    at = rf.get(ot::record_field::next_owner);
  }
  return -1;
}

int rec_offs(uint32_t object, uint32_t field) {
  int offset = field_offset_in(object, field);
  if (offset < 0) data_exec_error("Internal error in rec_offs");
  return offset;
}

}  // namespace kor
