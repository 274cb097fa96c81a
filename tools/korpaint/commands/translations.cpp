// Translation mode: the screen's display texts, menu options and confirm
// prompt shown in the other language from the language file (system: the
// source's directory name, program: its base name), a translation typed
// in the "Language translation" box stored at once, for this program
// only or for every program, and the help lines of fields and options
// translated the same way.  The lines of the screen never see a
// translation: only the objects shown do, and leaving the mode loads
// them again from the lines.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/language/language.h"
#include "compiler/objects/dict_reader.h"
#include "tools/korpaint/commands/answer_box.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

constexpr uint16_t KIND_MASK = 0xfe00;
constexpr uint32_t kHighlighted = 0x20;
constexpr uint16_t kUntranslated = ATTR_UNDERLINE, kTranslatedText = ATTR_FOREGROUND,
                   kOption = ATTR_BOLD;
constexpr int kDocHelpType = 3;

// One translatable object as this file handles it: the text shown, the
// default-language text kept while a translation shows, the state, the
// local mark and the attributes; an option's text keeps its quotes.
struct Shown {
  std::string *text = nullptr, *saved = nullptr;
  int16_t *state = nullptr, *local = nullptr;
  uint16_t *attributes = nullptr;
  char kind = 'D';
  bool option = false;
  // The text the language file knows: an option's without its quotes.
  std::string plain(const std::string& t) const { return option ? unquoted_option(t) : t; }
  // A translation as the object shows it: an option's in its quotes.
  std::string shown(const std::string& translation) const {
    if (!option || saved->empty() || (saved->front() != '"' && saved->front() != '\'')) return translation;
    return saved->front() + translation + saved->front();
  }
};

Shown shown_text_of(PaintText& t) {
  return {&t.text, &t.default_text, &t.translation, &t.local_mark, &t.attributes, 'D', false};
}
Shown shown_option_of(PaintOption& o) {
  return {&o.text, &o.default_text, &o.translation, &o.local_mark, &o.attributes, 'O', true};
}
Shown shown_confirm_of(PaintConfirm& c) {
  return {&c.prompt, &c.default_prompt, &c.translation, &c.local_mark, &c.attributes, 'D', false};
}

// The object under the cursor; false when it is none of the three.
bool shown_under_cursor(Shown& s) {
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  PaintTables& t = tables();
  switch (code & KIND_MASK) {
    case KIND_TEXT:
      if (PaintText *x = table_row(t.texts, index)) return s = shown_text_of(*x), true;
      return false;
    case KIND_OPTION:
      if (PaintOption *o = table_row(t.options, index)) return s = shown_option_of(*o), true;
      return false;
    case KIND_CONFIRM: return s = shown_confirm_of(t.confirm), true;
    default: return false;
  }
}

// The language file opened and this program made current; false after
// "Can't open language translation file".
bool open_language() {
  if (lang_open() == 1) {
    lang_set_program(files().dir_name, files().source_path);
    return true;
  }
  lang_close();
  paint_message(msg(M_CANT_OPEN_LANGUAGE));
  return false;
}

// One translation stored, for this program only when local.
int store_translation(const std::string& text, const std::string& other, char kind, bool local) {
  if (!open_language()) return -1;
  lang_set_program_specific(local);
  int r = lang_store(text, other, kind);
  lang_close();
  return r;
}

// The object's translation shown when the file has one; else it is
// underlined and the attribute display goes on.
void look_up(const Shown& s) {
  if (*s.state == 1) return;
  std::string text = s.plain(*s.text);
  std::string found = lang_translate(text, s.kind);
  *s.local = lang_program_specific() ? 1 : 0;
  if (lang_translated()) {
    *s.saved = *s.text;
    *s.text = s.shown(found);
    *s.state = 1;
    if (s.option) *s.attributes = kOption;
    return;
  }
  *s.attributes = kUntranslated;
  paint_state().show_attributes = true;
}

// Every object of the screen looked up; false when the file cannot open.
bool show_translations() {
  if (!open_language()) return false;
  PaintTables& t = tables();
  for (PaintText& x : t.texts)
    if (!(x.flags & OF_FREE)) look_up(shown_text_of(x));
  for (PaintOption& o : t.options)
    if (!(o.flags & OF_FREE)) look_up(shown_option_of(o));
  if (t.confirm.present) look_up(shown_confirm_of(t.confirm));
  lang_close();
  return true;
}

// The other language's name from the code's first letter.
std::string language_name(const std::string& code) {
  char first = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
  return msg(first == 'F' ? M_FRENCH : first == 'G' ? M_GERMAN : M_OTHER);
}

// The translation box (kind 1 an object's text, 2 a field's help line,
// 3 an option's): 1 accepted, -1 cancelled, 0 not opened because no
// other language is named.
int translation_box(int kind, const std::string& text, std::string& other, std::string& local) {
  const char *code = std::getenv("KORLANGUAGE");
  if (!code || !*code) return 0;
  std::vector<BoxLabel> labels = {
      {1, 1, msg(M_DEFAULT_LANGUAGE), kHighlighted}, {3, 1, msg(M_ENGLISH), 0},
      {6, 1, msg(M_OTHER_LANGUAGE), kHighlighted},   {8, 1, language_name(code), 0},
      {11, 1, msg(M_DICTIONARY), kHighlighted},      {13, 1, msg(M_LOCAL_TEXT), 0}};
  std::vector<Answer> a;
  a.push_back(answer_at(0, 4, 81));
  a.back().column = 0;
  a.back().entered = 0;
  a.back().set(text);
  a.push_back(answer_at(0, 9, 81));
  a.back().column = 0;
  a.back().set(other);
  a.push_back(answer_at(0, 13, 4, yes_no_check));
  a.back().column = 20;
  a.back().set(local);
  int title = kind == 1 ? M_TRANSLATION_TITLE : kind == 2 ? M_FIELD_HELP_TITLE : M_OPTION_HELP_TITLE;
  if (!run_box(title, 16, 81, a, labels)) return -1;
  std::string typed = a[1].value.data();
  std::size_t end = typed.find_last_not_of(' ');
  other = end == std::string::npos ? "" : typed.substr(0, end + 1);
  local = a[2].text();
  return 1;
}

// The help text a help clause gives: a quoted one without its quotes and
// what follows the closing one, cut to 80.
std::string help_line(std::string help) {
  if (!help.empty() && (help[0] == '"' || help[0] == '\'')) {
    char q = help[0];
    help.erase(0, 1);
    std::size_t last = help.rfind(q);
    if (last != std::string::npos) help.resize(last);
  }
  return help.substr(0, kLangTextMax);
}

// The help line dialog of a field (kind 2) or an option (kind 3).
int translate_help(int kind, const std::string& help) {
  if (help.empty()) return -1;
  if (!open_language()) return -1;
  std::string found = lang_translate(help, 'H');
  bool translated = lang_translated();
  std::string local = lang_program_specific() ? "Y" : "N";
  lang_close();
  std::string other = translated ? found : "";
  while (!other.empty() && other.back() == ' ') other.pop_back();
  std::string old_other = other, old_local = local;
  if (translation_box(kind, help, other, local) <= 0) return -1;
  if (other == old_other && local == old_local) return -1;
  store_translation(help, other, 'H', local == "Y");
  return 1;
}

}  // namespace

int switch_translation_display() {
  PaintState& ps = paint_state();
  ps.redraw = true;
  ps.status_redraw = true;
  editor().shown_kind = 0xffff;
  if (ps.translation) {
    if (show_translations()) return editor().column;
    ps.translation = false;
    return -1;
  }
  // The lines hold the default texts only: loading the objects again
  // gives every text, option and prompt back with its own attributes.
  bool changed = session().screen_changed;
  reload_screen_objects();
  session().screen_changed = changed;
  ps.show_attributes = false;
  return editor().column;
}

void leave_translation_mode() {
  PaintState& ps = paint_state();
  if (!ps.translation) return;
  ps.translation = false;
  switch_translation_display();
}

// Called after the objects were loaded again in translation mode.
void reapply_translations() {
  if (paint_state().translation && !show_translations()) paint_state().translation = false;
}

int translate_object_text() {
  Shown s;
  if (!shown_under_cursor(s)) return -1;
  if (*s.state != 1) *s.state = 0;
  bool translated = *s.state == 1;
  std::string text = s.plain(translated ? *s.saved : *s.text);
  std::string other = translated ? s.plain(*s.text) : "";
  std::string local = *s.local ? "Y" : "N";
  std::string old_other = other;
  if (translation_box(1, text, other, local) <= 0 || other == old_other) return -1;
  *s.local = local == "Y" ? 1 : 0;
  if (store_translation(text, other, s.kind, *s.local == 1) != 0) return -1;
  if (!translated) *s.saved = *s.text;
  if (other.empty()) {
    // No translation left: the default text shows, marked.
    *s.text = *s.saved;
    *s.state = 0;
    *s.attributes = kUntranslated;
  } else {
    *s.text = s.shown(other);
    *s.state = 1;
    *s.attributes = s.option ? kOption : kTranslatedText;
  }
  paint_state().show_attributes = true;
  paint_state().redraw = true;
  editor().shown_kind = 0xffff;
  return 1;
}

int translate_field_help() {
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  const PaintField *f = table_row(tables().fields, index);
  if (!f || !find_statement(index, KIND_FIELD)) return -1;
  pass().wanted = 0;
  std::string help = statement().help;
  if (help.empty()) help = dict_help_text(f->name);
  return translate_help(2, help_line(help));
}

int translate_option_help() {
  int index = code_under_cursor() & INDEX_MASK;
  if (!find_statement(index, KIND_OPTION)) return -1;
  pass().wanted = 0;
  return translate_help(3, help_line(statement().option_help));
}

std::string dict_help_text(const std::string& field) {
  DictField f;
  if (!read_field_by_name(-1, field.substr(0, 30), f)) {
    paint_message(msg(M_CANT_ACCESS_FIELD) + " '" + field + "'");
    return "";
  }
  for (const std::string& line : read_documentation_lines(f.dict, kDocHelpType, f.id)) {
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    std::size_t blank = line.find(' ', first);
    std::string head = line.substr(first, 4);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != "help") continue;
    if (blank == std::string::npos || blank >= 78) return "";
    return line.substr(blank + 1, 79);
  }
  return "";
}

}  // namespace kor::korpaint
