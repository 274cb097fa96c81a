// The definition tables of the dictionary's eight files, the descriptors
// made from them once per process, and DictRec's field access by name.
#include <cstring>
#include <memory>

#include "runtime/base/values/type_word.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dict_records.h"

namespace kor {

namespace {

// Describes the dictionary files as static field and key tables and turns them into descriptors on
// first use. dict_descriptor_of passes a kind's tables to define_file and keeps the result, which
// the opening code uses to open and check files. dict_field_at reads offsets and types back from
// the same field tables, so it makes sure the descriptor is built first. DictRec does its reading
// and writing through dict_field_at, so a layout change is made in the tables alone.
constexpr uint16_t n2 = 0x2020, date2 = TW_DATE, time4 = TW_SECONDS;

// dict_distribution_descriptor builds its layout from this array too, so a change here moves the
// fields of both files.
field_definition object_fields[] = {
    {"obj_name", 30, 'S', 1, 0, 0},     {"obj_id", n2, 'N', 1, 0, 0},
    {"obj_old_id", n2, 'N', 1, 0, 0},   {"obj_doc", 40, 'S', 1, 0, 0},
    {"obj_recsize", n2, 'N', 1, 0, 0},  {"obj_sec", n2, 'N', 1, 0, 0},
    {"obj_file", 40, 'S', 1, 0, 0},     {"obj_group", 8, 'S', 1, 0, 0},
    {"obj_version", 1, 'S', 1, 0, 0},   {"obj_type", 1, 'S', 1, 0, 0},
    {"obj_sep", 1, 'S', 1, 0, 0},       {"obj_filler1", 1, 'S', 1, 0, 0},
    {"obj_date", date2, 'D', 1, 0, 0},  {"obj_time", time4, 'T', 1, 0, 0},
    {"obj_user", 8, 'S', 1, 0, 0},
};
// Callers pick an index by its position in this list, counted from 1: obj_name is index 1, obj_id
// index 2. Reordering the entries changes what those numbers mean.
const key_definition object_keys[] = {
    {{{"obj_name", 0}}, 0},
    {{{"obj_id", 1}}, 0},
};

field_definition field_fields[] = {
    {"fld_name", 30, 'S', 1, 0, 0},    {"fld_id", n2, 'N', 1, 0, 0},
    {"fld_old_id", n2, 'N', 1, 0, 0},  {"fld_like_id", n2, 'N', 1, 0, 0},
    {"fld_size", n2, 'N', 1, 0, 0},    {"fld_desc", n2, 'N', 1, 0, 0},
    {"fld_type", 1, 'S', 1, 0, 0},     {"fld_filler1", 1, 'S', 1, 0, 0},
    {"fld_sec", n2, 'N', 1, 0, 0},     {"fld_occurs", n2, 'N', 1, 0, 0},
    {"fld_doc", 40, 'S', 1, 0, 0},     {"fld_col_name", 16, 'S', 1, 0, 0},
    {"fld_flags", n2, 'N', 1, 0, 0},   {"fld_date", date2, 'D', 1, 0, 0},
    {"fld_time", time4, 'T', 1, 0, 0}, {"fld_user", 8, 'S', 1, 0, 0},
};
const key_definition field_keys[] = {
    {{{"fld_name", 0}}, 0},
    {{{"fld_id", 1}}, 0},
    {{{"fld_like_id", 0}}, key_def_duplicates},
};

field_definition record_fields[] = {
    {"obj_id", n2, 'N', 1, 0, 0}, {"fld_id", n2, 'N', 1, 0, 0}, {"rec_offset", n2, 'N', 1, 0, 0}};
// The first index walks an object's fields in offset order; the second leads from a field to the
// objects containing it.
const key_definition record_keys[] = {
    {{{"obj_id", 0}, {"rec_offset", 0}}, 0},
    {{{"fld_id", 0}, {"obj_id", 0}}, 0},
};

// Four numbers of 2 bytes, eight field ids of 2 and eight flags of 1 make the 32 bytes given in
// tables.
field_definition key_fields[] = {
    {"obj_id", n2, 'N', 1, 0, 0},   {"index_no", n2, 'N', 1, 0, 0},
    {"key_flags", n2, 'N', 1, 0, 0}, {"num_fields", n2, 'N', 1, 0, 0},
    {"k_fld_id", n2, 'N', 8, 0, 0}, {"k_desc_flag", 1, 'A', 8, 0, 0},
};
const key_definition key_keys[] = {
    {{{"obj_id", 0}, {"index_no", 0}}, 0},
    {{{"obj_id", 0}}, key_def_duplicates},
};

field_definition obj_rel_fields[] = {
    {"obj_id", n2, 'N', 1, 0, 0},        {"to_obj_id", n2, 'N', 1, 0, 0},
    {"from_relation", 1, 'A', 1, 0, 0},  {"to_relation", 1, 'A', 1, 0, 0},
    {"from_index_no", n2, 'N', 1, 0, 0}, {"to_index_no", n2, 'N', 1, 0, 0},
};
const key_definition obj_rel_keys[] = {{{{"obj_id", 0}}, key_def_duplicates}};

field_definition prog_rel_fields[] = {
    {"prog_name", 10, 'A', 1, 0, 0}, {"sys_name", 14, 'A', 1, 0, 0}, {"prog_id", n2, 'N', 1, 0, 0}};
const key_definition prog_rel_keys[] = {
    {{{"sys_name", 0}, {"prog_name", 0}}, 0},
    {{{"prog_id", 0}}, 0},
};

field_definition prog_obj_fields[] = {
    {"prog_id", n2, 'N', 1, 0, 0}, {"obj_id", n2, 'N', 1, 0, 0}, {"prog_flags", n2, 'N', 1, 0, 0}};
const key_definition prog_obj_keys[] = {
    {{{"prog_id", 0}, {"obj_id", 0}}, 0},
    {{{"obj_id", 0}}, key_def_duplicates},
};

field_definition doc_fields[] = {
    {"doc_type", n2, 'N', 1, 0, 0},    {"doc_id", n2, 'N', 1, 0, 0},
    {"doc_line_no", n2, 'N', 1, 0, 0}, {"doc_line", 80, 'S', 1, 0, 0},
};
const key_definition doc_keys[] = {{{{"doc_type", 0}, {"doc_id", 0}, {"doc_line_no", 0}}, 0}};

// The 19 must stay equal to dict_version_length, the size of the buffer read_version_text reads
// into.
field_definition version_fields[] = {{"dict_version", 19, 'A', 1, 0, 0}};
// An array cannot be empty, so files without an index pass this single entry flagged key_def_end.
const key_definition no_keys[] = {{{{"dict_version", 0}}, key_def_end}};

struct kind_table {
  dict_file_info info;
  file_definition object;
  field_definition *fields;
  int field_count;
  const key_definition *keys;
  int key_count;
};

template <size_t F, size_t K>
constexpr kind_table table(const char *suffix, uint32_t selector, int buffer_length,
                           const char *name, field_definition (&fields)[F],
                           const key_definition (&keys)[K]) {
  // The letter 'I' selects the record-manager driver in file_call. F and K are deduced from the
  // arrays, so the counts follow when a field or key is added.
  return {{suffix, selector, buffer_length}, {name, 'I', '4', 0}, fields, int(F), keys, int(K)};
}

// Indexed by dict_kind, so the entries must stand in the order of that enum.
kind_table tables[dict_kinds] = {
    table("O", dict_sel_object, 144, "dict_object", object_fields, object_keys),
    table("F", dict_sel_field, 120, "dict_field", field_fields, field_keys),
    table("R", dict_sel_record, 6, "dict_record", record_fields, record_keys),
    table("K", dict_sel_key, 32, "dict_key", key_fields, key_keys),
    table("OR", dict_sel_obj_rel, 10, "dict_obj_rel", obj_rel_fields, obj_rel_keys),
    table("PR", dict_sel_prog_rel, 26, "dict_prog_rel", prog_rel_fields, prog_rel_keys),
    table("PO", dict_sel_prog_obj, 6, "dict_prog_obj", prog_obj_fields, prog_obj_keys),
    table("D", dict_sel_documentation, 86, "dict_documentation", doc_fields, doc_keys),
};

// The descriptor points at segment and keys, so they live beside it in static storage.
struct built {
  bool tried = false;
  std::unique_ptr<descriptor_segment> segment;
  std::vector<key_desc> keys;
  dict_descriptor desc{};
};
built descriptors[dict_kinds];

}  // namespace

const dict_file_info& dict_info(dict_kind kind) { return tables[kind].info; }

const dict_descriptor *dict_descriptor_of(dict_kind kind) {
  built& b = descriptors[kind];
  if (!b.tried) {
    // Set before the attempt, so a definition that failed is not tried again and later calls get
    // null at once.
    b.tried = true;
    kind_table& t = tables[kind];
    b.segment = define_file(nullptr, t.object, t.fields, t.field_count, t.keys, t.key_count);
    if (b.segment) b.keys = make_key_desc(*b.segment);
    if (b.segment && b.keys.empty()) b.segment.reset();
    // The record length is read only after define_file has run, as the tables do not state it.
    b.desc = {b.segment.get(), &b.keys, t.object.record_length};
  }
  return b.segment ? &b.desc : nullptr;
}

descriptor_segment *dict_version_descriptor() {
  static file_definition object{"dict_version", 'T', '4', 0};
  static std::unique_ptr<descriptor_segment> segment =
      define_file(nullptr, object, version_fields, 1, no_keys, 1);
  return segment.get();
}

descriptor_segment *dict_distribution_descriptor() {
  static file_definition object{"dict_object", 'C', '4', 0};
  static std::unique_ptr<descriptor_segment> segment =
      define_file(nullptr, object, object_fields, int(std::size(object_fields)), no_keys, 1);
  return segment.get();
}

dict_field_place dict_field_at(dict_kind kind, const char *name) {
  const kind_table& t = tables[kind];
  int i = find_table_field(name, t.fields, t.field_count);
  // Besides checking for failure, the call to dict_descriptor_of has the tables processed before
  // the offset and type are read below.
  if (i < 0 || !dict_descriptor_of(kind)) data_exec_error("Internal error in dict_field_at");
  const field_definition& f = t.fields[i];
  return {f.offset, value_size(f.type), f.occurs, f.letter};
}

// Sized by what reads pass, not by the record length; for the field file that is 2 bytes more.
DictRec::DictRec(dict_kind kind) : kind_(kind), bytes_(size_t(dict_info(kind).buffer_length), 0) {}

void DictRec::clear() { std::fill(bytes_.begin(), bytes_.end(), 0); }

unsigned char *DictRec::at(const char *name, int occ, int& size) const {
  dict_field_place p = dict_field_at(kind_, name);
  if (occ < 0 || occ >= p.occurs) data_exec_error("Internal error in dict_field_at");
  size = p.size;
  // For k_fld_id, at offset 8 with 2-byte elements, occurrence 3 starts at 8 + 3 * 2 = 14.
  return bytes_.data() + p.offset + occ * p.size;
}

uint32_t DictRec::num(const char *name, int occ) const {
  int size;
  const unsigned char *p = at(name, occ, size);
  uint32_t v = 0;
  // The first byte is the most significant: 0x01 0x2C gives 1 * 256 + 44 = 300.
  for (int i = 0; i < size; i++) v = (v << 8) | p[i];
  return v;
}

void DictRec::set_num(const char *name, uint32_t value, int occ) {
  int size;
  unsigned char *p = at(name, occ, size);
  // Filled from the last byte backwards; high bits that do not fit are dropped without notice, so
  // 70000 in a 2-byte field is stored as 4464.
  for (int i = size - 1; i >= 0; i--, value >>= 8) p[i] = uint8_t(value);
}

std::string DictRec::text(const char *name, int occ) const {
  int size;
  const char *p = reinterpret_cast<const char *>(at(name, occ, size));
  // A text that fills its field has no closing NUL, so the search for one stops at the field's
  // size.
  std::string s(p, strnlen(p, size_t(size)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool DictRec::set_text(const char *name, std::string_view value, int occ) {
  int size;
  unsigned char *p = at(name, occ, size);
  char letter = dict_field_at(kind_, name).letter;
  // Blanks are cut before the length is compared, so trailing blanks alone never make an S text
  // too long. In an A field they count.
  if (letter == 'S')
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  char pad = letter == 'A' ? ' ' : '\0';
  size_t n = std::min(value.size(), size_t(size));
  std::memcpy(p, value.data(), n);
  std::memset(p + n, pad, size_t(size) - n);
  // value still has its uncut length here: "12" for the one-byte obj_version stores "1" and
  // returns false.
  return value.size() <= size_t(size);
}

}  // namespace kor
