// The hot-key menu: the installation's command file read into entries,
// the prompt that chooses one by its first letters, the menu of them all
// laid out in columns, and the two built-in entries (the shell, a typed
// command).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/hotkeys/launch.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"

namespace kor {

namespace {

// Lets the user choose a command and runs it. hot_key_menu loads the command file through
// read_lines, take_line and add_hot_key, appends the two built-in entries, and asks for the first
// letters with ask_hot_key, turning to choose_from_menu when the help key is pressed there.
// ask_hot_key answers with an index, with the list's size when nothing was chosen, or with -1 for
// the menu. An index means the same entry in the list, the layout and the menu items, so the list
// must keep its order from the asking to the running.
constexpr int kMsgCommandPrompt = 5013, kMsgHotKeyPrompt = 5014, kMsgMenuTitle = 5015,
              kMsgCommand = 5016, kMsgCommandHelp = 5017, kMsgShellHelp = 5018;
constexpr const char *kNoWindow = "Can't allocate window for command";
constexpr const char *kShellName = "shell";
constexpr int kMenuRows = 20, kScreenWidth = 80, kMinColumnWidth = 15;
// From column 9, 49 characters fill columns 9 to 57 of the 60-column window in typed_command.
constexpr int kCommandInput = 49;

bool blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && blank_or_control(s[a])) ++a;
  while (b > a && blank_or_control(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int user_level() { return user_profile().security_level; }
// The level is a digit character, so '3' asks for a security level of 3 or more.
bool may_use(const hot_key_entry& e) { return e.level - '0' <= user_level(); }

// Opens the command file, freeing a file handle once when the process has
// too many open.
int open_command_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && release_file_handle())
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

// One line of the file: its name before the first separator and the rest.
void take_line(hot_key_list& list, std::string line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
  // Whichever of the two signs comes first ends the name and then parts the rest of the line as
  // well, so a line parted by "|" may hold "~" in its command. A line with neither is passed over.
  size_t sep = line.find_first_of("|~");
  if (sep == std::string::npos) return;
  std::string name = trimmed(line.substr(0, sep));
  if (name.empty()) return;
  add_hot_key(list, name, line.substr(sep + 1), line[sep]);
}

// Reads the lines of an open file; a line longer than the buffer is cut
// there and its rest skipped.
void read_lines(int fd, hot_key_list& list) {
  char block[kHotKeyLineMax + 1];
  // Kept across reads, since a line may begin in one block and end in the next.
  std::string line;
  bool skipping = false;
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      char c = block[i];
      if (c == '\n') {
        take_line(list, line);
        line.clear();
        skipping = false;
      } else if (!skipping) {
        if (line.size() < kHotKeyLineMax) line += c;
        else skipping = true;
      }
    }
  }
  // The last line counts even without a newline at its end.
  if (!line.empty()) take_line(list, line);
}

// A field of the rest: up to the next separator; `at` moves past it.
std::string next_field(const std::string& rest, size_t& at, char separator) {
  // Fields missing at the end come out empty. For "ls|3" the first call gives "ls" and leaves at
  // on 3, the second gives "3" and leaves at on 5, past the size of 4, so further calls give "".
  if (at > rest.size()) return "";
  size_t end = rest.find(separator, at);
  if (end == std::string::npos) end = rest.size();
  std::string field = rest.substr(at, end - at);
  at = end + 1;
  return field;
}

// A field that also ends at a control character.
std::string up_to_control(const std::string& field) {
  std::string out;
  size_t a = 0;
  while (a < field.size() && field[a] == ' ') ++a;
  // The cut comes at the first control character, so a tab and what follows it are dropped, where
  // trimmed would keep a tab inside the text.
  for (size_t i = a; i < field.size() && static_cast<unsigned char>(field[i]) >= ' '; ++i)
    out += field[i];
  return trimmed(out);
}

std::string padded(const std::string& name, int visible) {
  std::string out = name;
  // Filled up by the width menu_label_width gives and not by the string's length, the same measure
  // lay_out_hot_keys uses for its columns.
  for (int n = menu_label_width(name.c_str()); n < visible; ++n) out += ' ';
  return out;
}

// A window of the menu or a prompt, shown with its title; null after the
// message when it cannot be made.
model_window *menu_window(int height, int width, int row, int column, const char *title) {
  model_window *w = new_window(model().active, 0, height, width, row, column);
  if (!w) {
    display_message(kNoWindow);
    return nullptr;
  }
  show_window(w, title);
  return w;
}

// The prompt's window: 3 lines at the screen's sixth row from the bottom.
model_window *prompt_window(int width, const char *title) {
  int row = screen_state().screen_rows - 6;
  return menu_window(3, width, row < 0 ? 0 : row, 9, title);
}

// The "Command" entry: the command typed, then run.
bool typed_command(const std::string& title) {
  model_window *w = prompt_window(60, title.c_str());
  if (!w) return false;
  print_at(w, 0, 1, 0, get_msg(kMsgCommandPrompt));
  char buffer[kCommandInput + 1] = {};
  int n = input_at(w, 0, 1, 9, buffer, kCommandInput);
  free_window(w);
  // An n of 0 or less means nothing was typed or a key ended the input; both give an empty
  // command, and nothing is run.
  std::string command = n > 0 ? trimmed(std::string(buffer, size_t(n))) : "";
  if (command.empty()) return false;
  run_os_command(command, "", 'y');
  return true;
}

// Added without the level test of add_hot_key. hot_key_menu knows these two by name, not by place
// or mode, so the names here must stay equal to kShellName and the kMsgCommand text.
void add_built_ins(hot_key_list& list) {
  list.push_back({kShellName, "", '0', "", 'X', get_msg(kMsgShellHelp)});
  list.push_back({get_msg(kMsgCommand), "", '0', "", 'Y', get_msg(kMsgCommandHelp)});
}

// The menu of every entry; the index chosen, or a key below 0.
int choose_from_menu(hot_key_list& list) {
  hot_key_layout layout = lay_out_hot_keys(list);
  // Sized by the places laid out, which can be fewer than the list when the screen is full.
  std::vector<menu_item> items(layout.places.size());
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].row = static_cast<int16_t>(layout.places[i].row);
    items[i].column = static_cast<int16_t>(layout.places[i].column);
    items[i].min_level = static_cast<int16_t>(list[i].level - '0');
    // The items point into the strings of layout and list, so both must stay unchanged until
    // menu_select returns.
    items[i].label = layout.places[i].label.c_str();
    items[i].help = list[i].description.c_str();
  }
  model_window *w = menu_window(layout.rows + 1, std::max(layout.width, kMinColumnWidth), 1, 0,
                                get_msg(kMsgMenuTitle));
  if (!w) return KEY_ESCAPE;
  int chosen = menu_select(w, items.data(), static_cast<int>(items.size()), 0, 1,
                           layout.column_width - 1);
  free_window(w);
  // Keys below 0 pass through as they are; an index past the items becomes KEY_ESCAPE.
  return chosen < static_cast<int>(items.size()) ? chosen : KEY_ESCAPE;
}

}  // namespace

std::string hot_key_file(bool *from_env) {
  const char *named = std::getenv("KORCMND");
  // A KORCMND set to nothing counts as not set. The pointer may be null when the caller does not
  // need to know.
  if (from_env) *from_env = named && *named;
  if (named && *named) return named;
  return install_dirs().lib + "korcmnd";
}

void load_hot_keys(hot_key_list& list) {
  bool from_env = false;
  std::string path = hot_key_file(&from_env);
  int fd = open_command_file(path);
  // The second place is tried just for the default path; a file named by the environment is not
  // replaced by another.
  if (fd < 0 && !from_env) {
    std::string net = install_dirs().net_lib + "korcmnd";
    if (net != path) {
      int first = errno;
      fd = open_command_file(net);
      // The message below names the first path, so the error of that path is put back over the
      // second one.
      if (fd < 0) errno = first;
    }
  }
  // The list is left as it was, so the built-in entries can still be offered.
  if (fd < 0) {
    screen().display_message_now_fmt("Error %d opening '%s'", errno, path.c_str());
    return;
  }
  read_lines(fd, list);
  close(fd);
}

bool add_hot_key(hot_key_list& list, const std::string& name, const std::string& rest,
                 char separator) {
  hot_key_entry e;
  e.name = name;
  size_t at = 0;
  // The order of these calls is the order of the fields, as each moves at: "ls -l|3|/tmp|x|List
  // files" gives the command, level '3', directory "/tmp", mode 'x' and the description.
  e.command = trimmed(next_field(rest, at, separator));
  std::string level = up_to_control(next_field(rest, at, separator));
  // One digit counts, so "12" gives '1'; an empty field or one that starts with another sign gives
  // '0', open to a user of level 0.
  e.level = !level.empty() && std::isdigit(static_cast<unsigned char>(level[0])) ? level[0] : '0';
  // An entry above the user's level is not added, so neither the prompt nor the menu shows it.
  if (!may_use(e)) return false;
  e.directory = up_to_control(next_field(rest, at, separator));
  std::string mode = trimmed(next_field(rest, at, separator));
  e.mode = mode.empty() ? 0 : mode[0];
  e.description = trimmed(next_field(rest, at, separator));
  list.push_back(std::move(e));
  return true;
}

hot_key_layout lay_out_hot_keys(const hot_key_list& list) {
  hot_key_layout l;
  int longest = 0;
  for (const hot_key_entry& e : list) longest = std::max(longest, menu_label_width(e.name.c_str()));
  // The extra column keeps neighbouring labels apart, as they are padded to the width less 1.
  l.column_width = std::max(longest + 1, kMinColumnWidth);
  for (size_t i = 0; i < list.size(); ++i) {
    // Entries run down 20 rows and then go to the next column. With a column width of 21, entry 45
    // lands on row 5 at column 2 * 21 = 42.
    int column = static_cast<int>(i) / kMenuRows * l.column_width;
    // A column must fit whole: at width 21 the last start allowed is 80 - 21 = 59, so columns
    // begin at 0, 21 and 42, and entries from 60 on are left out.
    if (column > kScreenWidth - l.column_width) break;
    l.places.push_back({static_cast<int>(i) % kMenuRows, column,
                        padded(list[i].name, l.column_width - 1)});
    l.width = column + l.column_width;
  }
  int n = static_cast<int>(l.places.size());
  l.rows = n <= kMenuRows ? n : kMenuRows;
  return l;
}

int ask_hot_key(const hot_key_list& list) {
  int count = static_cast<int>(list.size());
  const char *title = get_msg(kMsgHotKeyPrompt);
  model_window *w = prompt_window(40, title);
  if (!w) return count;
  print_at(w, 0, 1, 0, title);
  std::string typed;
  // Stays at the list's size, meaning nothing chosen, unless the help key or a sole match changes
  // it; using up kHotKeyTyped letters with several matches left ends that way too.
  int result = count;
  input_state& in = input();
  while (static_cast<int>(typed.size()) < kHotKeyTyped) {
    print_line_at(w, 0, 1, 9, typed.c_str(), kHotKeyTyped);
    set_window_cursor(w, 1, 9 + static_cast<int>(typed.size()));
    bool pass = in.help_pass;
    // Lets the help key come back from get_window_key, where it asks for the menu of all entries.
    in.help_pass = true;
    int key = get_window_key(w);
    in.help_pass = pass;
    if (key < 0 || (key == KEY_ENTER && typed.empty())) {
      clear_message_line();
      result = key == KEY_HELP ? -1 : count;
      break;
    }
    if (key == 8) {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    if (key < ' ' || key > 255) {
      beep();
      continue;
    }
    typed += static_cast<char>(std::tolower(key));
    // Counted anew after each letter, without regard to case: with "Mail" and "Make", "ma" leaves
    // two matches and a "k" leaves one, which is taken at once without Enter.
    int found = -1, matches = 0;
    for (int i = 0; i < count; ++i) {
      if (!may_use(list[i])) continue;
      if (lower(list[i].name.substr(0, kHotKeyTyped)).compare(0, typed.size(), typed) != 0)
        continue;
      if (++matches == 1) found = i;
    }
    if (matches == 1) {
      result = found;
      break;
    }
    // The letter that matched nothing stays in the prompt until it is taken back with Backspace.
    if (matches == 0) beep();
  }
  free_window(w);
  return result;
}

// An index outside the list does nothing. The screen is suspended before the command starts, so
// the order of the two calls matters.
void run_hot_key(const hot_key_list& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  const hot_key_entry& e = list[static_cast<size_t>(index)];
  screen().suspend_screen();
  run_os_command(e.command, e.directory, e.mode);
}

// Gives 1 when an entry was run and 0 when none was chosen or no command was typed.
int hot_key_menu() {
  ScreenState& s = screen_state();
  // The help line belongs to the input that was interrupted, so it is kept aside, emptied for the
  // prompts here and put back at the end.
  std::string help = s.input_help_line;
  s.input_help_line.clear();
  hot_key_list list;
  load_hot_keys(list);
  add_built_ins(list);
  int count = static_cast<int>(list.size());
  int chosen = ask_hot_key(list);
  if (chosen == -1) chosen = choose_from_menu(list);
  int result = 0;
  // A key below 0 from the menu and the size returned by the prompt both fall outside this range,
  // so leaving either one runs nothing.
  if (chosen >= 0 && chosen < count) {
    result = 1;
    std::string label = list[static_cast<size_t>(chosen)].name;
    if (label == kShellName) run_os_command("", "", 'x');
    else if (label == get_msg(kMsgCommand)) result = typed_command(label) ? 1 : 0;
    else run_hot_key(list, chosen);
  }
  s.input_help_line = help;
  return result;
}

}  // namespace kor
