// Checking a description as the compiler checks what it loads from a
// dictionary, and giving ids to the fields, objects and programs that
// have none.
#include <algorithm>
#include <map>
#include <set>

#include "runtime/base/values/type_word.h"
#include "tools/standins/kordict/description.h"

namespace kordict {

namespace {

// Checks run in a fixed order and stop at the first fault, which is thrown as a Refusal with its
// line, so a refused description may already have had ids filled in. The name maps hold pointers
// into the field and object vectors, so neither vector may grow or be reordered while they are in
// use. Ids are given out before the docs are checked, because a doc naming a field copies that
// field's id. Fields are checked before objects, whose record sizes are sums of field sizes.
constexpr int max_record = 4096, max_keys = 16, max_key_fields = 8;

[[noreturn]] void refuse(int line, const std::string& message) { throw Refusal{line, message}; }

// Counts bytes, not letters, so a text in a multi-byte encoding reaches the limit sooner. A text
// of exactly the width passes.
void fits(int line, const std::string& what, const std::string& text, size_t width) {
  if (text.size() > width)
    refuse(line, what + " longer than " + std::to_string(width) + " characters");
}

// Gives each item without an id the lowest id not taken; refuses an id
// given twice.
template <class T>
void number(std::vector<T>& items, const char *what) {
  std::set<int> taken;
  // Given ids are all collected first, so a generated id cannot clash with one given further down.
  // Id 0 counts as not given.
  for (const T& t : items)
    if (t.id && !taken.insert(t.id).second) refuse(t.line, std::string("duplicate ") + what + " id " + std::to_string(t.id));
  int next = 1;
  // With ids 0, 2, 0, 0 the items get 1, 2, 3, 4: the third finds 1 and 2 taken and moves on to 3.
  // The search never goes back, since each id below it is taken.
  for (T& t : items) {
    if (t.id) continue;
    while (taken.count(next)) next++;
    if (next > 65535) refuse(t.line, std::string("no ") + what + " id left");
    t.id = next;
    taken.insert(next);
  }
}

template <class T>
std::map<std::string, const T *> by_name(const std::vector<T>& items, const char *what) {
  // Points at the items themselves, so ids that number() sets later are seen through the map.
  std::map<std::string, const T *> m;
  for (const T& t : items)
    if (!m.emplace(t.name, &t).second) refuse(t.line, std::string("duplicate ") + what + " name '" + t.name + "'");
  return m;
}

void check_fields(const Description& d, const std::map<std::string, const Field *>& fields) {
  for (const Field& f : d.fields) {
    fits(f.line, "field name", f.name, 30);
    fits(f.line, "doc", f.doc, 40);
    fits(f.line, "column", f.column, 16);
    if (f.occurs < 1) refuse(f.line, "occurs must be at least 1");
    if (kor::value_size(f.type) * f.occurs > max_record)
      refuse(f.line, "field '" + f.name + "' takes more than 4096 bytes");
    // Looked up in the full map, so a field may be like one declared after it.
    if (!f.like.empty() && !fields.count(f.like)) refuse(f.line, "unknown field '" + f.like + "'");
  }
}

void check_keys(const Object& o, const std::map<std::string, const Field *>& fields) {
  bool keyed = o.type == 'I' || o.type == 'M';
  if (keyed && o.keys.empty()) refuse(o.line, "object '" + o.name + "' has no keys");
  if (!keyed && !o.keys.empty())
    refuse(o.keys[0].line, std::string("an object of type ") + o.type + " cannot have keys");
  // Reports the seventeenth key, the first one too many.
  if (o.keys.size() > max_keys) refuse(o.keys[max_keys].line, "more than 16 keys");
  bool db_only_seen = false;
  for (const Key& k : o.keys) {
    if (k.fields.empty() || k.fields.size() > max_key_fields)
      refuse(k.line, "a key has 1 to 8 fields");
    if (db_only_seen && !k.db_only) refuse(k.line, "DB-only key before a normal one");
    // Stays set once a DB-only key is met, so a normal key after it is refused whatever stands
    // between.
    db_only_seen = db_only_seen || k.db_only;
    for (const auto& [name, desc] : k.fields) {
      bool in_record = std::any_of(o.record.begin(), o.record.end(),
                                   [&](const auto& r) { return r.first == name; });
      if (!in_record) refuse(k.line, "key field '" + name + "' not in the record");
      // at() cannot throw here: the name is in the record, and check_object has looked up each
      // record name before calling this.
      if (fields.at(name)->occurs > 1)
        refuse(k.line, "key field '" + name + "' has more than one occurrence");
    }
  }
}

void check_object(const Object& o, const std::map<std::string, const Field *>& fields) {
  fits(o.line, "object name", o.name, 30);
  fits(o.line, "doc", o.doc, 40);
  fits(o.line, "file", o.file, 40);
  fits(o.line, "group", o.group, 8);
  std::set<std::string> seen;
  // Cannot overflow: a field counts once, takes at most 4096 bytes after check_fields, and there
  // are at most 65535 fields.
  int size = 0;
  for (const auto& [name, line] : o.record) {
    auto f = fields.find(name);
    if (f == fields.end()) refuse(line, "unknown field '" + name + "'");
    if (!seen.insert(name).second) refuse(line, "field '" + name + "' twice in the record");
    size += kor::value_size(f->second->type) * f->second->occurs;
  }
  // An object without record fields has size 0 and is refused here too.
  if (size < 1 || size > max_record)
    refuse(o.line, "record size " + std::to_string(size) + " of object '" + o.name + "' outside 1..4096");
  check_keys(o, fields);
}

void check_programs(const Description& d, const std::map<std::string, const Object *>& objects) {
  std::set<std::pair<std::string, std::string>> names;
  for (const Program& p : d.programs) {
    fits(p.line, "system name", p.sys, 14);
    fits(p.line, "program name", p.name, 10);
    // The pair must be unique, so two systems may each have a program of the same name.
    if (!names.insert({p.sys, p.name}).second)
      refuse(p.line, "duplicate program '" + p.sys + " " + p.name + "'");
    std::set<std::string> used;
    for (const Use& u : p.uses) {
      if (!objects.count(u.object)) refuse(p.line, "unknown object '" + u.object + "'");
      if (!used.insert(u.object).second) refuse(p.line, "object '" + u.object + "' used twice");
    }
  }
}

void check_docs(Description& d, const std::map<std::string, const Field *>& fields) {
  std::set<std::tuple<int, int, int>> keys;
  for (Doc& doc : d.docs) {
    fits(doc.line, "doc text", doc.text, 80);
    if (!doc.field.empty()) {
      auto f = fields.find(doc.field);
      if (f == fields.end()) refuse(doc.line, "unknown field '" + doc.field + "'");
      // From here on the doc is known by id, so "doc 2 CUSNO 1" and "doc 2 10 1" are duplicates
      // when CUSNO has id 10. An id given as a number is not looked up.
      doc.id = f->second->id;
    }
    if (!keys.insert({doc.type, doc.id, doc.line_no}).second) refuse(doc.line, "duplicate doc line");
  }
}

}  // namespace

void check_description(Description& d) {
  if (d.version.size() > 19) refuse(d.version_line, "version text longer than 19 characters");
  auto fields = by_name(d.fields, "field");
  auto objects = by_name(d.objects, "object");
  number(d.fields, "field");
  number(d.objects, "object");
  number(d.programs, "program");
  check_fields(d, fields);
  for (const Object& o : d.objects) check_object(o, fields);
  for (const Relation& r : d.relations)
    for (const std::string& name : {r.from, r.to})
      if (!objects.count(name)) refuse(r.line, "unknown object '" + name + "'");
  check_programs(d, objects);
  check_docs(d, fields);
}

}  // namespace kordict
