// The copy table installed as the current program: its areas copied into
// a program frame of korcopy's own, with an entry per object.
#include "runtime/interp/frames/prog_frame.h"
#include "tools/data_utilities/copy_definitions.h"

namespace kor::datautil {

namespace {

// Makes the finished copy table the current program, so that object calls find its fields and data
// there. install_copy_frame has to run before flat_side and shown_file_name, which read the object
// entries through current_program.
ProgFrame& copy_frame() {
  static ProgFrame f;
  return f;
}

}  // namespace

bool flat_side(int side) {
  uint32_t object = copy_table().object[side];
  if (!object) return false;
  char letter = char(current_program()->table.rec(object, optab::object::size).get(optab::object::file_type));
  return letter == 'E' || letter == 'P';
}

// The version character is appended only when it is above a blank and not 0x7F.
std::string shown_file_name(uint32_t object) {
  const optab::Table& t = current_program()->table;
  optab::Rec d = t.rec(object, optab::object::size);
  std::string name(t.text(d.get(optab::object::file_name)));
  unsigned char version = static_cast<unsigned char>(d.get(optab::object::version_char));
  if (version > ' ' && version != 0x7F) name += char(version);
  return name;
}

void install_copy_frame() {
  ProgFrame& f = copy_frame();
  TableImage image = copy_table_image();
  f.own_ops.assign(image.ops, image.ops + image.ops_length);
  f.data.assign(image.data, image.data + image.data_length);
  // The table is built over the storage of own_ops, so it is made after the areas are filled and
  // anew whenever they are.
  f.table = optab::Table(f.own_ops.data(), uint32_t(f.own_ops.size()), uint32_t(f.data.size()));
  f.field_cache.reset();
  f.objects.assign(2, ObjectInfo{});
  for (ObjectInfo& info : f.objects) info.obj_flags = of_at_end | of_at_start;
  f.path = "korcopy";
  init_run_frame(f);
  set_program(&f);
}

}  // namespace kor::datautil
