// The customisation of a loaded program: how the program loader's calls
// reach the loader and the lookups here.  The lists hang on the program's
// frame; the interpreter carries a list as an opaque pointer.
#include "runtime/screen/custom/program_hook.h"

#include "runtime/interp/frames/prog_frame.h"
#include "runtime/screen/custom/custom.h"

namespace kor {

namespace {

custom_home home_of(ProgFrame& p) { return custom_home{p.custom_lists, p.custom_path}; }

std::string ident_of(const ProgFrame& p) {
  if (!p.loaded() || p.table.ops_length() < optab::header::size) return "";
  try {
    return std::string(p.table.text(p.table.head(optab::header::ident_text)));
  } catch (const optab::Error&) {
    return "";
  }
}

void load_hook(void *program) {
  ProgFrame& p = *static_cast<ProgFrame *>(program);
  load_screen_custom(home_of(p), p.path, ident_of(p));
}

void free_hook(void *program) { free_screen_custom(home_of(*static_cast<ProgFrame *>(program))); }

op_bytes find_screen_hook(const void *program, const char *name) {
  const ProgFrame *p = static_cast<const ProgFrame *>(program);
  return reinterpret_cast<op_bytes>(find_custom_screen(p ? p->custom_lists : nullptr, name));
}

op_bytes find_window_hook(op_bytes list) {
  custom_list *l = reinterpret_cast<custom_list *>(const_cast<unsigned char *>(list));
  return reinterpret_cast<op_bytes>(find_custom_window(l));
}

}  // namespace

void install_screen_custom(custom_fatal_fn fatal) {
  set_custom_fatal(fatal);
  ScreenCustomHooks h;
  h.load = load_hook;
  h.free = free_hook;
  h.find_screen = find_screen_hook;
  h.find_window = find_window_hook;
  set_screen_custom_hooks(h);
}

custom_list *custom_list_of(op_bytes handle) {
  return reinterpret_cast<custom_list *>(const_cast<unsigned char *>(handle));
}

}  // namespace kor
