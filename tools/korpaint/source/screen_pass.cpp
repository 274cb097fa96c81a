// The screen pass: the statements of the screen being painted (held in
// the line store) walked section by section into the object tables and
// the paint grid; and the same walk, counting only, that finds the
// statement of an object again.
#include "runtime/base/services/screen.h"
#include "runtime/base/verb_codes.h"
#include "runtime/screen/dialogs.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

using paint::scan_state;

namespace {

constexpr int kErrInvalidScreenName = 2;

// Null until set_confirm_parser is called; the walk tests it, and without a parser passes over a
// confirm block statement by statement.
ConfirmParser confirm_hook = nullptr;

// The end of the text counts as a unit's end, so a screen without its end word still stops the
// walks.
bool ends_unit(uint32_t c) {
  return c == paint::TOK_END || c == VERB_END_SCREEN || c == VERB_END_MENU ||
         c == VERB_END_PROCEDURE;
}

// Loading and searching both start from here, so the same statement gets the same count in both
// walks. Statements before any section word count as detail.
void reset_counters() {
  PassState& p = pass();
  p.section = SECTION_DETAIL;
  for (auto& set : p.counters)
    for (int& c : set) c = 0;
}

// Up to the header keyword (definitions on the way are read) and its
// name; false after "Invalid screen name".
bool read_header_name() {
  for (;;) {
    uint32_t c = next_token();
    // Also false, but with no message, when the text ends before a header word.
    if (c == paint::TOK_END) return false;
    if (c == VERB_DEFINE) {
      define_fields(pass().loading ? 0 : 1);
      continue;
    }
    if (is_header_word(c)) break;
    skip_to_statement();
  }
  if (!is_name_token(next_token())) {
    paint::paint_error(kErrInvalidScreenName, scan_state().text);
    return false;
  }
  return true;
}

// The walk over the statements after the header.  `found` is asked after
// every object statement; true ends the walk there.
template <typename Found>
bool walk_statements(Found found) {
  // One depth covers blocks of every kind. Section words change the section only at depth 0;
  // inside a block they are passed over.
  PassState& p = pass();
  int depth = 0;
  for (int guard = 0; guard < 10000000; ++guard) {
    uint32_t c = next_token();
    if (ends_unit(c)) return false;
    // Kept now because skip_to_statement moves the scanner on, and the message about a stray end
    // word must name this line.
    const int line = scan_state().line;
    switch (c) {
      case VERB_BEFORE:
        if (depth == 0) p.section = SECTION_BEFORE;
        skip_to_statement();
        continue;
      case VERB_DETAIL:
        if (depth == 0) p.section = SECTION_DETAIL;
        skip_to_statement();
        continue;
      case VERB_AFTER:
        if (depth == 0) p.section = SECTION_AFTER;
        skip_to_statement();
        continue;
      case VERB_ACCEPT:
        // After the after section begins, object statements are skipped like plain ones and never
        // reach `found`.
        if (p.section == SECTION_AFTER) break;
        parse_clauses();
        if (found(KIND_FIELD)) return true;
        continue;
      case VERB_DISPLAY: case VERB_BOX: {
        if (p.section == SECTION_AFTER) break;
        // In a walk, the kind looked for when this is its section.
        bool looked_for = !p.loading && p.section == p.wanted_section && (p.wanted & 0x3800);
        // Drops the index from the packed code and leaves the kind; 0 while loading or outside the
        // wanted section.
        uint16_t wanted = looked_for ? static_cast<uint16_t>(p.wanted & 0xfe00) : 0;
        int hit = parse_display_statement(wanted);
        if (hit && found(wanted)) return true;
        continue;
      }
      case VERB_OPTION:
        if (p.section == SECTION_AFTER) break;
        parse_option_statement();
        if (found(KIND_OPTION)) return true;
        continue;
      case VERB_CONFIRM:
        ++depth;
        // The first confirm starts the after section by itself. Only a loading walk hands it to
        // the parser; a search steps through its statements.
        if (p.section != SECTION_AFTER) {
          p.section = SECTION_AFTER;
          if (confirm_hook && p.loading) {
            confirm_hook();
            continue;
          }
        }
        break;
      case VERB_ON:
        // "on" opens a block only before a key word; any other token goes back to be read as the
        // next one.
        if (is_key_word(next_token())) ++depth;
        else paint::push_back_token();
        continue;
      default:
        if (opens_block(c)) {
          ++depth;
          break;
        }
        if (closes_block(c)) {
          if (depth > 0) {
            --depth;
            break;
          }
          // An end word with no open block leaves the depth at 0. It is reported only by a load
          // that is not quiet, and not when nothing but the end of the text follows.
          skip_to_statement();
          if (scan_state().code != paint::TOK_END && p.loading && p.mode != LoadMode::quiet)
            show(msg(19146) + " " + paint::int_to_text(line));
          continue;
        }
        break;
    }
    skip_to_statement();
  }
  return false;
}

}  // namespace

// "on" and confirm are absent because the walk raises the depth for them itself; their end words
// are in closes_block.
bool opens_block(uint32_t c) {
  switch (c) {
    case VERB_IF: case VERB_FOR: case VERB_WHILE: case VERB_REPEAT: case VERB_SWITCH:
    case VERB_SELECT: case VERB_EXTRACT: case VERB_RECORD: case VERB_VALIDATION:
      return true;
    default:
      return false;
  }
}

bool closes_block(uint32_t c) {
  switch (c) {
    case VERB_END: case VERB_END_IF: case VERB_END_FOR: case VERB_END_WHILE:
    case VERB_END_REPEAT: case VERB_END_SWITCH: case VERB_END_SELECT: case VERB_END_EXTRACT:
    case VERB_END_RECORD: case VERB_END_VALIDATION: case VERB_END_ON: case VERB_END_CONFIRM:
      return true;
    default:
      return false;
  }
}

void set_confirm_parser(ConfirmParser parser) { confirm_hook = parser; }
ConfirmParser confirm_parser() { return confirm_hook; }

// Null when the current index is negative or past the list, so callers test it before use.
ScreenEntry *current_entry() {
  PaintSession& s = session();
  if (s.current < 0 || static_cast<std::size_t>(s.current) >= s.screens.size()) return nullptr;
  return &s.screens[static_cast<std::size_t>(s.current)];
}

// Returns 1 to go on with the screen, 0 to give it up. Errors alone do not refuse it: a reload or
// quiet pass goes on regardless, otherwise the user is asked and only answer 0 continues.
int load_screen_objects() {
  PassState& p = pass();
  PaintTables& t = tables();
  clear_paint_grid();
  rewind_scan();
  reset_counters();
  start_error_count();
  // Forgets the last search, or find_statement could take its shortcut to a place from before this
  // load.
  p.wanted = 0;
  p.loading = true;
  t.clear_screen_tables();
  // clear_screen_tables leaves this list alone; with file_defined at 8, a list of 12 is cut back
  // to its first 8.
  t.defined.resize(t.file_defined);
  ScreenEntry *e = current_entry();
  if (!e || !read_header_name()) {
    p.loading = false;
    return 0;
  }
  // The entry outlives a load, so its lists are emptied before the header and statements are read
  // again.
  e->local_fields.clear();
  e->used_objects.clear();
  e->select_fields.clear();
  e->button_width = 0;
  parse_screen_header(*e, true, true);
  p.walking = true;
  walk_statements([](uint16_t) { return false; });
  p.walking = false;
  p.loading = false;
  if (p.errors == 0) return 1;
  if (p.mode == LoadMode::reload) {
    screen().flush_message_line();
    return 1;
  }
  if (p.mode == LoadMode::quiet) return 1;
  if (screen_window *w = paint_state().window) screen().set_window_cursor(w, 2, 0);
  int answer = yes_no_box(msg(M_YES_NO_TITLE).c_str(), 0, msg(19147).c_str());
  return answer == 0 ? 1 : 0;
}

// Finds an object's statement by walking the text again until section and count match those stored
// at load. On success the scanner stands at the statement's start. A negative kind means the same
// search without the message.
int find_statement(int index, int kind) {
  PassState& p = pass();
  bool quiet = kind < 0;
  if (quiet) kind = -kind;
  if (kind == KIND_PROMPT) kind = KIND_FIELD;
  // Kind and index share one code; the 0xfe00 mask separates them only while the index fits the
  // low nine bits, 0 to 511.
  uint16_t code = static_cast<uint16_t>(kind | index);
  // The same object as last time keeps its remembered place; the scanner is not moved here.
  if (code == p.wanted && p.wanted) return 1;
  PaintTables& t = tables();
  auto order_of = [&](auto& table) -> bool {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return false;
    p.wanted_order = table[static_cast<std::size_t>(index)].order;
    // The low three bits of an object's flags hold its section.
    p.wanted_section = table[static_cast<std::size_t>(index)].flags & 7;
    return true;
  };
  bool known = false;
  switch (kind) {
    case KIND_FIELD: known = order_of(t.fields); break;
    case KIND_EXPR: known = order_of(t.exprs); break;
    case KIND_TEXT: known = order_of(t.texts); break;
    case KIND_BOX: known = order_of(t.boxes); break;
    case KIND_OPTION: known = order_of(t.options); break;
    default: break;
  }
  p.wanted = code;
  reset_counters();
  rewind_scan();
  LoadMode mode = p.mode;
  // Errors in this walk are counted but not shown; the caller's mode comes back below, while the
  // load's error count is lost.
  p.mode = LoadMode::quiet;
  start_error_count();
  p.loading = false;
  bool found = false;
  ScreenEntry *e = current_entry();
  if (known && e && read_header_name()) {
    // The header is parsed into a copy, so a search leaves the real entry as the load made it.
    ScreenEntry scratch = *e;
    parse_screen_header(scratch, false, true);
    p.walking = true;
    found = walk_statements([&](uint16_t k) {
      if (k != (kind & 0xfe00) || p.section != p.wanted_section) return false;
      int c = kind == KIND_FIELD ? C_ACCEPT : kind == KIND_OPTION ? C_OPTION
              : kind == KIND_TEXT ? C_TEXT : kind == KIND_EXPR ? C_EXPR : C_BOX;
      return p.counter(c) == p.wanted_order;
    });
    p.walking = false;
  }
  p.mode = mode;
  if (found) {
    StatementState& st = statement();
    p.stmt_first_line = st.start_line;
    // The walk has already read past the statement, so the scanner goes back to its first token.
    paint::rescan_from(st.start_line, st.start_column);
    return 1;
  }
  if (!quiet) show(msg(19148));
  // A failed search is not remembered, and its place becomes an empty span after the last line.
  p.wanted = 0;
  p.stmt_first_line = static_cast<int>(line_store().lines.size());
  p.stmt_line_count = 0;
  return 0;
}

void find_statement_end() {
  PassState& p = pass();
  StatementState& st = statement();
  paint::rescan_from(st.start_line, st.start_column);
  uint32_t keyword = paint::scan_paint_token();
  // A statement never runs past its screen's end or into another
  // section, so that a later change of it leaves those lines alone.
  auto ends = [&](uint32_t c) {
    if (ends_unit(c) || c == VERB_CONFIRM) return true;
    if (c == VERB_BEFORE || c == VERB_DETAIL || c == VERB_AFTER) return true;
    if (keyword == VERB_ACCEPT) return c == VERB_ACCEPT;
    if (keyword == VERB_OPTION) return c == VERB_OPTION;
    if (keyword == VERB_DISPLAY || keyword == VERB_BOX)
      return c == VERB_OPTION || c == VERB_DISPLAY || c == VERB_ACCEPT || c == VERB_BOX;
    return true;
  };
  // A confirm runs to the unit's end, section words included.
  if (keyword != VERB_CONFIRM) {
    for (int guard = 0; guard < 10000000; ++guard) {
      uint32_t c = next_token();
      if (ends(c)) break;
    }
  } else {
    while (!ends_unit(next_token())) {
    }
  }
  int end_line = scan_state().code == paint::TOK_END ? static_cast<int>(line_store().lines.size())
                                                       : scan_state().line;
  p.stmt_first_line = st.start_line;
  p.stmt_line_count = std::max(end_line - st.start_line, 1);
  // The ending token belongs to what follows, so the next read gets it again.
  paint::push_back_token();
}

}  // namespace kor::korpaint
