// The f command on a blank cell: the pickers that lead to the field to
// place (the objects of the screen or of the dictionary, the fields of an
// object, the fields defined in code), the display-only question, and
// the field placed as an input field or a displayed expression.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "compiler/driver/hooks.h"
#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/user.h"
#include "runtime/data/dictionary/dict_records.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/screen/dialogs.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/commands/pick_list.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

// What the pickers leave for the additions.
struct Picked {
  std::string object;
  std::string field;
  // -1 stands for no subscript, otherwise it lies in 1 to 32767.
  int16_t subscript = -1;
  bool typed = false;  // the field came from "Other-field"
};
// One record shared by all the pickers and kept between calls: an object chosen in one list is
// what list_object_fields opens next.
Picked& picked() {
  static Picked p;
  return p;
}

// Names filled by collect_key_fields for the object being listed and read by the key_field hook
// that run_list installs. The list is only searched, so a name that occurs in two keys may stand
// in it twice.
std::vector<std::string>& key_fields() {
  static std::vector<std::string> k;
  return k;
}

// A field of n occurrences as n entries with the subscripts 1 to n.
void add_occurrences(std::vector<paint::PickerEntry>& out, const std::string& name, int occurs,
                     const std::string& prefix = "") {
  // A count of 0 or 1 gives a single entry with the value -1, which run_list later copies as "no
  // subscript".
  if (occurs <= 1) {
    out.push_back({name, prefix, -1});
    return;
  }
  // The upper bound keeps the cast to int16_t from overflowing. A field x with 3 occurrences
  // becomes x 1, x 2 and x 3.
  for (int i = 1; i <= occurs && i <= 0x7fff; ++i)
    out.push_back({name, prefix, static_cast<int16_t>(i)});
}

// Name and subscript must both agree, so placing x 2 marks only that occurrence and leaves x 1 and
// x 3 unmarked. Table rows flagged OF_FREE are skipped, and a subscript of 0 never counts as
// placed.
bool on_screen(const paint::PickerEntry& e) {
  for (const PaintField& f : tables().fields)
    if (!(f.flags & OF_FREE) && f.name == e.name && f.subscript != 0 && f.subscript == e.value)
      return true;
  return false;
}

// Only the line's letters are folded, so the word must be given in lower case. The character after
// the word may not be a letter or digit: "  Field x" begins with "field", "fields x" does not.
// Blank lines match nothing.
bool begins_with(const std::string& line, const char *word) {
  std::size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) return false;
  std::size_t n = std::strlen(word);
  if (line.size() < a + n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(line[a + i])) != word[i]) return false;
  return line.size() == a + n || !std::isalnum(static_cast<unsigned char>(line[a + n]));
}

// The definition read from a spare line after the last one: its occurs
// count, or 0 when the parser does not take it.
int definition_occurs(const std::string& text, bool local) {
  if (!grow_line_store(1)) return 0;
  std::vector<std::string>& lines = line_store().lines;
  std::size_t spare = lines.size();
  // The extra accept gives the parser a known token to stop at. If the typed text holds more than
  // one definition can use up, the token read afterwards is not VERB_ACCEPT and the text is
  // refused.
  lines.push_back(text + "\naccept\n");
  PassState& ps = pass();
  LoadMode mode = ps.mode;
  // Mode and error count are saved because this is only a trial: the errors found here must not
  // show up in the count of the real pass.
  ps.mode = LoadMode::quiet;
  int errors = ps.errors;
  paint::rescan_from(static_cast<int>(spare), 0);
  next_token();
  // A local definition has one more leading word, so a second token is read to bring define_fields
  // to the same starting point in both cases.
  if (local) next_token();
  std::vector<paint::FieldDef>& defined = tables().defined;
  std::size_t before = defined.size();
  define_fields(0);
  uint32_t after = next_token();
  // Accepted only if exactly one field was added, no error was counted and the parser stopped at
  // the accept. The maximum with 1 keeps a plain field's count apart from the 0 that means
  // refusal.
  int occurs = defined.size() == before + 1 && ps.errors == errors && after == VERB_ACCEPT
                   ? std::max(1, defined.back().occurs) : 0;
  // The trial leaves nothing behind: the added definition, the counted errors, the mode and the
  // spare line are all taken back. The definition enters the text only through write_definition.
  defined.resize(before);
  ps.errors = errors;
  ps.mode = mode;
  free_lines_from(spare);
  return occurs;
}

// The new definition as a line of the entry's text: a local field after
// the header, a program field before the header (after field lines
// already there).
void write_definition(const std::string& text, bool local) {
  // With the lines "field a", "field b", "screen s", a program field goes in at index 2, before
  // the header, and a local one at index 3, after it.
  std::vector<std::string>& lines = line_store().lines;
  std::size_t at = 0;
  if (local) {
    while (at < lines.size() && !begins_with(lines[at], "menu") && !begins_with(lines[at], "screen") &&
           !begins_with(lines[at], "procedure"))
      ++at;
    // Without a header line the search ends at the size of the store, and adding 1 would pass its
    // end; the minimum turns that into an append.
    at = std::min(at + 1, lines.size());
  } else {
    while (at < lines.size() && begins_with(lines[at], "field")) ++at;
  }
  insert_line(static_cast<int>(at), text + "\n");
  editor().changed = true;
}

// "Other-field": a name typed, and defined on the spot when nothing
// knows it.  1 a field chosen, -1 Escape.
int other_field() {
  std::string name;
  // Returning 1 refuses the answer after the message, and 0 accepts it. Trailing blanks are
  // dropped from a copy before the name is checked.
  auto check_field_name = [](char *v) {
    std::string n = v;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (check_name(n) != 0) {
      show_message(msg(M_INVALID_FIELD_NAME));
      return 1;
    }
    return 0;
  };
  if (!one_answer_box(msg(M_OTHER_TITLE), msg(M_FIELD_NAME), 16, name, 38, check_field_name))
    return KEY_ESCAPE;
  check_name(name);
  picked().field = name;
  picked().subscript = -1;
  // Tells run_list that field and subscript are already set, so that it does not overwrite them
  // with the entry under the list's cursor.
  picked().typed = true;
  int occurs = 1;
  paint::FieldType t = lookup_field(name);
  if (t.found) {
    // lookup_field leaves the occurrence count in the statement state, so it is read here before
    // anything else is looked up.
    occurs = statement().occurs_found;
  } else {
    int create = yes_no_box(msg(M_YES_NO_TITLE).c_str(), 0, msg(M_FIELD_UNKNOWN).c_str());
    if (create < 0) return KEY_ESCAPE;
    if (create == 1) {
      // The name is kept without a definition. Its number of occurrences is unknown, so a count
      // above 1 is assumed, which makes the subscript question below appear.
      occurs = 2;
    } else {
      int local = yes_no_box(msg(M_YES_NO_TITLE).c_str(), 1, msg(M_LOCAL_QUESTION).c_str());
      if (local < 0) return KEY_ESCAPE;
      std::string head = (local == 0 ? "local field " : "field ") + name + " ";
      std::string definition;
      // The check also stores the count through its captured reference, so after an accepted
      // answer occurs holds the value for the definition that is about to be written.
      auto check_definition = [&](char *v) {
        std::string d = v;
        occurs = definition_occurs(head + d, local == 0);
        if (!occurs) {
          show_message(msg(M_DEFINITION_ERRORS));
          return 1;
        }
        return 0;
      };
      if (!one_answer_box(msg(M_OTHER_TITLE), msg(M_DEFINITION), 16, definition, 38,
                          check_definition))
        return KEY_ESCAPE;
      // Written only once the box has accepted the definition; Escape in any of the questions
      // before this leaves the lines as they were.
      write_definition(head + definition, local == 0);
    }
  }
  // A field of one occurrence skips this question. An empty answer is allowed and leaves the
  // subscript at -1.
  if (occurs > 1) {
    std::string sub;
    auto check_subscript = [](char *v) {
      std::string a = v;
      while (!a.empty() && a.back() == ' ') a.pop_back();
      if (a.empty()) return 0;
      char *end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      // The whole answer must be a number from 1 to 32767, the range that fits the int16_t it is
      // stored in: "12a", "0" and "40000" are refused.
      if (*end || n <= 0 || n > 0x7fff) {
        show_message(msg(M_INVALID_SUBSCRIPT));
        return 1;
      }
      return 0;
    };
    if (!one_answer_box(msg(M_OTHER_TITLE), msg(M_SUBSCRIPT), 16, sub, 38, check_subscript))
      return KEY_ESCAPE;
    if (!sub.empty()) picked().subscript = static_cast<int16_t>(std::atoi(sub.c_str()));
  }
  return PICK_FIELD;
}

// "Find" on an object list: the cursor to the first entry not below the
// typed text over its length; an entry of exactly that name is chosen.
int find_object_by_name() {
  std::string name;
  if (!one_answer_box(msg(M_FIND), msg(M_FIND_OBJECT), 16, name, 38, nullptr) || name.empty())
    return 0;
  paint::PickerState& p = picker();
  // With the entries customer and orders, typing "ord" moves to orders and returns 0, so the list
  // goes on; typing "orders" moves there and returns PICK_OBJECT. The scan relies on the entries
  // being in compare_names order.
  for (int i = 0; i < p.count(); ++i) {
    const std::string& e = p.entries[static_cast<std::size_t>(i)].name;
    if (compare_names(e.substr(0, name.size()), name) >= 0) {
      p.show_entry(i);
      return e.size() == name.size() ? PICK_OBJECT : 0;
    }
  }
  return 0;
}

// Runs a list of its own over the picker, the previous one put back.
int run_list(char kind, std::vector<paint::PickerEntry> entries, const std::string& title) {
  // The picker and its hooks are global, so copies are kept here and put back at the end. This
  // lets one list run over another without losing the outer one's entries.
  paint::PickerState saved = picker();
  ListHooks saved_hooks = list_hooks();
  paint::PickerState& p = picker();
  p.entries = std::move(entries);
  ListHooks& h = list_hooks();
  // Starting from empty hooks keeps any hook of the previous list from acting on this one's
  // entries.
  h = ListHooks{};
  h.title_name = title;
  h.placed = [](int i) { return on_screen(picker().entries[static_cast<std::size_t>(i)]); };
  h.other_field = other_field;
  h.find_object = find_object_by_name;
  h.key_field = [](int i) {
    const std::string& n = picker().entries[static_cast<std::size_t>(i)].name;
    return std::find(key_fields().begin(), key_fields().end(), n) != key_fields().end();
  };
  // Cleared before each list, so that a field typed in an earlier one is not mistaken for an
  // answer to this one.
  picked().typed = false;
  int r = pick_from_list(kind, 0, 0, 0);
  // The choice must be copied into picked() before the old picker is restored below, because e
  // refers to an entry of the list that the restore replaces.
  if ((r == PICK_FIELD && !picked().typed) || r == PICK_OBJECT) {
    const paint::PickerEntry& e = p.entries[static_cast<std::size_t>(p.index())];
    if (r == PICK_FIELD) {
      picked().field = e.name;
      picked().subscript = e.value;
    } else {
      picked().object = e.name;
    }
  }
  picker() = saved;
  list_hooks() = saved_hooks;
  return r;
}

// Only objects of type 'I' have their keys read; for others the list ends up empty. Reading stops
// at the first key number that is not found, and at 32 names in total with at most 8 from one key.
void collect_key_fields(const DictObject& o) {
  key_fields().clear();
  if (o.type != 'I') return;
  for (int k = 1; k < 32 && key_fields().size() < 32; ++k) {
    DictKey key;
    if (!read_key(o.dict, o.id, k, key)) break;
    for (std::uint32_t i = 0; i < key.field_count && i < 8; ++i) {
      DictField f;
      if (read_field_by_id(o.dict, key.field_id[i], f) && key_fields().size() < 32)
        key_fields().push_back(f.name);
    }
  }
}

// The dictionary is asked first; a name it does not know is looked for among the objects of the
// program's own tables, whose fields are indexes into tables().defined. Those get no key marks,
// since the key names are cleared at the start.
int list_object_fields() {
  std::vector<paint::PickerEntry> entries;
  DictObject o;
  key_fields().clear();
  if (read_object_by_name(picked().object, o)) {
    for (const DictRecordEntry& r : read_object_record(o.dict, o.id)) {
      DictField f;
      if (read_field_by_id(o.dict, r.field_id, f)) add_occurrences(entries, f.name, f.occurs);
    }
    collect_key_fields(o);
  } else {
    for (const ObjectEntry& w : tables().objects)
      if (w.name == picked().object)
        for (std::size_t i : w.fields)
          if (i < tables().defined.size())
            add_occurrences(entries, tables().defined[i].name, tables().defined[i].occurs);
  }
  return run_list('f', std::move(entries), picked().object);
}

// Local fields of the current entry come first, with the entry's name as prefix. A program field
// of the same name is left out, because the local one hides it.
int list_code_fields() {
  std::vector<paint::PickerEntry> entries;
  const ScreenEntry *e = current_entry();
  if (e)
    for (const paint::FieldDef& f : e->local_fields) add_occurrences(entries, f.name, f.occurs, e->name);
  for (const paint::FieldDef& f : tables().defined) {
    bool hidden = e && std::any_of(e->local_fields.begin(), e->local_fields.end(),
                                   [&](const paint::FieldDef& l) { return l.name == f.name; });
    if (!hidden) add_occurrences(entries, f.name, f.occurs);
  }
  int r = run_list('c', std::move(entries), "");
  // A field from code belongs to no object, so the name left by an earlier choice is dropped.
  if (r == PICK_FIELD) picked().object.clear();
  return r;
}

bool visible(const std::string& name, int security) {
  return !name.empty() && name[0] != '~' && security <= user_profile().security_level;
}

// Reads object names starting from "a" and stops at the first that begins with '~', a character
// that follows the letters in ASCII. The guard bounds the loop should the reads never report an
// end.
int list_dictionary_objects() {
  std::vector<paint::PickerEntry> entries;
  DictRec r(dk_object);
  r.set_text("obj_name", "a");
  int dict = start_dict_object(-1, r.data(), 1);
  for (int guard = 0; dict >= 0 && guard < 100000; ++guard) {
    if (next_dict_object(dict, r.data()) < 0) break;
    std::string name = r.text("obj_name");
    if (!name.empty() && name[0] == '~') break;
    if (visible(name, static_cast<int>(r.num("obj_sec")))) entries.push_back({name, "", -1});
  }
  if (entries.empty()) {
    show_message(msg(M_NO_OBJECTS));
    return 0;
  }
  return run_list('o', std::move(entries), paint::dictionary_choice().name);
}

// Offers the objects the current entry uses, but only those that the dictionary finds and the
// user's security level admits.
int list_from_objects() {
  std::vector<paint::PickerEntry> entries;
  if (const ScreenEntry *e = current_entry())
    for (const UsedObject& u : e->used_objects) {
      DictObject o;
      if (read_object_by_name(u.name, o) && visible(o.name, o.security))
        entries.push_back({o.name, "", -1});
    }
  return run_list('o', std::move(entries), paint::dictionary_choice().name);
}

// "Is this field display only (Y/N)?": 1 yes, 0 no, -1 Escape, -2 back.
int ask_display_only() {
  int r = yes_no_box(msg(M_OPTION_BOX).c_str(), 1, msg(M_DISPLAY_ONLY).c_str());
  // The keys for going back are tested before the general test for negative results, so that they
  // are not taken for Escape.
  if (r == KEY_PAGE_UP || r == KEY_UP) return -2;
  if (r < 0) return -1;
  return r == 0 ? 1 : 0;
}

}  // namespace

// Both values are those of the last pick and change with the next one; the reference points into
// the shared record.
const std::string& picked_field() { return picked().field; }
int16_t picked_subscript() { return picked().subscript; }

void pick_and_add_field() {
  EditorState& ed = editor();
  bool was_open = ed.picker_open;
  ed.picker_open = true;
  paint::DictionaryChoice& d = paint::dictionary_choice();
  // The starting dictionary is chosen once, the local one if there is one; later calls keep
  // whatever was switched to since.
  if (!d.used) {
    d.local_open = !files().local_dict.empty();
    d.name = d.local_open ? files().local_dict : files().global_dict;
    d.used = true;
  }
  const ScreenEntry *e = current_entry();
  std::size_t used = e ? e->used_objects.size() : 0;
  // The lists are 'c' fields in code, 'f' fields of the picked object, 's' objects of the entry
  // and 'o' objects of the dictionary. An entry using no object starts at 'c', one at 'f' with
  // that object, several at 's'.
  char list = used == 0 ? 'c' : used == 1 ? 'f' : 's';
  if (used == 1) picked().object = e->used_objects[0].name;
  char previous = list;
  for (int guard = 0; guard < 1000; ++guard) {
    int r = list == 'c' ? list_code_fields()
            : list == 'f' ? (picked().object.empty() ? list_dictionary_objects() : list_object_fields())
            : list == 's' ? list_from_objects()
            : list_dictionary_objects();
    // Without a picked object the 'f' step has in fact shown the dictionary's objects, so it is
    // recorded as 'o' for a later Page Up.
    if (list == 'f' && picked().object.empty()) list = 'o';
    char shown = list;
    if (r == PICK_NEXT_DICT) {
      paint::switch_dictionary();
      list = 'o';
    } else if (r == KEY_PAGE_UP) {
      // Only one step is remembered. Going from 'o' to 'f' leaves previous at 'o'; Page Up then
      // shows 'o' and sets previous to 'f', so a second Page Up returns to 'f'.
      list = previous;
    } else if (r == PICK_FIND_FIELD) {
      list = 'o';
    } else if (r == PICK_OBJECT) {
      list = 'f';
    } else if (r == PICK_CODE) {
      list = 'c';
    } else if (r == PICK_FIELD) {
      int a = ask_display_only();
      // Going back from the question shows the same list again; continue skips the update of
      // previous, so Page Up there still leads where it did.
      if (a == -2) continue;
      open_dictionary(nullptr, true);
      // Escape at the question matches neither branch: nothing is added, but the picking ends all
      // the same.
      if (a == 0) add_input_field();
      else if (a == 1) add_expression(true);
      break;
    } else {
      render_screen(1);
      close_dictionaries();
      open_dictionary(nullptr, true);
      break;
    }
    previous = shown;
  }
  ed.picker_open = was_open;
  paint_state().redraw = true;
}

}  // namespace kor::korpaint
