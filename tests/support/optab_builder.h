// An operations-table builder for tests and stand-ins: it lays a table
// out by the compiler's rules (the header first in the operations area,
// two reserved bytes at the start of the data area, records appended or
// prepended to their lists as the compiler does, flags 0x4006, blocks
// padded to 8, the text-item table written last), so that the loader and
// the executor can be tested on tables nobody compiled.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/optab/layout.h"

namespace kor_test {

class OptabBuilder {
 public:
  using Field = kor::optab::Field;

  OptabBuilder();

  // The two areas, as the compiler allocates them (zero-filled).
  uint32_t op_alloc(size_t n);
  uint32_t op_store(const void *bytes, size_t n);
  uint32_t savetext(std::string_view text);  // NUL-terminated
  uint32_t data_alloc(size_t n);             // even sizes aligned to 4
  uint32_t data_store(const void *bytes, size_t n);

  // Reading and writing fields of records already allocated.
  void set(uint32_t rec, Field f, uint32_t v);
  uint32_t get(uint32_t rec, Field f) const;
  void head(Field f, uint32_t v) { set(0, f, v); }
  uint32_t head(Field f) const { return get(0, f); }
  unsigned char *op_bytes(uint32_t off) { return ops_.data() + off; }
  unsigned char *data_bytes(uint32_t off) { return data_.data() + off; }

  // Header settings.
  void version(int v) { head(kor::optab::header::version, uint32_t(v)); }
  void stamp(uint32_t s) { stamp_ = s; }
  uint32_t stamp() const { return stamp_; }
  void debug(bool on) { debug_ = on; }
  void system_name(std::string_view name) { system_name_ = std::string(name); }

  // Text items (numbered from 1); the table is written by image().
  int add_text_item(uint32_t text_offset, char kind, int length = -1);
  int add_text(std::string_view text, char kind);

  // Program units: appended to the list, numbered in creation order.  The
  // first unit, or one named main, becomes the initial unit unless
  // no_initial() is called.
  uint32_t add_proc(std::string_view name, int kind);
  void initial(uint32_t proc) { head(kor::optab::header::initial_proc, proc); }
  void no_initial() { head(kor::optab::header::initial_proc, 0); }
  // A formal parameter (returning: the RETURNING list), appended.
  uint32_t add_param(uint32_t proc, uint32_t field_or_class, bool returning = false,
                     uint32_t occurs = 0);
  // A library-routine number for the unit (slot count + 1).
  int add_lib_routine(uint32_t proc);
  // EXPORT: an export entry at the head of the list, a routine number.
  uint32_t add_export(uint32_t proc);
  // A LINKed library, at the head of the list.
  uint32_t add_link(std::string_view library);

  // Fields: program fields get storage in the data area and are appended
  // to the program's list; local fields go to the head of the unit's list
  // with storage in its local data.
  uint32_t add_field(std::string_view name, uint16_t type, char letter, int occurs = 1);
  uint32_t add_local_field(uint32_t proc, std::string_view name, uint16_t type, char letter,
                           int occurs = 1);

  // Objects: appended, numbered in creation order, with a record buffer.
  uint32_t add_object(std::string_view name, char file_type, int record_size,
                      std::string_view file_name = {});
  uint32_t add_record_field(uint32_t object, uint32_t field, int offset);
  uint32_t add_key(uint32_t object, int index, uint16_t flags);
  uint32_t add_key_field(uint32_t key, uint32_t field, bool descending = false);
  // An OPEN descriptor: the object, its FILE IS expression (0: none) and
  // the open mode.
  uint32_t add_open_desc(uint32_t object, uint32_t file_name_expr, uint16_t mode);

  // SELECT queries.  A select record with its flags; FROM entries
  // appended in FROM order (position from 0, group 1 in the top-level
  // list), with fetch entries; query field entries appended and numbered,
  // each alone in its join ring until joined; range alternatives (OR) and
  // bounds (AND) on an entry; GROUP and ORDER entries; aggregates put in
  // front and numbered; BEFORE and AFTER sections of operation 75.
  uint32_t add_select(uint16_t flags = 0);
  uint32_t add_from(uint32_t select, uint32_t object, uint16_t flags = 0, int index = 0,
                    int group = 1, int enclosing_group = 0);
  uint32_t add_fetch(uint32_t from, uint32_t field, bool output);
  uint32_t add_select_field(uint32_t select, uint32_t field, uint32_t from, uint16_t flags);
  // Joins the rings of two query field entries into one.
  void join_fields(uint32_t a, uint32_t b);
  uint32_t add_range(uint32_t entry);
  uint32_t add_bound(uint32_t range, uint32_t value_op, uint16_t code);
  uint32_t add_order(uint32_t select, uint32_t entry);
  uint32_t add_group(uint32_t select, uint32_t entry);
  uint32_t add_aggregate(uint32_t select, uint16_t function, uint16_t type, uint32_t argument,
                         bool whole_query);
  uint32_t add_select_section(uint32_t select_op, bool after, uint32_t block);
  uint32_t add_break_field(uint32_t section, uint32_t entry);

  // Reports: put in front, numbered by the count before them.
  uint32_t add_report(std::string_view name);

  // Screen modes: a mode_record appended to the program's list, and a
  // mode appended to a unit's mode list (a list of mode_list entries held
  // at holder's field list, a unit's by default).
  uint32_t add_mode(std::string_view name, uint16_t flags);
  uint32_t add_unit_mode(uint32_t proc, uint32_t mode);

  // An operation chain under construction.
  struct Chain {
    uint32_t first = 0;
    uint32_t last = 0;
  };
  // An operation of the opcode's size, linked after the chain's last.
  uint32_t add_op(Chain& chain, int opcode);
  // A literal (opcode 11) of an alpha value, or of a number in a type
  // word's storage form (bytes given big-endian).
  uint32_t add_alpha_literal(Chain& chain, std::string_view text);
  uint32_t add_value_literal(Chain& chain, const void *bytes, size_t n, uint16_t type);
  // A numeric literal in the storage form of its type word (by default
  // signed binary, 9 integer digits and 4 decimals).
  uint32_t add_number(Chain& chain, double value, uint16_t type = 0x2524);
  // A field push (opcode 10) and an assignment (opcode 14) of the value
  // chain starting at value to the field.
  uint32_t add_field_push(Chain& chain, uint32_t field, uint32_t subscript = 0,
                          uint32_t object = 0);
  uint32_t add_assign(Chain& chain, uint32_t field, uint32_t value, uint32_t subscript = 0,
                      uint32_t object = 0);
  // An entry of a list (next at bytes 0-2) of n bytes holding item at
  // bytes 3-5, appended to the list whose head is at holder's field list.
  uint32_t add_list_entry(uint32_t holder, Field list, size_t n, uint32_t item);
  // Operations 75 (SELECT), 76 (a query field) and 24 (an aggregate's value).
  uint32_t add_select_op(Chain& chain, uint32_t select, uint32_t detail = 0);
  uint32_t add_query_field_op(Chain& chain, uint32_t entry, uint32_t subscript = 0);
  uint32_t add_aggregate_op(Chain& chain, uint32_t aggregate);

  // The finished file: block 1 (header, records, the identification
  // texts, the text-item table) and block 2, each padded to 8.
  std::string image() const;
  // Write the image to path through a temporary file and a rename.
  void write(const std::string& path) const;

 private:
  std::vector<unsigned char> ops_;
  std::vector<unsigned char> data_;
  std::vector<unsigned char> text_table_;  // 5 bytes per item, item 0 included
  uint32_t stamp_;
  bool debug_ = false;
  std::string system_name_;

  // Append rec to the list held in field `list` of record `holder`
  // (0: the header), linked through `link`.
  void append(uint32_t holder, Field list, uint32_t rec, Field link);
  // Put rec at the head of such a list.
  void prepend(uint32_t holder, Field list, uint32_t rec, Field link);
};

}  // namespace kor_test
