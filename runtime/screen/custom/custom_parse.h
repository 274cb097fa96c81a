// The customisation parser's own state and the entry-line helpers that
// the parser, the lookups and their tests share.
#pragma once
#include <cstdio>
#include <string>

#include "runtime/screen/custom/custom.h"

namespace kor {

// The longest line of a plain file; the rest of a longer line is dropped.
inline constexpr size_t kCustomLineMax = 511;

enum class parse_state { outside, expect_block, in_block, expect_entry, in_entry };

// One load: where lines come from, the line count, the error mark, the
// block and entry being filled.
struct custom_parse {
  custom_list *&lists;
  std::string path;
  std::FILE *file = nullptr;       // plain file, else text
  const char *text = nullptr;      // deciphered text, read up to its NUL
  int line = 0;
  bool reported = false;           // the file's first syntax error is shown
  parse_state state = parse_state::outside;
  custom_list *list = nullptr;
  custom_node *node = nullptr;
};

// The next line that counts (trimmed; empty and "#" lines skipped), false
// at the end.
bool next_custom_line(custom_parse& p, std::string& line);

// Reports the file's first syntax error: "(line N) <message>: text".
void custom_syntax_error(custom_parse& p, const std::string& text);

// One keyword line of an entry.
void parse_custom_entry(custom_parse& p, custom_node& node, const std::string& line);

// End of a block: accept nodes for field triggers, display items bound to
// display triggers.
void link_custom_triggers(custom_list& list);

// Value words.
uint16_t custom_colour(const std::string& word);
void parse_custom_colours(custom_node& node, const std::string& value);
void parse_custom_attributes(custom_node& node, const std::string& value);
bool parse_trigger_point(custom_node& node, const std::string& value);
bool parse_trigger_type(custom_node& node, const std::string& value);

// Runs the grammar over every line of p.
void run_custom_parser(custom_parse& p);

}  // namespace kor
