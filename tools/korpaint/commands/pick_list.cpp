// One pick list on the paint window: its title and page marks, the two
// columns of entries, the menu bar under them, the keys, the mouse, the
// footer and the details view.
#include "tools/korpaint/commands/pick_list.h"

#include <cstdio>
#include <cstring>

#include "compiler/objects/dict_reader.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

using paint::kPickerFirstRow;
using paint::kPickerLastRow;
using paint::kPickerLeft;
using paint::kPickerPage;
using paint::kPickerRight;
using paint::kPickerRows;

namespace {

constexpr uint32_t kTitle = 0x40;
constexpr uint32_t kCursor = 0x40020;
constexpr uint32_t kKeyField = 0x40040;
constexpr int kEntryWidth = 36;
constexpr int kMenuRow = 19;

screen_window *window() { return paint_state().window; }

struct Title {
  int message, dash_column;
};
// A dash column of 0 means the title stands alone, as on the 'c' list; the other kinds have a dash
// and a name after it.
Title title_of(char kind) {
  switch (kind) {
    case 's': return {M_SCREENS_TITLE, 17};
    case 'o': return {M_OBJECTS_TITLE, 23};
    case 'f': return {M_FIELDS_TITLE, 18};
    default: return {M_CODE_FIELDS_TITLE, 0};
  }
}

// The name goes two columns right of the dash, so the screen list has its dash at column 17 and
// the source path from column 19.
void draw_title(char kind) {
  ScreenServices& s = screen();
  Title t = title_of(kind);
  s.print_at(window(), kTitle, 0, 1, msg(t.message).c_str());
  if (t.dash_column) {
    s.print_at(window(), 0, 0, t.dash_column, "-");
    s.print_at(window(), 0, 0, t.dash_column + 2, list_hooks().title_name.c_str());
  }
}

// A list of one page shows no marks. Otherwise the word stands at column 71 in all three forms:
// "<- " takes columns 68 to 70, and the first page, which has no left arrow, starts at 71 instead.
// pick_by_mouse tests these same columns, so the two must change together.
void draw_page_marks() {
  const paint::PickerState& p = picker();
  if (p.pages() < 2) return;
  std::string more = msg(M_MORE);
  char text[64];
  int column = 68;
  if (p.page() == 0) {
    std::snprintf(text, sizeof text, "%s ->", more.c_str());
    column = 71;
  } else if (!p.last_page()) {
    std::snprintf(text, sizeof text, "<- %s ->", more.c_str());
  } else {
    std::snprintf(text, sizeof text, "<- %s", more.c_str());
  }
  screen().print_at(window(), 0, 0, column, text);
}

// Only the 'c' list shows the prefix, and a negative value means no subscript. The cut to 36
// characters comes last, so a long name loses its subscript first.
std::string entry_text(char kind, const paint::PickerEntry& e) {
  std::string text;
  if (kind == 'c' && !e.prefix.empty()) text = e.prefix + ".";
  text += e.name;
  if (kind != 's' && kind != 'o' && e.value >= 0) text += subscript_text(e.value);
  if (text.size() > kEntryWidth) text.resize(kEntryWidth);
  return text;
}

// Draws one cell of the page. Cells past the last entry draw nothing, so callers may pass a cursor
// on an empty cell. The mark goes two columns left of the text, outside the highlighted part.
void draw_entry(char kind, int row, int column, uint32_t flags) {
  const paint::PickerState& p = picker();
  int i = p.index_at(row, column);
  if (i >= p.count()) return;
  const paint::PickerEntry& e = p.entries[static_cast<std::size_t>(i)];
  ListHooks& h = list_hooks();
  ScreenServices& s = screen();
  char mark = 0;
  if (kind == 's') {
    // The hook's mark wins; its 0 falls back to the kind bits. Bit 1 is tested first, so a value
    // of 3 shows S, 2 shows M and 0 shows P.
    mark = h.screen_mark ? h.screen_mark(i) : 0;
    if (!mark) mark = (e.value & 1) ? 'S' : (e.value & 2) ? 'M' : 'P';
  } else if ((kind == 'f' || kind == 'c') && h.placed && h.placed(i)) {
    mark = '*';
  }
  if (mark) {
    char m[2] = {mark, 0};
    s.print_at(window(), 0, row, column - 2, m);
  }
  // The key field look applies only when no flags were asked for, so the cursor highlight wins.
  // Drawing the cell again with flags 0 therefore brings the key field look back once the cursor
  // leaves.
  if (!flags && kind == 'f' && h.key_field && h.key_field(i)) flags = kKeyField;
  std::string text = entry_text(kind, e);
  s.print_text_at(window(), flags, row, column, text.c_str(), static_cast<int>(text.size()));
}

void draw_entries(char kind) {
  const paint::PickerState& p = picker();
  // Entries run down the left column first: n = kPickerRows - 1 is the last cell on the left, and
  // n = kPickerRows wraps to the first row of the right column.
  for (int n = 0; n < kPickerPage && p.first + n < p.count(); ++n) {
    int column = n < kPickerRows ? kPickerLeft : kPickerRight;
    draw_entry(kind, kPickerFirstRow + n % kPickerRows, column, 0);
  }
}

void draw_list(char kind, bool full) {
  ScreenServices& s = screen();
  if (full) {
    clear_paint_window();
    draw_title(kind);
  } else {
    // A page change keeps the title and the footer. Only the page marks, columns 67 to 79 of row
    // 0, and the entry rows 1 to kPickerLastRow are cleared.
    s.clear_window_area(window(), 0, 67, 1, 13, 0);
    s.clear_window_area(window(), 1, 0, kPickerLastRow, 80, 0);
  }
  draw_page_marks();
  draw_entries(kind);
}

// The screen list's footer: its keys and how to move.
void screen_footer() {
  ScreenServices& s = screen();
  s.draw_box(window(), 0, 17, 0, 6, 80);
  char text[160];
  // The message is itself the format, so its text must take three strings in this order: cancel,
  // help, command.
  std::snprintf(text, sizeof text, msg(M_SCREEN_FOOTER).c_str(), msg(M_CANCEL).c_str(),
                msg(M_HELP).c_str(), msg(M_COMMAND).c_str());
  s.print_at(window(), 0, 20, 6, text);
  s.print_at(window(), 0, 21, 16, msg(M_SCREEN_ARROWS).c_str());
}

void list_footer(char kind) {
  ScreenServices& s = screen();
  // The details box uses the same nine rows, 14 to 22, so they are cleared before the footer is
  // drawn over it.
  s.clear_window_area(window(), 14, 0, 9, 80, 0);
  s.draw_box(window(), 0, 14, 0, 9, 80);
  const paint::DictionaryChoice& d = paint::dictionary_choice();
  const PaintFiles& f = files();
  s.print_at(window(), 0, 15, 3, msg(M_GLOBAL_DICT).c_str());
  s.print_text_at(window(), 0, 15, 23, f.global_dict.c_str(), 53);
  s.print_at(window(), 0, 16, 3, msg(M_LOCAL_DICT).c_str());
  s.print_text_at(window(), 0, 16, 23, f.local_dict.c_str(), 53);
  // The star stands beside the dictionary in use: row 16 for the local one, row 15 for the global
  // one.
  s.print_at(window(), 0, d.local_open ? 16 : 15, 2, "*");
  char text[200];
  std::snprintf(text, sizeof text, msg(M_LIST_FOOTER).c_str(), msg(M_CANCEL).c_str(),
                msg(M_PREV_SCREEN).c_str(), msg(M_HELP).c_str(), msg(M_COMMAND).c_str(),
                msg(M_NEXT_SCREEN).c_str());
  s.print_at(window(), 0, 20, 2, text);
  s.print_at(window(), 0, 21, 19, msg(kind == 'o' ? M_OBJECT_ARROWS : M_FIELD_ARROWS).c_str());
}

// The details box: what the entry under the cursor is.
void details_box(char kind) {
  // Draws only the frame and labels; show_entry_details fills in the values beside them each time
  // the cursor moves. The screen list gets the frame but no values.
  ScreenServices& s = screen();
  s.clear_window_area(window(), 14, 0, 9, 80, 0);
  s.draw_box(window(), 0, 14, 0, 9, 80);
  s.print_at(window(), 0, 15, 2, msg(M_DESCRIPTION).c_str());
  if (kind == 'f' || kind == 'c') {
    s.print_at(window(), 0, 16, 2, msg(M_PICTURE).c_str());
    s.print_at(window(), 0, 16, 57, msg(M_TYPE).c_str());
  }
}

// The type's name of a field's letter.
std::string type_name(char letter) {
  static const char kLetters[] = "NZFASDT";
  // strchr also finds the closing zero of the string, so a zero letter must be caught first: it
  // would give position 7, one past the seven names. The letter's position picks the name, so 'F'
  // at 2 gives M_TYPE_2, and both tables must keep the same order.
  const char *at = letter ? std::strchr(kLetters, letter) : nullptr;
  if (!at) return "";
  static const int kNames[] = {M_TYPE_0, M_TYPE_1, M_TYPE_2, M_TYPE_3, M_TYPE_4, M_TYPE_5, M_TYPE_6};
  return msg(kNames[at - kLetters]);
}

void documentation(int dict, int kind, uint32_t id, int first_row) {
  int row = first_row;
  for (const std::string& line : read_documentation_lines(dict, kind, id)) {
    // Row 22 is the bottom edge of the box, so longer documentation is cut after row 21.
    if (row > 21) break;
    screen().print_text_at(window(), 0, row++, 2, line.c_str(), 75);
  }
}

// The entry under the cursor, read from the dictionary.
void show_entry_details(char kind) {
  const paint::PickerState& p = picker();
  if (p.index() < 0 || p.index() >= p.count()) return;
  const std::string& name = p.entries[static_cast<std::size_t>(p.index())].name;
  ScreenServices& s = screen();
  // Clears only the places of the values, since the labels and frame are drawn once by
  // details_box. Without this a short text would leave the tail of the previous entry's.
  s.clear_window_area(window(), 15, 15, 1, 40, 0);
  // An object's documentation starts on row 16. A field's starts on row 17, because row 16 holds
  // its picture and type.
  for (int row = kind == 'o' ? 16 : 17; row <= 21; ++row)
    s.clear_window_area(window(), row, 1, 1, 78, 0);
  // Reports on the message line; the value places are already blank by then, so nothing of the
  // previous entry stays beside the message.
  auto failed = [&](int number) {
    paint_message(msg(number) + " '" + name + "'");
  };
  if (kind == 'o') {
    DictObject o;
    if (!read_object_by_name(name, o)) return failed(M_CANT_ACCESS_OBJECT);
    s.print_text_at(window(), 0, 15, 15, o.doc.c_str(), 40);
    documentation(o.dict, 1, o.id, 16);
    return;
  }
  s.clear_window_area(window(), 16, 12, 1, 45, 0);
  s.clear_window_area(window(), 16, 64, 1, 15, 0);
  DictField f;
  if (!read_field_by_name(-1, name, f)) return failed(M_CANT_ACCESS_FIELD);
  s.print_text_at(window(), 0, 15, 15, f.doc.c_str(), 40);
  std::string none;
  // Cut to 45 characters: from column 12 the picture ends at column 56, just before the type label
  // at 57.
  std::string picture = default_picture(f.type, f.letter, none, false).substr(0, 45);
  s.print_at(window(), 0, 16, 12, picture.c_str());
  s.print_at(window(), 0, 16, 64, type_name(f.letter).c_str());
  documentation(f.dict, 2, f.id, 17);
}

struct Bar {
  menu_item items[8];
  int count = 0;
  int results[8] = {};
};

// The menu items hold bare pointers into the static texts, which is why a Bar can be returned by
// value. The texts are shared by position, so building another bar changes the labels of an
// earlier one: use one bar at a time. There is no bounds check, and the screen list already fills
// all eight items.
void add_item(Bar& b, int label, int help, int result) {
  menu_item& m = b.items[b.count];
  m = menu_item{};
  static std::string texts[2][16];
  texts[0][b.count] = msg(label);
  texts[1][b.count] = help ? msg(help) : "";
  m.label = texts[0][b.count].c_str();
  m.help = texts[1][b.count].c_str();
  m.key_code = static_cast<int16_t>(b.count + 1);
  b.results[b.count++] = result;
}

// Item results inside the list.
enum Item : int {
  I_PAINT = 1, I_EDIT, I_ORDER, I_UNORDER, I_SPOOL, I_DISPLAY, I_LOCATE, I_VERBOSE,
  I_FIND = 11, I_NEXT_DICT, I_OTHER, I_CODE,
};

Bar bar_of(char kind) {
  Bar b;
  if (kind == 's') {
    add_item(b, M_PAINT, M_PAINT_HELP, I_PAINT);
    add_item(b, M_EDIT, M_EDIT_HELP, I_EDIT);
    add_item(b, M_ORDER, M_ORDER_HELP, I_ORDER);
    add_item(b, M_UNORDER, M_UNORDER_HELP, I_UNORDER);
    add_item(b, M_SPOOL, M_SPOOL_HELP, I_SPOOL);
    add_item(b, M_DISPLAY, 0, I_DISPLAY);
    add_item(b, M_LOCATE, M_LOCATE_HELP, I_LOCATE);
    add_item(b, M_VERBOSE, M_VERBOSE_HELP, I_VERBOSE);
  } else {
    add_item(b, M_FIND, M_FIND_HELP, I_FIND);
    // The plain field list has no next dictionary item, so positions differ between kinds. Callers
    // must go through results and not use the position itself.
    if (kind != 'f') add_item(b, M_NEXT_DICT, M_NEXT_DICT_HELP, I_NEXT_DICT);
    add_item(b, M_OTHER_FIELD, 0, I_OTHER);
    add_item(b, M_CODE_FIELDS, 0, I_CODE);
  }
  b.items[0].row = kMenuRow;
  b.items[0].column = static_cast<int16_t>(kind == 's' ? 2 : 3);
  return b;
}

// The cursor's cell after a click on the list, or the page it asks for:
// 0 nothing hit, 1 the cursor moved, 2 a page changed.
int pick_by_mouse() {
  const input_state& in = input();
  const model_window *w = static_cast<const model_window *>(window());
  // Clicks arrive in screen coordinates; taking off the window's origin gives the rows and columns
  // used for drawing.
  int row = in.click_row - (w ? w->origin_row : 0);
  int column = in.click_column - (w ? w->origin_column : 0);
  paint::PickerState& p = picker();
  if (row == 0) {
    if (column >= 68 && column <= 70 && p.page() > 0) {
      p.open_page(p.first - kPickerPage);
      return 2;
    }
    // The right arrow is at 76 and 77 when the word has four letters: 71 + 4, then a blank.
    if ((column == 76 || column == 77) && !p.last_page()) {
      p.open_page(p.first + kPickerPage);
      return 2;
    }
    return 0;
  }
  if (row < kPickerFirstRow || row > kPickerLastRow) return 0;
  // Columns 39 to 41 lie between the two lists and hit nothing. A cell below the last entry is
  // turned down on the next line, so the cursor cannot land on an empty cell.
  int at = column >= 2 && column <= 38 ? kPickerLeft : column >= 42 && column <= 80 ? kPickerRight : 0;
  if (!at || p.index_at(row, at) >= p.count()) return 0;
  p.row = row;
  p.column = at;
  return 1;
}

// Right and Left at the edge of a column open the next or previous page.
bool key_right() {
  paint::PickerState& p = picker();
  if (p.column == kPickerLeft) {
    // The cell to the right is filled only if at least kPickerRows entries follow the cursor. Were
    // a column ten rows long, with 15 entries the cursor would cross from index 3 (3 < 5), but
    // from index 6 it would step down to 7 instead.
    if (p.index() < p.count() - kPickerRows) paint::picker_right(p);
    else if (p.row < kPickerLastRow && p.index() + 1 < p.count()) ++p.row;
    return false;
  }
  if (p.last_page()) {
    paint::picker_right(p);
    return false;
  }
  p.open_page(p.first + kPickerPage);
  return true;
}

// The mirror of key_right: a page is turned only from the left column of a page that is not the
// first. Other cases are left to picker_left.
bool key_left() {
  paint::PickerState& p = picker();
  if (p.column == kPickerRight || p.page() == 0) {
    paint::picker_left(p);
    return false;
  }
  p.open_page(p.first - kPickerPage);
  return true;
}

}  // namespace

paint::PickerState& picker() {
  // One object serves every list, so the references held by pick_from_list and the hooks all see
  // the same cursor and page.
  static paint::PickerState p;
  return p;
}

ListHooks& list_hooks() {
  static ListHooks h;
  return h;
}

void clear_paint_window() {
  screen().clear_window_area(window(), 0, 0, 23, 80, 0);
}

void picker_header(char kind) { details_box(kind); }

void picker_footer(char kind) {
  if (kind == 's') screen_footer();
  else list_footer(kind);
}

// Each round draws the cursor, waits in the menu bar for an item or key, draws the cell plain
// again and then acts. The list ends with a PickResult, a key code, or 0 when a screen is chosen.
// The cursor stays in picker() afterwards, and callers read the chosen entry from there.
int pick_from_list(char kind, int start_row, int start_column, int first_index) {
  paint::PickerState& p = picker();
  ListHooks& h = list_hooks();
  if (start_row == 0) {
    p.open_page(0);
  } else {
    p.first = first_index;
    p.row = start_row;
    p.column = start_column;
  }
  // A remembered place may lie past the end if the list has become shorter since; the first page
  // is opened then.
  if (p.index() >= p.count()) p.open_page(0);
  bool full = true;
  // The old value is kept because a list may run inside another; setting false at the end would
  // tell the editor that the outer list had closed.
  bool old_open = editor().picker_open;
  editor().picker_open = true;
  int result = KEY_ESCAPE;
  for (;;) {
    if (full) {
      draw_list(kind, true);
      picker_footer(kind);
      if (p.details) picker_header(kind);
      full = false;
    }
    draw_entry(kind, p.row, p.column, kCursor);
    if (p.details && kind != 's') show_entry_details(kind);
    Bar b = bar_of(kind);
    int key = menu_bar_select(static_cast<model_window *>(window()), b.items, b.count, 0, 1, 0);
    // The highlight is taken off before the key is handled, while the cursor still names the same
    // cell. After a move the old cell could no longer be found.
    draw_entry(kind, p.row, p.column, 0);
    bool page = false, done = false;
    // A value within the bar's count is an item position and is looked up in results; everything
    // else goes to the key switch below.
    if (key >= 0 && key < b.count) {
      switch (b.results[key]) {
        case I_PAINT: result = PICK_PAINT, done = true; break;
        case I_EDIT: result = PICK_EDIT, done = true; break;
        case I_ORDER: result = PICK_ORDER, done = true; break;
        case I_UNORDER: result = PICK_UNORDER, done = true; break;
        case I_VERBOSE: result = PICK_VERBOSE, done = true; break;
        // Spool, Display and Locate may draw over the window or move the cursor, so the whole list
        // is drawn again after them.
        case I_SPOOL: if (h.spool) h.spool(); full = true; break;
        case I_DISPLAY: if (h.display) h.display(); full = true; break;
        case I_LOCATE: if (h.locate) h.locate(); full = true; break;
        case I_NEXT_DICT: result = PICK_NEXT_DICT, done = true; break;
        case I_CODE: result = PICK_CODE, done = true; break;
        case I_OTHER:
          result = h.other_field ? h.other_field() : KEY_ESCAPE;
          done = true;
          break;
        case I_FIND:
          // On the plain field list Find ends the list and leaves the search to the caller. On the
          // others the hook searches in place, and only PICK_OBJECT ends the list; another result
          // redraws it.
          if (kind == 'f') {
            result = PICK_FIND_FIELD, done = true;
          } else if (h.find_object) {
            int r = h.find_object();
            if (r == PICK_OBJECT) result = r, done = true;
            else full = true;
          }
          break;
      }
      if (done) break;
      continue;
    }
    switch (key) {
      case KEY_END:
        done = true;
        // End chooses the entry under the cursor, with a result that depends on the kind; a double
        // click below gives the same results.
        result = kind == 's' ? 0 : kind == 'o' ? PICK_OBJECT : PICK_FIELD;
        break;
      case KEY_ESCAPE: case KEY_PAGE_UP: result = key, done = true; break;
      case KEY_UP: paint::picker_up(p); break;
      case KEY_DOWN: paint::picker_down(p); break;
      case KEY_RIGHT: page = key_right(); break;
      case KEY_LEFT: page = key_left(); break;
      case KEY_HELP:
        // The switch is kept in the picker state, so it holds across page changes and full
        // redraws. The box and the footer share their rows, and each is drawn over the other.
        p.details = !p.details;
        if (p.details) picker_header(kind);
        else picker_footer(kind);
        break;
      case KEY_CLICK: case KEY_FOCUS_MOVED: case KEY_DOUBLE_CLICK: {
        int hit = pick_by_mouse();
        page = hit == 2;
        // A single click only moves the cursor. A double click chooses, but only when it hit an
        // entry; on a page arrow it just turns the page.
        if (hit == 1 && key == KEY_DOUBLE_CLICK) {
          done = true;
          result = kind == 's' ? 0 : kind == 'o' ? PICK_OBJECT : PICK_FIELD;
        }
        break;
      }
      default: paint_message(msg(M_INVALID_OPTION)); break;
    }
    if (page) draw_list(kind, false);
    if (done) break;
  }
  editor().picker_open = old_open;
  return result;
}

bool one_answer_box(const std::string& title, const std::string& label, int label_width,
                    std::string& answer, int width, const std::function<int(char *)>& check) {
  // Kept in a local because the dialog text holds only a pointer to it, which must stay valid
  // until the box closes.
  std::string shown = label.substr(0, static_cast<std::size_t>(label_width));
  dialog_text text;
  text.row = 1;
  text.column = 1;
  text.text = shown.c_str();
  // One byte more than the width for the closing zero; a longer starting answer is cut to fit.
  std::vector<char> value(static_cast<std::size_t>(width) + 1, '\0');
  std::snprintf(value.data(), value.size(), "%s", answer.c_str());
  dialog_field field;
  field.row = 1;
  field.column = 18;
  field.value = value.data();
  field.width = width;
  field.input_length = width - 1;
  field.check = check;
  int rc = dialog_form_box(4, 57, -1, -1, title.c_str(), &text, 1, &field, 1, nullptr, 0, 0,
                           nullptr, -1);
  // Only Escape counts as a refusal, and it leaves the caller's answer untouched. Any other ending
  // takes the text with its trailing blanks removed, so an answer of blanks alone comes back
  // empty.
  if (rc == KEY_ESCAPE) return false;
  answer = value.data();
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  return true;
}

}  // namespace kor::korpaint
