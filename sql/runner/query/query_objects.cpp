// get_query_object: the objects of a query, declared from the dictionary
// (permission, descriptor, key descriptions, record buffer) or copied
// from an enclosing query.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/optab/layout.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/query/object_def.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/query/query_internal.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// Turns a name in an enquiry into a query_object. The list of current_header is searched first,
// then, where allowed, the enclosing queries; a name still unknown becomes an undeclared
// placeholder. A FROM entry fills such a record from the dictionary, whether it was just made or
// left by an earlier mention. User errors become diagnostics, while a contradictory dictionary
// ends the program.
constexpr int kErrObjectNotDefined = 15, kErrRecordSize = 18, kErrNotPermitted = 133;

query_object *find_in(query_object *list, const char *name) {
  for (query_object *o = list; o; o = o->o_next)
    if (same_query_name(o->o_name, name)) return o;
  return nullptr;
}

query_object *new_object(const char *name) {
  auto *o = bss_new<query_object>();
  o->o_name = save_query_name(name);
  o->o_desc = -1;
  o->o_dict = -1;
  o->o_keylen = -1;
  return o;
}

// The key descriptions of the object's descriptor, in the work area.
void take_key_descs(query_object *o) {
  // Needs o_desc and o_objname, so declare sets both before it calls this.
  std::vector<key_desc> keys = make_key_desc(query_descriptors(), std::uint32_t(o->o_desc));
  if (keys.empty()) dictionary_fatal(titled(MSG_NO_KEY_DESCRIPTION, o->o_objname, true));
  // The vector is local, so its elements are copied into the work area, which outlives this call.
  o->o_keydesc = static_cast<key_desc *>(bss_savemem(keys.data(), keys.size() * sizeof(key_desc)));
  o->o_nkeys = int16_t(keys.size());
}

// The object becomes the dictionary object's: false after an error.
bool declare(query_object *o, const char *object_name) {
  std::string dict_name(object_name, strnlen(object_name, kQueryNameMax));
  DictObject rec;
  if (!read_object_by_name(dict_name, rec)) {
    error_num_arg(kErrObjectNotDefined, dict_name);
    return false;
  }
  // This check and the dictionary lookup come before any change to the object, so a refused one
  // keeps O_UNDECLARED and a later FROM entry can try again.
  if (odbc::check_db_permission(nullptr, nullptr, dict_name.c_str()) < 0) {
    error_num_arg(kErrNotPermitted, dict_name);
    return false;
  }
  o->o_objname = save_query_name(dict_name.c_str());
  o->o_dict = int16_t(rec.dict);
  DictKey first;
  if ((rec.type == 'I' || rec.type == 'M') && !read_key(rec.dict, rec.id, 1, first))
    dictionary_fatal(titled(MSG_NO_KEY_INFO, dict_name, false));
  o->o_desc = load_object_def(query_descriptors(), o->o_objname);
  if (o->o_desc < 0) dictionary_fatal(titled(MSG_NO_DEFINITION, dict_name, true));
  if (rec.type == 'I' || rec.type == 'M') take_key_descs(o);
  o->o_file = bss_savestr(rec.file.c_str());
  o->o_version = rec.version;
  o->o_type = rec.type;
  o->o_sep = rec.separator;
  std::uint32_t size = rec.record_size;
  // Tested at 32 bits, before the narrowing to int16_t: 65537 would otherwise pass as 1.
  if (size < 1 || size > std::uint32_t(optab::object::max_record)) {
    error_num_arg(kErrRecordSize, dict_name);
    // Declaration goes on after a bad size, with o_recsize 0 and a one-byte buffer.
    size = 0;
  }
  o->o_recsize = int16_t(size);
  o->o_dictid = uint16_t(rec.id);
  o->o_record = static_cast<unsigned char *>(bss_alloc(size ? size : 1));
  // Makes load_objects load the whole record even without SELECT *.
  if (rec.type == 'E') o->o_flags |= O_WHOLE_RECORD;
  o->o_flags &= uint16_t(~O_UNDECLARED);
  // A security level that is too low is reported, but the object still counts as declared and
  // parsing continues with it.
  if (rec.security > user_profile().security_level)
    error_str(get_msg(MSG_OBJECT_SECURITY), o->o_name);
  return true;
}

// A copy of an enclosing query's object for this query, with its own
// descriptor.
query_object *outer_copy(query_object *outer) {
  // The copy is shallow: it shares the outer object's record buffer, indexes and key descriptions.
  // The list links are cleared because they belong to the outer query.
  auto *o = bss_copy(*outer);
  o->o_next = nullptr;
  o->o_fields = nullptr;
  o->o_flags |= O_OUTER_COPY;
  o->o_desc = load_object_def(query_descriptors(), o->o_objname);
  if (o->o_desc < 0) dictionary_fatal(titled(MSG_NO_DEFINITION, o->o_objname, true));
  current_header->h_flags |= H_CORRELATED;
  return o;
}

query_object *from_enclosing(const char *name) {
  // Searches from the nearest parent outwards; an undeclared match is passed over and the search
  // goes on.
  for (query_header *h = current_header->h_parent; h; h = h->h_parent)
    if (query_object *o = find_in(h->h_objects, name))
      if (!(o->o_flags & O_UNDECLARED)) return outer_copy(o);
  return nullptr;
}

}  // namespace

void dictionary_fatal(const std::string& text) {
  sql_message(text);
  prog_exit(-1);
}

std::string titled(int message, const std::string& name, bool quoted) {
  std::string text = std::string(get_msg(MSG_SQL_TITLE)) + ": " + get_msg(message) + " ";
  return quoted ? text + "'" + name + "'" : text + name;
}

query_object *get_query_object(const char *name, const char *object_name, bool search_outer) {
  query_header *h = current_header;
  if (query_object *o = find_in(h->h_objects, name)) {
    if (!object_name) return o;
    // The placeholder is filled in place, so pointers taken before FROM was parsed stay valid.
    if (o->o_flags & O_UNDECLARED) return declare(o, object_name) ? o : nullptr;
    error_str(get_msg(MSG_MULTIPLY_DEFINED), o->o_name);
    return o;
  }
  // Before a FROM entry is counted, the name may still turn out to be this query's own, so it is
  // not looked up outside.
  if (!object_name && search_outer && h->h_nobjects > 0)
    if (query_object *copy = from_enclosing(name)) return copy;
  query_object *o = new_object(name);
  o->o_flags = O_UNDECLARED;
  o->o_next = h->h_objects;
  // Linked before declare runs, so after a failure the undeclared record stays in the list and
  // later mentions of the name find it.
  h->h_objects = o;
  if (object_name && !declare(o, object_name)) return nullptr;
  return o;
}

}  // namespace kor::sql
