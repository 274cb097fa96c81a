// The review screen: the page lines of the current page, the heading
// row, the report lines cut to the window and drawn at the display scale,
// the button row and its commands, and the search over the pages.
#include "tools/report_manager/review.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/print/printer.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/line_decode.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

// Shows a text report on the screen one page at a time. show_report opens the report, gives an XML
// one to the viewer, and for the rest fills a review_state that review_loop works on: draw the
// page, wait for a choice, run its command. The commands change the state, and a change of page
// goes through go_to_page, which moves the shared reader behind report() and reloads the lines.
// The reader must hold a page's first line before load_page runs, so a seek comes first.
constexpr int kWindowRows = 23;
constexpr int kNarrow = 80;
constexpr int kWidest = 132;
constexpr int kLevelLimit = 99;
constexpr int kSearchLength = 40;
// A window step is ten columns less than the narrow display, so two neighbouring windows share ten
// columns: 0 to 79, then 70 to 149.
constexpr int kWindowStep = 70, kSideStep = 10;

// The values start at 1 because command_of gives 0 for a key without a command.
enum command : int16_t {
  kNextScreen = 1, kPrevScreen, kNextPage, kPrevPage, kSkip, kGoto, kFind, kHold,
  kScale, kWindow, kLeft, kRight,
};

struct button_def {
  command key;
  uint32_t label, help;
};
// The order matters: a narrow report gets only the first eight entries, so the commands for wide
// reports must stay last.
const button_def kButtons[] = {
    {kNextScreen, 14, 11246}, {kPrevScreen, 15, 11247}, {kNextPage, 11248, 11249},
    {kPrevPage, 11250, 11251}, {kSkip, 11252, 11253},    {kGoto, 11254, 11255},
    {kFind, 11256, 11257},     {kHold, 11258, 11259},    {kScale, 11432, 11433},
    {kWindow, 11260, 11261},   {kLeft, 11262, 11263},    {kRight, 11264, 11265},
};
constexpr int kNarrowButtons = 8;

// first and held are indexes into lines: the lines before held stay on the top rows, and the
// screen goes on from first. The commands that scroll keep first from falling below held.
struct review_state {
  model_window *w = nullptr;
  std::vector<std::string> lines;   // the current page's display lines
  bool last_page = false;           // the page ends the report
  int page = 1;
  int first = 0;
  int held = 0;
  int column = 0;                   // the first report column shown
  int width = kNarrow;              // display width
  int scale = 100;
  int report_width = 0;
  int text_rows = 0;                // rows 1 .. text_rows hold lines
  std::string search;
  menu_item buttons[12];
  int button_count = 0;
};

// At least 1, since draw_page divides by it and the paging commands step by it, even when the held
// lines fill all the rows. With 20 rows and 3 held lines it is 17.
int per_screen(const review_state& s) { return std::max(1, s.text_rows - s.held); }
int line_count(const review_state& s) { return static_cast<int>(s.lines.size()); }

void say(int message) { report_message(get_msg(message)); }

// The lines of the page whose first line the reader holds.
void load_page(review_state& s) {
  current_report& r = report();
  s.lines.clear();
  s.last_page = false;
  for (;;) {
    // A line above the level limit is left out of the display but has still been read, so the page
    // break after it is found as usual.
    if (r.level <= kLevelLimit) s.lines.push_back(decode_line(r.line));
    if (read_spool_line(kLineSize) == 0) {
      // The end message becomes a line of the page, so it is counted, scrolled and drawn like the
      // report's own lines.
      s.lines.push_back(get_msg(11271));
      s.last_page = true;
      return;
    }
    // The line just read already belongs to the next page. It is not added here but stays in the
    // reader.
    if ((!r.line.empty() && r.line[0] == '\f') || r.page_break_by_count) return;
  }
}

// Goes to page n, or to the last page reached when there is none: true
// when page n was reached.
bool go_to_page(review_state& s, int n) {
  n = std::max(1, n);
  bool reached = seek_page(n) == 1;
  if (reached) {
    s.page = n;
  } else {
    // The failed seek read on to the report's end, so the reader's page number is the last one
    // there is. A second seek goes back to its first line, which load_page needs. Asked for page 9
    // of 4, this loads page 4 and gives false.
    s.page = std::max(1, report().page);
    seek_page(s.page);
  }
  load_page(s);
  return reached;
}

// The heading's first part without the doubled colon of a prompt that
// already ends in one.
std::string heading_text() {
  std::string prompt = get_msg(11272);
  // The format below puts its own colon after the prompt.
  if (!prompt.empty() && prompt.back() == ':') prompt.pop_back();
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s: %s  -  %s", prompt.c_str(), report().file_name.c_str(),
                report().title.c_str());
  return buf;
}

void draw_line(review_state& s, int row, const std::string *line) {
  std::string shown;
  // The test keeps substr from starting past the line's end, which would throw. A line that ends
  // before the first shown column is drawn blank.
  if (line && static_cast<int>(line->size()) > s.column)
    shown = line->substr(static_cast<size_t>(s.column), static_cast<size_t>(s.width));
  // Padding to the full width lets a short line cover the whole row.
  shown.resize(static_cast<size_t>(s.width), ' ');
  print_text_at_d(s.w, 0, row, 0, shown.c_str(), s.width, s.scale, 0, 0);
}

void draw_page(review_state& s) {
  char buf[64];
  // The three parts of row 0 take 58, 11 and 11 columns, which fill the narrow display of 80.
  print_text_at(s.w, 0, 0, 0, heading_text().c_str(), 58);
  if (s.held > 0) std::snprintf(buf, sizeof buf, "%s %-2d", get_msg(11258), s.held);
  else std::snprintf(buf, sizeof buf, "%11s", "");
  print_text_at(s.w, 0, 0, 58, buf, 11);
  // Counts screens within the page, the held lines left out. With 2 held lines, 18 lines a screen
  // and first at 20, (20 - 2) / 18 + 1 gives screen 2, shown on page 3 as "3.2".
  int screen_no = std::max(0, s.first - s.held) / per_screen(s) + 1;
  std::snprintf(buf, sizeof buf, " %s %d.%d", get_msg(11273), s.page, screen_no);
  print_text_at(s.w, 0, 0, 69, buf, 11);
  int row = 1;
  for (; row <= s.held && row <= s.text_rows; ++row)
    draw_line(s, row, row - 1 < line_count(s) ? &s.lines[static_cast<size_t>(row - 1)] : nullptr);
  // Starts no earlier than the held count, so that a held line is not drawn a second time below
  // the held rows.
  for (int i = std::max(s.first, s.held); row <= s.text_rows; ++row, ++i)
    draw_line(s, row, i < line_count(s) ? &s.lines[static_cast<size_t>(i)] : nullptr);
}

// The buttons on one row when they fit the window, else over two rows
// (the report then has one row less).
void lay_out_buttons(review_state& s, int screen_rows) {
  s.button_count = s.report_width > kNarrow ? 12 : kNarrowButtons;
  std::vector<int> widths;
  // Each button adds its width and one blank; starting at -1 takes off the blank after the last.
  // Widths 5, 6 and 7 give 20.
  int total = -1;
  for (int i = 0; i < s.button_count; ++i) {
    menu_item& b = s.buttons[i];
    b = menu_item{};
    b.label_message = kButtons[i].label;
    b.help_message = kButtons[i].help;
    b.key_code = kButtons[i].key;
    widths.push_back(menu_label_width(get_msg(static_cast<int>(b.label_message))));
    total += widths.back() + 1;
  }
  bool one_row = total <= s.width;
  // Twelve buttons split into six and six, eight into four and four.
  int split = one_row ? s.button_count : (s.button_count + 1) / 2;
  // Depends on the button rows: a screen of 24 rows leaves 21 for lines above one button row, or
  // 20 above two.
  s.text_rows = screen_rows - 3 - (one_row ? 0 : 1);
  for (int part = 0; part < (one_row ? 1 : 2); ++part) {
    int from = part == 0 ? 0 : split, to = part == 0 ? split : s.button_count;
    int used = -1;
    for (int i = from; i < to; ++i) used += widths[static_cast<size_t>(i)] + 1;
    // Centres the row: 60 columns of buttons in a width of 80 start at column 10. A row wider than
    // the window starts at 0.
    int column = std::max(0, (s.width - used) / 2);
    int row = one_row ? kWindowRows - 1 : kWindowRows - 2 + part;
    for (int i = from; i < to; ++i) {
      s.buttons[i].row = static_cast<int16_t>(row);
      s.buttons[i].column = static_cast<int16_t>(column);
      column += widths[static_cast<size_t>(i)] + 1;
    }
  }
}

// A dialog of one field; true when the user ended it with a value.
bool ask(int title, int prompt, int help, char *value, int width, int height, int box_width,
         const std::function<int(char *)>& check) {
  dialog_text text;
  text.row = 1;
  text.column = 1;
  text.message = static_cast<uint32_t>(prompt);
  int prompt_width = static_cast<int>(std::strlen(get_msg(prompt)));
  dialog_field field;
  field.row = 1;
  // The prompt starts at column 1, so this leaves one blank after it: a prompt of 10 characters
  // puts the field at column 12.
  field.column = 2 + prompt_width;
  // The dialog works on the caller's buffer, which must hold width characters and the ending null.
  field.value = value;
  field.width = width + 1;
  field.input_length = width;
  field.check = check;
  field.help_message = help;
  int rc = dialog_form_box(height, box_width, -1, -1, get_msg(title), &text, 1, &field, 1,
                           nullptr, 0, 0, nullptr, -1);
  return rc != KEY_ESCAPE;
}

// Moves on within the page while lines remain, then to the next page. With 50 lines, 20 a screen
// and first at 40, the next start of 60 is past the end, so the next page is loaded.
void next_screen(review_state& s) {
  int next = s.first + per_screen(s);
  if (next < line_count(s)) {
    s.first = next;
  } else if (!s.last_page && go_to_page(s, s.page + 1)) {
    s.first = s.held;
  }
}

// Stays within the page: a step that would pass the top stops at the first line after the held
// ones and says so.
void prev_screen(review_state& s) {
  s.first -= per_screen(s);
  if (s.first < s.held) {
    say(11267);
    s.first = s.held;
  }
}

void next_page(review_state& s) {
  if (!s.last_page && go_to_page(s, s.page + 1)) s.first = s.held;
}

void prev_page(review_state& s) {
  if (s.page <= 1) return say(11268);
  go_to_page(s, s.page - 1);
  s.first = s.held;
}

void skip_pages(review_state& s) {
  char value[12] = "0";
  if (!ask(11028, 11029, 11030, value, 10, 3, 40, check_skip)) return;
  int k = std::atoi(value);
  if (k == 0) return;
  // An unknown page count is taken as 1, because clamp needs an upper bound no lower than its
  // lower one. From page 3 of 12, a skip of -10 ends at 1 and a skip of 100 at 12.
  int pages = report().page_count > 0 ? report().page_count : 1;
  long target = std::clamp<long>(static_cast<long>(s.page) + k, 1, pages);
  go_to_page(s, static_cast<int>(target));
  s.first = s.held;
}

void goto_page(review_state& s) {
  char value[12];
  std::snprintf(value, sizeof value, "%d", s.page);
  if (!ask(11031, 11032, 11033, value, 10, 3, 40, check_from_page)) return;
  int n = std::max(1, std::atoi(value));
  // Entering the page already shown leaves the scroll position alone.
  if (n == s.page) return;
  go_to_page(s, n);
  s.first = s.held;
}

void hold_lines(review_state& s) {
  char value[12];
  std::snprintf(value, sizeof value, "%d", s.held);
  if (!ask(11034, 11035, 11036, value, 10, 3, 40, check_hold_lines)) return;
  s.held = std::atoi(value);
  // Raises first past lines that are now held; when fewer lines are held, first stays where it is.
  if (s.first < s.held) s.first = s.held;
}

void change_scale(review_state& s) {
  char value[12];
  std::snprintf(value, sizeof value, "%d", s.scale);
  if (!ask(11433, 11429, 0, value, 10, 3, 44, check_scale)) return;
  int scale = std::atoi(value);
  if (scale == s.scale) return;
  s.scale = scale;
  // Clears the report rows but not the heading row, so that nothing drawn at the old scale is left
  // around the new text.
  clear_window_area(s.w, 1, 0, s.text_rows, s.width, 1);
}

void keep_column_in_range(review_state& s) {
  // The furthest column is the report's width less 79: for 132 columns it is 53. A report narrower
  // than 80 has no upper limit here.
  if (s.report_width >= kNarrow) s.column = std::min(s.column, s.report_width - (kNarrow - 1));
  s.column = std::max(0, s.column);
}

// Does page line i hold the search text?
bool line_matches(const review_state& s, int i) {
  return text_matches(s.lines[static_cast<size_t>(i)], s.search);
}

// The search from the line after the screen through the following pages.
void find_text(review_state& s) {
  char value[kSearchLength + 1] = {};
  std::snprintf(value, sizeof value, "%s", s.search.c_str());
  if (!ask(11070, 11071, 11072, value, kSearchLength, 4, 56, nullptr)) return;
  // Trailing blanks are dropped, so an entry of blanks alone counts as no search; leading blanks
  // remain part of the text.
  s.search = value;
  while (!s.search.empty() && s.search.back() == ' ') s.search.pop_back();
  if (s.search.empty()) return;
  screen().message_line(get_msg(11117));
  int last = s.first + per_screen(s);
  // A hit already on the screen only brings a message; the search itself still goes on after the
  // screen.
  for (int i = s.first; i < last && i < line_count(s); ++i)
    if (line_matches(s, i)) {
      say(11449);
      break;
    }
  // The starting place is kept because go_to_page changes the page as the search moves on.
  int page = s.page, first = s.first, from = last;
  for (;;) {
    for (int i = from; i < line_count(s); ++i)
      if (line_matches(s, i)) {
        s.first = i;
        screen().clear_message_line();
        return;
      }
    if (s.last_page || !go_to_page(s, s.page + 1)) break;
    // Later pages are searched from their first line, held lines included. A hit among those needs
    // no scrolling, since draw_page shows them anyway.
    from = 0;
  }
  screen().clear_message_line();
  say(11269);
  if (s.page != page) go_to_page(s, page);
  s.first = first;
}

void run_command(review_state& s, int command) {
  switch (command) {
    case kNextScreen: next_screen(s); break;
    case kPrevScreen: prev_screen(s); break;
    case kNextPage: next_page(s); break;
    case kPrevPage: prev_page(s); break;
    case kSkip: skip_pages(s); break;
    case kGoto: goto_page(s); break;
    case kFind: find_text(s); break;
    case kHold: hold_lines(s); break;
    case kScale: change_scale(s); break;
    case kWindow:
      // Steps right while columns remain beyond the 80 in view, else goes back to the left edge.
      // For a width of 132, column 0 goes to 70, cut to 53; the next step finds 53 + 80 past the
      // end and gives 0.
      s.column = s.column + kNarrow < s.report_width ? s.column + kWindowStep : 0;
      keep_column_in_range(s);
      break;
    case kLeft: s.column -= kSideStep, keep_column_in_range(s); break;
    case kRight: s.column += kSideStep, keep_column_in_range(s); break;
    default: break;
  }
}

// The command of a key of the button row, or 0.
int command_of(review_state& s, int choice) {
  // The choice is either a button's index or a key code, so the index range is tested first.
  if (choice >= 0 && choice < s.button_count) return s.buttons[choice].key_code;
  switch (choice) {
    case KEY_PAGE_DOWN: return kNextScreen;
    case KEY_PAGE_UP: return kPrevScreen;
    default: return 0;
  }
}

void review_loop(review_state& s) {
  int current = 0;
  for (;;) {
    draw_page(s);
    int choice = button_row_select(s.w, s.buttons, s.button_count, current, 1, 0);
    if (choice >= 0 && choice < s.button_count) current = choice;
    if (choice == KEY_ESCAPE) return;
    if (choice == KEY_DOWN) {
      // Scrolling by line stops when the page's last line is on the bottom row and does not change
      // the page: 50 lines with 20 a screen stop at 30.
      if (s.first < line_count(s) - per_screen(s)) ++s.first;
      else say(11266);
    } else if (choice == KEY_UP) {
      if (s.first > s.held) --s.first;
      else say(11267);
    } else {
      run_command(s, command_of(s, choice));
    }
  }
}

}  // namespace

// Tries each start in the line and compares until the first difference. An empty text occurs in
// every line.
bool text_matches(const std::string& line, const std::string& text) {
  // Folds only A to Z, whatever the locale; other bytes must be equal.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (text.empty()) return true;
  if (line.size() < text.size()) return false;
  for (size_t at = 0; at + text.size() <= line.size(); ++at) {
    size_t i = 0;
    while (i < text.size() && fold(line[at + i]) == fold(text[i])) ++i;
    if (i == text.size()) return true;
  }
  return false;
}

namespace {

// A report of a file server is viewed from copies of our own.  The viewer
// hands the page to the desktop's opener, which reads it while the run
// goes on, so the copies stay until the run ends.
struct viewed_copy {
  // Owns the copies, so clearing the list below releases them.
  std::unique_ptr<local_copies> copies;
  pid_t opener = -1;
};
std::vector<viewed_copy> viewed;

constexpr int kOpenerWaitMs = 5000;

// Waits (at most the time given) for the opener to have ended.
void wait_for_opener(pid_t pid) {
  // Signal 0 is not delivered; kill only tells whether the process still exists. A pid of -1, for
  // no known opener, ends the wait at once.
  for (int waited = 0; pid > 0 && waited < kOpenerWaitMs && kill(pid, 0) == 0; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

// The openers are waited for one after another, each with its own limit, before any copy is
// released.
void drop_viewed_copies() {
  for (viewed_copy& v : viewed) wait_for_opener(v.opener);
  viewed.clear();
}

int view_xml_report() {
  current_report& r = report();
  // Read before close_report, since the viewer is told the page count only after the report is
  // closed.
  int pages = r.page_count;
  std::string dir = manager().report_dir;
  std::string path = dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + r.file_name;
  std::unique_ptr<local_copies> copies;
  if (manager().remote) {
    copies = copy_xml_report(r.file_name);
    if (!copies) {
      report_message_fmt("%s '%s'", get_msg(11304), r.file_name.c_str());
      close_report();
      return 0;
    }
    path = copies->report;
  }
  close_report();
  pid_t before = child_state().last_child;
  int rc = pageglass_start(path, 1);
  // Only a child that appeared during the start is taken as the opener; an older one would make
  // the later wait watch the wrong process.
  pid_t opener = child_state().last_child != before ? child_state().last_child : -1;
  // The copies are kept even when the start failed, until drop_viewed_copies.
  if (copies) viewed.push_back({std::move(copies), opener});
  if (rc < 0) return 0;
  pageglass_set_pages(path, pages, 1);
  pageglass_end(path);
  return 1;
}

int show_report(const std::string& name, bool wide) {
  manager_state& m = manager();
  int page_length = m.page_length;
  // The review's page length holds only while the report is opened and is put back before the
  // result is tested, so a failed open does not leave it changed.
  m.page_length = kReviewLinesPerPage;
  int opened = open_report(name, true);
  m.page_length = page_length;
  if (opened < 0) return -1;
  current_report& r = report();
  if (r.xml) return view_xml_report();
  review_state s;
  s.report_width = r.width;
  // Without all three conditions the display stays at 80 columns and scale 100. A report of 200
  // columns gets 132.
  if (wide && m.wide_screen && r.width > kNarrow) {
    s.width = std::min(r.width, kWidest);
    s.scale = settings().review_scale;
  }
  init_root_window();
  s.w = new_window(model().root, 0, kWindowRows, s.width, 0, 0);
  if (!s.w || show_window(s.w, get_msg(11326)) < 0) {
    report_message(get_msg(11083));
    close_report();
    return -1;
  }
  set_window_help_topic(s.w, "bin/korprint", "type_file");
  // Needs the report and display widths set above, and sets the text rows that drawing and paging
  // count on.
  lay_out_buttons(s, screen().state().screen_rows);
  // A start page that is not a number reads as 0, which go_to_page raises to 1.
  go_to_page(s, std::atoi(m.current.from_page.c_str()));
  s.first = 0;
  review_loop(s);
  s.lines.clear();
  remove_reports(true);
  free_window(s.w);
  close_report();
  return 0;
}

}  // namespace kor::report_manager
