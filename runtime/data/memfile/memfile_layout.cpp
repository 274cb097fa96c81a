// The layout of a memory file (record fields and indexes, read from the
// object through the current table base), when two layouts are the same,
// and the comparison of keys.
#include <cstring>

#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/memfile/memfile_internal.h"
#include "runtime/data/table_base.h"

namespace kor::memfile {

namespace ot = optab;

namespace {

// key_compare converts a part with one of these type bits to double before comparing; a part
// without them goes through the collation instead.
bool numeric_class(type_word t) { return (t & (0x0800 | 0x1000 | 0x2000 | 0x4000)) != 0; }

void read_fields(uint32_t obj, Layout& out) {
  ot::Rec o = base_rec(obj, ot::object::size);
  // The record's fields form a chain of table offsets, with 0 ending it.
  for (uint32_t e = o.get(ot::object::record); e != 0;) {
    ot::Rec rf = base_rec(e, ot::record_field::size);
    FieldShape s{0, 0, 0, 0};
    if (uint32_t field = rf.get(ot::record_field::field)) {
      ot::Rec f = base_rec(field, ot::field::size);
      s = {type_word(f.get(ot::field::type)), uint16_t(f.get(ot::field::elem_size)),
           uint16_t(f.get(ot::field::occurs)), char(f.get(ot::field::letter))};
    }
    // An entry that names no field still adds a shape of zeros, so the positions same_layout
    // compares stay aligned with the record.
    out.fields.push_back(s);
    e = rf.get(ot::record_field::next_field);
  }
}

// One index's key fields; 0 or 103 (a field beyond the record).
int read_index(uint32_t obj, ot::Rec kr, int record_length, IndexShape& ix) {
  ix.present = true;
  ix.unique = (kr.get(ot::key::flags) & 0x1) != 0;
  for (uint32_t e = kr.get(ot::key::fields); e != 0;) {
    ot::Rec kf = base_rec(e, ot::key_field::size);
    uint32_t field = kf.get(ot::key_field::field);
    ot::Rec f = base_rec(field, ot::field::size);
    type_word t = type_word(f.get(ot::field::type));
    int size = int(f.get(ot::field::elem_size));
    int offset = rec_offs(obj, field);
    // A part must lie wholly inside the record, because key_compare and pack_key read at these
    // offsets unchecked. With a length of 20, offset 12 and size 8 pass, while size 9 is refused.
    if (size <= 0 || offset < 0 || offset + size > record_length) return st_bad_key;
    // The packed offset is the total size so far: parts of 4 and 10 bytes get packed offsets 0 and
    // 4, and the packed size ends at 14.
    ix.parts.push_back({uint16_t(offset), ix.packed_size, uint16_t(size), t, numeric_class(t),
                        kf.get(ot::key_field::descending) != 0});
    ix.packed_size = uint16_t(ix.packed_size + size);
    e = kf.get(ot::key_field::next);
  }
  return 0;
}

}  // namespace

// Expects a fresh Layout, since fields are appended and an index already marked present counts as
// a duplicate. After an error status the layout may be partly filled.
int read_layout(const unsigned char *object, Layout& out) {
  if (!object) return st_bad_argument;
  uint32_t obj = base_offset(object);
  ot::Rec o = base_rec(obj, ot::object::size);
  out.record_length = int(o.get(ot::object::record_size));
  if (out.record_length > record_max) return st_record_too_long;
  // Key parts are checked against at least record_min bytes, the same minimum make_def applies to
  // stored records; out.record_length keeps the declared size.
  int length = out.record_length < record_min ? record_min : out.record_length;
  read_fields(obj, out);
  for (uint32_t k = o.get(ot::object::keys); k != 0;) {
    ot::Rec kr = base_rec(k, ot::key::size);
    int index = int(kr.get(ot::key::index));
    // Index numbers start at 1 and may come in any order, but each only once.
    if (index < 1 || index > max_indexes || out.indexes[index - 1].present) return st_bad_key;
    if (int st = read_index(obj, kr, length, out.indexes[index - 1])) return st;
    // This is the highest index number, not a count. Keys numbered 1 and 3 give 3, with slot 1 not
    // present, so loops over the indexes must test present.
    if (index > out.n_indexes) out.n_indexes = index;
    k = kr.get(ot::key::next);
  }
  return 0;
}

bool same_layout(const Layout& stored, const Layout& given) {
  if (stored.fields.size() != given.fields.size()) return false;
  for (size_t i = 0; i < stored.fields.size(); i++) {
    const FieldShape &a = stored.fields[i], &b = given.fields[i];
    if (a.type != b.type || a.size != b.size || a.occurs != b.occurs || a.letter != b.letter)
      return false;
  }
  // The comparison is one-sided here: a caller may declare fewer indexes than the file has, say 2
  // of 3, but not more.
  if (given.n_indexes > stored.n_indexes) return false;
  for (int i = 0; i < given.n_indexes; i++) {
    const IndexShape &a = stored.indexes[i], &b = given.indexes[i];
    if (a.present != b.present || a.parts.size() != b.parts.size()) return false;
    for (size_t p = 0; p < a.parts.size(); p++) {
      const KeyPart &x = a.parts[p], &y = b.parts[p];
      if (x.record_offset != y.record_offset || x.size != y.size || x.type != y.type ||
          x.descending != y.descending)
        return false;
    }
  }
  return true;
}

// Each side may be a whole record or a packed key, so a search record can be held against a leaf's
// packed key without unpacking it. The first part that differs decides.
int key_compare(const IndexShape& ix, const unsigned char *a, bool a_packed,
                const unsigned char *b, bool b_packed) {
  for (const KeyPart& p : ix.parts) {
    const unsigned char *x = a + (a_packed ? p.packed_offset : p.record_offset);
    const unsigned char *y = b + (b_packed ? p.packed_offset : p.record_offset);
    int c;
    if (p.numeric) {
      double dx = 0, dy = 0;
      fld_to_dbl(x, p.type, &dx);
      fld_to_dbl(y, p.type, &dy);
      c = val_cmp(&dx, &dy, p.type, p.type);
    } else {
      c = coll_cmp(x, p.size, y, p.size);
    }
    if (c != 0) {
      // The sign is reduced to 1 or -1 before a descending part turns it round: values 5 and 9
      // give -1 ascending and 1 descending.
      c = c < 0 ? -1 : 1;
      return p.descending ? -c : c;
    }
  }
  return 0;
}

void pack_key(const IndexShape& ix, const unsigned char *record, unsigned char *key) {
  // The destination needs packed_size bytes. Bytes are copied unconverted, so key_compare can
  // treat both forms alike.
  for (const KeyPart& p : ix.parts) std::memcpy(key + p.packed_offset, record + p.record_offset, p.size);
}

}  // namespace kor::memfile
