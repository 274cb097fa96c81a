// The write-back that orders statements: the screen's header part as it
// stands, then section by section the chosen statements (DISPLAY, ACCEPT
// or OPTION; DISPLAY and BOX in a before section) in row or column order
// of their "@" positions.  A statement without a position, and every
// other statement or block, stays with the text before it.
#include <algorithm>
#include <cstdlib>

#include "runtime/base/verb_codes.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

using paint::scan_state;

struct Place {
  int line = 0, column = 0;
};

// The next token: a sticky statement keyword is let go first, a token
// pushed back comes again.
uint32_t next_token() {
  if (!(scan_state().flags & paint::TOK_PUSH_BACK)) paint::clear_token_flags();
  return paint::scan_paint_token();
}

bool is_statement(uint32_t code) {
  return code != paint::TOK_END && (code & paint::CLASS_STATEMENT) != 0;
}

// Where the current token's statement starts: its line's start when only
// blanks stand before it there, else its column.
Place statement_start() {
  const paint::ScanState& s = scan_state();
  const auto& lines = line_store().lines;
  if (s.code == paint::TOK_END) return {static_cast<int>(lines.size()), 0};
  const std::string& l = lines[static_cast<std::size_t>(s.line)];
  for (int i = 0; i < s.column && i < static_cast<int>(l.size()); ++i)
    if (static_cast<unsigned char>(l[static_cast<std::size_t>(i)]) >= 33) return {s.line, s.column};
  return {s.line, 0};
}

bool is_unit(uint32_t c) {
  return c == VERB_SCREEN || c == VERB_PROCEDURE || c == VERB_MENU || c == VERB_API;
}

bool ends_section(uint32_t c) {
  return c == paint::TOK_END || c == VERB_BEFORE || c == VERB_AFTER || c == VERB_DETAIL ||
         c == VERB_CONFIRM || c == VERB_END_SCREEN || c == VERB_END_PROCEDURE ||
         c == VERB_END_MENU;
}

bool is_key_word(uint32_t c) {
  return c == VERB_ERROR || c == VERB_HELP_KEY || c == VERB_UP_ARROW || c == VERB_DOWN_ARROW ||
         c == VERB_RIGHT_ARROW || c == VERB_LEFT_ARROW;
}

// The word that closes a block the current token opens (0: none).  "on"
// opens a block only before a key word; the token after it is read.
uint32_t block_end(uint32_t c) {
  switch (c) {
    case VERB_VALIDATION: return VERB_END_VALIDATION;
    case VERB_EXTRACT: return VERB_END_EXTRACT;
    case VERB_FOR: return VERB_END_FOR;
    case VERB_WHILE: return VERB_END_WHILE;
    case VERB_IF: return VERB_END_IF;
    case VERB_SELECT: return VERB_END_SELECT;
    default: return 0;
  }
}

// Skips a block whole, nested blocks of its kind counted.
void skip_block(uint32_t open, uint32_t close) {
  int depth = 1;
  while (depth > 0) {
    uint32_t c = next_token();
    if (c == paint::TOK_END) return;
    if (c == open) ++depth;
    if (c == close) --depth;
  }
}

// Passes over a block at the current token; true when there was one.
// The token after an "on" that is no key word is left pushed back.
bool skip_block_here(uint32_t c) {
  if (c == VERB_ON) {
    uint32_t key = next_token();
    if (!is_key_word(key)) {
      paint::push_back_token();
      return false;
    }
    skip_block(VERB_ON, VERB_END_ON);
    return true;
  }
  if (uint32_t close = block_end(c)) {
    skip_block(c, close);
    return true;
  }
  return false;
}

class SectionWriter {
 public:
  SectionWriter(SortMode mode, uint32_t keyword) : mode_(mode), keyword_(keyword) {}

  void run() {
    rewind_scan();
    uint32_t c;
    do c = next_token(); while (c != paint::TOK_END && !is_unit(c));
    if (c != paint::TOK_END) {
      do c = next_token(); while (c != paint::TOK_END && !is_statement(c));
    }
    Place start = statement_start();
    write_to(start);
    while (c != paint::TOK_END) {
      if (c == VERB_AFTER)
        c = copy_after_section();
      else
        c = sort_section(c == VERB_BEFORE);
    }
  }

 private:
  void write_to(Place p) {
    write_p2(text_span(written_.line, written_.column, p.line, p.column));
    written_ = p;
  }
  void write_span(Place a, Place b) { write_p2(text_span(a.line, a.column, b.line, b.column)); }

  // Reads a statement's clauses up to the next statement: its first "@"
  // position.  Returns the token that ended it.
  uint32_t read_statement(PlacedStatement& st, bool& placed) {
    placed = false;
    for (;;) {
      uint32_t c = next_token();
      if (c == paint::TOK_END || is_statement(c) || c == VERB_ON || c == VERB_VALIDATION)
        return c;
      if (c == VERB_OP_AT && !placed) {
        int row = 0, column = 0;
        placed = paint::parse_coords(row, column) == 1;
        st.row = row;
        st.column = column;
      }
    }
  }

  uint32_t copy_after_section() {
    uint32_t c;
    do c = next_token(); while (c != paint::TOK_END && c != VERB_DETAIL && c != VERB_BEFORE);
    write_to(statement_start());
    return c;
  }

  // One before or detail section from the current token: returns the
  // token that starts the next section (or the end).
  uint32_t sort_section(bool before) {
    std::vector<PlacedStatement> placed;
    Place first = written_;
    uint32_t c = scan_state().code;
    if (c == VERB_BEFORE || c == VERB_DETAIL) c = next_token();
    while (!ends_section(c)) {
      bool sortable = before ? (c == VERB_DISPLAY || c == VERB_BOX) : c == keyword_;
      if (sortable) {
        PlacedStatement st;
        Place p = statement_start();
        st.first_line = p.line;
        st.first_column = p.column;
        bool has_place = false;
        c = read_statement(st, has_place);
        if (has_place) placed.push_back(st);
        continue;
      }
      skip_block_here(c);
      c = next_token();
    }
    Place end = statement_start();
    for (std::size_t i = 0; i < placed.size(); ++i) {
      Place next = i + 1 < placed.size() ? Place{placed[i + 1].first_line, placed[i + 1].first_column}
                                         : end;
      placed[i].end_line = next.line;
      placed[i].end_column = next.column;
    }
    if (!placed.empty()) first = {placed[0].first_line, placed[0].first_column};
    write_to(first);
    std::vector<PlacedStatement> order = placed;
    sort_positions(order, before ? SortMode::by_row : mode_);
    for (const PlacedStatement& st : order)
      write_span({st.first_line, st.first_column}, {st.end_line, st.end_column});
    written_ = end;
    return after_section_end(c);
  }

  // After a confirm: its block and everything up to the next section;
  // after the unit's end: everything.
  uint32_t after_section_end(uint32_t c) {
    if (c == VERB_CONFIRM) {
      do c = next_token(); while (c != paint::TOK_END && c != VERB_BEFORE && c != VERB_DETAIL &&
                                  c != VERB_AFTER);
      write_to(statement_start());
      return c;
    }
    if (c == VERB_END_SCREEN || c == VERB_END_PROCEDURE || c == VERB_END_MENU) {
      write_to({static_cast<int>(line_store().lines.size()), 0});
      return paint::TOK_END;
    }
    if (c == paint::TOK_END) write_to({static_cast<int>(line_store().lines.size()), 0});
    return c;
  }

  SortMode mode_;
  uint32_t keyword_;
  Place written_;
};

}  // namespace

bool position_after(const PlacedStatement& a, const PlacedStatement& b, SortMode mode) {
  if (mode == SortMode::by_column && std::abs(a.column - b.column) > 3) return a.column > b.column;
  if (mode == SortMode::by_column) return a.row > b.row;
  if (a.row != b.row) return a.row > b.row;
  return a.column > b.column;
}

void sort_positions(std::vector<PlacedStatement>& s, SortMode mode) {
  int n = static_cast<int>(s.size());
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && position_after(s[static_cast<std::size_t>(j)],
                                                     s[static_cast<std::size_t>(j + gap)], mode);
           j -= gap)
        std::swap(s[static_cast<std::size_t>(j)], s[static_cast<std::size_t>(j + gap)]);
}

void write_sorted_screen(SortMode mode, uint32_t keyword) { SectionWriter(mode, keyword).run(); }

}  // namespace kor::korpaint
