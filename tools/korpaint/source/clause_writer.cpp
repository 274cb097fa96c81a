// The statement clause writer: reads a statement again with the paint
// scanner, walks its clauses, and changes the one clause it is asked to
// in the line store; text outside that clause keeps every byte.
#include "tools/korpaint/source/clause_writer.h"

#include <algorithm>
#include <limits>
#include <new>

#include "runtime/base/verb_codes.h"
#include "runtime/base/verbs.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

using paint::scan_state;

// Half the range of size_t, so in practice no cap until set_line_store_limit lowers it.
// grow_line_store compares the wanted number of lines with it, not bytes.
std::size_t line_limit = std::numeric_limits<std::size_t>::max() / 2;

std::vector<std::string>& lines() { return line_store().lines; }
int line_count() { return static_cast<int>(lines().size()); }

// A place in the line store.
struct Place {
  // Both count from 0, and column is a byte offset into the stored line. A line equal to
  // line_count() means the end of the text, so check it before using it as an index.
  int line = 0, column = 0;
};

// The end of the token last taken (the one before a pushed-back token).
Place taken_end() {
  // With a token pushed back, the scanner's current fields already describe that token, so the end
  // of the one before it comes from the prev_ fields. The walks rely on this after a skipped
  // clause has read one token too far.
  const paint::ScanState& s = scan_state();
  if (s.flags & paint::TOK_PUSH_BACK) return {s.prev_line, s.prev_end_column};
  return {s.line, s.end_column};
}

// Where the current token starts (the end of the text for the end).
Place token_start() {
  // The end of the text is given as the line after the last one. Callers that compare it with a
  // real line then take their "next token is on a later line" path, and delete_text_range clears
  // through to the last line.
  const paint::ScanState& s = scan_state();
  if (s.code == paint::TOK_END) return {line_count(), 0};
  return {s.line, s.column};
}

// The line end a line has ("\r\n", "\n" or none).
std::string line_end_of(const std::string& l) {
  // "\r\n" is tested first, since such a line also ends in "\n" and would otherwise lose its
  // carriage return when the end is written back.
  if (l.size() >= 2 && l.compare(l.size() - 2, 2, "\r\n") == 0) return "\r\n";
  if (!l.empty() && l.back() == '\n') return "\n";
  return "";
}

// shift_screen_lines takes a positive count and a direction, so the sign is turned into the mode
// here. Line insertions and removals in this file report here, which keeps the header lines of
// later screens in step with the store.
void moved_lines(int count) {
  if (count > 0) shift_screen_lines(session().current, count, 1);
  if (count < 0) shift_screen_lines(session().current, -count, -1);
}

}  // namespace

// The text must bring its own line end. A place outside the store is clamped to its start or end,
// and false means that the store is unchanged and the memory message has been shown. Inserting
// moves the strings behind `at`, so references to lines taken earlier must not be used afterwards.
bool insert_line(int at, const std::string& text) {
  if (!grow_line_store(1)) return false;
  auto& ls = lines();
  at = std::clamp(at, 0, line_count());
  // When appending, a last line without a line end gets one first, or the new text would run on in
  // the same source line.
  if (at == line_count() && at > 0 && line_end_of(ls.back()).empty()) ls.back() += "\n";
  ls.insert(ls.begin() + at, text);
  moved_lines(1);
  return true;
}

namespace {

// Columns are clamped to the line and `to` is exclusive; equal columns make it a plain insertion.
// The scanner is not told of the edit, so columns it noted further right on this line are stale
// until a rescan.
void replace_text(int line, int from, int to, const std::string& text) {
  if (line < 0 || line >= line_count()) return;
  std::string& l = lines()[static_cast<std::size_t>(line)];
  std::size_t a = std::min<std::size_t>(static_cast<std::size_t>(std::max(from, 0)), l.size());
  std::size_t b = std::min<std::size_t>(static_cast<std::size_t>(std::max(to, from)), l.size());
  l.replace(a, b - a, text);
}

uint32_t token() { return next_token(); }
// Statement words are left out even where they also count as clause words, because they end the
// walk over the current statement. The two case words are accepted whatever the word tests say.
bool is_clause(uint32_t c) {
  return (is_clause_word(c) && !is_statement_word(c)) || c == VERB_UPPER_CASE ||
         c == VERB_LOWER_CASE;
}

void one_expression() {
  paint::ExprState& e = paint::expr_state();
  e.text.clear();
  paint::scan_expr(1);
}

// Skips a statement's keyword and its first operand.
void skip_keyword_and_operand(int line, int column) {
  // The first token need not be a statement word: a later item of a DISPLAY begins directly with
  // its operand. Such a token is pushed back so that one_expression reads it as part of the
  // operand.
  paint::rescan_from(line, column);
  if (!is_statement_word(token())) paint::push_back_token();
  else paint::clear_token_flags();
  one_expression();
}

// Walks the clauses to `wanted` (true, the scanner on its keyword) or to
// the statement's end (false, the next token pushed back).  The end of
// the last clause and of the "@" clause are noted.
struct Walk {
  // `last` is the place where a new clause can be attached; `at_end` means something only while
  // has_at is true. `failed` tells a clause that could not be read from a normal end of the
  // statement, as walk_clauses returns false for both.
  Place last{}, at_end{};
  bool has_at = false;
  bool failed = false;
};
// Expects the scanner just behind the operand, as skip_keyword_and_operand leaves it. `last`
// starts at the operand's end, so a statement without clauses still has a place to add one. With
// `wanted` 0 it walks all clauses.
bool walk_clauses(uint32_t wanted, Walk& w) {
  w.last = taken_end();
  for (;;) {
    uint32_t c = token();
    if (!is_clause(c)) {
      paint::push_back_token();
      return false;
    }
    // The match is tested before the clause is skipped, so the scanner still describes the keyword
    // and the caller can take its line and column from scan_state.
    if (wanted && c == wanted) return true;
    if (!skip_clause(c)) {
      w.failed = true;
      return false;
    }
    w.last = taken_end();
    if (c == VERB_OP_AT) w.has_at = true, w.at_end = w.last;
  }
}

void error_updating() { show(msg(M_UPDATING_ERROR)); }

// The list after allow / disallow: expressions, each with an optional
// "to" and a second one, up to the next clause keyword.
void skip_value_list() {
  // In `1 to 5, 7` the first round reads 1, "to" and 5 and takes the comma; the second reads 7 and
  // pushes back whatever ends the list. A token that is neither an end nor a comma is pushed back
  // to start the next expression. The guard bounds the loop should the scanner stop advancing.
  for (int guard = 0; guard < 100000; ++guard) {
    one_expression();
    uint32_t c = token();
    if (c == VERB_TO) {
      one_expression();
      c = token();
    }
    if (c == paint::TOK_END || is_clause(c) || is_statement_word(c)) {
      paint::push_back_token();
      return;
    }
    if (c != VERB_OP_COMMA) paint::push_back_token();
  }
}

// Removes the clause whose keyword starts at `kw`: the text from there to
// the next token.
void remove_clause_from(Place kw) {
  // The scanner must already have passed the clause's operands, since the next token read marks
  // the end of the deletion. For a flag clause it is enough to stand on the keyword itself.
  token();
  Place next = token_start();
  paint::push_back_token();
  delete_text_range(kw.line, kw.column, next.line, next.column);
}

std::string quoted_value(const std::string& value) {
  // A value whose first character is a quote is taken as already quoted and written as it is;
  // otherwise abc becomes "abc".
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) return value;
  return "\"" + value + "\"";
}

// The clause's old value (from `from` to the next token) replaced by a
// blank and the new value.
void replace_up_to_next(Place from, const std::string& value) {
  // The old value must already be skipped, as the next token bounds what is replaced. With `from`
  // at column 7 of `default 10 help`, columns 7 to 11 become " 20 ", giving `default 20 help`.
  token();
  Place next = token_start();
  paint::push_back_token();
  std::string joined = " " + value;
  if (next.line == from.line) {
    replace_text(from.line, from.column, next.column, joined + " ");
    return;
  }
  // The old value or the gap behind it crosses a line end. The range is deleted first, which keeps
  // the line of `from` up to the keyword and leaves the next token in its column, and then the
  // value is put in behind the keyword.
  delete_text_range(from.line, from.column, next.line, next.column);
  std::string& l = lines()[static_cast<std::size_t>(from.line)];
  if (l.empty()) l = "\n";
  replace_text(from.line, from.column, from.column, joined);
}

// Entered with the scanner on the keyword found by walk_clauses. An empty value removes the clause
// from `kw` on; otherwise the keyword and an "is" stay and the text behind them is replaced.
void replace_expression_clause(uint32_t keyword, const std::string& value, Place kw) {
  if (value.empty()) {
    if (keyword == VERB_ALLOW) skip_value_list();
    else skip_clause(keyword);
    remove_clause_from(kw);
    return;
  }
  optional_word(VERB_IS);
  // Taken before the old value is skipped, because taken_end follows the scanner. It lies behind
  // an "is" that was read, or behind the keyword if there was none.
  Place after = taken_end();
  if (keyword == VERB_ALLOW) skip_value_list();
  else one_expression();
  replace_up_to_next(after, value);
}

// The token after the keyword (and an optional "is") replaced by value.
void replace_one_token(const std::string& value, bool picture) {
  optional_word(VERB_IS);
  paint::ScanState& s = scan_state();
  // This assignment replaces all flags at once, so picture mode is set only when no pushed-back
  // token is waiting; otherwise that mark would be lost.
  if (picture && !(s.flags & paint::TOK_PUSH_BACK)) s.flags = paint::kPictureMode;
  uint32_t c = paint::scan_paint_token();
  if (c == paint::TOK_END || is_clause(c) || is_statement_word(c)) {
    Place at = taken_end();
    replace_text(at.line, at.column, at.column, " " + value);
    return;
  }
  replace_text(s.line, s.column, s.end_column, value);
}

void replace_quoted_clause(uint32_t keyword, const std::string& value, Place kw) {
  if (value.empty()) {
    skip_clause(keyword);
    remove_clause_from(kw);
    return;
  }
  optional_word(VERB_IS);
  uint32_t c = token();
  const paint::ScanState& s = scan_state();
  bool help = keyword == VERB_HELP;
  if (c == paint::TOK_END || is_clause(c) || is_statement_word(c)) {
    Place at = taken_end();
    replace_text(at.line, at.column, at.column, " " + quoted_value(value));
    return;
  }
  // A help text, an old value that is no literal, or a new value with its own quotes replaces the
  // whole token. The empty value has returned above, so value[0] exists.
  if (help || c != paint::TOK_LITERAL || value[0] == '"' || value[0] == '\'') {
    replace_text(s.line, s.column, s.end_column, help ? quoted_value(value) : value);
    return;
  }
  // Only the text between the quotes changes, which keeps the kind of quote used in the source:
  // 'old' becomes 'new'.
  replace_text(s.line, s.column + 1, s.end_column - 1, value);
}

void replace_lookup_clause(const std::string& value, Place kw) {
  // Noted while the scanner is still on the keyword, so that the whole rest of the clause,
  // including "not", "in", a key expression and an index, is replaced by the one value.
  Place after = taken_end();
  skip_clause(VERB_LOOK_UP);
  if (value.empty()) {
    remove_clause_from(kw);
    return;
  }
  replace_up_to_next(after, value);
}

// A clause without value: kept when the value is set, else removed.
void flag_clause(const std::string& value, Place kw) {
  // The clause already stands in the statement when this is called, so a set value needs no edit.
  if (value.empty()) remove_clause_from(kw);
}

// These clauses consist of the keyword alone: add_clause writes no value behind them, and
// write_statement removes them when given an empty value.
bool is_flag_clause(uint32_t k) {
  return k == VERB_OPTIONAL || k == VERB_BLANK_WHEN_ZERO || k == VERB_BLANK_DECIMALS_WHEN_ZERO ||
         k == VERB_UPPER_CASE || k == VERB_LOWER_CASE;
}

// Adds a clause after the statement's last one.
int add_clause(int line, int column, uint32_t keyword, const std::string& value) {
  // A keyword without a printable name cannot be written, so this is settled before the scan and
  // before any text changes.
  const char *word = verb_name(keyword);
  if (!word || !*word) {
    error_updating();
    return 0;
  }
  // write_statement has already walked to the statement's end, but the walk is repeated from the
  // start to collect the end of the last clause and of the "@" clause.
  skip_keyword_and_operand(line, column);
  Walk w;
  walk_clauses(0, w);
  if (w.failed) return 0;
  token();
  Place next = token_start();
  paint::push_back_token();
  std::string clause = word;
  bool bare = is_flag_clause(keyword);
  bool quoted = keyword == VERB_HELP || keyword == VERB_VALUE;
  if (!bare) clause += " " + (quoted ? quoted_value(value) : value);
  bool picture = keyword == VERB_PIC;
  // A picture goes directly behind the "@" clause when there is one, on the same line. Other
  // clauses go behind the last clause, on a line of their own.
  Place cut = picture && w.has_at ? w.at_end : w.last;
  if (cut.line < 0 || cut.line >= line_count()) return 0;
  std::string& l = lines()[static_cast<std::size_t>(cut.line)];
  std::string end = line_end_of(l);
  if (picture) {
    replace_text(cut.line, cut.column, cut.column, " " + clause);
    return 1;
  }
  // Something else follows on the same line, so the line is split at the cut. With `a @1,1 b` cut
  // behind the coordinates, the first line keeps `a @1,1` and the new one holds two tabs, the
  // clause, a blank and `b`.
  if (next.line == cut.line) {
    std::string rest = l.substr(std::min<std::size_t>(cut.column, l.size()));
    std::size_t lead = rest.find_first_not_of(" \t");
    rest = lead == std::string::npos ? rest : rest.substr(lead);
    if (!grow_line_store(1)) return 0;
    l.erase(std::min<std::size_t>(cut.column, l.size()));
    l += end.empty() ? "\n" : end;
    // The moved tail normally carries the old line end with it; it lacks one when the split line
    // was the last of the text without an end, and then gets the same end as the first half.
    if (line_end_of(rest).empty()) rest += end.empty() ? "\n" : end;
    return insert_line(cut.line + 1, "\t\t" + clause + " " + rest) ? 1 : 0;
  }
  // The next token is on a later line, so the clause becomes a whole line in front of it. At the
  // end of the text next.line equals the line count and insert_line appends.
  return insert_line(next.line, "\t\t" + clause + (end.empty() ? "\n" : end)) ? 1 : 0;
}

// The parts of a BOX statement up to "box".
bool pass_to_box() {
  // "display" may be missing, as for a later item. The token tested against "box" is consumed
  // whatever the answer, so a caller that gets false must rescan to see it again.
  uint32_t c = token();
  if (c == VERB_DISPLAY) c = token();
  return c == VERB_BOX;
}

}  // namespace

void set_line_store_limit(std::size_t n) { line_limit = n; }

// Reserving ahead lets callers learn of a lack of room before they change text. A negative n
// counts as 0. The message is shown here, so callers need only give up. Reserving may move the
// line strings in memory.
bool grow_line_store(int n) {
  auto& ls = lines();
  std::size_t want = ls.size() + static_cast<std::size_t>(std::max(n, 0));
  bool ok = want <= line_limit;
  if (ok) {
    try {
      ls.reserve(want);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) show(msg(M_MEMORY_FULL));
  return ok;
}

// Call it with keyword k just taken. After true the scanner is behind the clause, often with the
// following token pushed back, so that taken_end gives the clause's end. These cases must match
// the clause syntax: an operand left unread here would be taken for the end of the statement by
// walk_clauses.
bool skip_clause(uint32_t k) {
  int r = 0, c = 0;
  switch (k) {
    case VERB_LOWER_CASE: case VERB_UPPER_CASE: case VERB_AUTO_RETURN: case VERB_BACKGROUND:
    case VERB_BLANK: case VERB_BLANK_DECIMALS_WHEN_ZERO: case VERB_BLANK_WHEN_ZERO:
    case VERB_BLINK: case VERB_FOREGROUND: case VERB_NO_CLEAR:
    case VERB_OPTIONAL: case VERB_SHOW_VALUE: case VERB_BOLD: case VERB_DIM: case VERB_INVERSE:
    case VERB_UNDERLINE:
      return true;
    case VERB_ALLOW: case VERB_DISALLOW:
      skip_value_list();
      return true;
    case VERB_OP_AT:
      // The coordinates are read just to get past them; r and c are not used afterwards.
      paint::parse_coords(r, c);
      return true;
    case VERB_FILL: {
      optional_word(VERB_WITH);
      uint32_t n = token();
      if (n != VERB_LEADING && n != VERB_TRAILING) paint::push_back_token();
      return true;
    }
    case VERB_HELP: case VERB_TIME_OUT: case VERB_DEFAULT: case VERB_WHEN:
      optional_word(VERB_IS);
      one_expression();
      return true;
    // One token is taken as the prompt, then an optional "@" position. rewrite_prompt_position
    // steps through the clause in the same order, so the two must change together.
    case VERB_PROMPT:
      optional_word(VERB_IS);
      token();
      if (token() == VERB_OP_AT) paint::parse_coords(r, c);
      else paint::push_back_token();
      return true;
    // The optional words "level" and "is" come before one token for the level; a literal behind it
    // still belongs to the clause, anything else is given back.
    case VERB_SECURITY:
      optional_word(VERB_LEVEL);
      optional_word(VERB_IS);
      token();
      if (token() != paint::TOK_LITERAL) paint::push_back_token();
      return true;
    case VERB_LOG:
      if (token() != paint::TOK_LITERAL) paint::push_back_token();
      return true;
    case VERB_PIC: {
      optional_word(VERB_IS);
      paint::ScanState& s = scan_state();
      if (!(s.flags & paint::TOK_PUSH_BACK)) s.flags = paint::kPictureMode;
      paint::scan_paint_token();
      optional_word(VERB_ROUNDED);
      return true;
    }
    // Accepted in this order: optional "not" and "in", one token, an optional "key" with its
    // expression, then "on index" with one more token.
    case VERB_LOOK_UP: {
      optional_word(VERB_NOT);
      optional_word(VERB_IN);
      token();
      uint32_t n = token();
      if (n == VERB_KEY) {
        optional_word(VERB_IS);
        one_expression();
        n = token();
      }
      if (n == VERB_ON) {
        if (token() == VERB_INDEX) token();
        else paint::push_back_token(), paint::push_back_token();
      } else {
        paint::push_back_token();
      }
      return true;
    }
    case VERB_KEY:
      optional_word(VERB_IS);
      one_expression();
      return true;
    // "on" opens either "on index" with one token or a block for a key word, which is skipped
    // whole. Any other follower leaves the switch and is reported below.
    case VERB_ON: {
      uint32_t n = token();
      if (n == VERB_INDEX) {
        token();
        return true;
      }
      if (is_key_word(n)) {
        skip_block();
        return true;
      }
      break;
    }
    case VERB_VALIDATION:
      skip_block();
      return true;
    case VERB_HELP_SCREEN:
      skip_block();
      return true;
    default:
      if (k == paint::TOK_WORD || k == paint::TOK_END) return true;
      break;
  }
  paint::paint_error_text(msg(19088), scan_state().text);
  return false;
}

// The end is exclusive, and line2 may be the line count for "to the end of the text". Within one
// line the text closes up; across lines the last line keeps its columns and emptied lines are
// taken out of the store, so line numbers noted behind line1 may be stale afterwards.
void delete_text_range(int line1, int column1, int line2, int column2) {
  auto& ls = lines();
  if (line1 < 0 || line1 >= line_count()) return;
  if (line1 == line2) {
    std::string& l = ls[static_cast<std::size_t>(line1)];
    std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(column2), l.size());
    // Tabs and line-end characters at the end of the range are spared, so that a deletion inside
    // one line cannot join it to the next.
    while (end > static_cast<std::size_t>(column1) &&
           (l[end - 1] == '\t' || l[end - 1] == '\n' || l[end - 1] == '\r'))
      --end;
    if (end > static_cast<std::size_t>(column1)) l.erase(column1, end - column1);
    // What was deleted ended the line: the blanks before it go too.
    std::size_t at = static_cast<std::size_t>(column1);
    // Deleting columns 2 to 6 of "x bold\n" leaves "x \n"; only the line end stands behind column
    // 2, so the blank goes too and "x\n" remains. A line with nothing but blanks before that place
    // keeps them.
    if (at <= l.size() && line_end_of(l).size() == l.size() - at) {
      std::size_t keep = at ? l.find_last_not_of(" \t", at - 1) : std::string::npos;
      if (keep != std::string::npos && keep + 1 < at) l.erase(keep + 1, at - keep - 1);
    }
    return;
  }
  std::string& first = ls[static_cast<std::size_t>(line1)];
  std::string end = line_end_of(first);
  // Characters below '!' count as blank, which covers tabs and spaces. If nothing else precedes
  // the range, the first line is emptied and falls out in the loop below.
  bool blank_before = true;
  for (int i = 0; i < column1 && i < static_cast<int>(first.size()); ++i)
    if (static_cast<unsigned char>(first[static_cast<std::size_t>(i)]) >= '!') blank_before = false;
  if (blank_before) {
    first.clear();
  } else {
    // The kept part ends the line: no blanks are left behind it.
    std::size_t keep = first.find_last_not_of(" \t", static_cast<std::size_t>(column1) - 1);
    first = first.substr(0, keep + 1) + (end.empty() ? "\n" : end);
  }
  for (int i = line1 + 1; i < line2 && i < line_count(); ++i) ls[static_cast<std::size_t>(i)].clear();
  // On the last line the deleted characters are overwritten with blanks instead of removed, so the
  // token that follows keeps its column.
  if (line2 < line_count()) {
    std::string& last = ls[static_cast<std::size_t>(line2)];
    for (int i = 0; i < column2 && i < static_cast<int>(last.size()); ++i)
      if (static_cast<unsigned char>(last[static_cast<std::size_t>(i)]) >= '!')
        last[static_cast<std::size_t>(i)] = ' ';
  }
  int removed = 0;
  // Runs backwards so that an erase does not shift the lines still to be looked at. line2 itself
  // is outside the loop and always stays. The lines to drop are the completely empty strings; a
  // blank source line that is kept still holds its line end.
  for (int i = std::min(line2, line_count()) - 1; i >= line1; --i)
    if (ls[static_cast<std::size_t>(i)].empty()) {
      ls.erase(ls.begin() + i);
      ++removed;
    }
  moved_lines(-removed);
}

// Returns 1 when the text was changed or nothing needed changing, 0 when the statement could not
// be read or a clause could not be added. An empty value means removal, so a missing clause with
// an empty value already counts as done.
int write_statement(int line, int column, uint32_t keyword, const std::string& value) {
  skip_keyword_and_operand(line, column);
  Walk w;
  if (!walk_clauses(keyword, w)) {
    if (w.failed || value.empty()) return w.failed ? 0 : 1;
    return add_clause(line, column, keyword, value);
  }
  const paint::ScanState& s = scan_state();
  // Copied at once, because `s` refers to the live scanner state and shows another token after the
  // next read.
  Place kw{s.line, s.column};
  switch (keyword) {
    case VERB_DEFAULT: case VERB_WHEN: case VERB_ALLOW:
      replace_expression_clause(keyword, value, kw);
      break;
    case VERB_PIC: case VERB_SECURITY:
      if (value.empty()) {
        skip_clause(keyword);
        remove_clause_from(kw);
      } else {
        // "level" is passed here because replace_one_token knows only the optional "is"; otherwise
        // the word itself would be the token replaced.
        if (keyword == VERB_SECURITY) optional_word(VERB_LEVEL);
        replace_one_token(value, keyword != VERB_SECURITY);
      }
      break;
    case VERB_LOOK_UP:
      replace_lookup_clause(value, kw);
      break;
    case VERB_HELP: case VERB_LOG: case VERB_VALUE:
      replace_quoted_clause(keyword, value, kw);
      break;
    default:
      if (is_flag_clause(keyword)) flag_clause(value, kw);
      break;
  }
  return 1;
}

// What is replaced depends on the operand's first token: a word, or whatever follows an option
// keyword, is exchanged whole, and a literal keeps its quotes. Other kinds of token leave the text
// as it is, and the result is still 1.
int replace_statement_text(int line, int column, const std::string& text) {
  paint::rescan_from(line, column);
  paint::ScanState& s = scan_state();
  uint32_t c = token();
  bool option = c == VERB_OPTION;
  if (!is_statement_word(c)) paint::push_back_token();
  else paint::clear_token_flags();
  // Set for this one token and cleared directly after it, so that later scans do not inherit the
  // mode.
  scan_state().keep_quotes = true;
  c = token();
  scan_state().keep_quotes = false;
  if (option || c == paint::TOK_WORD || c == paint::TOK_DEFINED) {
    replace_text(s.line, s.column, s.end_column, text);
  } else if (c == paint::TOK_LITERAL) {
    replace_text(s.line, s.column + 1, s.end_column - 1, text);
  } else if (c == paint::TOK_REPEAT) {
    // In a repeated literal the digits before the quote are the count, and they take the length of
    // the new text: 20"-" with a text of 12 characters becomes 12"-". The quote must lie inside
    // the token, or nothing is changed.
    std::string& l = lines()[static_cast<std::size_t>(s.line)];
    std::size_t q = l.find_first_of("'\"", static_cast<std::size_t>(s.column));
    if (q != std::string::npos && q < static_cast<std::size_t>(s.end_column))
      replace_text(s.line, s.column, static_cast<int>(q), paint::int_to_text(static_cast<int>(text.size())));
  }
  return 1;
}

// The new text is put in front of the old expression, which is then scanned to find its end and
// deleted. For `display total @1,1` and "sum" the line passes through `display sum total @1,1`;
// deleting columns 11 to 17 leaves `display sum @1,1`.
int replace_statement_expression(int line, int column, const std::string& text) {
  paint::rescan_from(line, column);
  if (!is_statement_word(token())) paint::push_back_token();
  else paint::clear_token_flags();
  token();
  Place at = token_start();
  paint::push_back_token();
  replace_text(at.line, at.column, at.column, text + " ");
  // Starts behind the new text and the blank added to it, so that just the old expression is read.
  paint::rescan_from(at.line, at.column + static_cast<int>(text.size()) + 1);
  one_expression();
  Place end = taken_end();
  delete_text_range(at.line, at.column + static_cast<int>(text.size()), end.line, end.column);
  return 1;
}

int delete_statement_text(int line, int column) {
  paint::rescan_from(line, column);
  uint32_t keyword = token();
  Place first{line, column};
  Place after_keyword = taken_end();
  if (!is_statement_word(keyword)) paint::push_back_token();
  else paint::clear_token_flags();
  one_expression();
  Walk w;
  walk_clauses(0, w);
  // The walk comes before any edit, so a clause that cannot be read leaves the statement
  // untouched.
  if (w.failed) return 0;
  uint32_t next = token();
  Place to = token_start();
  paint::push_back_token();
  // Another item of the same DISPLAY follows: the keyword stays for it.
  if (keyword == VERB_DISPLAY && !is_statement_word(next) && next != paint::TOK_END)
    first = {after_keyword.line, after_keyword.column + 1};
  delete_text_range(first.line, first.column, to.line, to.column);
  return 1;
}

// Needs find_statement to succeed first, since the place to delete is then taken from statement().
// The table row stays, marked OF_FREE, so the indexes of the other texts do not move.
int remove_text_statement(int index) {
  if (!find_statement(index, KIND_TEXT)) return 0;
  PaintTables& t = tables();
  PaintText& gone = t.texts[static_cast<std::size_t>(index)];
  gone.flags |= OF_FREE;
  pass().wanted = 0;
  const StatementState& st = statement();
  delete_statement_text(st.start_line, st.start_column);
  // Closes the gap in the order numbers among texts with the same low three flag bits: with orders
  // 1, 2 and 3, removing 2 turns 3 into 2.
  for (PaintText& x : t.texts)
    if (&x != &gone && (x.flags & 7) == (gone.flags & 7) && x.order > gone.order) --x.order;
  return 1;
}

// Wherever the attribute words stood, the new ones are written together in place of the first, and
// the others are deleted. No flags means that all of them go. A clause that cannot be read returns
// 0 before any edit.
int rewrite_attribute_clauses(int line, int column, uint16_t attributes) {
  static const struct {
    uint16_t flag;
    const char *word;
  } kWords[] = {{ATTR_BOLD, "bold "},       {ATTR_DIM, "dim "},
                {ATTR_FLASH, "flash "},     {ATTR_UNDERLINE, "underlined "},
                {ATTR_BACKGROUND, "background "}, {ATTR_FOREGROUND, "foreground "},
                {ATTR_INVERSE, "inverse"}};
  std::string words;
  for (const auto& w : kWords)
    if (attributes & w.flag) words += w.word;
  auto is_attribute = [](uint32_t c) {
    return c == VERB_BOLD || c == VERB_DIM || c == VERB_INVERSE || c == VERB_UNDERLINE ||
           c == VERB_BLINK || c == VERB_FOREGROUND ||
           c == VERB_BACKGROUND;
  };
  // One walk notes every attribute word and where the token after it
  // starts; the edits then go from the last to the first, so that each
  // leaves the places before it as they were.
  struct Word {
    // A `next` line of -1 means that the following token has not been read yet; the next round of
    // the loop fills it in, even when that token ends the statement.
    Place at, next;
    int end = 0;
  };
  std::vector<Word> found;
  skip_keyword_and_operand(line, column);
  Walk w;
  for (;;) {
    uint32_t c = token();
    if (!found.empty() && found.back().next.line < 0) found.back().next = token_start();
    if (!is_clause(c)) {
      paint::push_back_token();
      break;
    }
    // These words take no operand, so the loop goes straight on to the next token without
    // skip_clause.
    if (is_attribute(c)) {
      found.push_back({token_start(), {-1, 0}, scan_state().end_column});
      continue;
    }
    if (!skip_clause(c)) return 0;
    w.last = taken_end();
    if (c == VERB_OP_AT) w.has_at = true, w.at_end = w.last;
  }
  // The words end in a blank unless a blank or the line's end follows.
  auto fitted = [&](const Place& at, int end) {
    // Looks at the line as it is when called, which for the replacement below is after the later
    // words were deleted. When a blank or the line's end already follows, the trailing blank of
    // the words is dropped to avoid a double one.
    const std::string& l = lines()[static_cast<std::size_t>(at.line)];
    std::size_t next = static_cast<std::size_t>(end);
    bool spaced = next >= l.size() || l[next] == ' ' || l[next] == '\t' || l[next] == '\n' ||
                  l[next] == '\r';
    std::string t = words;
    if (spaced && !t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  if (found.empty()) {
    if (words.empty()) return 1;
    Place cut = w.has_at ? w.at_end : w.last;
    replace_text(cut.line, cut.column, cut.column, " " + fitted(cut, cut.column));
    return 1;
  }
  // Counts down from the last word to index 1 and leaves index 0 for the replacement below.
  for (std::size_t i = found.size(); i-- > 1;)
    delete_text_range(found[i].at.line, found[i].at.column, found[i].next.line,
                      found[i].next.column);
  const Word& first = found[0];
  if (words.empty())
    delete_text_range(first.at.line, first.at.column, first.next.line, first.next.column);
  else
    replace_text(first.at.line, first.at.column, first.end, fitted(first.at, first.end));
  return 1;
}

// Expects the scanner just behind the "@". The values are 0-based and written one higher, so row 4
// appears as 5. A negative value is refused before anything is touched. The scanner does not end
// in a usable place, so callers rescan before reading on.
int rewrite_coords(int row, int column) {
  if (row < 0 || column < 0) return 0;
  for (int part = 0; part < 2; ++part) {
    int value = (part == 0 ? row : column) + 1;
    uint32_t c = token();
    Place at = token_start();
    int end = scan_state().end_column;
    uint32_t after = token();
    // A number followed by an arithmetic operator is part of an expression and must not be
    // overwritten alone. For anything but a plain number the new value goes in front: row 4 on `r`
    // gives `5 + r`.
    bool plain = c == paint::TOK_NUMBER &&
                 !(after == VERB_OP_ADD || after == VERB_OP_SUB || after == VERB_OP_MUL ||
                   after == VERB_OP_DIV);
    std::string text = paint::int_to_text(value);
    if (plain) replace_text(at.line, at.column, end, text);
    else replace_text(at.line, at.column, at.column, text + " + ");
    if (part == 1) break;
    // The row expression is passed as the position reader reads it.
    paint::rescan_from(at.line, at.column);
    one_expression();
    if (token() != VERB_OP_COMMA) paint::push_back_token();
  }
  return 1;
}

// Grid positions include the entry's offsets, the source does not: with a row offset of 3, grid
// row 10 is passed on as 7 and written as 8. The statement must have an "@" clause; none is added
// here.
int rewrite_statement_position(int line, int column, int grid_row, int grid_column) {
  skip_keyword_and_operand(line, column);
  Walk w;
  if (!walk_clauses(VERB_OP_AT, w)) {
    if (!w.failed) error_updating();
    return 0;
  }
  const ScreenEntry *e = current_entry();
  int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
  return rewrite_coords(grid_row - ro, grid_column - co);
}

int rewrite_prompt_position(int line, int column, int grid_row, int grid_column) {
  skip_keyword_and_operand(line, column);
  Walk w;
  if (walk_clauses(VERB_PROMPT, w)) {
    optional_word(VERB_IS);
    // The first token is the prompt and is passed over; the position belongs to the prompt only if
    // "@" comes directly after it.
    token();
    if (token() == VERB_OP_AT) {
      const ScreenEntry *e = current_entry();
      int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
      return rewrite_coords(grid_row - ro, grid_column - co);
    }
  }
  if (!w.failed) error_updating();
  return 0;
}

// Deletes from the given place to the token behind the box, including one corner or both corners
// joined by "to". A box without "@" loses just its leading words.
int delete_box_statement(int line, int column) {
  paint::rescan_from(line, column);
  int r = 0, c = 0;
  pass_to_box();
  if (token() == VERB_OP_AT) {
    paint::parse_coords(r, c);
    if (token() == VERB_TO) {
      if (token() == VERB_OP_AT) paint::parse_coords(r, c);
      else paint::push_back_token();
    } else {
      paint::push_back_token();
    }
  } else {
    paint::push_back_token();
  }
  token();
  Place to = token_start();
  paint::push_back_token();
  delete_text_range(line, column, to.line, to.column);
  return 1;
}

// The table holds the corners counted from 1, while rewrite_coords adds 1 itself, hence the
// subtractions. Without a valid row in the box table the source is not touched.
int rewrite_box_statement(int line, int column, int index) {
  PaintBox *b = table_row(tables().boxes, index);
  if (!b) return 0;
  paint::rescan_from(line, column);
  int r = 0, c = 0;
  if (!pass_to_box()) {
    error_updating();
    return 0;
  }
  if (token() == VERB_OP_AT) {
    Place at = token_start();
    if (!rewrite_coords(b->row1 - 1, b->column1 - 1)) return 0;
    // Writing the first corner may have changed the length of the line, so the scan returns to the
    // "@" and reads the new coordinates again to arrive at "to" and the second corner.
    paint::rescan_from(at.line, at.column);
    token();
    paint::parse_coords(r, c);
    if (token() == VERB_TO && token() == VERB_OP_AT) rewrite_coords(b->row2 - 1, b->column2 - 1);
    return 1;
  }
  // A box that frames the screen's window: its WINDOW clause takes the corners.
  rewind_scan();
  for (int guard = 0; guard < 1000000; ++guard) {
    uint32_t k = token();
    if (k == paint::TOK_END) break;
    if (k != VERB_WINDOW) continue;
    if (token() != VERB_OP_AT) break;
    Place at = token_start();
    ScreenEntry *e = current_entry();
    // The entry's window corners are changed along with the source so that the two agree. Unlike
    // the coordinates passed to rewrite_coords, they are stored without subtracting 1.
    if (e) {
      e->top_row = b->row1, e->bottom_row = b->row2;
      e->left_column = b->column1, e->right_column = b->column2;
    }
    if (!rewrite_coords(b->row1 - 1, b->column1 - 1)) return 0;
    paint::rescan_from(at.line, at.column);
    token();
    paint::parse_coords(r, c);
    if (token() == VERB_TO && token() == VERB_OP_AT) rewrite_coords(b->row2 - 1, b->column2 - 1);
    return 1;
  }
  error_updating();
  return 0;
}

int move_block(int first_row, int first_column, int last_row, int last_column, int rows,
               int columns) {
  const ScreenEntry *e = current_entry();
  int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
  // Turns the block's grid limits into source coordinates counted from 1, the form they are
  // compared in below. With no offset, grid rows 4 to 6 match "@" rows 5 to 7.
  int r1 = first_row - ro + 1, r2 = last_row - ro + 1;
  int c1 = first_column - co + 1, c2 = last_column - co + 1;
  rewind_scan();
  for (int guard = 0; guard < 10000000; ++guard) {
    uint32_t k = token();
    if (k == paint::TOK_END) break;
    if (k != VERB_OP_AT) continue;
    Place at = token_start();
    int r = 0, c = 0;
    // Positions that are not constant cannot be compared with the block and stay as they are.
    if (!paint::parse_constant_coords(r, c)) continue;
    if (r < r1 || r > r2 || c < c1 || c > c2) continue;
    paint::rescan_from(at.line, at.column);
    token();
    // r is the source row counted from 1: row 5 moved by 2 is passed as 6 and written as 7.
    rewrite_coords(r + rows - 1, c + columns - 1);
    // Goes back to the rewritten "@" and takes it, so that the search continues behind it.
    // Otherwise the same position could be met again and moved twice.
    paint::rescan_from(at.line, at.column);
    token();
  }
  // The two window corners are tested separately, so a block that covers just one of them resizes
  // the window instead of moving it. An entry with top_row 0 is left out.
  if (ScreenEntry *w = current_entry(); w && w->top_row != 0) {
    auto inside = [&](int r, int c) { return r >= r1 && r <= r2 && c >= c1 && c <= c2; };
    if (inside(w->top_row, w->left_column)) w->top_row += rows, w->left_column += columns;
    if (inside(w->bottom_row, w->right_column))
      w->bottom_row += rows, w->right_column += columns;
  }
  leave_translation_mode();
  update_work_file(1);
  editor().changed = true;
  return 1;
}

namespace {

bool ends_screen(uint32_t c) {
  return c == paint::TOK_END || c == VERB_END_SCREEN || c == VERB_END_PROCEDURE ||
         c == VERB_END_MENU;
}

// The scanner from the top of the store to the entry's header keyword.
void scan_to_header() {
  rewind_scan();
  for (int guard = 0; guard < 1000000; ++guard) {
    uint32_t c = token();
    if (c == paint::TOK_END || is_header_word(c)) break;
  }
}

// The insert-point searches skip these blocks whole, so that a "before", "detail" or "after"
// inside one is not taken for a section of the screen itself.
bool opens_nested(uint32_t c) {
  return c == VERB_EXTRACT || c == VERB_FOR || c == VERB_WHILE || c == VERB_SELECT;
}

}  // namespace

// find_before_insert_point leaves the token that ends the section pushed back; taking it again
// makes token_start report its line. -1 means that no line could be inserted.
int before_insert_line() {
  if (!find_before_insert_point()) return -1;
  token();
  return token_start().line;
}

// Returns the line of the token that ends the detail section, so text inserted there becomes the
// section's last line. It may itself add a "detail" line, which moves everything below by one;
// line numbers noted before the call must be read again.
int find_detail_insert_point() {
  scan_to_header();
  uint32_t c = 0;
  for (int guard = 0; guard < 10000000; ++guard) {
    c = token();
    if (c == VERB_CONFIRM || c == VERB_DETAIL || ends_screen(c)) break;
    if (opens_nested(c)) skip_block();
  }
  const ScreenEntry *e = current_entry();
  // A procedure gets no "detail" line: its statements stand directly in its body. For other
  // entries the line is inserted before the token that stopped the search, and the scanner is set
  // just behind it.
  if (c != VERB_DETAIL && !(e && e->kind == EntryKind::procedure)) {
    Place at = token_start();
    if (!insert_line(at.line, "detail\n")) return -1;
    paint::rescan_from(at.line, 0);
    token();
  }
  // The token that stopped the first search also ends the procedure's body, so it is given back
  // for the loop below to find.
  if (c != VERB_DETAIL && e && e->kind == EntryKind::procedure) paint::push_back_token();
  for (int guard = 0; guard < 10000000; ++guard) {
    c = token();
    if (c == VERB_CONFIRM || c == VERB_BEFORE || c == VERB_AFTER || ends_screen(c)) break;
    if (opens_nested(c)) skip_block();
  }
  return token_start().line;
}

// On 1 the scanner has the token that ends the "before" section pushed back, ready for
// before_insert_line. A missing section is first added as a line of its own; 0 means that there
// was no room for it.
int find_before_insert_point() {
  scan_to_header();
  auto ends = ends_screen;
  uint32_t c = 0;
  for (int guard = 0; guard < 10000000; ++guard) {
    c = token();
    if (c == VERB_BEFORE || ends(c)) break;
    if (opens_nested(c)) skip_block();
  }
  if (c != VERB_BEFORE) {
    Place at = token_start();
    if (!insert_line(at.line, "before\n")) return 0;
    paint::rescan_from(at.line, 0);
    token();
  }
  for (int guard = 0; guard < 10000000; ++guard) {
    c = token();
    if (c == VERB_DETAIL || c == VERB_AFTER || ends(c)) break;
  }
  paint::push_back_token();
  return 1;
}

}  // namespace kor::korpaint
