// The statement services' entries: each decodes its operation's records
// and hands the decoded arguments to the screen runtime's routine.
#include "runtime/screen/statements/screen_runtime.h"

#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/custom/program_hook.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/hotkeys/quick_links.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

// Passes the executor's statements on to the screen routines, turning pointers into table records
// into offsets and int switches into bools. A null pointer becomes offset 0, and one outside the
// table ends in optab_error_abort. refresh_screen has a sequence of its own: the before list, then
// either the menu or the prompts, the optional detail pass and the mode line. It keeps SF_OWN_LIST
// off except from the detail pass on, and puts the caller's setting back at the end.
// install_screen_statements registers the one shared instance.
void ScreenRuntime::refresh_screen(op_bytes proc, int with_data) {
  ScreenFrame *f = output_frame();
  uint32_t at = table_offset(proc);
  if (!f || !at) return;
  ot::Rec p = proc_rec(at);
  uint32_t saved = f->flags & SF_OWN_LIST;
  // With the flag off, review_row adds no entry shift, so the items of the before list stay on
  // their own rows.
  f->flags &= ~SF_OWN_LIST;
  const ot::Table& t = current_program()->table;
  // Offset 0 means there is no list, so it becomes null and not a pointer to the table's first
  // byte.
  auto chain = [&](uint32_t off) { return off ? t.ops() + off : nullptr; };
  display_op_list(proc, chain(p.get(ot::proc::before)));
  // A menu draws itself; the prompts, the detail pass and the mode line belong to the other kinds
  // of screen.
  if ((p.get(ot::proc::proc_flags) & ot::proc::kind_mask) == ot::proc::MENU) {
    display_menu_screen(proc);
  } else {
    display_prompts(proc);
    if (with_data) {
      // Old rows are cleared before new ones are drawn. The last index is inclusive: 10 review
      // rows clear 0 to 9.
      if (p.get(ot::proc::review_flags) & ot::proc::review)
        clear_review_rows(*f, 0, static_cast<int>(p.get(ot::proc::review_rows)) - 1);
      // From here review_row moves detail items to the rows of the frame's current entry.
      f->flags |= SF_OWN_LIST;
      // Without a current mode the screen is only shown (a REFRESH runs
      // in a mode loop only): a review area shows the screen's own rows.
      if (f->current_mode || !show_rows_only(at)) display_op_list(proc, chain(p.get(ot::proc::detail)));
    }
    layout_mode_line(at, false);
  }
  // Only this one bit is restored; changes the lists made to other frame flags are kept.
  f->flags = (f->flags & ~SF_OWN_LIST) | saved;
}

void ScreenRuntime::display_field(op_bytes proc, op_bytes display, int refresh, int measure) {
  // The kor:: prefix is needed: inside the class the plain name finds this member, which hides the
  // free function.
  kor::display_field(table_offset(proc), table_offset(display), refresh != 0, measure != 0);
}

void ScreenRuntime::clear_screen_data(op_bytes proc, int refresh) {
  kor::clear_screen_data(table_offset(proc), refresh);
}

void ScreenRuntime::clear_statement(op_bytes from, op_bytes to, uint32_t mode_bits, int absolute,
                                    int refresh) {
  kor::clear_statement(table_offset(from), table_offset(to), mode_bits, absolute != 0, refresh);
}

void ScreenRuntime::display_picture(op_bytes operation, uint32_t flags) {
  namespace B = rc::op_bitmap;
  ot::Rec r = table_rec(table_offset(operation), 15);
  // The corners go on as record offsets, and the free function reads and evaluates them. An offset
  // of 0 for the second corner means a bitmap without a given size.
  kor::display_picture(r.get(B::top_left), r.get(B::bottom_right), r.get(B::picture), flags);
}

// The three unnamed pointers are ignored, since title and colours are read through the record
// itself.
void ScreenRuntime::box_statement(op_bytes record, op_bytes, op_bytes, op_bytes, uint32_t flags) {
  // Leaving here keeps the operands from being evaluated in batch mode, where no box would be
  // drawn anyway.
  if (screen_state().batch_mode) return;
  namespace B = rc::box_record;
  bool with_background = flags & rc::op_box::HAS_BACKGROUND;
  // A record without a background is shorter, so the flag must pick the size before anything is
  // read; otherwise the read would reach past its end.
  ot::Rec b = table_rec(table_offset(record), with_background ? B::size : B::short_size);
  // The cast turns a result of -1 into 65535.
  uint16_t fg = static_cast<uint16_t>(operand_int(b.get(B::foreground), -1));
  uint16_t bg = with_background ? static_cast<uint16_t>(operand_int(b.get(B::background), -1)) : 0;
  // The frame's origins are added here, because the free function takes screen coordinates and
  // subtracts only the window's position.
  int r1 = static_cast<int>(operand_coord(b.get(B::top_row))) + row_origin();
  int r2 = static_cast<int>(operand_coord(b.get(B::bottom_row))) + row_origin();
  int c1 = static_cast<int>(operand_coord(b.get(B::top_column))) + column_origin();
  int c2 = static_cast<int>(operand_coord(b.get(B::bottom_column))) + column_origin();
  kor::box_statement(output_window(), nullptr, b.get(B::title), r1, r2, c1, c2, flags, fg, bg,
                     false);
}

void ScreenRuntime::message_statement(op_bytes items, int mode) {
  kor::message_statement(table_offset(items), mode);
}

int32_t ScreenRuntime::acknowledge_statement(op_bytes operation) {
  return static_cast<int32_t>(kor::acknowledge_statement(table_offset(operation)));
}

void ScreenRuntime::eval_text_list(op_bytes items, char *buffer, int size) {
  kor::eval_text_list(table_offset(items), buffer, size);
}

op_bytes ScreenRuntime::custom_display_def(op_bytes element, unsigned char *out, int long_form,
                                           op_bytes *custom_out) {
  custom_node *node = nullptr;
  const unsigned char *e =
      kor::custom_display_def(table_offset(element), out, long_form != 0, custom_out ? &node : nullptr);
  // What goes out is a custom_node address in the guise of an op_bytes. It is no place in the
  // table, so it must not be given to table_offset.
  if (custom_out) *custom_out = reinterpret_cast<op_bytes>(node);
  return e;
}

const char *ScreenRuntime::eval_label(op_bytes label, int width) {
  return kor::eval_label(table_offset(label), width);
}

void ScreenRuntime::get_acc(op_bytes operation, accept_desc *out, int with_text) {
  kor::get_acc(table_offset(operation), out, with_text != 0);
}

void ScreenRuntime::display_accept_field(const accept_desc *d, uint32_t refresh) {
  // The descriptor is dereferenced without a test, so callers must pass a real one.
  display_accept_value(*d, refresh != 0, kNoExtraAttributes);
}

void ScreenRuntime::display_radio_group(const accept_desc *d) { kor::display_radio_group(*d); }

void ScreenRuntime::display_prompts(op_bytes proc) { kor::display_prompts(table_offset(proc)); }

void ScreenRuntime::display_op_list(op_bytes proc, op_bytes list) {
  kor::display_op_list(table_offset(proc), table_offset(list));
}

int ScreenRuntime::create_review_area(op_bytes proc) {
  return kor::create_review_area(table_offset(proc)) ? 1 : 0;
}

int32_t ScreenRuntime::run_screen_block(op_bytes proc, op_bytes block, uint32_t flags) {
  return kor::run_screen_block(table_offset(proc), table_offset(block), flags);
}

int ScreenRuntime::run_record_screen(op_bytes proc) {
  return kor::run_record_screen(table_offset(proc));
}

void ScreenRuntime::build_screen_modes(op_bytes proc, uint32_t flags, op_bytes modes) {
  kor::build_screen_modes(table_offset(proc), flags, table_offset(modes));
}

int ScreenRuntime::run_screen(op_bytes proc, uint32_t flags, uint32_t given_mode) {
  return kor::run_screen(table_offset(proc), flags, given_mode);
}

int ScreenRuntime::display_menu_screen(op_bytes proc) {
  return kor::display_menu_screen(table_offset(proc));
}

int ScreenRuntime::run_menu_screen(op_bytes proc) { return kor::run_menu_screen(table_offset(proc)); }

const char *ScreenRuntime::option_label(op_bytes option) {
  return kor::option_label(table_offset(option), nullptr, false);
}

void install_screen_statements() {
  // The object is static because its address is handed over and has to outlive this call. Calling
  // again registers the same object.
  static ScreenRuntime runtime;
  set_screen_statements(&runtime);
  install_screen_actions();
}

int16_t ScreenRuntime::quick_links_lookup(const void *query, int kind, int build_only) {
  // The query is passed as it stands, since it is not converted to a table offset like the records
  // above.
  return kor::quick_links_lookup(query, kind, build_only);
}

void ScreenRuntime::close_quick_links() { kor::close_quick_links(); }

void ScreenRuntime::run_custom_action(op_bytes list, uint32_t point, const char *screen_name) {
  // The list is resolved through custom_list_of, not table_offset, because a customisation is not
  // a record of the current table.
  kor::run_custom_action(custom_list_of(list), point, screen_name, nullptr, 0);
}

}  // namespace kor
