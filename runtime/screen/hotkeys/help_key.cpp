// The help keys: the help line first, then the field's documentation in
// the data dictionary (a manual reference, or its help text paged in a
// window), then the program's manual.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/table_files.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"

namespace kor {

namespace {

// Answers the help keys in stages whose progress is kept in one state object, help. run_help_key
// shows the pending help line, then tries show_field_help, then open_program_manual; when these
// have nothing to give, restore_help_context brings back what was shown before, so the round can
// start again. A set new_context marks a new wait and starts the stages afresh. show_field_help
// reads the documentation through doc_file, which has no destructor, so each way out after a
// successful open must close it.
help_state_t help;

constexpr const char *kNoHelp = "Sorry, no help found on this topic";
constexpr const char *kNoHelpWindow = "Can't allocate window for help info";
constexpr const char *kDefaultManual = "korvel";
constexpr int kDocTypeText = 2, kDocTypeManual = 7;
constexpr size_t kDictNameMax = 19;

help_program program_of_current() {
  help_program h;
  ProgFrame *p = current_program();
  // Without a loaded program the result keeps present false, which open_program_manual takes as no
  // manual to open.
  if (!p || !p->loaded()) return h;
  h.present = true;
  const optab::Field paths[3] = {optab::header::dict1_path, optab::header::dict2_path,
                                 optab::header::dict3_path};
  for (int i = 0; i < 3; ++i) h.dict_paths[i] = std::string(p->table.text(p->table.head(paths[i])));
  h.manual = p->help_file;
  h.topic = p->help_context;
  return h;
}

help_program_source program_source = program_of_current;

std::string last_component(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The documentation file of a dictionary, opened read-only; a lack of
// file handles frees one and tries again.  -1 when it cannot be opened.
struct doc_file {
  const dict_descriptor *desc = dict_descriptor_of(dk_documentation);
  int handle = -1;

  bool open(const std::string& path) {
    if (!desc || path.empty()) return false;
    std::string name = path + dict_info(dk_documentation).suffix + "4";
    // Each new try follows a handle that was freed, so the loop ends when none can be freed or the
    // status has another cause.
    for (;;) {
      handle = file_call(op_open, open_readonly, 0, name.data(), desc->record_length,
                         desc->keys->data(), int(desc->keys->size()), *desc->segment);
      if (handle >= 0) return true;
      if (!no_handle_status(iserrno) || !free_file_handle(1, 1)) return false;
    }
  }
  // The line's text, trailing blanks cut; false when there is none.
  bool line(int type, int id, int line_no, std::string& text) {
    // The record carries the key in and the line out: type, id and line number together name one
    // line.
    DictRec d(dk_documentation);
    d.set_num("doc_type", uint32_t(type));
    d.set_num("doc_id", uint32_t(id));
    d.set_num("doc_line_no", uint32_t(line_no));
    if (file_call(op_read, 0, handle, d.data(), dict_info(dk_documentation).buffer_length,
                  desc->keys->data(), 1, *desc->segment) != 0)
      return false;
    text = d.text("doc_line");
    return true;
  }
  void close() {
    if (handle >= 0)
      file_call(op_close, 0, handle, nullptr, 0, desc->keys->data(), 0, *desc->segment);
    handle = -1;
  }
};

// "120,sales": the topic and the manual file; false without a file.
bool manual_reference(const std::string& text, int& topic, std::string& file) {
  // "120, sales " gives topic 120 and the file "sales"; "sales" alone gives topic 0 and the file;
  // "120," has no file and gives false.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  topic = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    topic = topic * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == ',') ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  file = text.substr(i);
  while (!file.empty() && file.back() == ' ') file.pop_back();
  return !file.empty();
}

// Makes the next help key pass the field stage by; restore_help_context can bring the field back
// from help.saved.
void forget_field() { help.has_field = false; }

// Waits under the help window; false when the listing is to end there
// (the help key opened the manual, or Escape).
bool acknowledged(model_window *w) {
  bool was = input().help_pass;
  // Lets the help key come back as a key from the wait, so that it can open the manual here; the
  // former setting is put back because an outer input may have set it.
  input().help_pass = true;
  int key = wait_acknowledge(w);
  input().help_pass = was;
  if (key == KEY_HELP) {
    open_program_manual();
    return false;
  }
  return key != KEY_ESCAPE;
}

// The field's help text, from line 1, paged; false when ended early.
bool list_help_text(model_window *w, doc_file& doc, int id, std::string first) {
  int row = 1;
  std::string text = std::move(first);
  int width = std::max(w->width - 2, 0);
  for (int line_no = 1;;) {
    // The last two rows hold no text: in a window of height 14 the lines fill rows 1 to 11, and
    // the twelfth waits for the user and starts a new page.
    if (row >= w->height - 2) {
      if (!acknowledged(w)) return false;
      clear_window(w);
      row = 1;
    }
    print_at(w, 0, row++, 2, text.substr(0, size_t(width)).c_str());
    // Line numbers must run without a gap, as the first one missing ends the text.
    if (!doc.line(kDocTypeText, id, ++line_no, text)) break;
  }
  return acknowledged(w);
}

// The screen's window, else the current one.
model_window *help_parent() {
  const ScreenFrame *frame = static_cast<const ScreenFrame *>(help.frame);
  if (frame && frame->window) return as_model(frame->window);
  return model().current;
}

}  // namespace

help_state_t& help_state() { return help; }
void reset_help_state() { help = help_state_t{}; }

// A null source brings back the default one. The old source is returned so that the caller can
// restore it.
help_program_source set_help_program_source(help_program_source source) {
  help_program_source old = program_source;
  program_source = source ? source : program_of_current;
  return old;
}
help_program current_help_program() { return program_source(); }

// For "/app/dict/sales" with KORDICT set to "/live/Sales" this gives "/live/Sales", as case does
// not count. With neither variable matching it gives "sales", cut to kDictNameMax characters.
std::string dict_env_name(const char *path) {
  std::string last = last_component(path ? path : "");
  for (const char *name : {"KORDICT", "KORUSRDICT"}) {
    const char *value = std::getenv(name);
    if (value && *value && same_ignoring_case(last_component(value), last)) return value;
  }
  if (last.size() > kDictNameMax) last.resize(kDictNameMax);
  return last;
}

void restore_help_context() {
  if (!help.last.empty()) {
    // The last line becomes pending again, so the next pass of run_help_key shows it and the
    // stages begin anew.
    help.pending = help.last;
    help.shown = true;
  }
  if (help.has_saved) {
    help.field = help.saved;
    help.has_field = true;
  }
  help.frame = screen_top();
}

// Gives 1 whenever a program is present, whatever came of the opening, and 0 without one.
int open_program_manual() {
  help_program p = current_help_program();
  if (!p.present) return 0;
  if (!p.manual.empty())
    show_manual_topic(p.manual.c_str(), p.topic);
  else
    show_manual_topic(kDefaultManual, 0);
  return 1;
}

// A 1 ends the key's work in run_help_key; a 0 sends it on to the manual.
int show_field_help() {
  if (!help.has_field) {
    // With no current field the saved one is dropped too, or restore_help_context would bring back
    // a field already dealt with.
    help.has_saved = false;
    return 0;
  }
  help_field f = help.field;
  if (!f.manual.empty()) {
    show_manual_topic(f.manual.c_str(), f.topic);
    forget_field();
    help.shown = true;
    return 1;
  }
  if (f.dict_index < 0) return 0;
  help_program p = current_help_program();
  // An index above 2 uses the third path, which keeps the access inside the array.
  const std::string& path = p.dict_paths[std::min(f.dict_index, 2)];
  if (path.empty()) return 0;
  // Saved before anything is shown, so that a listing ended early can put the field back.
  help.saved = f;
  help.has_saved = true;
  doc_file doc;
  if (!doc.open(path)) {
    // The second try uses the environment's dictionary or the bare name, and is left out when that
    // is the path that just failed.
    std::string other = dict_env_name(path.c_str());
    if (other == path || !doc.open(other)) {
      forget_field();
      help.has_saved = false;
      display_message(get_msg(10044));
      return 0;
    }
  }
  std::string text, file;
  int topic = 0;
  if (doc.line(kDocTypeManual, f.dict_id, 0, text) && manual_reference(text, topic, file)) {
    doc.close();
    show_manual_topic(file.c_str(), topic);
    forget_field();
    help.shown = true;
    return 1;
  }
  if (!doc.line(kDocTypeText, f.dict_id, 1, text)) {
    doc.close();
    forget_field();
    return 0;
  }
  model_window *w = new_window(help_parent(), 8, 14, 80, 8, 0);
  if (!w) {
    doc.close();
    display_message(kNoHelpWindow);
    return 0;
  }
  show_window(w, (std::string(get_msg(10046)) + f.name).c_str());
  help.window_open = true;
  bool whole = list_help_text(w, doc, f.dict_id, text);
  help.window_open = false;
  doc.close();
  free_window(w);
  forget_field();
  help.shown = true;
  // Ended early, the field and its help line are put back, so the next help key offers them again.
  if (!whole) restore_help_context();
  return 1;
}

int run_help_key(int key) {
  // Tells the caller that the field gives its own help; F1 still goes through the stages below.
  if (help.field_own_help && key != KEY_F1_HELP) return -1;
  if (help.new_context) {
    help.new_context = false;
    help.shown = false;
    // The last line is dropped just when a new one takes its place; otherwise restore_help_context
    // can still bring it back.
    if (!help.pending.empty()) help.last.clear();
    help.has_saved = false;
    help.frame = screen_top();
  }
  for (;;) {
    if (!help.pending.empty()) {
      message_line(help.pending.c_str());
      help.last = std::move(help.pending);
      // A string that was moved from has no certain content, so it is emptied explicitly; the
      // stages rest on pending being empty.
      help.pending.clear();
      help.shown = true;
      return 0;
    }
    // The help window is 80 columns wide, so a narrower screen gets neither it nor the manual.
    if (screen_state().screen_columns >= 80) {
      if (show_field_help()) return 0;
      if (key != KEY_CTRL_HELP && open_program_manual()) return 0;
    }
    restore_help_context();
    if (!help.shown) break;
    // Clearing this allows one more pass. If that pass finds no line to bring back and no field or
    // manual to show, the loop ends with the message.
    help.shown = false;
  }
  message_line(kNoHelp);
  return 0;
}

int help_on_help_key() { return run_help_key(KEY_HELP); }
int help_on_ctrl_f1() { return run_help_key(KEY_CTRL_HELP); }
int help_on_f1() { return run_help_key(KEY_F1_HELP); }

}  // namespace kor
