// The editor window's picture: the view of the grid (the background
// image first when painting over other sections), the status line with
// the kind under the cursor and its help text, and the help file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "runtime/screen/io.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/section_editor/section_editor.h"
#include "tools/report_painter/section_editor/section_model.h"
#include "tools/report_painter/run/text_routines.h"

namespace kor::rpaint {

namespace {

// Draws the visible part of the report grid into the editor window, with a status line beneath it,
// and pages through the help file. Grid coordinates become window coordinates by subtracting
// view_top and view_left from the shared editor state. The redraw level decides how much is
// cleared first, and the remembered kind and object keep the status line from being rewritten
// needlessly. Drawing also refreshes the top-code map, so it is not a pure read of the grid.
constexpr int kViewRows = 22;
constexpr uint32_t kGridText = 0x2000000, kHighlight = 0x20;

// The first grid column past the view: view_left 100 with a width of 80 ends at 180, or at
// kGridColumns if that is less.
int view_end() {
  const EditorState& e = editor();
  return std::min(e.view_left + e.view_width, kGridColumns);
}

void clear_row(int row) {
  const EditorState& e = editor();
  print_at(e.window, 0, row, 0, std::string(static_cast<std::size_t>(e.view_width), ' ').c_str());
}

void draw_background() {
  const EditorState& e = editor();
  for (int row = 0; row < kViewRows; ++row) {
    clear_row(row);
    int r = e.view_top + row;
    // Rows past the end of the grid have been blanked already and have nothing to draw.
    if (r >= kGridRows) continue;
    // Neighbouring filled cells go out in one print; empty cells are stepped over, as the row is
    // already blank.
    for (int c = e.view_left; c < view_end();) {
      if (background_cell(r, c) == 0) {
        ++c;
        continue;
      }
      int from = c;
      std::string run;
      while (c < view_end() && background_cell(r, c) != 0)
        run += static_cast<char>(background_cell(r, c++));
      print_at(e.window, kGridText, row, from - e.view_left, run.c_str());
    }
  }
}

// The objects of one grid row in the view.
void draw_row(int row) {
  const EditorState& e = editor();
  const SectionModel& m = section_model();
  int r = e.view_top + row, margin = report_model().report_margin;
  // The margin counts from 1. Its sign is printed before the objects, so an object in that column
  // covers it.
  if (margin > 0 && margin - 1 >= e.view_left && margin - 1 < view_end())
    print_at(e.window, kGridText, row, margin - 1 - e.view_left, ">");
  for (int c = e.view_left; c < view_end();) {
    uint16_t code = top_code(r, c);
    uint16_t kind = code & kKindMask;
    if (kind != kKindText && kind != kKindExpr) {
      ++c;
      continue;
    }
    // Placing the object again at the start of its run brings the map in line with the head of the
    // cell's stack and the object's present length. The code is therefore read anew below.
    if (c == 0 || top_code(r, c - 1) != code) place_on_grid(r + 1, c + 1, kind, code & kIndexMask);
    code = top_code(r, c);
    kind = code & kKindMask;
    // The run may begin left of the view: with a text starting at column 10 and view_left at 14,
    // the offset is 4 and printing starts at its fifth character.
    int start = c;
    while (start > 0 && top_code(r, start - 1) == code) --start;
    int end = c;
    while (end < kGridColumns && top_code(r, end) == code) ++end;
    int shown_end = std::min(end, view_end());
    // Placing may have left this cell empty; moving on by at least one column keeps the loop from
    // standing still.
    if (kind == 0 || shown_end <= c) {
      c = std::max(c + 1, shown_end);
      continue;
    }
    std::string text;
    if (kind == kKindExpr) {
      text.assign(static_cast<std::size_t>(shown_end - c), '_');
    } else {
      const std::string& t = m.texts[code & kIndexMask]->text;
      std::size_t off = static_cast<std::size_t>(c - start);
      if (off < t.size()) text = t.substr(off, static_cast<std::size_t>(shown_end - c));
    }
    // The highlight tells the user that more than one object begins at this cell, though one is
    // shown.
    bool stacked = report_grid().at(r, start).count() > 1;
    print_at(e.window, stacked ? kGridText | kHighlight : kGridText, row, c - e.view_left, text.c_str());
    c = shown_end;
  }
}

void draw_objects(bool clear_rows) {
  const EditorState& e = editor();
  // Level 2 blanks the whole view before any row is drawn, level 1 blanks each row just before its
  // own drawing, and other levels print over what is there.
  if (e.redraw_level == 2 && clear_rows)
    for (int row = 0; row < kViewRows; ++row) clear_row(row);
  for (int row = 0; row < kViewRows; ++row) {
    if (e.view_top + row >= kGridRows) break;
    if (e.redraw_level == 1 && clear_rows) clear_row(row);
    draw_row(row);
  }
}

void set_help(int first, int second) {
  EditorState& e = editor();
  e.help_text = msg(first) + msg(second);
}

}  // namespace

void draw_section() {
  EditorState& e = editor();
  // In modes 2 and 3 the sections stand alone. Otherwise the background comes first and blanks the
  // rows itself, so draw_objects must not clear them again.
  if (e.paint_mode == 2 || e.paint_mode == 3) {
    draw_objects(true);
  } else {
    draw_background();
    draw_objects(false);
  }
  // No kind or code equals -1, so the next status line is written in full.
  if (e.redraw_level == 2) e.last_kind = e.last_object = -1;
}

void show_status_line() {
  EditorState& e = editor();
  uint16_t code = top_code(e.cursor_row, e.cursor_col);
  uint16_t kind = code & kKindMask;
  if (static_cast<int>(kind) != e.last_kind) {
    // Blanks columns 0 to 65, the detail of the last object included, but leaves the edit mode at
    // 66 to 79 alone.
    print_at(e.window, 0, kViewRows, 0, std::string(66, ' ').c_str());
    int word = kind == kKindExpr ? M_KIND_EXPR
               : kind == kKindSkip ? M_KIND_SKIP
               : kind == kKindText ? M_KIND_TEXT
                                   : M_KIND_BLANK;
    print_at(e.window, kHighlight, kViewRows, 1, msg(word).c_str());
    if (kind == kKindExpr) set_help(M_EXPR_HELP, M_EXPR_HELP2);
    else if (kind == kKindText) set_help(M_TEXT_HELP, M_TEXT_HELP2);
    else set_help(M_BLANK_HELP, M_BLANK_HELP2);
    e.last_kind = kind;
    // The blanking above removed the object's detail, so it must be printed again even for the
    // same code.
    e.last_object = -1;
  }
  if (static_cast<int>(code) != e.last_object) {
    const SectionModel& m = section_model();
    if (kind == kKindExpr) {
      print_text_at(e.window, 0, kViewRows, 12, m.exprs[code & kIndexMask]->text.c_str(), 45);
    } else if (kind == kKindText) {
      int16_t a = m.texts[code & kIndexMask]->attributes;
      std::string letters = std::string(a & kAttrBold ? "B" : "") + (a & kAttrUnderline ? "U" : "");
      print_text_at(e.window, 0, kViewRows, 12, letters.c_str(), 6);
    }
    e.last_object = code;
  }
  print_at(e.window, 0, kViewRows, 66, std::string(14, ' ').c_str());
  print_at(e.window, 0, kViewRows, 67, msg(e.edit_mode == 'i' ? M_MODE_INSERT : 5016).c_str());
  // The flag keeps the help text from covering a message already on the line, and from being sent
  // again at every call.
  if (e.help_line_on && !e.message_shown) {
    clear_message_line();
    message_line(e.help_text.c_str());
    e.message_shown = true;
  }
}

// Shows the help file in pages of 22 lines in a window of its own. painter_main installs it as the
// hot-key help hook; it returns 0 whether or not the file could be shown.
int show_help(int code) {
  (void)code;
  std::string path = painter().base_dir + "bin/korr_pnt.hlp";
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    clear_message_line();
    show(msg(M_HELP_FILE) + " '" + path + "' " + msg(M_NOT_FOUND));
    editor().message_shown = true;
    return 0;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  model_window *w = new_window(nullptr, WIN_TITLED, 24, 80, 0, 0);
  if (!w) return 0;
  show_window(w, msg(M_PAINTER_TITLE).c_str());
  int row = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    // A last line without a line feed moves the position to the end of the text, which ends the
    // loop.
    at = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    print_at(w, 0, row++, 0, line.substr(0, 79).c_str());
    // Pauses here just when more text follows, so a file of exactly 22 lines waits once, after the
    // loop.
    if (row == 22 && at < text.size()) {
      if (wait_acknowledge(w) < 0) break;
      clear_window(w);
      row = 0;
    }
  }
  if (row > 0) wait_acknowledge(w);
  free_window(w);
  // The help window covered the painter's picture, so the next drawing must start from blank rows.
  editor().redraw_level = 2;
  return 0;
}

}  // namespace kor::rpaint
