// Objects from the dictionary: the object's file, type and buffer at its
// first reference, its keys, its record (checked against the dictionary's
// own layout unless -c), and at the end of the program the records of
// all objects as far as the program uses them.  A dictionary that
// contradicts itself ends the program's compilation.
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/driver/options.h"
#include "compiler/fields/fields.h"
#include "compiler/objects/dict_desc.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects.h"
#include "compiler/objects/objects_internal.h"

namespace kor {

namespace {

namespace L = optab;
namespace O = optab::object;
namespace F = optab::field;

// Column names are compared on at most their first 16 characters, so two names that differ only
// after that count as the same.
constexpr int kColumnCompared = 16;
// The limit covers all occurrences of a field together, and a total of exactly 4096 bytes still
// passes.
constexpr long kDictFieldMax = 4096;
constexpr int kMaxDigits = 18;
// Any one of these bits on an object makes load_object_fields bring in its whole record rather
// than just the fields the program has.
constexpr std::uint16_t kLoadAll = O::all_fields | O::inserts | O::deletes | O::updates;

std::uint32_t object_dict(std::uint32_t object) { return rec_get(object, O::dictionary); }

// --- keys -------------------------------------------------------------

[[noreturn]] void keys_corrupt(std::uint32_t object) {
  object_fatal(object, "dict_error: keys corrupt in object", declared_object_name(object));
}

// Each field id is turned into a dictionary definition and then, by name, into a program field. A
// field the program already has is used before a new one is entered.
void load_key_fields(std::uint32_t object, std::uint32_t key, const DictKey& k) {
  int dict = static_cast<int>(object_dict(object));
  // The count is checked first because the loop indexes the fixed arrays of DictKey with it.
  if (k.field_count > O::max_key_fields) keys_corrupt(object);
  for (std::uint32_t j = 0; j < k.field_count; ++j) {
    DictField d;
    if (!dictionary_field_by_id(dict, k.field_id[j], d)) keys_corrupt(object);
    std::uint32_t field = find_program_field(d.name);
    if (!field) field = dictionary_field(d.name);
    if (!field) keys_corrupt(object);
    // The test takes the id from the object's own dictionary, since the program field of that name
    // may have been defined elsewhere.
    if (!record_holds(dict, rec_get(object, O::dict_id), d.id))
      object_fatal(object, "dict_error: key field not in record for object", declared_object_name(object));
    if (field_occurs(field) > 1)
      object_fatal(object, "dict_error: key field is subscripted in object", declared_object_name(object));
    // Fields are appended, so the key keeps the field order of the dictionary.
    add_key_field(key, field, k.descending[j]);
  }
}

// --- fields -----------------------------------------------------------

// Whether a dictionary definition is one the runtime can hold.
bool valid_definition(const DictField& d) {
  // Numeric types need 1 to 18 digits; the others need a length from 1 to max_record.
  if (tw_numeric(d.type)) {
    if (tw_digits(d.type) > kMaxDigits || tw_digits(d.type) == 0) return false;
  } else if (tw_alpha_len(d.type) < 1 || tw_alpha_len(d.type) > O::max_record) {
    return false;
  }
  // The stored size must agree with the size the type word implies, and a field that is no array
  // still has occurs 1.
  if (value_size(d.type) != d.size || d.occurs < 1) return false;
  // With size 8, 512 occurrences give 4096 and pass, while 513 give 4104 and are refused.
  if (static_cast<long>(d.size) * d.occurs > kDictFieldMax) return false;
  return type_matches(d.letter, d.type);
}

// An earlier dictionary's field of the same name decides its definition.
void prefer_earlier_dictionary(int dict, DictField& d) {
  // Only dictionaries before this one are asked, and the first that has the name settles the
  // matter. For dictionary 0 the loop does not run and d stays as it was read.
  for (int i = 0; i < dict; ++i) {
    DictField e;
    if (!dictionary_field_in(i, d.name, e)) continue;
    if (e.type != d.type || e.letter != d.letter || e.occurs != d.occurs) {
      diag.lookup_name = d.name;
      error_num(32);
      return;
    }
    // When the earlier field has no column name, equal field ids stand in for equal columns.
    bool same_column = e.column.empty()
                           ? e.id == d.id
                           : e.column.compare(0, kColumnCompared, d.column, 0, kColumnCompared) == 0;
    if (!same_column) warning_str("Different column name between dictionaries", d.name);
    // The whole definition is replaced, id included, so the caller measures and enters the field
    // as the earlier dictionary has it.
    d = e;
    return;
  }
}

// The field of one dictionary record entry, or 0 when the program does
// not have it (with `all` off).  The fields of the object's keys are the
// program's from the object's first reference on, so every record holds
// them: the runtime builds each key from the record.
std::uint32_t record_entry_field(const DictField& d, bool all) {
  std::uint32_t field = find_program_field(d.name);
  if (!field && all) field = enter_dictionary_field(d);
  if (!field && all) fatal_str("Internal error in loadfields", d.name);
  return field;
}

}  // namespace

// Called for the first reference to a dictionary object and for LIKE of one. It fills in the
// object's attributes and keys, while the record entries wait for loadfields.
void load_object_info(std::uint32_t object, const DictObject& rec) {
  rec_set(object, O::file_name, op_offset(op_savetext(rec.file)));
  rec_set(object, O::file_type, static_cast<unsigned char>(rec.type));
  rec_set(object, O::version_char, static_cast<unsigned char>(rec.version));
  rec_set(object, O::dict_id, rec.id);
  if (rec.type == 'E') rec_set(object, O::separator, static_cast<unsigned char>(rec.separator));
  if (rec.type == 'I' && rec.dict_flag) rec_set(object, O::dict_flag, 1);
  std::uint32_t size = rec.record_size;
  // A size of zero or above max_record is reported, and the object then goes on with size 0 and no
  // buffer from here.
  if (size == 0 || size > O::max_record) {
    error_num(18);
    size = 0;
  } else {
    give_record_buffer(object, size);
  }
  rec_set(object, O::record_size, size);
  rec_set(object, O::dictionary, static_cast<std::uint32_t>(rec.dict));
  // This comes last because loadkeys reads the file type, dict_id and dictionary set above.
  loadkeys(object);
}

// Safe to call again: an object that already has keys, has no keyed type or is not from a
// dictionary is left as it is.
void loadkeys(std::uint32_t object) {
  char type = object_file_type(object);
  if ((type != 'I' && type != 'M') || rec_get(object, O::keys) || !object_from_dictionary(object))
    return;
  int dict = static_cast<int>(object_dict(object));
  bool db_only_seen = false;
  // Indexes count from 1 and the first missing one ends the list, but a keyed object without index
  // 1 is fatal.
  for (int index = 1; index <= O::max_keys; ++index) {
    DictKey k;
    if (!read_key(dict, rec_get(object, O::dict_id), index, k)) {
      if (index == 1) object_fatal(object, "Can't access key info. for object", declared_object_name(object));
      break;
    }
    std::uint32_t bits = k.flags;
    std::uint16_t flags = dict_key_record_flags(bits);
    // Bit 1 marks a DB-only key, and these must follow all normal ones. Flags 0, 2, 2 are
    // accepted; 0, 2, 0 is fatal at the third key.
    if (!(bits & 2) && db_only_seen) object_fatal(object, "dict_err: DB-only index preceeds normal index", "");
    db_only_seen = db_only_seen || (bits & 2);
    load_key_fields(object, add_key(object, index, flags), k);
  }
}

// Walks the dictionary's record in offset order and links the program's fields to the object. An
// object that already has record entries is not loaded twice.
void loadfields(std::uint32_t object, bool all) {
  if (rec_get(object, O::record) || !object_from_dictionary(object)) return;
  int dict = static_cast<int>(object_dict(object));
  std::uint32_t id = rec_get(object, O::dict_id);
  std::string name = declared_object_name(object);
  bool check = compiler_options.check_dict_layout;
  bool complete = true;
  bool joins = !(rec_get(object, O::flags) & O::no_joins);
  std::uint32_t buffer = rec_get(object, O::buffer);
  std::uint32_t last = 0;
  long running = 0;
  for (const DictRecordEntry& entry : read_object_record(dict, id)) {
    // With checking on, entries must follow each other without gaps: fields of 4 and 10 bytes need
    // offsets 0 and 4 and a record size of 14.
    if (check && entry.offset != running)
      object_fatal(object, "dict_err: rec offsets invalid for object " + name, "");
    DictField d;
    if (!dictionary_field_by_id(dict, entry.field_id, d))
      object_fatal(object, "Record info. corrupt for object " + name, "");
    prefer_earlier_dictionary(dict, d);
    // The running offset also counts fields the program lacks, or the check of the next entry
    // would fail.
    running += static_cast<long>(d.size) * d.occurs;
    std::uint32_t field = record_entry_field(d, all);
    if (!field) {
      // One field left out is enough to keep all_fields from being set below.
      complete = false;
      continue;
    }
    // The bit marks a field that did not come from a dictionary; its clash with the dictionary
    // field of that name is reported and loading goes on.
    if (rec_get(field, F::origin) & 0x8000) {
      diag.lookup_name = d.name;
      error_num(33);
    }
    if (!valid_definition(d))
      object_fatal(object, "dict_err: definition of field '" + d.name + "' invalid", "");
    last = add_record_field(object, field, entry.offset, last);
    // Storage is given only to a field that has none, so the first object loaded with the field
    // provides it. An object with no_joins never does.
    if (!rec_get(field, F::storage) && joins && buffer) rec_set(field, F::storage, buffer + entry.offset);
  }
  if (check && running != static_cast<long>(rec_get(object, O::record_size)))
    object_fatal(object, "dict_err: record size wrong for object '" + name + "'", "");
  if (complete) set_object_flags(object, O::all_fields);
}

// The first pass may enter new program fields. The second links the other objects to the fields
// the program has by then, so it must run after the first or it would miss those.
void load_object_fields() {
  std::uint32_t first = L::get_raw(op_start(), L::header::first_object);
  for (std::uint32_t o = first; o; o = rec_get(o, O::next)) {
    char type = object_file_type(o);
    // Types E and P take their whole record whatever their flags say.
    if ((rec_get(o, O::flags) & kLoadAll) || type == 'E' || type == 'P') loadfields(o, true);
  }
  for (std::uint32_t o = first; o; o = rec_get(o, O::next)) {
    if (rec_get(o, O::record)) continue;
    loadfields(o, false);
    set_object_flags(o, O::fields_referenced);
  }
}

}  // namespace kor
