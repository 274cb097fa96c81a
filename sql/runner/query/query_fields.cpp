// The fields of a query: found by name or made from the dictionary,
// GROUP BY and ORDER BY references, column titles, the auto join that
// attaches fields to objects, and the resolution of a whole query.
#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/query/query_internal.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Keeps the fields of the query in current_header and ties them to the objects that hold them.
// During parsing, find_query_field reuses a field of the same name and object or makes one from
// the dictionary, prepending it to h_fields. Once the objects are known, resolve_fields gives each
// dictionary field its record offset through auto_join. A field without a prefix that occurs in
// several objects gets one copy per further object, linked in the f_join ring that expresses the
// join.
constexpr int kErrFieldNotDefined = 16, kErrDefinitionsDiffer = 32, kErrAlreadyDefined = 40,
              kErrInNoObject = 87, kErrPrefixes = 90, kErrAggregateHere = 91;
constexpr int kTitleDocumentation = 5;
constexpr std::uint32_t kNoField = 0xFFFFFFFF;

std::string text_of(const char *s) { return s ? s : ""; }

// A field's values from its dictionary definition.
void take_definition(query_field *f, const DictField& d) {
  f->f_dictrec = d.dict;
  // At least 1, so that f_occurs > 1 reliably means an array.
  f->f_occurs = int16_t(std::max(d.occurs, 1));
  f->f_letter = f->f_letter2 = d.letter;
  f->f_type = d.type;
  f->f_size = int16_t(value_size(d.type));
  f->f_dictid = uint16_t(d.id);
  // A level equal to the user's is allowed: level 3 may use a field of security 3 but not of 4.
  if (d.security > user_profile().security_level)
    error_str(get_msg(MSG_FIELD_SECURITY), d.name);
}

// The previous member of a join ring.
void insert_after(query_field *at, query_field *f) {
  // A new field is a ring of its own. Inserting B after A gives A, B, A, and C after B gives A, B,
  // C, A.
  f->f_join = at->f_join;
  at->f_join = f;
}

// A joined copy of prev for another object.
query_field *joined_copy(query_field *prev) {
  prev->f_flags |= F_AUTO_JOINED;
  auto *copy = bss_copy(*prev);
  // The copy inherits every link of prev, so each is set anew. Left selected, the joined field
  // would count as a second column.
  copy->f_flags &= uint16_t(~F_SELECTED);
  copy->f_selected = nullptr;
  copy->f_fldobj = not_in_object();
  // Prepending keeps the copy out of the walk in resolve_fields, which has already passed the head
  // of the list.
  copy->f_next = current_header->h_fields;
  current_header->h_fields = copy;
  insert_after(prev, copy);
  return copy;
}

void show_auto_join(const query_field *field, const query_object *earlier, const query_object *object) {
  if (!sql_run().options.verbose) return;
  sql_message(std::string(get_msg(MSG_AUTO_JOIN)) + " '" + text_of(field->f_name) + "' " +
              get_msg(MSG_AUTO_JOIN_IN) + " '" + text_of(earlier->o_name) + "' " +
              get_msg(MSG_AUTO_JOIN_AND) + " '" + text_of(object->o_name) + "'");
}

}  // namespace

query_field *new_query_field(const char *name, query_object *object) {
  auto *f = bss_new<query_field>();
  f->f_name = name ? save_query_name(name) : nullptr;
  f->f_object = object;
  f->f_join = f;
  f->f_fldobj = not_in_object();
  // A negative dictionary number marks a field without a definition, which load_title and
  // resolve_fields pass over.
  f->f_dictrec = -1;
  f->f_next = current_header->h_fields;
  current_header->h_fields = f;
  return f;
}

void chain_to_object(query_object *object, query_field *field) {
  field->f_fldobj = object->o_fields;
  object->o_fields = field;
}

// With define set, each field of that name is an error, yet a new one is still made so parsing can
// continue. Otherwise the same name under two different objects gives two fields, while mixing
// ORDERS.NO with plain NO is reported by kErrPrefixes.
query_field *find_query_field(query_object *object, const char *name, bool define) {
  for (query_field *f = current_header->h_fields; f; f = f->f_next) {
    if (!same_query_name(f->f_name, name)) continue;
    if (define) {
      error_num_arg(kErrAlreadyDefined, name);
      continue;
    }
    if (f->f_object == object) return f;
    if ((f->f_flags & F_CALCULATED) && object)
      error_str(get_msg(MSG_CALC_IN_OBJECTS), name);
    else if (!f->f_object != !object)
      error_num_arg(kErrPrefixes, name);
  }
  DictField d;
  bool found = false;
  if (!define) {
    int dict = object && object->o_dict >= 0 ? object->o_dict : -1;
    found = read_field_by_name(dict, name, d);
    if (!found) error_num_arg(kErrFieldNotDefined, name);
  }
  query_field *f = new_query_field(name, object);
  if (found) {
    take_definition(f, d);
  } else {
    // An unknown name is marked calculated but has no expression. That lets the parse go on after
    // the error and keeps the field out of the later resolution.
    f->f_flags |= F_CALCULATED;
    f->f_occurs = 1;
  }
  if (object && (object->o_flags & O_OUTER_COPY)) f->f_flags |= F_OUTER_FIELD;
  return f;
}

// Searches the query's fields by name and exact object and makes none. A field written with a
// prefix is therefore not found without it. An aggregate where none is allowed is reported but
// still returned.
query_field *find_selected_field(const char *prefix, const char *name, bool aggregates_allowed) {
  query_object *object = prefix ? get_query_object(prefix, nullptr, true) : nullptr;
  for (query_field *f = current_header->h_fields; f; f = f->f_next) {
    if (!same_query_name(f->f_name, name) || f->f_object != object) continue;
    if ((f->f_flags & F_AGGREGATE) && !aggregates_allowed)
      error_num_arg(kErrAggregateHere, name);
    return f;
  }
  error_str(get_msg(MSG_NOT_IN_SELECT), name);
  return nullptr;
}

void load_title(query_field *field) {
  // Calculated fields have no dictionary title, and one already loaded is kept.
  if (field->f_dictrec < 0 || field->f_title[0]) return;
  std::string text = read_documentation(field->f_dictrec, kTitleDocumentation, field->f_dictid);
  if (text.empty()) return;
  size_t n = std::min(text.size(), size_t(kTitleSize - 1));
  std::memcpy(field->f_title, text.data(), n);
  field->f_title[n] = 0;
}

// Tries to attach the field to one object and returns the field attached last, or prev unchanged
// when the record does not hold it. The caller passes that result into the next call, which is how
// a ring grows.
query_field *auto_join(query_object *object, query_field *field, query_field *prev,
                       bool explicit_prefix) {
  std::uint32_t id = field->f_dictid;
  // Ids are valid within one dictionary, so for an object of another dictionary the field is
  // looked up again by name. Differing type, letter or occurrences are reported, as the values
  // could not be compared.
  if (field->f_dictrec != object->o_dict) {
    DictField d;
    bool found = read_field_by_name(object->o_dict, text_of(field->f_name), d);
    if (found && (d.type != field->f_type || d.letter != field->f_letter ||
                  std::max(d.occurs, 1) != field->f_occurs))
      error_num_arg(kErrDefinitionsDiffer, text_of(field->f_name));
    if (found) id = d.id;
    if (!found && !explicit_prefix) return prev;
    // Not in the object's dictionary: its record cannot hold the field
    // (another dictionary's id would name some other field).
    if (!found) id = kNoField;
  }
  int offset = id == kNoField ? -1 : record_offset(object->o_dict, object->o_dictid, id);
  if (offset < 0) {
    if (!prev && explicit_prefix)
      error_num_arg(kErrFieldNotDefined, text_of(object->o_name) + "." + text_of(field->f_name));
    return prev;
  }
  // The first object takes the field itself, so existing pointers to it stay valid; each later
  // object gets a copy.
  query_field *attached = field;
  if (prev) {
    attached = joined_copy(prev);
    show_auto_join(field, prev->f_object, object);
  }
  attached->f_offset = int16_t(offset);
  attached->f_object = object;
  if (!(object->o_flags & O_WHOLE_RECORD)) chain_to_object(object, attached);
  return attached;
}

// A field with a prefix goes to its own object alone. One without is offered to every declared
// object in turn: CUSTNO held by both ORDERS and CUSTOMER is attached to the first in the list,
// and a copy joined to it goes to the second. If no object takes it, kErrInNoObject is reported.
void resolve_fields() {
  for (query_field *f = current_header->h_fields; f; f = f->f_next) {
    if ((f->f_flags & F_CALCULATED) || f->f_dictrec < 0) continue;
    if (f->f_object) {
      if (!(f->f_object->o_flags & O_UNDECLARED)) auto_join(f->f_object, f, nullptr, true);
      continue;
    }
    query_field *attached = nullptr;
    for (query_object *o = current_header->h_objects; o; o = o->o_next)
      if (!(o->o_flags & O_UNDECLARED)) attached = auto_join(o, f, attached, false);
    if (!attached) error_num_arg(kErrInNoObject, text_of(f->f_name));
  }
}

}  // namespace kor::sql
