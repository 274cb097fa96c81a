// The operations area, the data area and the text-item table: bump
// allocators over blocks obtained once per run.
#include "compiler/output/ops_area.h"

#include <cstring>
#include <memory>
#include <new>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/run_time_hooks.h"
#include "runtime/base/values/numeric.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

// One block filled from the front: the bytes below brk are in use, and brk stays at or below size.
// The block is never reallocated, so addresses and offsets hold until the break is moved back past
// them.
struct Area {
  std::unique_ptr<unsigned char[]> block;
  std::size_t size = 0;
  std::size_t brk = 0;
};

Area ops_area, data_area;
std::unique_ptr<unsigned char[]> text_table;
int text_items = 0;
int allocations = 0;

void obtain(Area& a, std::size_t size, const char *failure) {
  if (a.block) return;
  a.block.reset(new (std::nothrow) unsigned char[size]);
  if (!a.block) fatal_str(failure, "");
  a.size = size;
  a.brk = 0;
  allocations++;
}

Area& ops() {
  obtain(ops_area, kOpsAreaSize, "Can't malloc procedure header space");
  return ops_area;
}

Area& data() {
  obtain(data_area, kDataAreaSize, "Can't malloc data table space");
  return data_area;
}

// A compile made while a program runs keeps operations and data (with
// the alignment a piece may need) within the host's bound.
void check_run_time_bound(std::size_t n) {
  // A limit of 0 means no bound. The sum is compared first so that the subtraction cannot wrap:
  // with limit 1000 and 600 plus 300 bytes in use, 100 are left and a request for 150 is fatal.
  std::size_t limit = run_time_compile_hooks().area_limit;
  if (limit && (ops_area.brk + data_area.brk > limit || limit - ops_area.brk - data_area.brk < n))
    fatal_str("Query is too large", "");
}

unsigned char *take(Area& a, std::size_t n) {
  unsigned char *p = a.block.get() + a.brk;
  a.brk += n;
  // Each piece is zeroed as it is handed out, because the block starts uninitialised and the break
  // can move back over bytes already written.
  std::memset(p, 0, n);
  return p;
}

// The break only moves back: an address above it is fatal, one equal to it changes nothing. The
// bytes given up keep their contents until take hands them out again.
void move_break(Area& a, const unsigned char *address, const char *above, const char *outside) {
  auto at = reinterpret_cast<std::uintptr_t>(address);
  auto start = reinterpret_cast<std::uintptr_t>(a.block.get());
  if (!address) at = start;
  if (at > start + a.brk) fatal_str(above, "");
  if (at < start) fatal_str(outside, "");
  a.brk = at - start;
}

std::uint32_t offset_in(Area& a, const unsigned char *p) {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  auto start = reinterpret_cast<std::uintptr_t>(a.block.get());
  // An address exactly at the break is accepted here, while address_in refuses the same offset
  // because no byte in use lies there.
  if (!p || at < start || at > start + a.brk)
    fatal_str("Internal compiler error - address outside its area", "");
  return static_cast<std::uint32_t>(at - start);
}

unsigned char *address_in(Area& a, std::uint32_t offset) {
  if (offset >= a.brk) fatal_str("Internal compiler error - offset outside its area", "");
  return a.block.get() + offset;
}

// Copy n bytes to p (allocated and zeroed); returns p.
unsigned char *filled(unsigned char *p, const void *bytes, std::size_t n) {
  if (n) std::memcpy(p, bytes, n);
  return p;
}

unsigned char *text_entries() {
  if (!text_table) {
    // Item numbers start at 1, so slot 0 stays unused and the highest item, 65534, takes the last
    // slot.
    text_table.reset(new (std::nothrow) unsigned char[kTextItemSlots * 5]());
    if (!text_table) fatal_str("Can't malloc text item table", "");
    allocations++;
  }
  return text_table.get();
}

}  // namespace

unsigned char *op_alloc(std::size_t n) {
  Area& a = ops();
  check_run_time_bound(n);
  // Compared as a subtraction, so that a huge n cannot overflow the sum.
  if (a.size - a.brk < n) fatal_str("Exceeded maximum operations table limit", "");
  return take(a, n);
}

unsigned char *op_store(const void *bytes, std::size_t n) { return filled(op_alloc(n), bytes, n); }

unsigned char *op_savetext(std::string_view text) {
  return filled(op_alloc(text.size() + 1), text.data(), text.size());
}

unsigned char *data_alloc(std::size_t n) {
  Area& a = data();
  // The 3 extra bytes cover the largest alignment gap.
  check_run_time_bound(n + 3);
  std::size_t at = a.brk;
  // An even n starts at a multiple of 4: a break of 5 goes to 6 and then to 8, a break of 3 to 4.
  // An odd n starts right at the break, so a text of 4 characters, 5 bytes with its NUL, is not
  // aligned.
  if (n % 2 == 0) {
    if (at % 2) at++;
    if (at % 4 == 2) at += 2;
  }
  if (at > a.size || a.size - at < n) fatal_str("Can't allocate sufficient data space", "");
  std::memset(a.block.get() + a.brk, 0, at - a.brk);  // the alignment gap is written too
  a.brk = at;
  return take(a, n);
}

unsigned char *data_store(const void *bytes, std::size_t n) {
  return filled(data_alloc(n), bytes, n);
}

unsigned char *data_savetext(std::string_view text) {
  return filled(data_alloc(text.size() + 1), text.data(), text.size());
}

void setbss(const unsigned char *address) {
  move_break(ops(), address, "setbss - new break more than old break",
             "setbss - new break not in table");
}

void dsetbss(const unsigned char *address) {
  move_break(data(), address, "dsetbss - new break more than old break",
             "dsetbss - new break not in table");
}

std::uint32_t op_offset(const unsigned char *p) { return offset_in(ops(), p); }
std::uint32_t data_offset(const unsigned char *p) { return offset_in(data(), p); }
unsigned char *op_at(std::uint32_t offset) { return address_in(ops(), offset); }
unsigned char *data_at(std::uint32_t offset) { return address_in(data(), offset); }

unsigned char *op_start() { return ops().block.get(); }
unsigned char *data_start() { return data().block.get(); }
std::size_t op_break() { return ops().brk; }
std::size_t data_break() { return data().brk; }
std::size_t op_left() { return ops().size - ops().brk; }
std::size_t data_left() { return data().size - data().brk; }

int add_text_item(std::uint32_t text_offset, char kind, int length) {
  unsigned char *table = text_entries();
  if (length < 1) length = static_cast<int>(std::strlen(reinterpret_cast<char *>(op_at(text_offset))));
  if (text_items + 1 > kTextItemMax) fatal_str("Too many entries in text item table", "");
  text_items++;
  unsigned char *e = table + text_items * 5;
  e[0] = static_cast<unsigned char>(kind);
  // The length has a single byte: 255 fits, 300 is entered as 0. A 0 therefore stands for an empty
  // text or for one of 256 bytes or more.
  e[1] = length >= 256 ? 0 : static_cast<unsigned char>(length);
  put_be24(e + 2, text_offset);
  return text_items;
}

int add_text(std::string_view text, char kind) {
  unsigned char *p = op_savetext(text);
  return add_text_item(op_offset(p), kind, static_cast<int>(text.size()));
}

// The text's offset and length are read before anything is written, because the item number goes
// over bytes that held the offset.
void make_text_op(unsigned char *op, char kind) {
  std::uint32_t text = optab::get_raw(op, optab::op_literal::value);
  int length = static_cast<int>(optab::get_raw(op, optab::op_literal::type));
  int item = add_text_item(text, kind, length);
  optab::put(op, optab::op_text::item, static_cast<std::uint32_t>(item));
  optab::put(op, optab::op::opcode, optab::op::TEXT);
}

std::uint32_t text_item_offset(int n) {
  if (n < 1 || n > text_items) return 0;
  return get_be24(text_entries() + n * 5 + 2);
}

const unsigned char *text_item_entry(int n) {
  if (n < 1 || n > text_items) return nullptr;
  return text_entries() + n * 5;
}

int text_count() { return text_items; }

// Lowering the count drops the newest items; their entries stay in the table until new items
// overwrite them.
void set_text_count(int n) { text_items = n < 0 ? 0 : n > kTextItemMax ? kTextItemMax : n; }

// The blocks themselves stay allocated for the next source file, but addresses, offsets and item
// numbers of the finished program are void after this.
void reset_areas() {
  setbss(nullptr);
  dsetbss(nullptr);
  set_text_count(0);
}

int area_allocations() { return allocations; }

}  // namespace kor
