// Finding fields by name: the current unit's own fields, then the
// program's fields through a cache of the ten most used, then the
// dictionary; storage given at a field's first reference.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/driver/hooks.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects.h"

namespace kor {

FieldLookupHooks field_lookup_hooks;
std::function<std::string(std::uint32_t field, int kind)> field_documentation;

namespace {

namespace L = optab;
namespace F = optab::field;
namespace P = optab::proc;

struct CacheEntry {
  std::uint16_t uses = 0;
  std::uint32_t field = 0;
};

// The cache, sorted by name, the last field of the program's list, and
// the list's first field of each name, so that a program of many fields
// does not walk its list for every name.
struct FieldCache {
  std::array<CacheEntry, kFieldCacheSize> entries;
  int count = 0;
  std::uint32_t last = 0;
  std::unordered_map<std::string, std::uint32_t> by_name;
};
FieldCache cache;

// Names in cache order: their first 30 characters, byte by byte.
int compare_names(const std::string& a, const std::string& b) {
  return a.compare(0, kNameSignificant, b, 0, kNameSignificant);
}

// The first cache position whose name is not below the name.
int cache_position(const std::string& name) {
  int lo = 0, hi = cache.count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compare_names(field_name(cache.entries[mid].field), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::uint32_t cache_lookup(const std::string& name) {
  int at = cache_position(name);
  if (at >= cache.count || !names_match(field_name(cache.entries[at].field), name)) return 0;
  CacheEntry& e = cache.entries[at];
  if (e.uses < 0xFFFF) e.uses++;
  return e.field;
}

// Drop the entry with the fewest uses (the first such in name order).
void drop_least_used() {
  int least = 0;
  for (int i = 1; i < cache.count; ++i)
    if (cache.entries[i].uses < cache.entries[least].uses) least = i;
  std::copy(cache.entries.begin() + least + 1, cache.entries.begin() + cache.count,
            cache.entries.begin() + least);
  cache.count--;
}

std::uint32_t walk_program_list(const std::string& name) {
  auto it = cache.by_name.find(name.substr(0, kNameSignificant));
  return it == cache.by_name.end() ? 0 : it->second;
}

// The name after an object prefix (the text after the first dot).
std::string without_prefix(const std::string& name, std::string *prefix) {
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name;
  if (prefix) *prefix = name.substr(0, std::min(dot, kNameSignificant));
  return name.substr(dot + 1);
}

// The object a prefix names, or 0 when it is refused or unknown; a
// refused prefix is ignored.
std::uint32_t prefix_object(const std::string& prefix, bool allowed) {
  std::uint32_t object = find_prefix_object(prefix);
  if (!object) return 0;
  if (!allowed) {
    error_num(120);
    return 0;
  }
  if (!(rec_get(object, optab::object::flags) & optab::object::no_joins)) {
    error_num(123);
    return 0;
  }
  return object;
}

bool origin_negative(std::uint32_t field) { return (rec_get(field, F::origin) & 0x8000) != 0; }

}  // namespace

std::uint32_t find_prefix_object(const std::string& prefix) {
  if (field_lookup_hooks.find_object) return field_lookup_hooks.find_object(prefix);
  diag.lookup_name = prefix;
  error_num(15);
  return 0;
}

void load_field_doc(std::uint32_t field) {
  constexpr int kDrillBack = 5;
  if (!field_documentation || rec_get(field, F::def_dict) == 0xFFFF || rec_get(field, F::drill_back))
    return;
  std::string text = field_documentation(field, kDrillBack);
  if (text.find_first_not_of(' ') == std::string::npos) return;
  rec_set(field, F::drill_back, op_offset(op_savetext(text)));
}

std::string field_name(std::uint32_t field) { return text_at(rec_get(field, F::name)); }
type_word field_type(std::uint32_t field) { return static_cast<type_word>(rec_get(field, F::type)); }
char field_letter(std::uint32_t field) { return static_cast<char>(rec_get(field, F::letter)); }
int field_occurs(std::uint32_t field) { return static_cast<int>(rec_get(field, F::occurs)); }

void reset_field_cache() { cache = FieldCache(); }

void append_program_field(std::uint32_t field) {
  unsigned char *h = op_start();
  if (!L::get_raw(h, L::header::first_field)) {
    L::put(h, L::header::first_field, field);
  } else {
    std::uint32_t last = cache.last;
    if (!last)
      for (last = L::get_raw(h, L::header::first_field); rec_get(last, F::next);)
        last = rec_get(last, F::next);
    rec_set(last, F::next, field);
  }
  cache.last = field;
  cache.by_name.emplace(field_name(field).substr(0, kNameSignificant), field);
}

void cache_field(std::uint32_t field) {
  if (cache.count == kFieldCacheSize) drop_least_used();
  int at = cache_position(field_name(field));
  std::copy_backward(cache.entries.begin() + at, cache.entries.begin() + cache.count,
                     cache.entries.begin() + cache.count + 1);
  cache.entries[at] = {1, field};
  cache.count++;
}

std::uint32_t find_unit_field(std::uint32_t proc, const std::string& name) {
  if (!proc) return 0;
  for (std::uint32_t f = rec_get(proc, P::locals); f; f = rec_get(f, F::next))
    if (names_match(field_name(f), name)) return f;
  return 0;
}

std::uint32_t find_program_field(const std::string& name) {
  if (std::uint32_t f = find_unit_field(compile_state.current_unit, name)) return f;
  if (std::uint32_t f = cache_lookup(name)) return f;
  if (cache.count < kFieldCacheSize) return 0;  // every program field is cached
  std::uint32_t f = walk_program_list(name);
  if (f) cache_field(f);
  return f;
}

bool is_field(const std::string& name) {
  std::string bare = without_prefix(name, nullptr);
  if (find_program_field(bare)) return true;
  DictField d;
  return dictionary_field_by_name(bare, d);
}

void give_field_storage(std::uint32_t field) {
  long bytes = static_cast<long>(rec_get(field, F::elem_size)) * field_occurs(field);
  if (rec_get(field, F::origin) != F::origin_local) {
    rec_set(field, F::storage, data_offset(data_alloc(static_cast<std::size_t>(bytes))));
    return;
  }
  std::uint32_t proc = compile_state.current_unit;
  long at = rec_get(proc, P::local_size);
  if (at == 0) at = 2;
  rec_set(field, F::storage, static_cast<std::uint32_t>(at));
  if (at + bytes > kLocalDataMax) {
    error_str("Local field data storage size overflow", field_name(field));
    return;
  }
  rec_set(proc, P::local_size, static_cast<std::uint32_t>(at + bytes));
}

std::uint32_t find_field(const std::string& name, std::uint32_t *object) {
  std::string prefix;
  std::string bare = without_prefix(name, &prefix);
  std::uint32_t obj = prefix.empty() ? 0 : prefix_object(prefix, object != nullptr);
  if (object) *object = obj;
  std::uint32_t field = find_program_field(bare);
  if (field && !rec_get(field, F::storage) && !rec_get(field, F::objects) && origin_negative(field))
    give_field_storage(field);
  if (!field && field_lookup_hooks.dictionary_field) field = field_lookup_hooks.dictionary_field(bare);
  if (!field) {
    diag.lookup_name = bare;
    error_num(16);
    return 0;
  }
  if (obj && !field_in_object(obj, field)) {
    error_num(81);
    if (object) *object = 0;
  }
  track_field_type(field);
  return field;
}

void track_field_type(std::uint32_t field) { fold_type(field_type(field), field_letter(field)); }

}  // namespace kor
