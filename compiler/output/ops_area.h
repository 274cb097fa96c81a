// The two areas a program is built in: the operations area (header,
// records, operations, texts; 4 MB) and the data area (the program's
// storage with its initial values; 256 KB), and the table of translatable
// text items.  Both areas are bump allocators allocated on first use and
// kept for the whole run; offsets from an area's start are the offsets of
// the written table, so nothing is ever moved.  The driver resets the
// areas after every source file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kor {

inline constexpr std::size_t kOpsAreaSize = 4194304;
inline constexpr std::size_t kDataAreaSize = 262144;
inline constexpr int kTextItemSlots = 65535;  // entries of the text-item table
inline constexpr int kTextItemMax = 65534;    // items a program may enter

// n zero bytes at the operations break; their address.
unsigned char *op_alloc(std::size_t n);
// op_alloc(n) holding a copy of the bytes.
unsigned char *op_store(const void *bytes, std::size_t n);
// A NUL-terminated copy of the text (texts and names alike).
unsigned char *op_savetext(std::string_view text);
inline unsigned char *op_savename(std::string_view name) { return op_savetext(name); }

// n zero bytes in the data area: an even n is aligned to 4 bytes from the
// area's start, an odd n is not aligned.
unsigned char *data_alloc(std::size_t n);
unsigned char *data_store(const void *bytes, std::size_t n);
unsigned char *data_savetext(std::string_view text);

// Move a break back (nullptr: the area's start).
void setbss(const unsigned char *address);
void dsetbss(const unsigned char *address);

// Offsets from the areas' starts, and back.  op_at and data_at refuse an
// offset at or beyond the break (a fatal internal error).
std::uint32_t op_offset(const unsigned char *p);
std::uint32_t data_offset(const unsigned char *p);
unsigned char *op_at(std::uint32_t offset);
unsigned char *data_at(std::uint32_t offset);

// The areas' starts (allocating them on first use), breaks and bytes left.
unsigned char *op_start();
unsigned char *data_start();
std::size_t op_break();    // bytes in use
std::size_t data_break();
std::size_t op_left();
std::size_t data_left();

// Text items: a translatable text of the current program.  A length
// below 1 means the text's own length.  Returns the item number (from 1).
int add_text_item(std::uint32_t text_offset, char kind, int length);
int add_text(std::string_view text, char kind);
// Turn a literal operation (opcode 11: text offset in bytes 4-6, length in
// 7-8) into a translatable literal (opcode 87, item number in 4-5).
void make_text_op(unsigned char *op, char kind);
std::uint32_t text_item_offset(int n);
// The 5-byte entry of item n (1..count), for the writer.
const unsigned char *text_item_entry(int n);
int text_count();
void set_text_count(int n);

// After a source file: both breaks to the start, no text items.
void reset_areas();

// How many times a block has been obtained from the system in this run
// (each of the three blocks at most once).
int area_allocations();

}  // namespace kor
