// load_object_def: an object's descriptor records from the dictionary,
// appended to a descriptor segment.
#include "sql/runner/query/object_def.h"

#include <string>
#include <vector>

#include "compiler/objects/dict_desc.h"
#include "compiler/objects/dict_reader.h"
#include "runtime/optab/layout.h"

namespace kor::sql {

namespace {

namespace L = optab;
namespace O = optab::object;
namespace F = optab::field;
namespace R = optab::record_field;
namespace K = optab::key;
namespace KF = optab::key_field;

constexpr std::uint16_t kObjectFlags = O::all_fields;  // 0x0010

// A failed build: the segment is cut back to where the object began.
struct build_failed {};

// The records being appended to one segment.
class Builder {
 public:
  // desc_alloc and desc_strdup take no segment argument, so scope_ has to be in place before the
  // first allocation and lasts as long as the Builder.
  explicit Builder(descriptor_segment& s) : seg_(s), scope_(s), start_(s.used) {}
  ~Builder() {
    if (!done_) seg_.used = start_;
  }
  void keep() { done_ = true; }

  std::uint32_t alloc(std::size_t size) {
    std::int32_t at = desc_alloc(size);
    if (at < 0) throw build_failed();
    return std::uint32_t(at);
  }
  std::uint32_t text(const std::string& s) {
    std::int32_t at = desc_strdup(s.c_str());
    if (at < 0) throw build_failed();
    return std::uint32_t(at);
  }
  // Records are named by offset and the address is worked out again at each access, so no pointer
  // is held across an allocation.
  void set(std::uint32_t rec, L::Field f, std::uint32_t v) { L::put(seg_.bytes.data() + rec, f, v); }
  std::uint32_t get(std::uint32_t rec, L::Field f) const {
    return L::get_raw(seg_.bytes.data() + rec, f);
  }
  unsigned char *at(std::uint32_t rec) { return seg_.bytes.data() + rec; }
  // rec put at the end of the list that starts in field head of holder.
  void append(std::uint32_t holder, L::Field head, std::uint32_t rec, L::Field link) {
    std::uint32_t last = get(holder, head);
    // Offset 0 means no record, so the first one goes straight into the holder's head field. Later
    // ones go after the last link, which keeps the order in which they were added.
    if (!last) {
      set(holder, head, rec);
      return;
    }
    while (get(last, link)) last = get(last, link);
    set(last, link, rec);
  }

 private:
  descriptor_segment& seg_;
  DescriptorBuild scope_;
  std::uint32_t start_;
  bool done_ = false;
};

// One field of the record: its field_desc and the dictionary id the
// object's own dictionary gives it (the keys name fields by that id).
struct built_field {
  std::uint32_t id;
  std::uint32_t desc;
};

void need(bool ok) {
  if (!ok) throw build_failed();
}

// The definition a field takes: an earlier-opened dictionary's of the
// same name, which must agree in type word, letter and occurrences.
DictField definition(const DictField& own) {
  // Searches just the dictionaries opened before the field's own, lowest number first, and the
  // first match decides: for a field of dictionary 2, dictionary 0 is tried, then 1. A match that
  // disagrees fails the whole object instead of falling back to the field's own definition.
  for (int i = 0; i < own.dict; ++i) {
    DictField e;
    if (!read_field_by_name(i, own.name, e)) continue;
    need(e.type == own.type && e.letter == own.letter && e.occurs == own.occurs);
    return e;
  }
  return own;
}

std::uint32_t object_record(Builder& b, const DictObject& rec) {
  std::uint32_t o = b.alloc(O::size);
  std::uint32_t name = b.text(rec.name), file = b.text(rec.file);
  b.set(o, O::name, name);
  b.set(o, O::file_name, file);
  b.set(o, O::flags, kObjectFlags);
  b.set(o, O::record_size, rec.record_size);
  b.set(o, O::dict_id, rec.id);
  b.set(o, O::dictionary, std::uint32_t(rec.dict));
  b.set(o, O::file_type, static_cast<unsigned char>(rec.type));
  b.set(o, O::version_char, static_cast<unsigned char>(rec.version));
  if (rec.type == 'E') b.set(o, O::separator, static_cast<unsigned char>(rec.separator));
  if (rec.dict_flag) b.set(o, O::dict_flag, 1);
  return o;
}

void field_record(Builder& b, std::uint32_t object, const DictField& d, std::uint32_t offset,
                  std::vector<built_field>& out, std::uint32_t own_id) {
  need(value_size(d.type) == d.size && d.occurs >= 1);
  std::uint32_t f = b.alloc(F::size), rf = b.alloc(R::size);
  std::uint32_t name = b.text(d.name);
  std::uint32_t column = dict_column(d) == DictColumn::own ? b.text(d.column) : name;
  // The address is taken after the texts are allocated, so no allocation comes between taking it
  // and using it.
  put_dict_field(b.at(f), d);
  b.set(f, F::name, name);
  b.set(f, F::column, column);
  b.set(rf, R::object, object);
  b.set(rf, R::field, f);
  b.set(rf, R::next_owner, b.get(f, F::objects));
  b.set(rf, R::offset, offset);
  b.set(f, F::objects, rf);
  b.append(object, O::record, rf, R::next_field);
  out.push_back({own_id, f});
}

std::vector<built_field> record_fields(Builder& b, std::uint32_t object, const DictObject& rec) {
  std::vector<built_field> fields;
  for (const DictRecordEntry& e : read_object_record(rec.dict, rec.id)) {
    DictField own;
    need(read_field_by_id(rec.dict, e.field_id, own));
    // The field's own id is passed separately because definition() may return another dictionary's
    // record, whose id the keys of this object do not use.
    field_record(b, object, definition(own), e.offset, fields, own.id);
  }
  return fields;
}

std::uint32_t field_of(const std::vector<built_field>& fields, std::uint32_t id) {
  for (const built_field& f : fields)
    if (f.id == id) return f.desc;
  throw build_failed();
}

void key_records(Builder& b, std::uint32_t object, const DictObject& rec,
                 const std::vector<built_field>& fields) {
  for (int index = 1; index <= O::max_keys; ++index) {
    DictKey k;
    if (!read_key(rec.dict, rec.id, index, k) || (k.flags & 2)) {
      // Index 1 must be present and usable, while a later gap just ends the list: with 1, 2 and 4
      // defined, 4 is not read.
      need(index > 1);
      break;
    }
    need(k.field_count >= 1 && k.field_count <= std::uint32_t(O::max_key_fields));
    std::uint32_t key = b.alloc(K::size);
    b.set(key, K::index, std::uint32_t(index));
    b.set(key, K::flags, dict_key_record_flags(k.flags));
    b.append(object, O::keys, key, K::next);
    for (std::uint32_t j = 0; j < k.field_count; ++j) {
      std::uint32_t field = field_of(fields, k.field_id[j]);
      std::uint32_t entry = b.alloc(KF::size);
      b.set(entry, KF::field, field);
      b.set(entry, KF::descending, k.descending[j] ? 1 : 0);
      b.append(key, K::fields, entry, KF::next);
    }
  }
}

}  // namespace

int32_t load_object_def(descriptor_segment& segment, const char *name) {
  DictObject rec;
  if (!name || !read_object_by_name(name, rec)) return -1;
  // Declared outside the try block, so a failure caught below still cuts the segment back as the
  // function returns -1.
  Builder b(segment);
  try {
    std::uint32_t object = object_record(b, rec);
    std::vector<built_field> fields = record_fields(b, object, rec);
    if (rec.type == 'I' || rec.type == 'M') key_records(b, object, rec, fields);
    b.keep();
    return int32_t(object);
  } catch (const build_failed&) {
    return -1;
  }
}

descriptor_segment& query_descriptors() {
  static descriptor_segment segment;
  // Reserves the header on first use. This also keeps object records away from offset 0, which the
  // lists read as empty. A failed load cuts back to where it began, so it does not bring the
  // header back here.
  if (segment.used == 0) {
    DescriptorBuild scope(segment);
    desc_alloc(L::header::size);
  }
  return segment;
}

}  // namespace kor::sql
