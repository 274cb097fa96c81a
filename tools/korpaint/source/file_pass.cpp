// The file pass: one read of the whole work file that lists its screens,
// menus and procedures with their header clauses, its OBJECT statements
// and the fields defined in code.
#include <algorithm>

#include "compiler/driver/hooks.h"
#include "runtime/base/verb_codes.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

using paint::scan_state;

namespace {

// Reads the work file from start to end and fills the session's screen list and the file-level
// tables. parse_work_file looks at the word that opens each statement and hands it to the reader
// for objects, definitions or headers, skipping other statements. A reader pushes back the token
// that ended it, which the main loop then takes as the next opening word. The file_pass flag is on
// throughout and changes how shared helpers find line numbers and names.
constexpr int kErrInvalidScreenName = 2, kErrObjectName = 11, kErrNameInvalid = 39;

std::string cut_name(const std::string& s) { return s.substr(0, paint::kFieldNameMax); }

// OBJECT name [RECORD [IS] fields ...] and other clauses skipped.
void add_object_entry() {
  uint32_t c = next_token();
  if (!is_name_token(c)) {
    paint::paint_error(kErrObjectName, scan_state().text);
    skip_to_statement();
    return;
  }
  PaintTables& t = tables();
  ObjectEntry o;
  o.name = cut_name(scan_state().text);
  o.line = scan_state().line;
  for (;;) {
    c = next_token();
    if (c == paint::TOK_END || is_statement_word(c)) break;
    if (c != VERB_RECORD) continue;
    // IS is optional, so any other token goes back to be read as the first field name.
    if (next_token() != VERB_IS) paint::push_back_token();
    for (;;) {
      c = next_token();
      if (!is_name_token(c)) break;
      std::string name = scan_state().text;
      if (check_name(name) != 0) {
        paint::paint_error(kErrNameInvalid, scan_state().text);
        continue;
      }
      // The definition may be dropped, so its index is recorded only when the list grew. With
      // three definitions present the new one gets index 3. Indexes stay good when the vector
      // moves its storage.
      std::size_t before = t.defined.size();
      add_field_definition(t.defined, false);
      if (t.defined.size() > before) o.fields.push_back(before);
    }
    paint::push_back_token();
  }
  paint::push_back_token();
  t.objects.push_back(std::move(o));
}

EntryKind kind_of_header(uint32_t c) {
  switch (c) {
    case VERB_MENU: return EntryKind::menu;
    case VERB_API: return EntryKind::api;
    case VERB_SCREEN: return EntryKind::screen;
    // PROCEDURE and PROC both land here, as is_header_word has already let only header words
    // through.
    default: return EntryKind::procedure;
  }
}

void add_screen_entry(EntryKind kind) {
  uint32_t c = next_token();
  if (!is_name_token(c)) {
    paint::paint_error(kErrInvalidScreenName, scan_state().text);
    skip_to_statement();
    return;
  }
  ScreenEntry e;
  e.name = cut_name(scan_state().text);
  e.line = scan_state().line;
  e.kind = kind;
  // Name and line were stored first because this call moves the scanner on. With both flags off,
  // no object or select lists are collected and a button size out of range is an error.
  parse_screen_header(e, false, false);
  // Entries stay in file order; the undo copy relies on it when it takes the line of the entry
  // after the current one as the next header.
  session().screens.push_back(std::move(e));
}

}  // namespace

bool is_header_word(uint32_t c) {
  return c == VERB_SCREEN || c == VERB_MENU || c == VERB_PROCEDURE || c == VERB_PROC ||
         c == VERB_API;
}

void parse_screen_header(ScreenEntry& e, bool lists, bool screen_pass) {
  for (;;) {
    uint32_t c = next_token();
    switch (c) {
      case VERB_BUTTON_SIZE: parse_button_size(e, screen_pass); continue;
      case VERB_LOCAL:
        if (next_token() != VERB_FIELD) paint::push_back_token();
        define_local_fields(e, 0);
        continue;
      case VERB_PRIMARY: parse_primary_clause(e, lists); continue;
      case VERB_REVIEW: parse_review_clause(e); continue;
      case VERB_WINDOW: parse_window_clause(e); continue;
      case VERB_SELECT: parse_select_clause(e, lists); continue;
      // This leaves only the switch. The token is then tested below: a statement word or the end
      // closes the header, and anything else is skipped as a clause of no interest here.
      default: break;
    }
    if (c == paint::TOK_END || is_statement_word(c)) {
      paint::push_back_token();
      return;
    }
  }
}

int parse_work_file() {
  PassState& p = pass();
  open_source_scan();
  p.mode = LoadMode::paint;
  p.file_pass = true;
  start_error_count();
  // Both lists are emptied first, so parsing the file again does not add its entries twice.
  session().screens.clear();
  free_file_tables();
  PaintTables& t = tables();
  for (;;) {
    uint32_t c = next_token();
    if (c == paint::TOK_END) break;
    if (c == VERB_OBJECT) add_object_entry();
    else if (c == VERB_DEFINE) define_fields(0);
    else if (is_header_word(c)) add_screen_entry(kind_of_header(c));
    else skip_to_statement();
  }
  // Marks how many definitions came from this pass, so that ones appended later can be told apart.
  t.file_defined = t.defined.size();
  p.file_pass = false;
  rewind_scan();
  // The tables stay filled even when errors were counted; only the message and the 0 tell the
  // caller.
  if (p.errors == 0) return 1;
  show(msg(19145));
  return 0;
}

void free_file_tables() {
  PaintTables& t = tables();
  t.objects.clear();
  t.defined.clear();
  t.file_defined = 0;
}

}  // namespace kor::korpaint
