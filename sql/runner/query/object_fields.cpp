// An object's record fields and indexes from the dictionary into the
// query model.
#include <string>

#include "compiler/objects/dict_reader.h"
#include "compiler/driver/diagnostics.h"
#include "runtime/base/messages/messages.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/query/query_internal.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// Fills a query object from the dictionary: load_record_fields rebuilds its field list in record
// order and can select each field, and load_indexes builds its list of indexes with their key
// parts. Both work on the same query_field nodes, found by name, whose f_fldobj tells whether a
// field is linked to the object. Run load_record_fields first, as INSERT does, and key fields are
// then normally found already linked. Dictionary records that do not fit together go to
// dictionary_fatal.
constexpr int kMaxIndexes = 16;

std::string quoted(const char *s) { return std::string("'") + (s ? s : "") + "'"; }

// Puts the field into h_selected after `after` (null: at the head).
void select_after(query_field *after, query_field *f) {
  // The reference names the link to change, so the head and the middle of the list need no
  // separate cases. Putting B after A in A, C sets B's link to C, then A's link to B.
  f->f_flags |= F_SELECTED;
  query_field *&link = after ? after->f_selected : current_header->h_selected;
  f->f_selected = link;
  link = f;
}

// A key field of the object, found by its dictionary id.
query_field *key_field(query_object *o, std::uint32_t id) {
  DictField d;
  if (!read_field_by_id(o->o_dict, id, d))
    dictionary_fatal(std::string(get_msg(MSG_KEYS_CORRUPT)) + " " + quoted(o->o_name));
  query_field *f = find_query_field(o, d.name.c_str(), false);
  // A null f_fldobj is the last field of the list, not an unlinked one, so the test must be
  // against the not_in_object() marker.
  if (f->f_fldobj != not_in_object()) return f;
  int offset = record_offset(o->o_dict, o->o_dictid, d.id);
  if (offset < 0)
    dictionary_fatal(std::string(get_msg(MSG_KEY_FIELD)) + " " + quoted(f->f_name) + " " +
                     get_msg(MSG_NOT_IN_RECORD) + " " + quoted(o->o_name));
  f->f_offset = int16_t(offset);
  chain_to_object(o, f);
  return f;
}

}  // namespace

void load_record_fields(query_object *object) {
  bool select_all = (current_header->h_flags & H_SELECT_ALL) || (object->o_flags & O_ALL_SELECTED);
  query_field *after = object->o_select_pos;
  query_field **tail = &object->o_fields;
  for (query_field *f = object->o_fields; f;) {
    // The next link is saved before the marker overwrites it. Old fields that the record does not
    // name keep the marker.
    query_field *next = f->f_fldobj;
    f->f_fldobj = not_in_object();
    f = next;
  }
  object->o_fields = nullptr;
  for (const DictRecordEntry& e : read_object_record(object->o_dict, object->o_dictid)) {
    DictField d;
    if (!read_field_by_id(object->o_dict, e.field_id, d))
      dictionary_fatal(titled(MSG_RECORD_CORRUPT, object->o_name, false));
    query_field *f = find_query_field(object, d.name.c_str(), false);
    if (select_all) {
      // Selecting a field twice would relink a node already in the list and break the chain, so it
      // is reported and `after` stays where it was.
      if (f->f_flags & F_SELECTED) {
        error_str(get_msg(MSG_ALREADY_SELECTED), d.name);
      } else {
        select_after(after, f);
        after = f;
      }
      load_title(f);
    }
    f->f_offset = int16_t(e.offset);
    f->f_fldobj = nullptr;
    *tail = f;
    tail = &f->f_fldobj;
  }
}

void load_indexes(query_object *object) {
  // Indexes already loaded are kept, so a second call adds no duplicates.
  if (object->o_type != 'I' || object->o_indexes) return;
  query_index **tail = &object->o_indexes;
  for (int index = 1; index <= kMaxIndexes; ++index) {
    DictKey k;
    if (!read_key(object->o_dict, object->o_dictid, index, k) || (k.flags & 2)) {
      if (index == 1) dictionary_fatal(titled(MSG_NO_KEY_INFO, object->o_name, false));
      break;
    }
    auto *qi = bss_new<query_index>();
    qi->qi_number = uint8_t(index);
    // Bit 1 of the dictionary flags clears uniqueness: flags 1 gives qi_unique 0, flags 0 gives 1.
    qi->qi_unique = (k.flags & 1) ? 0 : 1;
    key_part **parts = &qi->qi_parts;
    for (std::uint32_t j = 0; j < k.field_count && j < 8; ++j) {
      auto *kp = bss_new<key_part>();
      kp->kp_field = key_field(object, k.field_id[j]);
      kp->kp_descending = k.descending[j] ? 1 : 0;
      *parts = kp;
      parts = &kp->kp_next;
    }
    *tail = qi;
    tail = &qi->qi_next;
  }
}

}  // namespace kor::sql
