// The CONFIRM statement: read when a screen is loaded (its prompt becomes
// the confirm object on the grid), changed in the PAINT CONFIRM box, and
// written back either as a new block at the end of the detail section or
// clause by clause in place.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/base/verb_codes.h"
#include "runtime/base/verbs.h"
#include "tools/korpaint/commands/answer_box.h"
#include "tools/korpaint/source/clause_writer.h"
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

constexpr int16_t CONFIRM_AUTO = 0x1000, CONFIRM_NO_PROMPT = 0x800;
constexpr int kErrAlphaLiteral = 8;
// Stands in for a missing or emptied prompt, both when a statement is read and when the box is
// accepted.
const char *const kDefaultPrompt = "Confirm (Y/N)?";

std::vector<std::string>& lines() { return line_store().lines; }

std::string word(uint32_t verb) {
  const char *w = verb_name(verb);
  return w ? w : "";
}

// The column a prompt stands at when its statement names none.
int default_column(const std::string& prompt) {
  // Leaves room for what confirm_text shows, the prompt with a blank and the answer letter. The
  // default prompt has 14 characters, so with last_column 79 it starts at column 62 and ends,
  // letter included, at 77 of 80.
  return paint_state().last_column - static_cast<int>(prompt.size()) - 3;
}

// A place in the line store, and the token there.
struct Spot {
  // The end is the column just after the token, so column to end is the range that replaces the
  // token whole.
  int line = 0, column = 0, end = 0;
};
Spot here() {
  const paint::ScanState& s = scan_state();
  return {s.line, s.column, s.end_column};
}
// Where the next token starts (the end of the store at its end).
Spot next_spot() {
  // Looks ahead without using up the token. At the end of the text the spot is one line past the
  // last, so a range up to it covers everything that remains.
  uint32_t c = next_token();
  Spot at = c == paint::TOK_END ? Spot{static_cast<int>(lines().size()), 0, 0} : here();
  paint::push_back_token();
  return at;
}

// Replaces from up to, but not including, to. An end beyond the line is cut to its length; a
// missing line or a start past the end changes nothing.
void replace_in_line(int line, int from, int to, const std::string& text) {
  if (line < 0 || line >= static_cast<int>(lines().size())) return;
  std::string& l = lines()[static_cast<std::size_t>(line)];
  if (from > static_cast<int>(l.size()) || to < from) return;
  l.replace(static_cast<std::size_t>(from),
            static_cast<std::size_t>(std::min<int>(to, static_cast<int>(l.size())) - from), text);
}

// The answer as a whole number (0 when it holds none).
int number_of(const char *v) { return std::atoi(v); }

}  // namespace

// Clears what the clauses set but leaves present as it is; parse_confirm sets that itself.
void reset_confirm() {
  PaintConfirm& c = tables().confirm;
  c.row = c.column = 0;
  c.flags = 0;
  c.prompt.clear();
  c.default_letter = 0;
  c.when.clear();
}

void parse_confirm_default() {
  optional_word(VERB_IS);
  uint32_t c = next_token();
  const paint::ScanState& s = scan_state();
  if (c == paint::TOK_LITERAL && !s.text.empty()) {
    // Only the first character counts, kept in the case it was written in. An empty literal goes
    // to the error below.
    tables().confirm.default_letter = s.text[0];
  } else if (c == VERB_YES || c == VERB_NO) {
    // The painter writes the answer as a word.
    tables().confirm.default_letter = c == VERB_YES ? 'Y' : 'N';
  } else {
    paint::paint_error(kErrAlphaLiteral, s.text);
    // The token goes back so that parse_confirm can still read it as the next clause.
    paint::push_back_token();
  }
}

void parse_confirm() {
  // Reads clauses in any order until a statement word or the end of the text, and pushes that
  // token back for the reader that called it.
  PaintConfirm& c = tables().confirm;
  reset_confirm();
  c.present = true;
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t k = next_token();
    if (k == paint::TOK_END || is_statement_word(k)) break;
    int r = 0, col = 0;
    switch (k) {
      case VERB_AUTO: c.flags |= CONFIRM_AUTO; break;
      case VERB_NO_PROMPT: c.flags |= CONFIRM_NO_PROMPT; break;
      case VERB_OP_AT:
        paint::parse_coords(r, col);
        c.row = r, c.column = col;
        break;
      case VERB_PROMPT:
        optional_word(VERB_IS);
        if (next_token() == paint::TOK_LITERAL) c.prompt = scan_state().text.substr(0, kPromptMax);
        else paint::push_back_token();
        break;
      case VERB_DEFAULT: parse_confirm_default(); break;
      case VERB_WHEN: c.when = expression_text(0).substr(0, 79); break;
      default:
        // An unknown clause is skipped up to the next statement or clause word, so the clauses
        // after it are still read.
        paint::skip_to_keyword(paint::CLASS_STATEMENT | paint::CLASS_CLAUSE);
        break;
    }
  }
  paint::push_back_token();
  // The prompt is settled before the column, which is worked out from its length. A row or column
  // of 0 means that the statement named none.
  if (c.prompt.empty()) c.prompt = kDefaultPrompt;
  if (c.row == 0) c.row = 23;
  if (c.column == 0) c.column = default_column(c.prompt);
  place_object(c.row, c.column, KIND_CONFIRM, 0);
}

std::string confirm_text() {
  const PaintConfirm& c = tables().confirm;
  std::string t = c.prompt + " ";
  if (c.default_letter) t += c.default_letter;
  return t;
}

// Returns 1 with the place of the CONFIRM word, 0 with the line where a new statement can go, or
// -1 when there is none. Looking for that line may add a "detail" line to the text, so a caller
// that may give up must be able to put the text back.
int find_confirm_statement(int& line, int& column) {
  int at = -1;
  // The screen's own CONFIRM when it has one; nothing is written then.
  rewind_scan();
  // Passes the header first, so that the search below starts inside the body.
  for (int guard = 0; guard < 10000000; ++guard) {
    uint32_t c = next_token();
    if (c == paint::TOK_END || is_header_word(c)) break;
  }
  for (int guard = 0; guard < 10000000; ++guard) {
    uint32_t c = next_token();
    if (c == VERB_CONFIRM) {
      line = scan_state().line, column = scan_state().column;
      return 1;
    }
    if (c == paint::TOK_END || c == VERB_END_SCREEN || c == VERB_END_PROCEDURE ||
        c == VERB_END_MENU)
      break;
    // Nested blocks are skipped whole, or a CONFIRM inside one of them would be taken for the
    // screen's own.
    if (c == VERB_FOR || c == VERB_WHILE || c == VERB_EXTRACT || c == VERB_SELECT) skip_block();
  }
  at = find_detail_insert_point();
  if (at < 0) return -1;
  line = at, column = 0;
  return 0;
}

// An answer without a number reads as 0 and is refused like any other row out of range.
int check_row(const std::string& answer) {
  int row = std::atoi(answer.c_str());
  if (row >= 1 && row <= 23) return 0;
  show_message(msg(M_ROW_RANGE));
  return -1;
}

int check_column(const std::string& answer) {
  int column = std::atoi(answer.c_str());
  // Columns are typed 1-based while last_column is 0-based, hence the 1 added: with 79 the answers
  // 1 to 80 pass.
  if (column >= 1 && column <= paint_state().last_column + 1) return 0;
  show_message(msg(M_COLUMN_RANGE));
  return -1;
}

void insert_confirm(int at) {
  const PaintConfirm& c = tables().confirm;
  char position[40];
  std::snprintf(position, sizeof position, "\t\t@%d,%d\n", c.row, c.column);
  std::vector<std::string> block = {"\t" + word(VERB_CONFIRM) + "\n", position};
  if (c.flags & CONFIRM_AUTO) block.push_back("\t\t" + word(VERB_AUTO) + "\n");
  block.push_back("\t\t" + word(VERB_PROMPT) + " \"" + c.prompt + "\"\n");
  if (!c.when.empty()) block.push_back("\t\t" + word(VERB_WHEN) + " " + c.when + "\n");
  if (c.default_letter == 'Y' || c.default_letter == 'N')
    block.push_back("\t\t" + word(VERB_DEFAULT) + (c.default_letter == 'Y' ? " YES\n" : " NO\n"));
  if (c.flags & CONFIRM_NO_PROMPT) block.push_back("\t\t" + word(VERB_NO_PROMPT) + "\n");
  block.push_back("\t" + word(VERB_END_CONFIRM) + "\n");
  // Room is made for the whole block before the first line goes in, so a failure leaves no
  // half-written statement.
  if (!grow_line_store(static_cast<int>(block.size()))) return;
  for (std::size_t i = 0; i < block.size(); ++i)
    insert_line(at + static_cast<int>(i), block[i]);
}

// Expects the place of the CONFIRM word as find_confirm_statement gives it. Clauses that exist are
// changed where they stand, those no longer wanted are removed, and missing ones are added.
// Returns 0 when there is no room for the added lines.
int rewrite_confirm(int line, int column) {
  const PaintConfirm& c = tables().confirm;
  // One walk notes the edits; they are made from the last to the first,
  // so that each leaves the places before it as they were.
  struct Edit {
    Spot at, next;
    enum { remove, position, prompt, value, when } what;
  };
  std::vector<Edit> edits;
  bool has_at = false, has_auto = false, has_prompt = false, has_default = false;
  bool has_when = false, has_no_prompt = false;
  paint::rescan_from(line, column);
  next_token();  // confirm
  paint::clear_token_flags();
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t k = next_token();
    if (k == paint::TOK_END || is_statement_word(k)) break;
    // Taken before anything more is read, because here() tells only of the latest token and the
    // edits need the clause's keyword.
    Spot kw = here();
    int r = 0, col = 0;
    switch (k) {
      case VERB_AUTO:
        has_auto = true;
        // The range runs up to the next token, so the space or line break after the word goes with
        // it.
        if (!(c.flags & CONFIRM_AUTO)) edits.push_back({kw, next_spot(), Edit::remove});
        break;
      case VERB_NO_PROMPT:
        has_no_prompt = true;
        if (!(c.flags & CONFIRM_NO_PROMPT)) edits.push_back({kw, next_spot(), Edit::remove});
        break;
      case VERB_OP_AT:
        has_at = true;
        edits.push_back({kw, kw, Edit::position});
        paint::parse_coords(r, col);
        break;
      case VERB_PROMPT:
        has_prompt = true;
        optional_word(VERB_IS);
        if (next_token() == paint::TOK_LITERAL) edits.push_back({here(), here(), Edit::prompt});
        else paint::push_back_token();
        break;
      case VERB_DEFAULT: {
        has_default = true;
        optional_word(VERB_IS);
        next_token();
        // The value's whole token is noted, quotes included, so a literal "Y" is replaced by the
        // bare word YES.
        Spot v = here();
        if (c.default_letter == 'Y' || c.default_letter == 'N') edits.push_back({v, v, Edit::value});
        else edits.push_back({kw, next_spot(), Edit::remove});
        break;
      }
      case VERB_WHEN:
        has_when = true;
        // Called only to move the scan past the expression, so that next_spot finds where the
        // clause ends.
        expression_text(0);
        edits.push_back({kw, next_spot(), c.when.empty() ? Edit::remove : Edit::when});
        break;
      default:
        paint::skip_to_keyword(paint::CLASS_STATEMENT | paint::CLASS_CLAUSE);
        break;
    }
  }
  for (std::size_t i = edits.size(); i-- > 0;) {
    const Edit& e = edits[i];
    switch (e.what) {
      case Edit::remove:
        delete_text_range(e.at.line, e.at.column, e.next.line, e.next.column);
        break;
      case Edit::position:
        // Scans again from the @ and reads it, so that the coordinates come next when they are
        // rewritten.
        paint::rescan_from(e.at.line, e.at.column);
        next_token();
        rewrite_coords(c.row - 1, c.column - 1);
        break;
      case Edit::prompt:
        // The 1 on either side keeps the quotes: a literal "Go?" from column 9 to end 14 has
        // columns 10 to 12 replaced.
        replace_in_line(e.at.line, e.at.column + 1, e.at.end - 1, c.prompt);
        break;
      case Edit::value:
        replace_in_line(e.at.line, e.at.column, e.at.end, c.default_letter == 'Y' ? "YES" : "NO");
        break;
      case Edit::when: {
        std::string text = word(VERB_WHEN) + " " + c.when;
        // Also true for a one-line clause when the next one starts on a line below. Otherwise
        // another token follows on the same line, and the blank added after the new text keeps the
        // two apart.
        if (e.next.line > e.at.line) {
          // The clause's lines become the one line of the new clause.
          delete_text_range(e.at.line, e.at.column, e.next.line, e.next.column);
          insert_line(e.at.line, "\t\t" + text + "\n");
        } else {
          replace_in_line(e.at.line, e.at.column, e.next.column, text + " ");
        }
        break;
      }
    }
  }
  // The missing clauses, each on a new line right after the first one.
  std::vector<std::string> added;
  if (!has_at) {
    char position[40];
    std::snprintf(position, sizeof position, "\t\t@%d,%d\n", c.row, c.column);
    added.push_back(position);
  }
  if ((c.flags & CONFIRM_AUTO) && !has_auto) added.push_back("\t\t" + word(VERB_AUTO) + "\n");
  if (!c.when.empty() && !has_when) added.push_back("\t\t" + word(VERB_WHEN) + " " + c.when + "\n");
  if (!has_prompt) added.push_back("\t\t" + word(VERB_PROMPT) + " \"" + c.prompt + "\"\n");
  if ((c.default_letter == 'Y' || c.default_letter == 'N') && !has_default)
    added.push_back("\t\t" + word(VERB_DEFAULT) + (c.default_letter == 'Y' ? " YES\n" : " NO\n"));
  if ((c.flags & CONFIRM_NO_PROMPT) && !has_no_prompt) added.push_back("\t\tno-prompt\n");
  if (added.empty()) return 1;
  // Whatever follows the keyword on its line moves to a line of its own.
  std::string& first = lines()[static_cast<std::size_t>(line)];
  // The edits above all lie after the keyword, so line and column still point at it.
  std::size_t after = static_cast<std::size_t>(column) + word(VERB_CONFIRM).size();
  std::size_t rest = first.find_first_not_of(" \t\r\n", after);
  if (rest != std::string::npos) {
    std::string tail = "\t" + first.substr(rest);
    // The tail was copied before this cut. The reference must not be used after insert_line, which
    // may move the stored lines.
    first.erase(after);
    first += "\n";
    insert_line(line + 1, tail);
  }
  if (!grow_line_store(static_cast<int>(added.size()))) return 0;
  // Each line goes in at the same place and pushes the earlier ones down, so they end up in
  // reverse order, which parse_confirm accepts.
  for (const std::string& a : added) insert_line(line + 1, a);
  return 1;
}

int confirm_dialog() {
  PaintConfirm& c = tables().confirm;
  // A cancelled box leaves the text as it was, a "detail" line included.
  std::vector<std::string> kept = lines();
  // An added "detail" line shifts the screens after it, so their header lines are kept and put
  // back together with the text.
  std::vector<int> headers;
  for (const ScreenEntry& e : session().screens) headers.push_back(e.line);
  auto restore = [&] {
    lines() = kept;
    for (std::size_t i = 0; i < headers.size(); ++i) session().screens[i].line = headers[i];
  };
  int line = 0, column = 0;
  int existing = find_confirm_statement(line, column);
  if (existing < 0) return -1;
  if (!existing) {
    reset_confirm();
    c.prompt = kDefaultPrompt;
    c.row = 23;
    c.column = default_column(c.prompt);
  }
  std::vector<Answer> a;
  // The order of these calls fixes the indexes used below, from a[0] for the prompt to a[6] for
  // no-prompt; a new answer in the middle shifts them all.
  auto add = [&](int label, int row, std::function<int(char *)> check) {
    a.push_back(answer_at(label, row, 38, std::move(check)));
    a.back().column = 18;
  };
  add(M_PROMPT_LABEL, 1, nullptr);
  add(M_ROW_LABEL, 2, [](char *v) { return check_row(v) < 0 ? 1 : 0; });
  add(M_COL_LABEL, 3, [](char *v) { return check_column(v) < 0 ? 1 : 0; });
  add(M_AUTO_LABEL, 4, yes_no_check);
  add(M_WHEN_LABEL, 5, nullptr);
  add(M_CONFIRM_DEFAULT_LABEL, 6, yes_no_check);
  add(M_NO_PROMPT_LABEL, 7, yes_no_check);
  a[0].set(c.prompt);
  a[1].set(std::to_string(c.row));
  a[2].set(std::to_string(c.column));
  a[3].set(c.flags & CONFIRM_AUTO ? "Y" : "N");
  a[4].set(c.when);
  a[5].set(c.default_letter == 'Y' || c.default_letter == 'N' ? std::string(1, c.default_letter) : "");
  a[6].set(c.flags & CONFIRM_NO_PROMPT ? "Y" : "N");
  PaintConfirm before = c;
  if (!run_box(M_CONFIRM_TITLE, 10, 57, a)) {
    c = before;
    restore();
    return -1;
  }
  auto letter = [&](const Answer& x) {
    // The cast matters: toupper is undefined for a negative char, which a letter outside ASCII can
    // be.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(x.value[0])));
  };
  c.prompt = a[0].text().empty() ? kDefaultPrompt : a[0].text().substr(0, kPromptMax);
  c.row = number_of(a[1].value.data());
  c.column = number_of(a[2].value.data());
  // Two tests and no else, so an answer that is neither Y nor N leaves the flag as it was.
  if (letter(a[3]) == 'Y') c.flags |= CONFIRM_AUTO;
  if (letter(a[3]) == 'N') c.flags &= ~CONFIRM_AUTO;
  c.when = a[4].text();
  if (letter(a[5]) == 'Y' || letter(a[5]) == 'N') c.default_letter = letter(a[5]);
  if (letter(a[6]) == 'Y') c.flags |= CONFIRM_NO_PROMPT;
  if (letter(a[6]) == 'N') c.flags &= ~CONFIRM_NO_PROMPT;
  // The same line means two things: the place of the CONFIRM word when one exists, else the line
  // to insert before.
  if (existing) rewrite_confirm(line, column);
  else insert_confirm(line);
  // Reads the statement back from the lines just written, so the table and the grid agree with the
  // text.
  reload_screen_objects();
  editor().changed = true;
  paint_state().redraw = true;
  paint_state().status_redraw = true;
  return 1;
}

// Registers parse_confirm as the reader of CONFIRM statements, so it has to run before the first
// screen is loaded.
void install_confirm_parser() { set_confirm_parser(parse_confirm); }

}  // namespace kor::korpaint
