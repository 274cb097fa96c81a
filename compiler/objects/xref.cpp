// The dictionary cross-reference (-p): each dictionary's program register
// names the program under its system, and its program-object records say
// what the program does with each of that dictionary's objects.  Before
// the table is written every object keeps only the flags the runtime
// reads.
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/options.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects.h"
#include "compiler/objects/objects_internal.h"
#include "compiler/output/writer.h"

namespace kor {

namespace {

namespace L = optab;
namespace O = optab::object;

constexpr int kInsertTries = 6;

// Usage bits of a program-object record, by the object flag that gives each.
struct Usage {
  std::uint16_t object_flag;
  std::uint32_t usage;
};
constexpr Usage kUsage[] = {
    {O::inserts, 0x04}, {O::updates, 0x08}, {O::deletes, 0x10}, {O::locks, 0x02}, {O::open_lock, 0x01},
};

std::uint32_t usage_of(std::uint32_t object) {
  std::uint32_t flags = rec_get(object, O::flags), usage = 0;
  for (const Usage& u : kUsage)
    if (flags & u.object_flag) usage |= u.usage;
  return usage;
}

void keep_runtime_flags() {
  for (std::uint32_t o = L::get_raw(op_start(), L::header::first_object); o; o = rec_get(o, O::next))
    rec_set(o, O::flags, rec_get(o, O::flags) & (O::flags_kept | O::open_lock));
}

// The source's base name without its extension.
std::string program_name() {
  std::string name = driver.source;
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The cross-reference of one dictionary: false when it ended early.
bool record_in(int dict, const std::string& name) {
  int id = register_program(dict, name);
  if (id < 0) return false;
  std::uint32_t prog = static_cast<std::uint32_t>(id);
  bool ok = drop_program_objects(dict, prog);
  for (std::uint32_t o = L::get_raw(op_start(), L::header::first_object); ok && o;
       o = rec_get(o, O::next)) {
    if (rec_get(o, O::dictionary) != static_cast<std::uint32_t>(dict)) continue;
    ok = write_program_object(dict, prog, rec_get(o, O::dict_id), usage_of(o));
  }
  if (!ok)
    plain_message("Error writing PO entry in '" + dictionary_path(dict) + "' (" + last_status_text() +
                  ")");
  return ok;
}

}  // namespace

int register_program(int dict, const std::string& name) {
  const std::string& system = compiler_options.system_name;
  int found = find_program_id(dict, name, system);
  if (found >= 0) return found;
  std::uint32_t id = lowest_program_id(dict);
  for (int tries = 0; tries < kInsertTries && id > 1; ++tries)
    if (insert_program(dict, name, system, --id)) return static_cast<int>(id);
  plain_message("Can't insert PR rec into '" + dictionary_path(dict) + "'");
  return -1;
}

void record_program_objects() {
  if (compiler_options.xref && dictionaries_open()) {
    std::string name = program_name();
    for (int dict = 0; dict < dictionary_count(); ++dict)
      if (!record_in(dict, name)) break;
  }
  keep_runtime_flags();
}

}  // namespace kor
