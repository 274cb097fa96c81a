// The file of an object: its name (FILE IS over the stored name,
// variables expanded, the version character added), the path handed to
// the driver (a leading colon makes it local), and the marking of files
// that a file server holds.  Paths keep '/'.
#include "runtime/base/install/paths.h"
#include "runtime/data/file_server.h"
#include "runtime/data/objects/objects.h"

namespace kor {

namespace ot = optab;

std::string object_file_name(uint32_t object) {
  ProgFrame *p = current_program();
  ObjectInfo& info = object_info(object);
  ot::Rec d = p->table.rec(object, ot::object::size);
  std::string name = info.name_override;
  if (name.empty()) {
    uint32_t stored = d.get(ot::object::file_name);
    if (stored == 0) return "";
    name = p->table.text(stored);  // a file name, not cut like a name
  }
  std::string out = expand_path(name);
  if (info.obj_flags & of_no_version) return out;
  return with_version_char(out, static_cast<unsigned char>(d.get(ot::object::version_char)));
}

std::string with_version_char(std::string name, unsigned char version) {
  if (version > ' ' && version != 0x7F) name += char(version);
  return name;
}

std::string resolve_file_path(uint32_t object) {
  ObjectInfo& info = object_info(object);
  std::string name = object_file_name(object);
  if (!name.empty() && name[0] == ':') {
    info.obj_flags = (info.obj_flags & ~flag_server_slot) | of_local;
    return name.substr(1);
  }
  // A host part ("host:path") names a file on a server, connected on
  // first use; the main server's own files carry no slot.
  uint32_t flags = info.obj_flags;
  if (!(info.obj_flags & of_local) && resolve_server_path(name, flags))
    info.obj_flags = (info.obj_flags & ~flag_server_slot) | (flags & flag_server_slot);
  note_server_state();
  return name;
}

void check_file_server(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (info.obj_flags & of_local) return;
  if (file_server_mode() != server_mode::on && !(info.obj_flags & flag_server_slot)) return;
  const ObjectState& st = object_state();
  if (!st.server_keeps_isam) return;
  if (info.driver_letter == 'I' || info.driver_letter == 'D') info.obj_flags |= of_server_held;
}

}  // namespace kor
