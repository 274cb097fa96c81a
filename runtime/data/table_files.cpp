// define_file and make_key_desc: the records of a table-defined file,
// built in a descriptor segment by the operations table's own layout.
#include "runtime/data/table_files.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/base/values/type_word.h"

namespace kor {

namespace ot = optab;

namespace {

// The definition being built, and the most a 24-bit offset can reach.
descriptor_segment *building = nullptr;
constexpr size_t segment_limit = 0xFFFFFF;
// The first allocation takes 200 bytes or the need if larger; later ones add at least 100. From
// 200, a need of 250 gives 300, and a need of 350 gives 350.
constexpr size_t first_capacity = 200, least_growth = 100;
constexpr uint16_t object_flags = 0x0010;
constexpr int max_key_descs = 16;

// Records are held as offsets and the address is worked out afresh here, because any desc_alloc
// may move the bytes. A pointer kept across an allocation would dangle.
void set(uint32_t rec, ot::Field f, uint32_t v) { ot::put(building->bytes.data() + rec, f, v); }
uint32_t get(uint32_t rec, ot::Field f) { return ot::get_raw(building->bytes.data() + rec, f); }

// Append rec to the list whose head is field `head` of record `holder`,
// the records linked through `link`.
void append(uint32_t holder, ot::Field head, uint32_t rec, ot::Field link) {
  uint32_t at = get(holder, head);
  // Offset 0 can mean "no record" because the object_desc lies there and is never a list entry. A
  // new record's link is already 0 from desc_alloc, which ends the list.
  if (at == 0) {
    set(holder, head, rec);
    return;
  }
  while (get(at, link) != 0) at = get(at, link);
  set(at, link, rec);
}

// The field_desc of the field whose name is `name` (first 30 characters).
int32_t field_named(const char *name, const field_definition *fields, int count) {
  // Reads desc, so define_fields must have run over the same table first. Among names equal in the
  // compared characters the first wins.
  for (int i = 0; i < count; i++)
    if (std::strncmp(fields[i].name, name, ot::field::max_name) == 0) return int32_t(fields[i].desc);
  return -1;
}

// The record's fields and their owner entries; the record length, or -1.
int32_t define_fields(field_definition *fields, int count) {
  uint32_t length = 0;
  for (int i = 0; i < count; i++) {
    field_definition& d = fields[i];
    int32_t f = desc_alloc(ot::field::size), rf = desc_alloc(ot::record_field::size);
    int32_t name = desc_strdup(d.name);
    if (f < 0 || rf < 0 || name < 0) return -1;
    uint32_t size = uint32_t(value_size(d.type));
    set(f, ot::field::name, name);
    set(f, ot::field::column, name);
    set(f, ot::field::occurs, uint32_t(d.occurs));
    set(f, ot::field::type, d.type);
    set(f, ot::field::elem_size, size);
    set(f, ot::field::letter, uint8_t(d.letter));
    set(f, ot::field::objects, rf);
    set(f, ot::field::dict_id, 0xFFFF);
    set(f, ot::field::origin, ot::field::origin_program);
    set(f, ot::field::def_dict, 0xFFFF);
    set(rf, ot::record_field::object, 0);
    set(rf, ot::record_field::field, f);
    set(rf, ot::record_field::offset, length);
    append(0, ot::object::record, rf, ot::record_field::next_field);
    // The offset is the total before this field is added. Fields are packed without padding: sizes
    // 4 and 2 put a third field at 6.
    d.offset = int16_t(length);
    d.desc = uint32_t(f);
    // A field with occurs of 0 or less takes no room; a size of 4 with occurs 3 adds 12.
    length += size * uint32_t(d.occurs > 0 ? d.occurs : 0);
    if (length > uint32_t(ot::object::max_record)) return -1;
  }
  return int32_t(length);
}

// The key records up to the first marked as the end; false when a key
// names an unknown field or memory runs out.
bool define_keys(const key_definition *keys, int count, const field_definition *fields,
                 int field_count) {
  for (int k = 0; k < count && !(keys[k].flags & key_def_end); k++) {
    int32_t key = desc_alloc(ot::key::size);
    if (key < 0) return false;
    append(0, ot::object::keys, key, ot::key::next);
    set(key, ot::key::index, uint32_t(k + 1));
    // The sense is inverted: stored bit 0x1 means no duplicates. Definition flags 0 give 0x1,
    // key_def_duplicates alone gives 0, and both it and key_def_flag4 give 0x4.
    uint16_t flags = (keys[k].flags & key_def_duplicates) ? 0 : 0x1;
    if (keys[k].flags & key_def_flag4) flags |= 0x4;
    set(key, ot::key::flags, flags);
    for (const auto& kf : keys[k].fields) {
      if (!kf.name) break;
      int32_t field = field_named(kf.name, fields, field_count);
      int32_t entry = desc_alloc(ot::key_field::size);
      if (field < 0 || entry < 0) return false;
      set(entry, ot::key_field::field, uint32_t(field));
      set(entry, ot::key_field::descending, kf.descending ? 1 : 0);
      append(key, ot::key::fields, entry, ot::key_field::next);
    }
  }
  return true;
}

}  // namespace

int32_t desc_alloc(size_t size) {
  if (!building) return -1;
  size_t at = building->used;
  // With 41 bytes used, a size of 16 starts at 44, while a size of 7 starts at 41.
  if (size % 2 == 0) at = (at + 3) & ~size_t(3);
  if (at + size > segment_limit) return -1;
  size_t need = at + size, capacity = building->bytes.size();
  if (need > capacity) {
    size_t grown = capacity == 0 ? std::max(need, first_capacity)
                                 : std::max(need, capacity + least_growth);
    try {
      // The cap cannot fall below need, which was checked against the limit above. If the resize
      // throws, the bytes and used stay as they were.
      building->bytes.resize(std::min(grown, segment_limit));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    select_table_base(building->base());
  }
  std::memset(building->bytes.data() + at, 0, size);
  building->used = uint32_t(need);
  // The table base carries the used length as well as the address, so it is selected again even
  // when nothing moved.
  select_table_base(building->base());
  return int32_t(at);
}

int32_t desc_strdup(const char *text) {
  size_t n = std::strlen(text) + 1;
  // "abc" needs 4 bytes and gets 5; the spare byte stays zero. The text must not lie in this
  // segment, since growth could move it before the copy.
  int32_t at = desc_alloc(n | 1);  // odd: not aligned
  if (at >= 0) std::memcpy(building->bytes.data() + at, text, n);
  return at;
}

int find_table_field(const char *name, const field_definition *fields, int count) {
  for (int i = 0; i < count; i++)
    if (std::strcmp(fields[i].name, name) == 0) return i;
  return -1;
}

// The previous definition and base are kept so that scopes can nest; they must end in the reverse
// order of their start.
DescriptorBuild::DescriptorBuild(descriptor_segment& segment)
    : saved_(building), saved_base_(select_table_base(segment.base())) {
  building = &segment;
}

DescriptorBuild::~DescriptorBuild() {
  building = saved_;
  restore_table_base(saved_base_);
}

std::unique_ptr<descriptor_segment> define_file(const char *file_name, file_definition& object,
                                                field_definition *fields, int field_count,
                                                const key_definition *keys, int key_count) {
  auto segment = std::make_unique<descriptor_segment>();
  DescriptorBuild build(*segment);
  // The object_desc has to be the first allocation: every set and append on holder 0 relies on it
  // being at offset 0.
  bool ok = desc_alloc(ot::object::size) == 0;
  if (ok) {
    set(0, ot::object::flags, object_flags);
    set(0, ot::object::file_type, uint8_t(object.file_type));
    set(0, ot::object::version_char, uint8_t(object.version));
    int32_t name = desc_strdup(object.name);
    int32_t file = file_name ? desc_strdup(file_name) : 0;
    ok = name >= 0 && file >= 0;
    if (ok) {
      set(0, ot::object::name, uint32_t(name));
      set(0, ot::object::file_name, uint32_t(file));
    }
  }
  // Fields come before keys, since key entries store the field_desc offsets filled in here.
  int32_t length = ok ? define_fields(fields, field_count) : -1;
  ok = length >= 0;
  if (ok) {
    set(0, ot::object::record_size, uint32_t(length));
    object.record_length = int16_t(length);
    ok = define_keys(keys, key_count, fields, field_count);
  }
  // A failure drops the half-built segment, but offsets, desc values and the record length already
  // written to the caller's tables remain.
  if (!ok) return nullptr;
  return segment;
}

std::vector<key_desc> make_key_desc(descriptor_segment& segment, uint32_t object_at) {
  TableBaseScope scope(segment.base());
  std::vector<key_desc> out;
  ot::Rec object = base_rec(object_at, ot::object::size);
  for (uint32_t k = object.get(ot::object::keys); k != 0;) {
    ot::Rec key = base_rec(k, ot::key::size);
    if (out.size() == max_key_descs) return {};
    key_desc d{};
    uint16_t flags = uint16_t(key.get(ot::key::flags));
    // Turns the stored flags back: 0x1 gives 0, 0 gives 1, 0x4 gives 0xF and 0x5 gives 0xE.
    d.dups_allowed = int16_t(((flags & 0x1) ? 0 : 1) | ((flags & 0x4) ? 0xE : 0));
    for (uint32_t e = key.get(ot::key::fields); e != 0;) {
      ot::Rec kf = base_rec(e, ot::key_field::size);
      uint32_t field = kf.get(ot::key_field::field);
      int offset = field_offset_in(object_at, field);
      // A key with more fields than key_desc_slots also empties the whole result, so a caller
      // never gets a partial list.
      if (offset < 0 || d.n_segments == key_desc_slots) return {};
      ot::Rec f = base_rec(field, ot::field::size);
      key_segment& s = d.seg[d.n_segments++];
      s.offset = int16_t(offset);
      // The segment covers one element, even when the field has several occurrences.
      s.length = int16_t(f.get(ot::field::elem_size));
      s.seg_type = key_type_code(uint16_t(f.get(ot::field::type)), s.length);
      if (kf.get(ot::key_field::descending)) s.seg_type |= seg_descending;
      e = kf.get(ot::key_field::next);
    }
    out.push_back(d);
    k = key.get(ot::key::next);
  }
  return out;
}

}  // namespace kor
