// Object definitions of korcopy: the records the compiler writes for a
// dictionary object, made here from the dictionary for the two sides of a
// copy, and the join of the destination's fields to the source's.
#include "tools/data_utilities/copy_definitions.h"

#include <cstring>
#include <set>

#include "compiler/objects/dict_reader.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/messages/messages.h"
#include "runtime/optab/layout.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

namespace ot = optab;
namespace O = optab::object;
namespace F = optab::field;
namespace RF = optab::record_field;

// Upper bound on the steps back through a field's old ids.
constexpr int history_limit = 50;
constexpr size_t column_compared = 16;

uint32_t get(uint32_t rec, ot::Field f) { return ot::get_raw(op_at(rec), f); }
void set(uint32_t rec, ot::Field f, uint32_t v) { ot::put(op_at(rec), f, v); }
uint32_t alloc(size_t n) { return op_offset(op_alloc(n)); }
uint32_t text(const std::string& s) { return op_offset(op_savetext(s)); }
std::string name_at(uint32_t off) {
  std::string s = reinterpret_cast<const char *>(op_at(off));
  return s.substr(0, F::max_name);
}

// Puts a record at the head of a header list.
void to_head(uint32_t rec, ot::Field head, ot::Field next) {
  set(rec, next, ot::get_raw(op_start(), head));
  // The old head is in next by now; written in the other order, the record would point to itself
  // and the rest of the list would be lost.
  ot::put(op_start(), head, rec);
}

// Returns 0 so that load_object_definition can pass the result straight on; the message has been
// logged by then.
[[nodiscard]] uint32_t definition_error() {
  copy_table().failed = true;
  raise_status(2);
  return 0;
}

// The field_desc of one dictionary field at an offset of the object's
// record, with its link; the link.
uint32_t add_field(uint32_t object, const DictField& d, uint32_t offset, uint32_t last_link) {
  uint32_t field = alloc(F::size);
  set(field, F::name, text(d.name));
  set(field, F::storage, get(object, O::buffer) + offset);
  set(field, F::occurs, d.occurs >= 2 ? uint32_t(d.occurs) : 1);
  set(field, F::type, d.type);
  set(field, F::elem_size, uint32_t(d.size));
  set(field, F::letter, uint8_t(d.letter));
  set(field, F::dict_id, d.id);
  set(field, F::flags, d.flags);
  // A column name is kept only when it starts with a character above blank. When its first 16
  // characters equal those of the field name, the field's own name text is used and no second one
  // is stored.
  if (!d.column.empty() && uint8_t(d.column[0]) > ' ')
    set(field, F::column,
        d.column.compare(0, column_compared, d.name, 0, column_compared) == 0 ? get(field, F::name)
                                                                              : text(d.column));
  to_head(field, ot::header::first_field, F::next);
  ot::put(op_start(), ot::header::field_count, ot::get_raw(op_start(), ot::header::field_count) + 1);
  // The link ties the field to this object. It is also the first entry in the field's list of
  // owners, which match_fields extends through next_owner.
  uint32_t link = alloc(RF::size);
  set(link, RF::object, object);
  set(link, RF::field, field);
  set(link, RF::offset, offset);
  set(field, F::objects, link);
  // Links are appended, so the object's record list keeps the dictionary's order, while the
  // header's field list, filled at the head, runs backwards.
  if (last_link) set(last_link, RF::next_field, link);
  else set(object, O::record, link);
  return link;
}

bool load_fields(uint32_t object, int dict, const std::string& name) {
  uint32_t last = 0;
  for (const DictRecordEntry& e : read_object_record(dict, get(object, O::dict_id))) {
    DictField d;
    if (!read_field_by_id(dict, e.field_id, d)) {
      log_message("%s '%s'", get_msg(m_record_corrupt), name.c_str());
      return false;
    }
    last = add_field(object, d, e.offset, last);
  }
  return true;
}

bool keys_corrupt(const std::string& name) {
  log_message("%s '%s'", get_msg(m_keys_corrupt), name.c_str());
  return false;
}

// The object's fields must be loaded first, since each key part is looked up among them by name.
bool load_key_parts(uint32_t object, uint32_t key, int dict, const DictKey& k, const std::string& name) {
  // Checked before the loop, which uses the count to index the key's arrays.
  if (k.field_count > uint32_t(O::max_key_fields)) return keys_corrupt(name);
  // Runs from the last part to the first because each part is put at the head of the list: parts
  // 2, 1, 0 go in and the list reads 0, 1, 2.
  for (uint32_t j = k.field_count; j-- > 0;) {
    DictField d;
    if (!read_field_by_id(dict, k.field_id[j], d)) return keys_corrupt(name);
    uint32_t field = find_object_field(object, d.name);
    if (!field) {
      log_message("%s '%s' %s '%s'", get_msg(m_field_word), d.name.c_str(), get_msg(m_field_not_found),
                  name.c_str());
      return keys_corrupt(name);
    }
    if (!record_holds(dict, get(object, O::dict_id), d.id)) {
      log_message("%s '%s' %s '%s'", get_msg(m_key_field), d.name.c_str(), get_msg(m_not_in_record_for),
                  name.c_str());
      return false;
    }
    uint32_t part = alloc(ot::key_field::size);
    set(part, ot::key_field::field, field);
    set(part, ot::key_field::descending, k.descending[j] ? 1 : 0);
    set(part, ot::key_field::next, get(key, ot::key::fields));
    set(key, ot::key::fields, part);
  }
  return true;
}

bool load_keys(uint32_t object, int dict, const std::string& name) {
  uint32_t last = 0;
  int count = 0;
  for (int index = 1; index <= O::max_keys; ++index) {
    DictKey k;
    // Keys are numbered from 1 without gaps: the first one that can't be read, or that has flag
    // 0x02, ends the search.
    if (!read_key(dict, get(object, O::dict_id), index, k) || (k.flags & 0x02)) break;
    // Flag 0x01 is turned round on the way: dictionary flags 0x04 become key_unique and 0x04,
    // while 0x05 gives 0x04 alone.
    uint32_t key = alloc(ot::key::size);
    set(key, ot::key::index, uint32_t(index));
    set(key, ot::key::flags, ((k.flags & 0x01) ? 0 : O::key_unique) | (k.flags & 0x04));
    if (last) set(last, ot::key::next, key);
    else set(object, O::keys, key);
    last = key;
    count++;
    if (!load_key_parts(object, key, dict, k, name)) return false;
  }
  if (count == 0) {
    log_message("%s '%s'", get_msg(m_no_key_info), name.c_str());
    return false;
  }
  return true;
}

// The side is entered in the copy table before its definition is read, so after an error it is the
// failed flag that tells, not a zero offset there.
uint32_t new_object_desc(int side) {
  uint32_t object = alloc(O::size);
  to_head(object, ot::header::first_object, O::next);
  ot::put(op_start(), ot::header::object_count, ot::get_raw(op_start(), ot::header::object_count) + 1);
  set(object, O::number, uint32_t(side));
  copy_table().object[side] = object;
  return object;
}

// The source field a destination field is joined to, 0 for none.
uint32_t source_field_for(uint32_t dest_field) {
  uint32_t source = copy_table().object[0];
  std::string name = name_at(get(dest_field, F::name));
  bool by_id = settings().update_run();
  auto find_by_id = [&](uint32_t id) -> uint32_t {
    for (uint32_t l = get(source, O::record); l; l = get(l, RF::next_field)) {
      uint32_t f = get(l, RF::field);
      if (f && get(f, F::dict_id) == id) return f;
    }
    return 0;
  };
  // Outside update runs only the name counts, and the dictionary ids are not looked at.
  if (!by_id) return find_object_field(source, name);
  if (uint32_t f = find_by_id(get(dest_field, F::dict_id))) return f;
  // The field's history: its old ids, as far as the dictionary keeps them.
  DictField d;
  std::set<uint32_t> seen;
  int dict = int(ot::get_raw(op_at(copy_table().object[1]), O::dictionary));
  if (!read_field_by_id(dict, get(dest_field, F::dict_id), d)) return 0;
  // Follows the old ids from the destination field backwards: for field 40 with old id 25, whose
  // own old id is 12, the source is searched for 25 and then 12. The walk ends at an id of 0, at
  // an id seen before, which stops a circle, or at the limit.
  for (int step = 0; step < history_limit && d.old_id > 0 && seen.insert(d.old_id).second; ++step) {
    if (uint32_t f = find_by_id(d.old_id)) return f;
    if (!read_field_by_id(dict, d.old_id, d)) return 0;
  }
  return 0;
}

}  // namespace

CopyTable& copy_table() {
  static CopyTable t;
  return t;
}

void start_copy_table() {
  // The copy table is cleared along with the areas because its offsets point into them. The header
  // is allocated first, as the other functions here reach it through op_start().
  reset_areas();
  op_alloc(ot::header::size);
  data_alloc(2);
  ot::put(op_start(), ot::header::version, uint32_t(ot::header::max_version));
  copy_table() = CopyTable{};
}

uint32_t load_object_definition(const std::string& name, int side) {
  uint32_t object = new_object_desc(side);
  DictObject d;
  if (!read_object_by_name(name, d)) {
    log_message("%s '%s' %s", get_msg(m_object_word), name.c_str(), get_msg(m_not_in_dictionary));
    return definition_error();
  }
  set(object, O::name, text(d.name));
  set(object, O::version_char, uint8_t(d.version));
  std::string file = d.file;
  if (side == 1) file = settings().write_dir + file;
  // The source of a flat load is a file with the version character in its name: "cust" with
  // version B becomes "custB.dif". The version is then set to 0 so that the character is not added
  // again.
  if (side == 0 && settings().kind == RunKind::load_flat) {
    if (uint8_t(d.version) > ' ') file += d.version;
    file += ".dif";
    set(object, O::version_char, 0);
  }
  set(object, O::file_name, text(file));
  set(object, O::file_type, uint8_t(d.type));
  if (d.type == 'E') set(object, O::separator, uint8_t(d.separator));
  set(object, O::dict_id, d.id);
  set(object, O::dictionary, uint32_t(d.dict));
  // Tested before the size is used to allocate the record buffer.
  if (d.record_size == 0 || d.record_size > uint32_t(O::max_record)) {
    log_message("%s %d %s '%s' %s", get_msg(m_record_size_of), int(d.record_size), get_msg(m_for_object),
                name.c_str(), get_msg(m_is_invalid));
    return definition_error();
  }
  set(object, O::record_size, d.record_size);
  set(object, O::buffer, data_offset(data_alloc((d.record_size + 1) & ~1u)));
  // The order matters: add_field places each field relative to the buffer set just above, and the
  // key parts are looked up among the loaded fields. The buffer's size is rounded up to an even
  // number, so a record of 81 bytes gets 82.
  if (!load_fields(object, d.dict, name)) return definition_error();
  if (d.type == 'I' && !load_keys(object, d.dict, name)) return definition_error();
  return object;
}

// The other side must be defined already. The copy takes over its offsets, so both objects share
// one list of fields and one record buffer.
uint32_t flat_side_definition(int side, const std::string& file) {
  uint32_t other = copy_table().object[1 - side];
  uint32_t object = new_object_desc(side);
  // Kept aside because the copy below overwrites it with the other object's next, which would
  // break the header's object list.
  uint32_t next = get(object, O::next);
  std::memcpy(op_at(object), op_at(other), O::size);
  set(object, O::next, next);
  bool p = settings().flat_p;
  set(object, O::file_type, p ? 'P' : 'E');
  set(object, O::separator, p ? 0 : '|');
  set(object, O::file_name, text(side == 1 ? settings().write_dir + file : file));
  set(object, O::version_char, ' ');
  set(object, O::number, uint32_t(side));
  return object;
}

// Both names are cut to the same maximum, so longer names that differ only after it count as
// equal.
uint32_t find_object_field(uint32_t object, const std::string& name) {
  std::string want = name.substr(0, F::max_name);
  for (uint32_t l = get(object, O::record); l; l = get(l, RF::next_field)) {
    uint32_t f = get(l, RF::field);
    if (f && name_at(get(f, F::name)) == want) return f;
  }
  return 0;
}

bool match_fields() {
  uint32_t source = copy_table().object[0], dest = copy_table().object[1];
  std::set<uint32_t> joined;
  for (uint32_t l = get(dest, O::record); l; l = get(l, RF::next_field)) {
    uint32_t df = get(l, RF::field);
    uint32_t sf = df ? source_field_for(df) : 0;
    // A source field is joined once at most. A later destination field that leads to the same one
    // stays unjoined, its next_owner still 0, which convert_fields takes as no source.
    if (!sf || joined.count(sf)) continue;
    joined.insert(sf);
    // Fewer elements in the destination only give a message; the join is still made. The
    // destination's link then goes to the head of the source field's owner list, with the source's
    // own link behind it, and that is the way convert_fields gets back to the source.
    if (get(df, F::occurs) < get(sf, F::occurs))
      log_message("         '%s' %s", name_at(get(df, F::name)).c_str(), get_msg(m_smaller_occurs));
    set(l, RF::next_owner, get(sf, F::objects));
    set(sf, F::objects, l);
  }
  // Source fields without a destination are reported but do not fail the copy.
  for (uint32_t l = get(source, O::record); l; l = get(l, RF::next_field)) {
    uint32_t sf = get(l, RF::field);
    if (sf && !joined.count(sf))
      log_message("         '%s' %s", name_at(get(sf, F::name)).c_str(), get_msg(m_not_in_dest));
  }
  // Without a single join there is nothing to copy, so the run's status is raised to 1 and the
  // table is marked as failed.
  if (joined.empty()) {
    log_message("%s", get_msg(m_no_fields_joined));
    copy_table().failed = true;
    raise_status(1);
    return false;
  }
  return true;
}

// The lengths go into the header first so that the image carries them. The image points into the
// areas and owns nothing, so it must be used before start_copy_table resets them.
TableImage copy_table_image() {
  ot::put(op_start(), ot::header::ops_length, uint32_t(op_break()));
  ot::put(op_start(), ot::header::data_length, uint32_t(data_break()));
  return TableImage{op_start(), op_break(), data_start(), data_break()};
}

}  // namespace kor::datautil
