// The customisation parser: lines of a plain file or a deciphered text, the
// block and entry grammar, and the keyword lines of an entry.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/custom/custom_parse.h"

namespace kor {

namespace {

// Reads customisation text line by line and builds a linked list of blocks, each with its own list
// of entry nodes. run_custom_parser takes cleaned lines from next_custom_line and hands them to
// take_line, a state machine that goes from block header to brace, entry header, brace and keyword
// lines. The source, line number, state, current list and current node all sit in one
// custom_parse. Inside an entry, parse_custom_entry splits the keyword from its value and the
// setters write to the node. Only the first syntax error is shown, and parsing goes on after it.
constexpr int kMsgBadEntry = 10076;
constexpr int kMsgBadScale = 10087;
constexpr const char *kBothLists = "Screen cust: Can't have both allowed and disallowed for same field";

// A plain line: at most kCustomLineMax characters, the rest dropped.
bool read_plain_line(std::FILE *f, std::string& out) {
  out.clear();
  int c;
  // Tells an empty line from the end of the file, and lets a last line without a newline still
  // count.
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') return true;
    if (out.size() < kCustomLineMax) out.push_back(static_cast<char>(c));
  }
  return any;
}

// Steps text past the newline, or onto the terminating zero when the last line has none, so that
// the next call returns false. An empty line in between still counts as a line.
bool read_text_line(const char *&text, std::string& out) {
  if (!text || !*text) return false;
  const char *eol = std::strchr(text, '\n');
  size_t n = eol ? static_cast<size_t>(eol - text) : std::strlen(text);
  out.assign(text, n);
  text += eol ? n + 1 : n;
  return true;
}

// Drops blanks and control characters at both ends, a carriage return before the newline included.
// The unsigned casts keep bytes from 0x80 up from counting as negative and being cut.
void trim_line(std::string& s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) < '!') ++b;
  size_t e = s.size();
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  s = s.substr(b, e - b);
}

// The first word of a line (up to a blank or tab) and the rest after the
// blanks that follow it.
std::string first_word(const std::string& line, std::string *rest = nullptr) {
  size_t end = line.find_first_of(" \t");
  if (rest) {
    size_t r = end == std::string::npos ? line.size() : line.find_first_not_of(" \t", end);
    *rest = r == std::string::npos ? "" : line.substr(r);
  }
  return line.substr(0, end);
}

// The kind is the word's index plus one, so window, at index 6, gives 7. The table's order must
// stay in step with the ck_ constants, and the loop bound with its length.
int16_t entry_kind(const std::string& word) {
  static const char *const kinds[] = {"accept",  "display", "option", "mode", "confirm",
                                      "trigger", "window",  "box",    "message"};
  for (int i = 0; i < 9; ++i)
    if (word == kinds[i]) return static_cast<int16_t>(i + 1);
  return ck_unknown;
}

custom_node *window_node(custom_list& list) {
  for (custom_node *n = list.first; n; n = n->next)
    if (n->kind == ck_window) return n;
  return nullptr;
}

void append_node(custom_list& list, custom_node *node) {
  custom_node **at = &list.first;
  while (*at) at = &(*at)->next;
  *at = node;
}

// The value of a keyword other than run and the lists: a quoted text up to
// its matching quote (a doubled quote standing for one), else the value.
std::string unquoted(const std::string& value, bool *quoted) {
  *quoted = !value.empty() && (value[0] == '"' || value[0] == '\'');
  if (!*quoted) return value;
  char q = value[0];
  std::string out;
  // With 'it''s' the doubled quote adds one quote and the loop goes on, giving it's. Text after
  // the closing quote is dropped; without a closing quote the rest of the value is taken.
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == q) {
      if (i + 1 < value.size() && value[i + 1] == q) {
        out.push_back(q);
        ++i;
        continue;
      }
      break;
    }
    out.push_back(value[i]);
  }
  return out;
}

int16_t to_i16(const char *s, char **end) {
  long v = std::strtol(s, end, 10);
  // A number out of range becomes 0 rather than the nearest limit; end has already moved past its
  // digits, so parse_pair can still find the comma.
  if (v < -32768 || v > 32767) return 0;
  return static_cast<int16_t>(v);
}

void parse_pair(const std::string& value, int16_t& a, int16_t& b) {
  char *end = nullptr;
  a = to_i16(value.c_str(), &end);
  while (*end == ' ' || *end == '\t') ++end;
  // "10 , 20" gives 10 and 20, since strtol skips the blank after the comma; "10" alone gives 10
  // and 0.
  b = *end == ',' ? to_i16(end + 1, &end) : 0;
}

uint16_t to_u16(const std::string& value) {
  long v = std::strtol(value.c_str(), nullptr, 10);
  return v < 0 || v > 65535 ? 0 : static_cast<uint16_t>(v);
}

// An unquoted default that names a field or a special word.
bool names_something(const std::string& v) {
  if (v.empty()) return false;
  // Digits, points and minus signs alone are taken as a number, so 12.5 is no name while $date is
  // one. A blank in the value also rules a name out, in the loop below.
  if (v.find_first_not_of("0123456789.-") == std::string::npos) return false;
  for (char c : v)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_-$%[].", c)) return false;
  return true;
}

void set_list(custom_node& node, const std::string& value, uint32_t flag) {
  node.run = value;
  // Both lists are kept in run, so a node can hold only one of them. If a list flag is already
  // set, both flags are cleared and the new text stays in run with neither.
  if (node.flags & (cf_allowed | cf_disallowed)) {
    node.flags &= ~(cf_allowed | cf_disallowed);
    screen().display_message(kBothLists);
    screen().flush_message_line();
    return;
  }
  node.flags |= flag;
}

bool set_text(custom_node& node, const std::string& key, const std::string& v) {
  struct field {
    const char *key;
    std::string custom_node::*member;
  };
  static const field fields[] = {
      {"name", &custom_node::name},   {"orig_text", &custom_node::orig_text},
      {"text", &custom_node::text},   {"title", &custom_node::title},
      {"helpline", &custom_node::help_line}, {"filter", &custom_node::filter},
  };
  for (const field& f : fields)
    if (key == f.key) {
      node.*(f.member) = v;
      return true;
    }
  return false;
}

bool set_flag(custom_node& node, const std::string& key, const std::string& v) {
  uint32_t flag = key == "suppress"                         ? cf_suppress
                  : key == "readonly" || key == "read_only" ? cf_read_only
                  : key == "add"                            ? cf_add
                  : key == "currency"                       ? cf_currency
                                                            : 0;
  if (!flag) return false;
  // Any value but false sets the flag, an empty one too; false leaves the flag as it was.
  if (v != "false") node.flags |= flag;
  return true;
}

// window_size shares orig_row and orig_column and is taken only in a window entry; elsewhere it
// ends as an unknown keyword and so as a syntax error.
bool set_pair(custom_node& node, const std::string& key, const std::string& v) {
  if (key == "coordinate" || key == "coordinates") parse_pair(v, node.row, node.column);
  else if (key == "orig_coordinate" || key == "orig_coordinates")
    parse_pair(v, node.orig_row, node.orig_column);
  else if (key == "title_coordinate" || key == "title_coordinates")
    parse_pair(v, node.title_row, node.title_column);
  else if (key == "window_size" && node.kind == ck_window)
    parse_pair(v, node.orig_row, node.orig_column);
  else return false;
  return true;
}

void set_scale(custom_parse& p, custom_node& node, const std::string& v) {
  long s = std::strtol(v.c_str(), nullptr, 10);
  // Text that is no number reads as 0 and is refused too. The message does not depend on
  // p.reported, so each bad scale is shown.
  if (s >= 50 && s <= 1000) {
    node.scale = static_cast<int16_t>(s);
    return;
  }
  node.scale = 0;
  screen().display_message_fmt("(line %d) %s: %s", p.line, get_msg(kMsgBadScale), p.path.c_str());
  screen().flush_message_line();
}

// Keywords whose value is a word or a number; false for an unknown
// keyword or a word that is not one of its values.
bool set_other(custom_parse& p, custom_node& node, const std::string& key, const std::string& v,
               bool quoted) {
  if (set_text(node, key, v) || set_flag(node, key, v) || set_pair(node, key, v)) return true;
  if (key == "picture") {
    node.picture = v;
    for (char& c : node.picture) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (key == "tag") {
    node.tag = to_u16(v);
  } else if (key == "column_number") {
    node.column_number = static_cast<int16_t>(to_u16(v));
  } else if (key == "default") {
    // An unquoted name sets the flag, while a quoted text or a number clears it, so the last
    // default line decides.
    node.default_value = v;
    if (!quoted && names_something(v)) node.flags |= cf_default_name;
    else node.flags &= ~cf_default_name;
  } else if (key == "scale") {
    set_scale(p, node, v);
  } else if (key == "colour" || key == "color") {
    parse_custom_colours(node, v);
  } else if (key == "attr" || key == "attributes") {
    parse_custom_attributes(node, v);
  } else if (key == "trigger_point") {
    return parse_trigger_point(node, v);
  } else if (key == "type" || key == "trigger_type") {
    return parse_trigger_type(node, v);
  } else {
    return false;
  }
  return true;
}

void start_block(custom_parse& p, const std::string& line) {
  std::string rest;
  std::string word = first_word(line, &rest);
  if (!(word == "screen" || word == "menu" || word == "procedure") ||
      (word == "screen" && rest.empty())) {
    custom_syntax_error(p, line);
    return;
  }
  custom_list *list = new custom_list;
  list->name = rest;
  // New blocks go to the front, so the list runs from the last block read back to the first.
  list->next = p.lists;
  p.lists = list;
  p.list = list;
  p.state = parse_state::expect_block;
}

void start_entry(custom_parse& p, const std::string& line) {
  int16_t kind = entry_kind(first_word(line));
  // A block keeps one window node: a further window entry writes into the first, while the other
  // kinds get a new node each time.
  custom_node *node = kind == ck_window ? window_node(*p.list) : nullptr;
  if (!node) {
    node = new custom_node;
    node->kind = kind;
    append_node(*p.list, node);
  }
  p.node = node;
  p.state = parse_state::expect_entry;
}

void take_line(custom_parse& p, const std::string& line) {
  switch (p.state) {
    case parse_state::outside:
      start_block(p, line);
      break;
    case parse_state::expect_block:
      if (line[0] == '{') {
        p.state = parse_state::in_block;
      } else {
        custom_syntax_error(p, line);
        p.state = parse_state::outside;
      }
      break;
    case parse_state::in_block:
      if (line[0] == '}') {
        // Linking waits for the closing brace, when all entries of the block are in the list.
        link_custom_triggers(*p.list);
        p.state = parse_state::outside;
      } else {
        start_entry(p, line);
      }
      break;
    case parse_state::expect_entry:
      if (line[0] == '{') {
        p.state = parse_state::in_entry;
      } else {
        custom_syntax_error(p, line);
        p.state = parse_state::in_block;
      }
      break;
    case parse_state::in_entry:
      if (line[0] == '}') p.state = parse_state::in_block;
      else parse_custom_entry(p, *p.node, line);
      break;
  }
}

}  // namespace

bool next_custom_line(custom_parse& p, std::string& line) {
  for (;;) {
    bool got = p.file ? read_plain_line(p.file, line) : read_text_line(p.text, line);
    if (!got) return false;
    // Counted before blank and comment lines are skipped, so that messages give the line number of
    // the source.
    ++p.line;
    trim_line(line);
    if (!line.empty() && line[0] != '#') return true;
  }
}

void custom_syntax_error(custom_parse& p, const std::string& text) {
  if (p.reported) return;
  p.reported = true;
  screen().display_message_fmt("(line %d) %s: %s", p.line, get_msg(kMsgBadEntry), text.c_str());
  screen().flush_message_line();
}

void parse_custom_entry(custom_parse& p, custom_node& node, const std::string& line) {
  size_t k = line.find_first_of(" \t=");
  std::string key = line.substr(0, k);
  size_t at = k == std::string::npos ? line.size() : line.find_first_not_of(" \t", k);
  // A line without any separator has at equal to its size, where line[at] reads the terminating
  // zero and so fails the test.
  if (at == std::string::npos || line[at] != '=') {
    custom_syntax_error(p, line);
    return;
  }
  size_t v = line.find_first_not_of(" \t", at + 1);
  std::string value = v == std::string::npos ? "" : line.substr(v);
  if (key == "run") {
    node.run = value;
  } else if (key == "allowed" || key == "allow") {
    set_list(node, value, cf_allowed);
  } else if (key == "disallowed" || key == "disallow") {
    set_list(node, value, cf_disallowed);
  } else {
    bool quoted = false;
    std::string text = unquoted(value, &quoted);
    if (!set_other(p, node, key, text, quoted)) custom_syntax_error(p, line);
  }
}

void run_custom_parser(custom_parse& p) {
  std::string line;
  while (next_custom_line(p, line)) take_line(p, line);
}

void parse_custom_text(custom_home home, const std::string& path, const char *text) {
  custom_parse p{home.lists, path};
  p.text = text;
  run_custom_parser(p);
}

// Reads from the file's current position to its end and does not close it; that is left to the
// caller.
void parse_custom_file(custom_home home, const std::string& path, std::FILE *f) {
  custom_parse p{home.lists, path};
  p.file = f;
  run_custom_parser(p);
}

}  // namespace kor
