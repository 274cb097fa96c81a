// Records and keys of the record-manager driver: the program holds binary
// integers most significant byte first, the file least significant first.
#include <algorithm>
#include <cstring>

#include "runtime/base/services/screen.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/btrieve_internal.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/table_base.h"

namespace kor::btrieve {

namespace ot = optab;

namespace {

// Moves records between the program's byte order and the file's, and builds index keys out of
// records, guided by the object, field and key tables in the table base. convert_record either
// follows a caller's field list or has convert_whole apply a kept list of the object's binary
// runs. build_key first turns an index's chain of fields into a layout, then applies that to the
// record. Kept runs and layouts carry the object and table base they were made from, so that a
// change of either can be noticed and the tables walked again.
bool binary(uint16_t type) { return tw_numeric(type) && tw_format(type) == TW_BINARY; }

// A field of a record that base_rec has checked whole.
uint32_t at(const ot::Rec& r, ot::Field f) { return ot::get_raw(r.bytes(), f); }

// One field's bytes at offset, its elements reversed when binary; what
// lies beyond length is left alone.
void convert_field(const ot::Rec& f, size_t offset, const unsigned char *from, unsigned char *to,
                   size_t length) {
  size_t size = at(f, ot::field::elem_size), occurs = at(f, ot::field::occurs);
  // An offset at or past length must stop here, since length - offset below is unsigned and would
  // wrap. A zero size would keep the element loop from ever advancing.
  if (offset >= length || size == 0) return;
  size_t n = std::min(size * occurs, length - offset);
  if (!binary(uint16_t(at(f, ot::field::type)))) {
    std::memmove(to + offset, from + offset, n);
    return;
  }
  // Only whole elements are reversed. With size 4, occurs 3, offset 10 and length 20, n is 10: the
  // elements at 10 and 14 are converted, and bytes 18 and 19 of the target stay as they were.
  // Source and target must be separate memory here, because each byte is written before its mirror
  // image is read.
  for (size_t e = 0; e + size <= n; e += size)
    for (size_t i = 0; i < size; i++) to[offset + e + i] = from[offset + e + size - 1 - i];
}

}  // namespace

// Does not return, so callers go on to use the object without a branch of their own.
void object_missing() {
  screen().display_message_fmt("IO_BTRIEVE: ERROR - object pointer not set");
  screen().display_message_fmt("IO_BTRIEVE: Can't continue");
  screen().flush_message_line();
  data_prog_exit(-1);
}

namespace {

// The binary fields of the object's record into c.
void make_conversion(Conversion& c, const unsigned char *object) {
  c.runs.clear();
  // Becomes the end of the furthest binary run. A run at offset 10 with size 4 and count 3 gives
  // 22; a later one ending at 4 leaves it at 22.
  c.covers = 0;
  ot::Rec o = base_rec(base_offset(object), ot::object::size);
  for (uint32_t e = at(o, ot::object::record); e != 0;) {
    ot::Rec rf = base_rec(e, ot::record_field::size);
    uint32_t field = at(rf, ot::record_field::field);
    // An entry without a field is the row identifier: copied as it is.
    if (field != 0) {
      ot::Rec f = base_rec(field, ot::field::size);
      // Other types need no run, their bytes being the same on both sides.
      if (binary(uint16_t(at(f, ot::field::type)))) {
        binary_run r{uint16_t(at(rf, ot::record_field::offset)), uint16_t(at(f, ot::field::elem_size)),
                     uint16_t(at(f, ot::field::occurs))};
        c.runs.push_back(r);
        c.covers = std::max(c.covers, size_t(r.offset) + size_t(r.size) * r.count);
      }
    }
    e = at(rf, ot::record_field::next_field);
  }
  // These are the values convert_record hands to conversion_ready, kept beside the runs to tell
  // which object and table base they belong to.
  c.object = object;
  c.base = table_base().ops;
  c.base_length = table_base().ops_length;
}

}  // namespace

void convert_record(Slot& s, const unsigned char *object, const unsigned char *from,
                    unsigned char *to, size_t length, uint32_t fields) {
  convert_record(s.conversion, object, from, to, length, fields);
}

void convert_record(Conversion& c, const unsigned char *object, const unsigned char *from,
                    unsigned char *to, size_t length, uint32_t fields) {
  if (!object) object_missing();
  // With a field list only the listed fields are written, the rest of the target is untouched, and
  // the kept conversion is neither used nor changed.
  if (fields) {
    uint32_t obj = base_offset(object);
    for (uint32_t e = fields; e != 0;) {
      ot::Rec entry = base_rec(e, ot::field_list::size);
      uint32_t field = at(entry, ot::field_list::field);
      convert_field(base_rec(field, ot::field::size), size_t(rec_offs(obj, field)), from, to,
                    length);
      e = at(entry, ot::field_list::next);
    }
    return;
  }
  const TableBase& b = table_base();
  if (!conversion_ready(c, object, b.ops, b.ops_length)) make_conversion(c, object);
  convert_whole(c, from, to, length);
}

namespace {

// The key fields of the index into out (status 102 without the index,
// 103 for a key over the limit).
void make_key_layout(KeyLayout& out, const unsigned char *object, int index) {
  out.parts.clear();
  // Stands until the index is found, so a chain that ends without a match needs no handling after
  // the loop.
  out.status = st_bad_argument;
  uint32_t obj = base_offset(object);
  for (uint32_t k = base_rec(obj, ot::object::size).get(ot::object::keys); k != 0;) {
    ot::Rec kr = base_rec(k, ot::key::size);
    if (int(kr.get(ot::key::index)) == index) {
      out.status = 0;
      int n = 0;
      for (uint32_t e = kr.get(ot::key::fields); e != 0;) {
        ot::Rec kf = base_rec(e, ot::key_field::size);
        uint32_t field = kf.get(ot::key_field::field);
        ot::Rec f = base_rec(field, ot::field::size);
        int size = int(f.get(ot::field::elem_size));
        // Tested before the field is added, so the parts kept never total more than the limit, and
        // a key of exactly the limit passes. The parts already taken stay, as apply_key_layout
        // still checks them against the record.
        if (n + size > recman_key_max) {
          out.status = st_bad_key;
          break;
        }
        // A field gives the key a single element: elem_size 4 with occurs 3 adds 4 bytes, not 12.
        out.parts.push_back({uint32_t(rec_offs(obj, field)), uint16_t(size),
                             binary(uint16_t(f.get(ot::field::type)))});
        n += size;
        e = kf.get(ot::key_field::next);
      }
      break;
    }
    k = kr.get(ot::key::next);
  }
  // Stamped on failure too, so a slot asked again for the same bad index gets the kept status
  // without another walk.
  out.object = object;
  out.base = table_base().ops;
  out.base_length = table_base().ops_length;
  out.index = index;
}

// Builds the key by the layout; a field beyond the record fails with 103
// before the layout's own failure, as the walk met them.
int apply_key_layout(const KeyLayout& l, const unsigned char *record, size_t length, unsigned char *key) {
  // Assembled apart from key, which therefore keeps its old bytes when any check fails.
  unsigned char built[key_buffer_size];
  int n = 0;
  for (const key_part& p : l.parts) {
    if (size_t(p.offset) + p.size > length) {
      iserrno = st_bad_key;
      return -1;
    }
    // A reversed part of size 4 at offset 8 takes record bytes 11, 10, 9, 8 in that order.
    for (int i = 0; i < p.size; i++) built[n + i] = record[p.offset + (p.reverse ? p.size - 1 - i : i)];
    n += p.size;
  }
  if (l.status) {
    iserrno = l.status;
    return -1;
  }
  std::memcpy(key, built, size_t(n));
  return n;
}

}  // namespace

// Returns the key's length, or -1 with iserrno set. The layout lives for this call alone, so no
// slot is needed or altered.
int build_key(const unsigned char *object, const unsigned char *record, size_t length,
              int index, unsigned char *key) {
  if (!object) object_missing();
  KeyLayout l;
  make_key_layout(l, object, index);
  return apply_key_layout(l, record, length, key);
}

int build_key(Slot& s, const unsigned char *object, const unsigned char *record, size_t length,
              int index) {
  if (!object) object_missing();
  KeyLayout& l = s.key_layout;
  // All four must match: the layout holds offsets read from the tables, which mean nothing for
  // another object, index or table base.
  if (l.object != object || l.index != index || l.base != table_base().ops ||
      l.base_length != table_base().ops_length)
    make_key_layout(l, object, index);
  return apply_key_layout(l, record, length, s.key);
}

// Applies make_key_layout's limit to every index of the object without needing a record. The
// status is returned and iserrno left alone; an object without keys gives 0.
int check_indexes(const unsigned char *object) {
  uint32_t obj = base_offset(object);
  for (uint32_t k = base_rec(obj, ot::object::size).get(ot::object::keys); k != 0;) {
    ot::Rec kr = base_rec(k, ot::key::size);
    int total = 0;
    for (uint32_t e = kr.get(ot::key::fields); e != 0;) {
      ot::Rec kf = base_rec(e, ot::key_field::size);
      total += int(base_rec(kf.get(ot::key_field::field), ot::field::size).get(ot::field::elem_size));
      // Tested after each field, so the walk ends at the first index that is too long.
      if (total > recman_key_max) return st_bad_key;
      e = kf.get(ot::key_field::next);
    }
    k = kr.get(ot::key::next);
  }
  return 0;
}

}  // namespace kor::btrieve
