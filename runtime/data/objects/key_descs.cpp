// The key descriptions of an ISAM object: one key_desc per index, in the
// order of its key records, as the drivers compare keys by them.
#include "runtime/data/objects/objects.h"
#include "runtime/data/table_base.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

namespace {

// Walks an object's chain of key records in the operations table and turns the keys taken into
// key_desc entries, whose segments follow the key's own chain of fields. The finished vector is
// moved into the object's entry, from where object_call hands it to the driver. Opening builds it
// while the entry has none.
constexpr size_t max_indexes = 16;

key_desc describe_index(uint32_t object, const ot::Rec& key, const std::string& name) {
  const ot::Table& t = current_program()->table;
  key_desc d{};
  // The table bit means "no duplicates", so its sense is turned round here.
  d.dups_allowed = (key.get(ot::key::flags) & 1) ? 0 : 1;
  for (uint32_t e = key.get(ot::key::fields); e != 0;) {
    ot::Rec kf = t.rec(e, ot::key_field::size);
    uint32_t field = kf.get(ot::key_field::field);
    ot::Rec f = t.rec(field, ot::field::size);
    int offset = field_offset_in(object, field);
    if (offset < 0)
      misc_error("Key field '%s' not in object '%s'", t.name(f.get(ot::field::name)).c_str(),
                 name.c_str());
    // Tested before the count goes up, so a key with exactly key_desc_slots fields still fits and
    // the next field is refused.
    if (d.n_segments == key_desc_slots) misc_error("Too many key fields for object '%s'", name.c_str());
    key_segment& s = d.seg[d.n_segments++];
    s.offset = int16_t(offset);
    s.length = int16_t(f.get(ot::field::elem_size));
    s.seg_type = key_segment_type(uint16_t(f.get(ot::field::type)), s.length);
    if (kf.get(ot::key_field::descending)) s.seg_type |= seg_descending;
    e = kf.get(ot::key_field::next);
  }
  return d;
}

}  // namespace

void build_key_desc(uint32_t object) {
  ProgFrame *p = current_program();
  ObjectInfo& info = object_info(object);
  const ot::Table& t = p->table;
  std::string name = object_name(object);
  TableBase base{t.ops(), t.ops_length(), p->data.data(), p->data.size()};
  TableBaseScope scope(base);
  std::vector<key_desc> out;
  bool all = info.obj_flags & of_server_held;
  for (uint32_t k = t.rec(object, ot::object::size).get(ot::object::keys); k != 0;) {
    ot::Rec key = t.rec(k, ot::key::size);
    // Unless the object is server-held, the first key with flag 2 ends the list, and keys chained
    // behind it are left out too. open_index_count stops at the same key, so the count given at
    // open agrees with these descriptions.
    if (!all && (key.get(ot::key::flags) & 2)) break;
    if (out.size() == max_indexes) misc_error("Too may indices for object '%s'", name.c_str());
    out.push_back(describe_index(object, key, name));
    k = key.get(ot::key::next);
  }
  if (out.empty()) misc_error("No key descriptions for object '%s'", name.c_str());
  info.key_descs = std::move(out);
}

}  // namespace kor
