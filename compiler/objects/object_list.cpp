// The program's objects: the object list, finding an object by name (a
// dictionary object is loaded at its first reference), record buffers,
// the record and key entries, and whether a field belongs to an object.
#include <unordered_map>

#include "compiler/accept/accept.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/driver/run_time_hooks.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects.h"
#include "compiler/objects/objects_internal.h"

namespace kor {

namespace {

namespace L = optab;
namespace O = optab::object;
namespace R = optab::record_field;
namespace K = optab::key;
namespace KF = optab::key_field;
namespace F = optab::field;

// The line of each object's first reference, for the diagnostics of the
// end of the program.
std::unordered_map<std::uint32_t, int> object_lines;

std::uint32_t first_object() { return L::get_raw(op_start(), L::header::first_object); }

// Whether the object's dictionary has a record entry of the field.
bool dictionary_holds(std::uint32_t object, std::uint32_t field) {
  if (rec_get(field, F::origin) & 0x8000) return false;  // no dictionary field
  int dict = static_cast<int>(rec_get(object, O::dictionary));
  DictField f;
  // The lookup goes by name in the object's own dictionary, because the program's field may have
  // been defined by another one with a different id.
  if (!dictionary_field_in(dict, field_name(field), f)) return false;
  return record_holds(dict, rec_get(object, O::dict_id), f.id);
}

}  // namespace

// At the end of the program the current token has no useful line, so the message takes the line of
// the object's first reference. During normal compilation the token's own line stands.
void object_fatal(std::uint32_t object, const std::string& text, const std::string& arg) {
  auto it = object_lines.find(object);
  bool at_end = token.code == TOK_EOF || token.line <= 0;
  if (at_end && it != object_lines.end()) token.line = it->second;
  fatal_str(text, arg);
}

std::string declared_object_name(std::uint32_t object) { return text_at(rec_get(object, O::name)); }
char object_file_type(std::uint32_t object) {
  return static_cast<char>(rec_get(object, O::file_type));
}
// The dictionary entry holds either a dictionary index or the marker dictionary_program, which
// means the program itself describes the object.
bool object_from_dictionary(std::uint32_t object) {
  return rec_get(object, O::dictionary) != O::dictionary_program;
}
// Bits are only added here; a caller that must clear one writes the flags itself.
void set_object_flags(std::uint32_t object, std::uint16_t bits) {
  rec_set(object, O::flags, rec_get(object, O::flags) | bits);
}

// Searches only the objects already in the program and gives 0 on a miss, without reading a
// dictionary or reporting anything.
std::uint32_t program_object(const std::string& name) {
  for (std::uint32_t o = first_object(); o; o = rec_get(o, O::next))
    if (names_match(declared_object_name(o), name)) return o;
  return 0;
}

// The object goes to the end of the list, which therefore keeps the order of first reference. The
// caller fills in everything but name and number.
std::uint32_t new_object(const std::string& name) {
  std::uint32_t object = op_offset(op_alloc(O::size));
  rec_set(object, O::name, op_offset(op_savename(name.substr(0, kNameSignificant))));
  unsigned char *h = op_start();
  // The number is the count before this object: with 3 counted so far it gets number 3 and the
  // count becomes 4.
  std::uint32_t number = L::get_raw(h, L::header::object_count);
  L::put(h, L::header::object_count, number + 1);
  rec_set(object, O::number, number);
  object_lines[object] = token.line;
  std::uint32_t last = first_object();
  if (!last) {
    L::put(h, L::header::first_object, object);
  } else {
    while (rec_get(last, O::next)) last = rec_get(last, O::next);
    rec_set(last, O::next, object);
  }
  return object;
}

// An object keeps the buffer it has, so a second call changes nothing, even with another size.
void give_record_buffer(std::uint32_t object, std::uint32_t size) {
  if (rec_get(object, O::buffer)) return;
  // The size is rounded up to an even number: 13 becomes 14, and 14 stays 14.
  rec_set(object, O::buffer, data_offset(data_alloc((size + 1) & ~1u)));
}

// Gives 0 for an empty record, which add_record_field takes to mean that the new entry is the
// first.
std::uint32_t last_record_field(std::uint32_t object) {
  std::uint32_t last = rec_get(object, O::record);
  while (last && rec_get(last, R::next_field)) last = rec_get(last, R::next_field);
  return last;
}

// Each entry sits on two lists: the object's record, where it follows last, and the field's
// owners, where it goes in front. The caller must pass the real tail, since 0 makes the entry the
// head of the record and drops what was there.
std::uint32_t add_record_field(std::uint32_t object, std::uint32_t field, std::uint32_t offset,
                               std::uint32_t last) {
  std::uint32_t e = op_offset(op_alloc(R::size));
  rec_set(e, R::object, object);
  rec_set(e, R::field, field);
  rec_set(e, R::offset, offset);
  rec_set(e, R::next_owner, rec_get(field, F::objects));
  rec_set(field, F::objects, e);
  if (last)
    rec_set(last, R::next_field, e);
  else
    rec_set(object, O::record, e);
  return e;
}

// Keys are appended in call order. The index is stored as given, so the caller has to keep it in
// step with the position.
std::uint32_t add_key(std::uint32_t object, int index, std::uint16_t flags) {
  std::uint32_t key = op_offset(op_alloc(K::size));
  rec_set(key, K::index, static_cast<std::uint32_t>(index));
  rec_set(key, K::flags, flags);
  std::uint32_t last = rec_get(object, O::keys);
  if (!last) {
    rec_set(object, O::keys, key);
    return key;
  }
  while (rec_get(last, K::next)) last = rec_get(last, K::next);
  rec_set(last, K::next, key);
  return key;
}

// Call order becomes the order of the fields within the key.
void add_key_field(std::uint32_t key, std::uint32_t field, bool descending) {
  std::uint32_t e = op_offset(op_alloc(KF::size));
  rec_set(e, KF::field, field);
  rec_set(e, KF::descending, descending ? 1 : 0);
  std::uint32_t last = rec_get(key, K::fields);
  if (!last) {
    rec_set(key, K::fields, e);
    return;
  }
  while (rec_get(last, KF::next)) last = rec_get(last, KF::next);
  rec_set(last, KF::next, e);
}

// No count is stored, so it is taken from the list; key_clause numbers its next key from it.
int key_count(std::uint32_t object) {
  int n = 0;
  for (std::uint32_t k = rec_get(object, O::keys); k; k = rec_get(k, K::next)) n++;
  return n;
}

int key_field_count(std::uint32_t key) {
  int n = 0;
  for (std::uint32_t e = rec_get(key, K::fields); e; e = rec_get(e, KF::next)) n++;
  return n;
}

// Reports nothing itself when the name is unknown, which lets the caller treat that as the end of
// a list. A dictionary field found this way is entered in the program.
std::uint32_t quiet_field(const std::string& name) {
  if (std::uint32_t f = find_program_field(name)) return f;
  return dictionary_field(name);
}

// The program's own list is tried first, so a dictionary object is read and loaded once and later
// references find it there.
std::uint32_t find_object(const std::string& name) {
  if (std::uint32_t o = program_object(name)) return o;
  DictObject rec;
  if (!read_object_by_name(name, rec)) {
    diag.lookup_name = name;
    // Hooks may supply their own wording for an unknown object; otherwise the numbered message is
    // used.
    if (const char *text = run_time_compile_hooks().undefined_table) error_str(text, name);
    else error_num(15);
    return 0;
  }
  // The hook is asked before the object is created, so a refused name leaves nothing in the list.
  // Objects already in the program are not asked about again.
  if (const auto& allowed = run_time_compile_hooks().table_allowed; allowed && !allowed(name)) {
    diag.lookup_name = name;
    error_num(133);
    return 0;
  }
  // The object joins the list before it is loaded, so a fatal error in its keys can already find
  // the line of its first reference.
  std::uint32_t object = new_object(name);
  load_object_info(object, rec);
  return object;
}

bool field_in_object(std::uint32_t object, std::uint32_t field) {
  // The field's owner list answers without a dictionary read. A dictionary object may have no
  // record entries yet, so a miss there falls through to its dictionary.
  for (std::uint32_t e = rec_get(field, F::objects); e; e = rec_get(e, R::next_owner))
    if (rec_get(e, R::object) == object) return true;
  return object_from_dictionary(object) && dictionary_holds(object, field);
}

void begin_program_objects() {
  forget_dictionary_fields();
  // The lines are keyed by offset, and offsets from the last program could match objects of this
  // one.
  object_lines.clear();
  // A host that installed hooks of its own keeps them.
  if (!field_lookup_hooks.find_object) field_lookup_hooks.find_object = find_object;
  if (!field_lookup_hooks.dictionary_field) field_lookup_hooks.dictionary_field = dictionary_field;
  if (!field_documentation) field_documentation = dictionary_documentation;
  if (!field_doc_lines) field_doc_lines = dictionary_documentation_lines;
}

}  // namespace kor
