// korobject's start-up (user, data directory, file server, options,
// window, dictionary), its loop over object names and its end.
#include "tools/data_utilities/object_program.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "tools/data_utilities/object_messages.h"
#include "tools/data_utilities/object_show.h"

namespace kor::datautil {

namespace {

// Runs korobject from start-up to exit. korobject_main prepares the services, reads the options,
// opens window and dictionary, and then loops: a name comes from -o or ask_object_name, and
// handle_object shows the object, asks for C or D and calls the matching action. Window and
// options are shared through run(), which lets object_exit clean up without arguments wherever it
// is called from. The normal end, the usage and the data layer's exit hook all leave through
// object_exit.
constexpr int window_rows = 24, window_columns = 80;
constexpr int clock_column = 56;
constexpr int name_row = 3, name_column = 16, name_length = 30;
constexpr int question_row = 16;
constexpr int work_top = 2, work_rows = 17;  // rows 2 to 18
constexpr int label_column = 2, value_column = 22;
// 80 - 1 - 22 = 57 columns, 22 to 78, so a value leaves the window's last column free.
constexpr size_t value_width = window_columns - 1 - value_column;  // inside the box

struct ObjectRun {
  screen_window *window = nullptr;
  std::string dictionary;  // -d
  std::string object;      // -o: the one object handled
  bool once = false;
};

ObjectRun& run() {
  static ObjectRun r;
  return r;
}

std::string working_directory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// May be called before the window exists, as usage and a failed open_window do; the window part is
// then skipped. std::exit does not unwind the stack, so whatever needs closing has to be closed
// here.
[[noreturn]] void object_exit(int code) {
  ObjectRun& r = run();
  close_dictionaries();
  if (r.window) {
    screen().flush_message_line();
    r.window = nullptr;
    screen().free_root_window();
  }
  shutdown_file_services();
  std::exit(code);
}

void exit_hook(int code) { object_exit(code); }

[[noreturn]] void usage(const char *argv0) {
  const char *slash = std::strrchr(argv0, '/');
  screen().display_message_fmt("%s: %s [-o %s] [-d %s]", get_msg(m_usage_word), slash ? slash + 1 : argv0,
                               get_msg(m_object_arg), get_msg(m_dictionary_arg));
  object_exit(-1);
}

// -o and -d each take the next argument, in the order of their letters;
// any other letter, or an argument left over, is the usage.
void read_options(int argc, char **argv) {
  ObjectRun& r = run();
  int next = 1;
  while (next < argc) {
    const char *arg = argv[next++];
    if (arg[0] != '-') usage(argv[0]);
    for (const char *letter = arg + 1; *letter; ++letter) {
      // With "-od ord dict" the o takes ord and the d takes dict. usage does not return, so
      // argv[next++] below is reached only while an argument is left.
      if ((*letter != 'o' && *letter != 'd') || next >= argc) usage(argv[0]);
      if (*letter == 'o') {
        r.object = argv[next++];
        r.once = true;
      } else {
        r.dictionary = argv[next++];
      }
    }
  }
}

void open_window() {
  ObjectRun& r = run();
  r.window = screen().new_window(nullptr, 0, window_rows, window_columns, 0, 0);
  if (!r.window) object_exit(-1);
  screen().show_window(r.window, get_msg(m_object_title));
  screen().clear_window(r.window);
  screen().print_at(r.window, 0, 0, clock_column, time_24(clock_now()).c_str());
  screen().draw_box(r.window, 0, 1, 0, 1, window_columns);
}

// The dictionary and where the files are, in the box at the foot.
void show_setting() {
  ObjectRun& r = run();
  screen().draw_box(r.window, 0, 19, 1, 4, window_columns - 1);
  screen().print_at(r.window, 0, 20, label_column, get_msg(m_dictionary_label));
  // Shows the last of the open dictionaries, so open_dictionary must have run before.
  screen().print_at(r.window, 0, 20, value_column, fitted_path(dict_path(dict_count() - 1), value_width).c_str());
  const char *server = std::getenv("KORSERVER");
  // A KORSERVER that is set but empty counts as local, and the working directory is shown instead.
  bool remote = server && *server;
  screen().print_at(r.window, 0, 21, label_column, get_msg(remote ? m_host_label : m_directory_label));
  screen().print_at(r.window, 0, 21, value_column,
                    fitted_path(remote ? server : working_directory(), value_width).c_str());
}

std::string lower_case(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a letter outside ASCII can
  // be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const char *text) {
  std::string s(text);
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // For "  ord " first is 2 and the last non-blank is 4, so 4 - 2 + 1 = 3 characters are kept.
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool is_escape(int key) { return key == KEY_ESCAPE || key == KEY_ESCAPE_ALL; }

// One object: shown, then created, reset or deleted as the user answers.
void handle_object(const std::string& name) {
  ObjectRun& r = run();
  ObjectFile file;
  bool exists = false;
  if (!show_object(r.window, name, file, exists)) return;
  // Tested after show_object, so a user below level 8 can still look at an object whose own level
  // allows it.
  if (user_profile().security_level < 8) {
    screen().display_message_fmt("%s", get_msg(m_need_level_8));
    return;
  }
  // An answer of 0 matches neither branch below and leaves the file alone.
  char answer = ask_create_or_delete(r.window, exists);
  if (answer == 'C') create_or_reset(file, exists);
  else if (answer == 'D') delete_file(file);
}

}  // namespace

bool ask_object_name(screen_window *w, std::string& name) {
  screen().print_at(w, 0, name_row, 0, get_msg(m_name_prompt));
  for (;;) {
    char buffer[name_length + 1] = {};
    int n = screen().input_at(w, 0, name_row, name_column, buffer, name_length);
    if (is_escape(n)) return false;
    // Other negative results ask again without a beep, before the buffer is looked at.
    if (n < 0) continue;
    name = lower_case(trimmed(buffer));
    if (!name.empty()) return true;
    screen().beep();
  }
}

// Delete is offered only when the file exists. The input field starts one column after the
// question: "(C)reate/reset?" has 15 characters, so the answer is typed at column 16, or at 33
// with the delete part.
char ask_create_or_delete(screen_window *w, bool file_exists) {
  std::string question = get_msg(m_create_choice);
  if (file_exists) question += get_msg(m_delete_choice);
  question += "?";
  for (;;) {
    screen().clear_window_area(w, question_row, 0, 1, window_columns, 0);
    screen().print_at(w, 0, question_row, 0, question.c_str());
    char answer[2] = "C";
    int n = screen().input_at(w, 0, question_row, int(question.size()) + 1, answer, 1);
    if (is_escape(n)) return 0;
    if (n < 0) continue;
    char c = char(std::toupper(static_cast<unsigned char>(answer[0])));
    if (c == 'C') return 'C';
    if (c == 'D') {
      // D without a file also ends the question with 0, after a message, so the caller cannot tell
      // it from an escape.
      if (file_exists) return 'D';
      screen().display_message_fmt("%s", get_msg(m_file_missing));
      return 0;
    }
    screen().display_message_fmt("%s", get_msg(m_answer_c_or_d));
  }
}

void korobject_main(int argc, char **argv) {
  install_object_messages();
  DataHooks hooks;
  // Set before the calls below, so that an exit requested by the data layer also goes through
  // object_exit.
  hooks.prog_exit = exit_hook;
  set_data_hooks(hooks);
  screen().init_root_window();
  load_user_profile(false);
  std::string cwd = working_directory();
  set_data_directory(nullptr, cwd.c_str());
  get_server_info();
  read_options(argc, argv);
  ObjectRun& r = run();
  open_window();
  open_dictionary(r.dictionary.empty() ? nullptr : r.dictionary.c_str(), true);
  show_setting();
  for (;;) {
    // Clears rows 2 to 18 only; the title line above and the setting box from row 19 stay up
    // between objects.
    screen().clear_window_area(r.window, work_top, 0, work_rows, window_columns, 0);
    std::string name;
    if (r.once) {
      name = lower_case(r.object);
      screen().print_at(r.window, 0, name_row, 0, get_msg(m_name_prompt));
      screen().print_at(r.window, 0, name_row, name_column, name.c_str());
    } else if (!ask_object_name(r.window, name)) {
      break;
    }
    handle_object(name);
    // With -o there is one pass, whatever became of the object; otherwise an unknown name just
    // leads back to the prompt.
    if (r.once) break;
  }
  object_exit(0);
}

}  // namespace kor::datautil
