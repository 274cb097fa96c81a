// The operations-table builder: areas, records and the finished image.
#include "tests/support/optab_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "runtime/base/values/storage.h"
#include "runtime/base/values/type_word.h"

namespace kor_test {

namespace ot = kor::optab;

namespace {
// A multiple of 8, so the rounding in image() can't carry a table that passed the check in
// op_alloc over the limit. It also keeps offsets well within the three-byte links used below.
constexpr size_t kOpsLimit = 4194304;
constexpr size_t kDataLimit = 262144;
constexpr size_t kLocalLimit = 65500;

// Up to the next multiple of 8: 13 gives 16, and 16 stays 16.
size_t round8(size_t n) { return (n + 7) & ~size_t(7); }
}  // namespace

// The header takes the start of the operations table, so no record ever has offset 0 and 0 can
// mean "none" in links; as a holder, 0 means the header. Two bytes are likewise set aside at the
// start of the data area. The stamp is taken once, so repeated images carry the same time.
OptabBuilder::OptabBuilder()
    : ops_(ot::header::size, 0), data_(2, 0), stamp_(static_cast<uint32_t>(std::time(nullptr))) {
  version(ot::header::min_version);
}

// Hands out an offset and not a pointer, since a later resize may move the bytes. New space is
// zero, which add_proc and the rest count on: a link not yet set ends its list.
uint32_t OptabBuilder::op_alloc(size_t n) {
  if (ops_.size() + n > kOpsLimit) throw std::length_error("Exceeded maximum operations table limit");
  uint32_t off = static_cast<uint32_t>(ops_.size());
  ops_.resize(ops_.size() + n, 0);
  return off;
}

uint32_t OptabBuilder::op_store(const void *bytes, size_t n) {
  uint32_t off = op_alloc(n);
  if (n) std::memcpy(ops_.data() + off, bytes, n);
  return off;
}

// The extra byte stays zero from op_alloc and ends the string; add_text_item measures texts by it.
uint32_t OptabBuilder::savetext(std::string_view text) {
  uint32_t off = op_alloc(text.size() + 1);
  std::memcpy(ops_.data() + off, text.data(), text.size());
  return off;
}

// Even sizes start on a multiple of 4, odd sizes wherever the area ends. From the initial 2 bytes,
// a 3-byte item goes at 2 and ends at 5; an 8-byte item then moves from 5 to 6 to 8.
uint32_t OptabBuilder::data_alloc(size_t n) {
  size_t brk = data_.size();
  if (n % 2 == 0) {
    if (brk % 2) ++brk;
    if (brk % 4 == 2) brk += 2;
  }
  // Checked after the alignment step, so the padding counts towards the limit too.
  if (brk + n > kDataLimit) throw std::length_error("Can't allocate sufficient data space");
  data_.resize(brk + n, 0);
  return static_cast<uint32_t>(brk);
}

uint32_t OptabBuilder::data_store(const void *bytes, size_t n) {
  uint32_t off = data_alloc(n);
  if (n) std::memcpy(data_.data() + off, bytes, n);
  return off;
}

// rec is the offset of a record, or 0 for the header. The check is against the end of the whole
// table, not of the record, so a field of the wrong record type is not noticed.
void OptabBuilder::set(uint32_t rec, Field f, uint32_t v) {
  if (rec + f.at + f.width > ops_.size()) throw std::out_of_range("field outside the table");
  ot::put(ops_.data() + rec, f, v);
}

uint32_t OptabBuilder::get(uint32_t rec, Field f) const {
  if (rec + f.at + f.width > ops_.size()) throw std::out_of_range("field outside the table");
  return ot::get_raw(ops_.data() + rec, f);
}

// Walks to the end of the list, so entries stay in the order they were added. rec must be fresh in
// this link: appending the last entry again would link it to itself, and the next walk would never
// end. A record can be on two lists only through two different link fields.
void OptabBuilder::append(uint32_t holder, Field list, uint32_t rec, Field link) {
  uint32_t off = get(holder, list);
  if (off == 0) {
    set(holder, list, rec);
    return;
  }
  while (get(off, link) != 0) off = get(off, link);
  set(off, link, rec);
}

// Puts the newest entry first. The old head has to be saved in rec's link before the holder's
// field is overwritten, or the rest of the list would be lost.
void OptabBuilder::prepend(uint32_t holder, Field list, uint32_t rec, Field link) {
  set(rec, link, get(holder, list));
  set(holder, list, rec);
}

int OptabBuilder::add_text_item(uint32_t text_offset, char kind, int length) {
  // A blank entry fills place 0, so real items are numbered from 1.
  if (text_table_.empty()) text_table_.assign(ot::text_item::size, 0);
  int n = static_cast<int>(text_table_.size() / ot::text_item::size);
  if (n > ot::text_item::max_items) throw std::length_error("Too many entries in text item table");
  if (length < 1) length = static_cast<int>(std::strlen(reinterpret_cast<char *>(ops_.data() + text_offset)));
  unsigned char e[ot::text_item::size] = {};
  ot::put(e, ot::text_item::kind, static_cast<unsigned char>(kind));
  // Lengths of 256 and more are stored as 0: 255 goes in as 255, 300 as 0.
  ot::put(e, ot::text_item::length, length >= 256 ? 0 : uint32_t(length));
  ot::put(e, ot::text_item::text, text_offset);
  text_table_.insert(text_table_.end(), e, e + sizeof e);
  return n;
}

int OptabBuilder::add_text(std::string_view text, char kind) {
  return add_text_item(savetext(text), kind);
}

// The unit number is the count of units before this one, so units are numbered from 0. Saving the
// name inside the call to set is fine although the table grows, because rec is an offset.
uint32_t OptabBuilder::add_proc(std::string_view name, int kind) {
  uint32_t rec = op_alloc(ot::proc::size);
  set(rec, ot::proc::name, savetext(name));
  uint32_t unit = head(ot::header::proc_count);
  set(rec, ot::proc::unit_number, unit);
  head(ot::header::proc_count, unit + 1);
  set(rec, ot::proc::proc_flags, uint32_t(kind) & ot::proc::kind_mask);
  set(rec, ot::proc::review_lines, 1);
  append(0, ot::header::first_proc, rec, ot::proc::next);
  // The first unit that isn't external becomes the initial one, and a later "main" takes its
  // place: adding "a", "main", "b" leaves "main".
  if (kind != ot::proc::EXTERNAL && (head(ot::header::initial_proc) == 0 || name == "main"))
    initial(rec);
  return rec;
}

uint32_t OptabBuilder::add_param(uint32_t proc, uint32_t field_or_class, bool returning,
                                 uint32_t occurs) {
  uint32_t rec = op_alloc(ot::param_entry::size);
  set(rec, ot::param_entry::field, field_or_class);
  set(rec, ot::param_entry::occurs, occurs);
  append(proc, returning ? ot::proc::returning : ot::proc::params, rec, ot::param_entry::next);
  return rec;
}

// Slots are numbered from 1 because 0 in the unit means it has none yet. A second call for the
// same unit gives back its slot and counts nothing new.
int OptabBuilder::add_lib_routine(uint32_t proc) {
  // The version is only ever raised here, so a higher one already set is kept.
  if (head(ot::header::version) < uint32_t(ot::header::lib_slots_version))
    version(ot::header::lib_slots_version);
  uint32_t n = get(proc, ot::proc::lib_routine);
  if (n) return int(n);
  n = head(ot::header::lib_slot_count) + 1;
  head(ot::header::lib_slot_count, n);
  set(proc, ot::proc::lib_routine, n);
  return int(n);
}

// Each call adds an entry, even for a unit exported before, though that unit keeps its one library
// slot.
uint32_t OptabBuilder::add_export(uint32_t proc) {
  add_lib_routine(proc);
  set(proc, ot::proc::entry_flags, get(proc, ot::proc::entry_flags) | ot::proc::exported);
  // The new index is the number of entries already there. As entries go in at the front, the list
  // runs from the highest index down to 0.
  uint32_t count = 0;
  for (uint32_t e = head(ot::header::export_list); e; e = get(e, ot::export_entry::next)) ++count;
  uint32_t rec = op_alloc(ot::export_entry::size);
  set(rec, ot::export_entry::index, count);
  set(rec, ot::export_entry::proc, proc);
  prepend(0, ot::header::export_list, rec, ot::export_entry::next);
  return rec;
}

uint32_t OptabBuilder::add_link(std::string_view library) {
  if (head(ot::header::version) < uint32_t(ot::header::lib_slots_version))
    version(ot::header::lib_slots_version);
  // Numbered like the exports: from 0 in order of adding, with the newest first in the list.
  uint32_t count = 0;
  for (uint32_t e = head(ot::header::link_list); e; e = get(e, ot::link_entry::next)) ++count;
  uint32_t rec = op_alloc(ot::link_entry::size);
  set(rec, ot::link_entry::number, count);
  set(rec, ot::link_entry::name, savetext(library));
  prepend(0, ot::header::link_list, rec, ot::link_entry::next);
  return rec;
}

// Fills what program and local fields have in common, and numbers both from the one count in the
// header. The origin, the storage and the list are left to the callers, as these differ.
static void fill_field(OptabBuilder& b, uint32_t rec, std::string_view name, uint16_t type,
                       char letter, int occurs) {
  b.set(rec, ot::field::name, b.savetext(name));
  b.set(rec, ot::field::occurs, uint32_t(occurs));
  b.set(rec, ot::field::type, type);
  b.set(rec, ot::field::elem_size, uint32_t(kor::value_size(type)));
  b.set(rec, ot::field::letter, static_cast<unsigned char>(letter));
  b.set(rec, ot::field::dict_id, 0xFFFF);
  b.set(rec, ot::field::def_dict, 0xFFFF);
  uint32_t number = b.head(ot::header::field_count);
  b.set(rec, ot::field::number, number);
  b.head(ot::header::field_count, number + 1);
}

// Storage is an offset in the data area, with room for all occurrences one after another.
uint32_t OptabBuilder::add_field(std::string_view name, uint16_t type, char letter, int occurs) {
  uint32_t rec = op_alloc(ot::field::size);
  fill_field(*this, rec, name, type, letter, occurs);
  set(rec, ot::field::origin, ot::field::origin_program);
  set(rec, ot::field::storage, data_alloc(size_t(kor::value_size(type)) * size_t(occurs)));
  append(0, ot::header::first_field, rec, ot::field::next);
  return rec;
}

uint32_t OptabBuilder::add_local_field(uint32_t proc, std::string_view name, uint16_t type,
                                       char letter, int occurs) {
  uint32_t rec = op_alloc(ot::field::size);
  fill_field(*this, rec, name, type, letter, occurs);
  set(rec, ot::field::origin, ot::field::origin_local);
  // Storage here is an offset within the unit's own local data, so nothing is taken from the data
  // area. The first local goes at 2: if it has 8 bytes, local_size becomes 10, and the next local
  // starts at 10 with no alignment.
  uint32_t at = get(proc, ot::proc::local_size);
  if (at == 0) at = 2;
  uint32_t end = at + uint32_t(kor::value_size(type)) * uint32_t(occurs);
  // Tested before local_size is changed, so a field that doesn't fit leaves the unit's size as it
  // was.
  if (end > kLocalLimit) throw std::length_error("Local field data storage size overflow");
  set(rec, ot::field::storage, at);
  set(proc, ot::proc::local_size, end);
  prepend(proc, ot::proc::locals, rec, ot::field::next);
  return rec;
}

// The buffer is rounded up to an even size, 81 to 82, which also makes data_alloc start it on a
// multiple of 4. Without a file name that field stays 0.
uint32_t OptabBuilder::add_object(std::string_view name, char file_type, int record_size,
                                  std::string_view file_name) {
  uint32_t rec = op_alloc(ot::object::size);
  set(rec, ot::object::name, savetext(name));
  if (!file_name.empty()) set(rec, ot::object::file_name, savetext(file_name));
  uint32_t number = head(ot::header::object_count);
  set(rec, ot::object::number, number);
  head(ot::header::object_count, number + 1);
  set(rec, ot::object::record_size, uint32_t(record_size));
  set(rec, ot::object::dictionary, 0xFFFF);
  set(rec, ot::object::file_type, static_cast<unsigned char>(file_type));
  set(rec, ot::object::separator, '|');
  set(rec, ot::object::buffer, data_alloc((size_t(record_size) + 1) & ~size_t(1)));
  append(0, ot::header::first_object, rec, ot::object::next);
  return rec;
}

// One record on two lists: the object's, in the order of adding, and the field's, newest first.
// Each has its own link, so neither disturbs the other.
uint32_t OptabBuilder::add_record_field(uint32_t object, uint32_t field, int offset) {
  uint32_t rec = op_alloc(ot::record_field::size);
  set(rec, ot::record_field::object, object);
  set(rec, ot::record_field::field, field);
  set(rec, ot::record_field::offset, uint32_t(offset));
  append(object, ot::object::record, rec, ot::record_field::next_field);
  prepend(field, ot::field::objects, rec, ot::record_field::next_owner);
  return rec;
}

uint32_t OptabBuilder::add_key(uint32_t object, int index, uint16_t flags) {
  uint32_t rec = op_alloc(ot::key::size);
  set(rec, ot::key::index, uint32_t(index));
  set(rec, ot::key::flags, flags);
  append(object, ot::object::keys, rec, ot::key::next);
  return rec;
}

// The order of the calls is the order of the parts within the key.
uint32_t OptabBuilder::add_key_field(uint32_t key, uint32_t field, bool descending) {
  uint32_t rec = op_alloc(ot::key_field::size);
  set(rec, ot::key_field::field, field);
  set(rec, ot::key_field::descending, descending ? 1 : 0);
  append(key, ot::key::fields, rec, ot::key_field::next);
  return rec;
}

// Goes on no list; the select is reached through the operation made by add_select_op.
uint32_t OptabBuilder::add_select(uint16_t flags) {
  uint32_t rec = op_alloc(ot::select_rec::size);
  set(rec, ot::select_rec::flags, flags);
  return rec;
}

uint32_t OptabBuilder::add_from(uint32_t select, uint32_t object, uint16_t flags, int index,
                                int group, int enclosing_group) {
  uint32_t rec = op_alloc(ot::from_entry::size);
  // The count before this entry is its position, so positions run from 0 in list order.
  uint32_t position = get(select, ot::select_rec::from_count);
  set(select, ot::select_rec::from_count, position + 1);
  set(rec, ot::from_entry::position, position);
  set(rec, ot::from_entry::object, object);
  set(rec, ot::from_entry::flags, flags);
  set(rec, ot::from_entry::index, uint32_t(index));
  set(rec, ot::from_entry::group, uint32_t(group));
  set(rec, ot::from_entry::enclosing_group, uint32_t(enclosing_group));
  append(select, ot::select_rec::from, rec, ot::from_entry::next);
  return rec;
}

uint32_t OptabBuilder::add_fetch(uint32_t from, uint32_t field, bool output) {
  uint32_t rec = add_list_entry(from, ot::from_entry::fetch, ot::field_list::size, field);
  set(rec, ot::field_list::flags, output ? 2 : 0);
  return rec;
}

// Each entry starts as a join ring of one, linked to itself, which join_fields needs. Bit 0x0100
// is set whatever flags the caller gives.
uint32_t OptabBuilder::add_select_field(uint32_t select, uint32_t field, uint32_t from,
                                        uint16_t flags) {
  uint32_t rec = op_alloc(ot::query_field::size);
  uint32_t number = get(select, ot::select_rec::field_count);
  set(select, ot::select_rec::field_count, number + 1);
  set(rec, ot::query_field::number, number);
  set(rec, ot::query_field::field, field);
  set(rec, ot::query_field::from, from);
  set(rec, ot::query_field::join_ring, rec);
  set(rec, ot::query_field::flags, flags | 0x0100);
  append(select, ot::select_rec::fields, rec, ot::query_field::next);
  return rec;
}

// Swapping the two links merges two separate rings. With a and b joined as a, b, a, joining a and
// c gives a, c, b, a. For two entries already in one ring the same swap splits it, so join each
// pair only once.
void OptabBuilder::join_fields(uint32_t a, uint32_t b) {
  uint32_t after_a = get(a, ot::query_field::join_ring);
  set(a, ot::query_field::join_ring, get(b, ot::query_field::join_ring));
  set(b, ot::query_field::join_ring, after_a);
}

// Returns the record that add_bound takes as its holder; ranges and their bounds both keep the
// order of adding.
uint32_t OptabBuilder::add_range(uint32_t entry) {
  uint32_t rec = op_alloc(ot::range_alt::size);
  append(entry, ot::query_field::ranges, rec, ot::range_alt::next);
  return rec;
}

uint32_t OptabBuilder::add_bound(uint32_t range, uint32_t value_op, uint16_t code) {
  uint32_t rec = op_alloc(ot::bound::size);
  set(rec, ot::bound::value, value_op);
  set(rec, ot::bound::code, code);
  append(range, ot::range_alt::bounds, rec, ot::bound::next);
  return rec;
}

uint32_t OptabBuilder::add_order(uint32_t select, uint32_t entry) {
  return add_list_entry(select, ot::select_rec::order, ot::expr_list::size, entry);
}

uint32_t OptabBuilder::add_group(uint32_t select, uint32_t entry) {
  return add_list_entry(select, ot::select_rec::group, ot::expr_list::size, entry);
}

// Numbers count up from 0 while entries go in at the front, so the list runs from the highest
// number down.
uint32_t OptabBuilder::add_aggregate(uint32_t select, uint16_t function, uint16_t type,
                                     uint32_t argument, bool whole_query) {
  uint32_t rec = op_alloc(ot::aggregate::size);
  uint32_t number = get(select, ot::select_rec::aggregate_count);
  set(select, ot::select_rec::aggregate_count, number + 1);
  set(rec, ot::aggregate::verb, function);
  set(rec, ot::aggregate::number, number);
  set(rec, ot::aggregate::type, type);
  set(rec, ot::aggregate::argument, argument);
  if (whole_query) set(rec, ot::aggregate::section_prev, ot::aggregate::whole_query);
  prepend(select, ot::select_rec::aggregates, rec, ot::aggregate::next);
  return rec;
}

// select_op is the operation from add_select_op, not the record from add_select: the lists before
// and after hang on the operation.
uint32_t OptabBuilder::add_select_section(uint32_t select_op, bool after, uint32_t block) {
  uint32_t rec = op_alloc(ot::select_section::size);
  set(rec, ot::select_section::block, block);
  append(select_op, after ? ot::op_select::after : ot::op_select::before, rec,
         ot::select_section::next);
  return rec;
}

uint32_t OptabBuilder::add_break_field(uint32_t section, uint32_t entry) {
  return add_list_entry(section, ot::select_section::breaks, ot::expr_list::size, entry);
}

uint32_t OptabBuilder::add_select_op(Chain& chain, uint32_t select, uint32_t detail) {
  uint32_t rec = add_op(chain, ot::op::SELECT);
  set(rec, ot::op_select::select, select);
  set(rec, ot::op_select::detail, detail);
  return rec;
}

// The type is copied now, by way of the entry's field, so the field must have its final type
// before this call.
uint32_t OptabBuilder::add_query_field_op(Chain& chain, uint32_t entry, uint32_t subscript) {
  uint32_t rec = add_op(chain, ot::op::QUERY_FIELD);
  set(rec, ot::op_query_field::type, get(get(entry, ot::query_field::field), ot::field::type));
  set(rec, ot::op_query_field::entry, entry);
  set(rec, ot::op_query_field::subscript, subscript);
  return rec;
}

uint32_t OptabBuilder::add_aggregate_op(Chain& chain, uint32_t aggregate) {
  uint32_t rec = add_op(chain, ot::op::AGGREGATE);
  set(rec, ot::op_aggregate::entry, aggregate);
  return rec;
}

uint32_t OptabBuilder::add_open_desc(uint32_t object, uint32_t file_name_expr, uint16_t mode) {
  uint32_t rec = op_alloc(ot::open_desc::size);
  set(rec, ot::open_desc::object, object);
  set(rec, ot::open_desc::file_name, file_name_expr);
  set(rec, ot::open_desc::flags, mode);
  return rec;
}

uint32_t OptabBuilder::add_report(std::string_view name) {
  uint32_t rec = op_alloc(ot::report::size);
  uint32_t number = head(ot::header::report_count);
  set(rec, ot::report::number, number);
  head(ot::header::report_count, number + 1);
  if (!name.empty()) set(rec, ot::report::name, savetext(name));
  prepend(0, ot::header::first_report, rec, ot::report::next);
  return rec;
}

// A chain with first and last at 0 is empty. NOP_FIRST is stored only at the start of a chain;
// otherwise nothing is added and 0 comes back, which must not be used as a record, since offset 0
// is the header.
uint32_t OptabBuilder::add_op(Chain& chain, int opcode) {
  if (opcode == ot::op::NOP_FIRST && chain.first != 0) return 0;
  // The size depends on debug_, and image() writes the debug flag from it, so debug_ must not
  // change once operations have been added.
  uint32_t rec = op_alloc(ot::op::size_of(opcode, debug_));
  set(rec, ot::op::opcode, uint32_t(opcode));
  if (chain.last) set(chain.last, ot::op::next, rec);
  else chain.first = rec;
  chain.last = rec;
  return rec;
}

// For text the type word is simply the length, so "abc" has type 3, and the bytes are stored
// without a closing zero.
uint32_t OptabBuilder::add_alpha_literal(Chain& chain, std::string_view text) {
  uint32_t value = op_store(text.data(), text.size());
  uint32_t rec = add_op(chain, ot::op::LITERAL);
  set(rec, ot::op_literal::value, value);
  set(rec, ot::op_literal::type, uint32_t(text.size()));
  return rec;
}

uint32_t OptabBuilder::add_value_literal(Chain& chain, const void *bytes, size_t n, uint16_t type) {
  uint32_t value = op_store(bytes, n);
  uint32_t rec = add_op(chain, ot::op::LITERAL);
  set(rec, ot::op_literal::value, value);
  set(rec, ot::op_literal::type, type);
  return rec;
}

uint32_t OptabBuilder::add_mode(std::string_view name, uint16_t flags) {
  uint32_t rec = op_alloc(ot::mode::size);
  set(rec, ot::mode::name, savetext(name));
  set(rec, ot::mode::flags, flags);
  append(0, ot::header::first_mode, rec, ot::mode::next);
  return rec;
}

uint32_t OptabBuilder::add_unit_mode(uint32_t proc, uint32_t mode) {
  return add_list_entry(proc, ot::proc::modes, ot::mode_list::size, mode);
}

// Writes the link in bytes 0 to 2 and the item in bytes 3 to 5, so it suits only entries laid out
// that way, with n at least 6.
uint32_t OptabBuilder::add_list_entry(uint32_t holder, Field list, size_t n, uint32_t item) {
  uint32_t rec = op_alloc(n);
  set(rec, Field{3, 3}, item);
  append(holder, list, rec, Field{0, 3});
  return rec;
}

// The value is converted into a 32-byte buffer first, so the type must be no wider than that.
uint32_t OptabBuilder::add_number(Chain& chain, double value, uint16_t type) {
  unsigned char bytes[32] = {};
  kor::dbl_to_fld(&value, type, bytes);
  return add_value_literal(chain, bytes, size_t(kor::value_size(type)), type);
}

uint32_t OptabBuilder::add_field_push(Chain& chain, uint32_t field, uint32_t subscript,
                                      uint32_t object) {
  uint32_t rec = add_op(chain, ot::op::FIELD);
  set(rec, Field{4, 3}, object);
  set(rec, Field{7, 2}, get(field, ot::field::type));
  set(rec, ot::op_field::field, field);
  set(rec, ot::op_field::subscript, subscript);
  return rec;
}

// Bytes 7 and 8, where add_field_push puts the type, are left at zero in this operation.
uint32_t OptabBuilder::add_assign(Chain& chain, uint32_t field, uint32_t value, uint32_t subscript,
                                  uint32_t object) {
  uint32_t rec = add_op(chain, 14);
  set(rec, Field{4, 3}, value);
  set(rec, Field{9, 3}, field);
  set(rec, Field{12, 3}, subscript);
  set(rec, Field{15, 3}, object);
  return rec;
}

// Leaves the builder as it was, so a test can take an image, add more and take another.
std::string OptabBuilder::image() const {
  OptabBuilder b = *this;  // the finishing steps work on a copy
  uint16_t flags = ot::header::flags_written | (debug_ ? ot::header::flag_debug : 0);
  b.head(ot::header::flags, b.head(ot::header::flags) | flags);
  std::memcpy(b.ops_.data() + ot::header::mark_at, ot::header::mark, sizeof ot::header::mark);
  b.head(ot::header::stamp, stamp_);
  time_t t = static_cast<time_t>(stamp_);
  char when[64] = "";
  // ctime_r ends its text with a newline, which becomes part of the saved identification.
  ctime_r(&t, when);
  b.head(ot::header::ident_text, b.savetext(std::string("@(#) test.spl compiled on ") + when));
  // No header field gets this offset: the text is there to be found by its "@(#)" mark, as the
  // what command does.
  b.savetext("@(#) Operations table version " + std::to_string(b.head(ot::header::version)));
  b.head(ot::header::system_name, b.savetext(system_name_));
  // Stored this late because the table grows with each item. The count includes the blank entry 0,
  // so two items give 3.
  if (!text_table_.empty()) {
    b.head(ot::header::text_item_count, uint32_t(text_table_.size() / ot::text_item::size));
    b.head(ot::header::text_items, b.op_store(text_table_.data(), text_table_.size()));
  }
  // Measured only after the last text is saved, since each one lengthens the table. Both parts are
  // padded to multiples of 8, so the data, which follows at ops_length, starts on one too.
  size_t ops_len = round8(b.ops_.size());
  size_t data_len = b.data_.empty() ? 0 : round8(b.data_.size());
  b.ops_.resize(ops_len, 0);
  b.data_.resize(data_len, 0);
  b.head(ot::header::ops_length, uint32_t(ops_len));
  b.head(ot::header::data_length, uint32_t(data_len));
  std::string out(reinterpret_cast<const char *>(b.ops_.data()), ops_len);
  out.append(reinterpret_cast<const char *>(b.data_.data()), data_len);
  return out;
}

// Writes a file beside the target and renames it, so a reader finds the old table or the whole new
// one, never a part. The process id keeps two writing processes off each other's file.
void OptabBuilder::write(const std::string& path) const {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  // Built before the file is opened, so a table over its limit throws without leaving a temporary
  // file.
  std::string bytes = image();
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped.
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  // Written through to the disk, so that the pages of a mapping are clean.
  if (ok) ok = fsync(fd) == 0;
  // The file is closed after a failed write too, and a failing close counts as a failed write.
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("can't write " + path);
  }
}

}  // namespace kor_test
