// The main screen: the sections of the file (or the screens, menus and
// procedures of a program) with "whole report", and the buttons that
// paint, edit, add, remove, mark, check and run them and change the
// report's header values.
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/section_editor/section_model.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/source/source_rewrite.h"

namespace kor::rpaint {

namespace {

// Shows the list of sections and a button row, and runs the chosen action until the user leaves or
// no sections are left. Each turn rebuilds the list if asked to, draws it, copies the list
// position into painter() and waits for a key or button. The painting actions depend on that
// copied selection, so it must be current before they start. Marks are a bit in each section's
// kind; they bring other entries into the background and last until the next rebuild.
constexpr int16_t kMarked = 8;
constexpr int kRowWidth = 74;
constexpr int kMsgRemove = 10;

enum Action { paint, multi_paint, add, edit, remove, display, check, execute, others };

struct Button {
  Action action;
  int label, help;
};
// The position in the table is the button's index on the screen, and the action beside it keeps
// the two menus independent of order. report_main_screen() holds the table lengths, 9 and 6, and
// must follow when a button is added.
constexpr Button kEnquiryButtons[] = {
    {paint, M_PAINT, M_PAINT_HELP},     {multi_paint, M_MULTI_PAINT, M_MULTI_PAINT_HELP},
    {add, M_ADD, M_ADD_HELP},           {edit, M_EDIT, M_EDIT_HELP},
    {remove, kMsgRemove, M_REMOVE_HELP}, {display, M_DISPLAY, M_DISPLAY_HELP},
    {check, M_CHECK, M_CHECK_HELP},     {execute, M_EXECUTE, M_EXECUTE_HELP},
    {others, M_OTHERS, M_OTHERS_HELP}};
constexpr Button kProgramButtons[] = {
    {paint, M_PAINT, M_PAINT_HELP},   {multi_paint, M_MULTI_PAINT, M_MULTI_PAINT_HELP},
    {edit, M_EDIT, M_EDIT_HELP},      {display, M_DISPLAY, M_DISPLAY_HELP},
    {check, M_COMPILE, M_CHECK_HELP}, {execute, M_EXECUTE, M_EXECUTE_HELP}};

// The entries point into the report model, except the last, which points to the member whole.
// After the model's sections are replaced the list must be rebuilt before use, and a copy of the
// struct would still point to the old whole. redraw asks for a rebuild; full also returns to the
// top.
struct MainList {
  std::vector<ReportSection *> entries;  // the sections, then "whole report"
  ReportSection whole;
  ScrollList list;
  display_object *region = nullptr;  // shows the position in the list
  bool redraw = true, full = true;
};

MainList& main_list() {
  static MainList m;
  return m;
}

bool enquiry() { return painter().kind == SourceKind::enquiry; }

void draw_heading(model_window *w) {
  bool e = enquiry();
  print_at(w, 0x20, 0, 1, msg(e ? M_SECTIONS_IN_FILE : M_SCREENS_IN_FILE).c_str());
  print_at(w, 0, 0, e ? 18 : 17, "-");
  print_at(w, 0, 0, e ? 20 : 19, painter().source_base.c_str());
}

char marker(const ReportSection& s) {
  // Tested first because the mark bit changes the kind, so a marked screen would match none of the
  // cases below.
  if (s.kind & kMarked) return '*';
  if (enquiry()) return ' ';
  switch (s.kind) {
    case kSectionScreen: return 'S';
    case kSectionProcedure: return 'P';
    case kSectionMenu: return 'M';
    default: return ' ';
  }
}

// Item -1 prints an empty line, which wipes what stood in the row before.
void draw_row(model_window *w, int item, int row, bool current) {
  MainList& m = main_list();
  std::string text;
  if (item >= 0) {
    const ReportSection& s = *m.entries[static_cast<std::size_t>(item)];
    text = std::string(1, marker(s)) + "  " + s.name;
  }
  print_line_at(w, item >= 0 && current ? 0x20 : 0, row, m.list.column + 1, text.c_str(), kRowWidth);
}

// Builds the list again from the parse; false when the file has no sections.
bool rebuild(model_window *w) {
  MainList& m = main_list();
  PainterState& p = painter();
  clear_background();
  show_window(w, msg(M_PAINTER_TITLE).c_str());
  clear_window(w);
  draw_heading(w);
  const ReportModel& model = report_model();
  if (model.sections.empty()) {
    show(msg(M_NO_SECTIONS));
    return false;
  }
  m.entries.assign(model.sections.begin(), model.sections.end());
  // A rebuild drops the marks; the kinds themselves stay.
  for (ReportSection *s : m.entries) s->kind = static_cast<int16_t>(s->kind & ~kMarked);
  m.whole = ReportSection{};
  m.whole.name = "whole report";
  m.entries.push_back(&m.whole);
  m.region = new_display_object(OBJ_REGION, w, 0, 0, 15, 76, 2, 3);
  if (m.region) set_display_text(m.region, "", 0);
  draw_box(w, 0, 17, 0, 6, 80);
  print_at(w, 0, 20, 2, msg(M_MAIN_KEYS).c_str());
  print_at(w, 0, 21, 2, msg(enquiry() ? M_SELECT_SECTION : M_SELECT_SCREEN).c_str());
  ScrollList& l = m.list;
  int count = static_cast<int>(m.entries.size());
  if (m.full) {
    l.current = l.first = 0;
  } else {
    l.current = std::min(l.current, count - 1);
    // Brings the kept position back into view. With 15 rows, current 20 above first 25 gives first
    // 13, near the middle; current 30 with first 10 gives first 16, so it is the last row shown.
    if (l.current < l.first) l.first = std::max(0, l.current - l.rows / 2);
    if (l.current >= l.first + l.rows) l.first = l.current - l.rows + 1;
  }
  p.paint_repeat = 1;
  // Makes the next list_draw() paint every row, since the window has just been cleared.
  l.drawn_first = -1;
  m.redraw = m.full = false;
  p.main_screen_redraw = false;
  return true;
}

// The last entry is "whole report", so four sections make five entries and position 4 sets
// whole_report. The index then goes to 0 to remain a valid section.
void select_current() {
  MainList& m = main_list();
  PainterState& p = painter();
  p.section_count = static_cast<int>(m.entries.size()) - 1;
  p.section_index = m.list.current;
  p.whole_report = m.list.current == p.section_count;
  if (p.whole_report) p.section_index = 0;
}

// With check_mark a marked entry is opened for viewing (2). Otherwise the other marked entries are
// painted first, and the result decides between editing over them (4) and plain editing (3).
void paint_selected(bool check_mark) {
  MainList& m = main_list();
  const ReportSection& s = *m.entries[static_cast<std::size_t>(m.list.current)];
  if (check_mark && (s.kind & kMarked))
    paint_section(2);
  else
    paint_section(paint_marked_sections(m.list.current) ? 4 : 3);
}

void multi_paint_choice() {
  MainList& m = main_list();
  PainterState& p = painter();
  // From the last section or the whole report there is nothing further to repeat over, so no
  // factor is asked for.
  if (p.whole_report || p.section_index >= p.section_count - 1) {
    paint_selected(false);
    return;
  }
  model_window *w = dialog_window(WIN_TITLED, 3, 80, 20, 0, msg(M_MULTI_PAINT).c_str());
  if (!w) return;
  print_at(w, 0, 1, 2, msg(M_REPEAT_FACTOR).c_str());
  int r = dialog_field_input(w, 1, 20, 2, "1");
  free_window(w);
  // Negative results are keys that leave the field. An empty answer goes on and counts as a factor
  // of 1.
  if (r < 0) return;
  p.paint_repeat = multi_paint_repeat(field_entry().answer, p.section_index, p.section_count);
  (void)m;
  paint_selected(false);
}

menu_item main_button(const Button& b, int index, int column) {
  menu_item item;
  item.row = 18;
  item.column = static_cast<int16_t>(column);
  item.label_message = static_cast<uint32_t>(b.label);
  item.help_message = static_cast<uint32_t>(b.help);
  item.key_code = static_cast<int16_t>(index + 1);
  return item;
}

}  // namespace

int paint_marked_sections(int current) {
  MainList& m = main_list();
  PainterState& p = painter();
  PainterState kept = p;
  int painted = 0;
  ScrollList list = m.list;
  for (int i = 0; i < static_cast<int>(m.entries.size()); ++i) {
    // The current entry is left out because the caller paints it itself.
    if (i == current || !(m.entries[static_cast<std::size_t>(i)]->kind & kMarked)) continue;
    m.list.current = i;
    select_current();
    paint_section(5);
    painted = 1;
  }
  m.list = list;
  // Just the selection is put back, not the whole saved state, so other changes that painting made
  // to painter() remain.
  p.paint_repeat = kept.paint_repeat;
  p.section_count = kept.section_count;
  p.section_index = kept.section_index;
  p.whole_report = kept.whole_report;
  return painted;
}

int report_main_screen() {
  MainList& m = main_list();
  // The list state is static and would otherwise keep the position of an earlier call.
  m.list = ScrollList{};
  m.list.row = 2;
  m.list.column = 3;
  m.list.rows = 15;
  m.redraw = m.full = true;
  model_window *w = default_window(msg(M_PAINTER_TITLE).c_str());
  const Button *buttons = enquiry() ? kEnquiryButtons : kProgramButtons;
  int button_count = enquiry() ? 9 : 6;
  std::vector<menu_item> items;
  for (int i = 0, column = 2; i < button_count; ++i) {
    items.push_back(main_button(buttons[i], i, column));
    // Each button starts one column after the end of the label before it.
    column += menu_label_width(msg(buttons[i].label).c_str()) + 1;
  }
  int current_button = 0;
  for (;;) {
    if (painter().main_screen_redraw) m.redraw = true;
    if (m.redraw && !rebuild(w)) return 0;
    int count = static_cast<int>(m.entries.size());
    list_draw(w, m.list, count, m.list.drawn_first < 0,
              [w](int item, int row, bool current) { draw_row(w, item, row, current); });
    // Position as a percentage: the second of five entries gives 2 * 100 / 5 = 40, the last 100.
    // The count can't be 0, as rebuild() adds "whole report".
    if (m.region) set_region_scroll(w, m.region, (m.list.current + 1) * 100 / count);
    select_current();
    int choice = button_row_select(w, items.data(), button_count, current_button, 1, 0);
    // Remembered so that the cursor stays on the button last used.
    if (choice >= 0 && choice < button_count) current_button = choice;
    // The fallback is a placeholder: choices outside the table are handled before the switch.
    Action action = choice >= 0 && choice < button_count ? buttons[choice].action : paint;
    if (choice == KEY_ESCAPE) return 0;
    if (choice == KEY_UP) { list_up(m.list); continue; }
    if (choice == KEY_DOWN) { list_down(m.list, count); continue; }
    if (choice == KEY_PAGE_UP) { list_page_up(m.list); continue; }
    if (choice == KEY_PAGE_DOWN) { list_page_down(m.list, count); continue; }
    if (choice == KEY_CLICK || choice == KEY_GRID_ROW) {
      list_click(m.list, w, count, kRowWidth);
      continue;
    }
    if (choice == KEY_DOUBLE_CLICK || choice == KEY_GRID_DOUBLE) {
      if (list_click(m.list, w, count, kRowWidth)) {
        // The click moved the list after the selection was copied, so it is copied again before
        // painting.
        select_current();
        paint_selected(true);
      }
      continue;
    }
    if (choice == KEY_END) {
      paint_selected(true);
      continue;
    }
    if (choice < 0 || choice >= button_count) {
      show(msg(M_INVALID_OPTION));
      continue;
    }
    switch (action) {
      case paint:
        paint_selected(true);
        break;
      case multi_paint:
        multi_paint_choice();
        break;
      case add:
        if (add_group_dialog()) m.redraw = m.full = true;
        break;
      case edit:
        edit_command_group();
        if (painter().main_screen_redraw) m.redraw = m.full = true;
        break;
      case remove:
        // Without full the position is kept, and rebuild() pulls it back if the list got shorter.
        if (remove_command_group()) m.redraw = true;
        break;
      case display:
        // With a rebuild pending the mark would be cleared again at once, so it isn't set.
        if (!painter().main_screen_redraw) {
          ReportSection& s = *m.entries[static_cast<std::size_t>(m.list.current)];
          s.kind = static_cast<int16_t>(s.kind ^ kMarked);
          m.list.drawn_first = -1;
        }
        break;
      case check:
        check_report_syntax();
        break;
      case execute:
        test_report();
        break;
      case others:
        save_report();
        break;
    }
  }
}

}  // namespace kor::rpaint
