// Reading a description: lines into tokens, tokens into statements, and
// the field types into type words.
#include <cctype>
#include <sstream>

#include "runtime/base/values/type_word.h"
#include "tools/standins/kordict/description.h"

namespace kordict {

namespace {

// Turns each line into tokens and each line with tokens into one statement, whose first word picks
// the function that reads the rest and adds the result to the Description. A Statement is a
// cursor: its readers check the next token, step past it, or throw a Refusal with the line number.
// The quoted mark keeps a text such as "id" from being read as a keyword. Record and key lines go
// to the last object read, so their place matters; other names are stored as written and left for
// check_description to resolve. make_type and type_size_text convert between a size text and a
// type word in the two directions.
struct Token {
  std::string text;
  bool quoted = false;
};

[[noreturn]] void refuse(int line, const std::string& message) { throw Refusal{line, message}; }

std::vector<Token> tokens_of(const std::string& line, int no) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    // Made unsigned because isspace is undefined for negative values, which a plain char above 127
    // may have.
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (std::isspace(c)) {
      i++;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t{"", true};
      for (i++;; i++) {
        if (i >= line.size()) refuse(no, "text without its closing quote");
        if (line[i] == '"') break;
        // The character after a backslash is taken as it stands, so \" gives a quote and \n gives
        // the letter n.
        if (line[i] == '\\' && i + 1 < line.size()) i++;
        t.text += line[i];
      }
      i++;
      out.push_back(t);
    } else {
      // A word runs to the next blank, so a quote in its middle stays part of it.
      size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) i++;
      out.push_back({line.substr(start, i - start), false});
    }
  }
  return out;
}

// The tokens of one statement, taken in turn.
class Statement {
 public:
  Statement(std::vector<Token> t, int line) : t_(std::move(t)), line_(line) {}
  int line() const { return line_; }
  bool more() const { return at_ < t_.size(); }
  // Valid only while more() is true; there is no check here.
  const std::string& peek() const { return t_[at_].text; }

  std::string word(const char *what) {
    if (!more() || t_[at_].quoted) refuse(line_, std::string(what) + " expected");
    return t_[at_++].text;
  }
  std::string name(const char *what) {
    std::string w = word(what);
    // w[0] exists, because an unquoted token has at least one character. CUS-NO passes; 2ND does
    // not.
    bool ok = std::isalpha(static_cast<unsigned char>(w[0]));
    for (char c : w) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
    if (!ok) refuse(line_, "bad name '" + w + "'");
    return w;
  }
  std::string text(const char *what) {
    if (!more() || !t_[at_].quoted) refuse(line_, std::string(what) + " expected as a quoted text");
    return t_[at_++].text;
  }
  int number(const char *what) {
    std::string w = word(what);
    // The length is tested before stoi, so the conversion cannot overflow. 00010 is read as 10,
    // while 000010 and 65536 are refused.
    if (w.size() > 5 || w.find_first_not_of("0123456789") != std::string::npos || std::stoi(w) > 65535)
      refuse(line_, "bad number '" + w + "' for " + what);
    return std::stoi(w);
  }
  char character(const char *what) {
    // Accepts a bare or a quoted character; a blank or '#' must be quoted to get here as a token.
    std::string w = more() && t_[at_].quoted ? text(what) : word(what);
    if (w.size() != 1) refuse(line_, std::string(what) + " must be one character");
    return w[0];
  }

 private:
  std::vector<Token> t_;
  size_t at_ = 0;
  int line_;
};

void field_statement(Statement& s, Description& d) {
  Field f;
  f.line = s.line();
  f.name = s.name("field name");
  std::string letter = s.word("field type");
  std::string size;
  // Only these letters take a size. For the others the next word is already an option, as in
  // "field DAY D id 3".
  if (letter.size() == 1 && std::string("ASNZPF").find(letter[0]) != std::string::npos && s.more())
    size = s.word("field size");
  if (letter.size() != 1 || !make_type(letter[0], size, f.type))
    refuse(s.line(), "bad type '" + letter + (size.empty() ? "" : " " + size) + "'");
  f.letter = letter[0];
  // Options come in any order, and one given twice keeps its last value.
  while (s.more()) {
    std::string opt = s.word("field option");
    if (opt == "id") f.id = s.number("id");
    else if (opt == "old-id") f.old_id = s.number("old-id");
    else if (opt == "occurs") f.occurs = s.number("occurs");
    else if (opt == "like") f.like = s.name("field name");
    else if (opt == "doc") f.doc = s.text("doc");
    else if (opt == "column") f.column = s.text("column");
    else if (opt == "flags") f.flags = s.number("flags");
    else if (opt == "security") f.security = s.number("security");
    else refuse(s.line(), "unknown field option '" + opt + "'");
  }
  d.fields.push_back(f);
}

void object_statement(Statement& s, Description& d) {
  Object o;
  o.line = s.line();
  o.name = s.name("object name");
  while (s.more()) {
    std::string opt = s.word("object option");
    if (opt == "id") o.id = s.number("id");
    else if (opt == "old-id") o.old_id = s.number("old-id");
    else if (opt == "type") o.type = s.character("type");
    else if (opt == "file") o.file = s.text("file");
    else if (opt == "version") o.version = std::string(1, s.character("version"));
    else if (opt == "doc") o.doc = s.text("doc");
    else if (opt == "group") o.group = s.text("group");
    else if (opt == "security") o.security = s.number("security");
    else if (opt == "separator") o.separator = std::string(1, s.character("separator"));
    else if (opt == "dict-object") o.dict_object = true;
    else refuse(s.line(), "unknown object option '" + opt + "'");
  }
  // Tested after the options, so the default 'I' goes through the same check as a given type.
  if (std::string("IMSDTtPENC").find(o.type) == std::string::npos)
    refuse(s.line(), std::string("bad object type '") + o.type + "'");
  d.objects.push_back(o);
}

// The reference points into d.objects and holds only until another object is added.
Object& current_object(Statement& s, Description& d) {
  if (d.objects.empty()) refuse(s.line(), "record or key before any object");
  return d.objects.back();
}

// A further record line adds to the same object's list. Each field keeps its own line, which
// check_object reports when it refuses the field.
void record_statement(Statement& s, Description& d) {
  Object& o = current_object(s, d);
  while (s.more()) o.record.push_back({s.name("field name"), s.line()});
}

void key_statement(Statement& s, Description& d) {
  Object& o = current_object(s, d);
  Key k;
  k.line = s.line();
  std::string kind = s.word("unique or dups");
  if (kind != "unique" && kind != "dups") refuse(s.line(), "unique or dups expected");
  k.dups = kind == "dups";
  while (s.more()) {
    std::string w = s.name("key field");
    // Applies to the field just before it: "NAME desc CUSNO" makes NAME descending and CUSNO
    // ascending. As the first word after the kind, desc is taken as a field name, since there is
    // no field yet to mark.
    if (w == "desc" && !k.fields.empty()) k.fields.back().second = true;
    else if (w == "db-only") k.db_only = true;
    else if (w == "compress") k.compress = true;
    else if (k.db_only || k.compress) refuse(s.line(), "key field after db-only or compress");
    else k.fields.push_back({w, false});
  }
  o.keys.push_back(k);
}

void relation_statement(Statement& s, Description& d) {
  Relation r;
  r.line = s.line();
  r.from = s.name("object name");
  r.to = s.name("object name");
  // With "CUSTOMER ORDERS 1 M 1 2" the two characters are '1' and 'M', and the index numbers are 1
  // and 2.
  r.from_rel = s.character("relation");
  r.to_rel = s.character("relation");
  r.from_index = s.number("index number");
  r.to_index = s.number("index number");
  d.relations.push_back(r);
}

void program_statement(Statement& s, Description& d) {
  Program p;
  p.line = s.line();
  p.sys = s.name("system name");
  p.name = s.name("program name");
  while (s.more()) {
    std::string opt = s.word("program option");
    if (opt == "id") {
      p.id = s.number("id");
    } else if (opt == "uses") {
      // Reads at least one object and flags pair, then more until the line ends or "id" follows.
      // "uses A 3 B 1 id 7" gives two uses and then the id.
      do {
        Use u;
        u.object = s.name("object name");
        u.flags = s.number("usage flags");
        p.uses.push_back(u);
      } while (s.more() && s.peek() != "id");
    } else {
      refuse(s.line(), "unknown program option '" + opt + "'");
    }
  }
  d.programs.push_back(p);
}

void doc_statement(Statement& s, Description& d) {
  Doc doc;
  doc.line = s.line();
  doc.type = s.number("doc type");
  std::string of = s.word("field name or id");
  // The length test keeps stoi in range. Digits above 65535, such as 70000, fall through to the
  // field name, and check_docs then refuses them as an unknown field.
  if (of.find_first_not_of("0123456789") == std::string::npos && of.size() <= 5 && std::stoi(of) <= 65535)
    doc.id = std::stoi(of);
  else
    doc.field = of;
  doc.line_no = s.number("line number");
  doc.text = s.text("doc text");
  d.docs.push_back(doc);
}

void statement(Statement& s, Description& d) {
  std::string w = s.word("statement");
  if (w == "version") d.version = s.text("version"), d.version_line = s.line();
  else if (w == "field") field_statement(s, d);
  else if (w == "object") object_statement(s, d);
  else if (w == "record") record_statement(s, d);
  else if (w == "key") key_statement(s, d);
  else if (w == "relation") relation_statement(s, d);
  else if (w == "program") program_statement(s, d);
  else if (w == "doc") doc_statement(s, d);
  else refuse(s.line(), "unknown statement '" + w + "'");
  // Catches what is left after statements with a fixed number of parts, such as a word after the
  // version text.
  if (s.more()) refuse(s.line(), "unexpected '" + s.peek() + "'");
}

}  // namespace

Description parse_description(const std::string& text) {
  Description d;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in a refusal matches the line in the
  // file.
  for (int no = 1; std::getline(in, line); no++) {
    // getline leaves the carriage return of a CRLF line end in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<Token> t = tokens_of(line, no);
    if (t.empty()) continue;
    Statement s(std::move(t), no);
    statement(s, d);
  }
  return d;
}

// The type may be written even when the result is false, so it counts only on true.
bool make_type(char letter, const std::string& size, uint16_t& type) {
  using namespace kor;
  switch (letter) {
    case 'X': type = TW_ONE_CHAR; return size.empty();
    case 'B': type = TW_ONE_DIGIT; return size.empty();
    case 'D': type = TW_DATE; return size.empty();
    // These three share one type word, so the word alone cannot tell them apart and the letter has
    // to be kept beside it.
    case 'T': case 'J': case 'L': type = TW_SECONDS; return size.empty();
    case 'A': case 'S': {
      // At most four digits, so the number fits both stoi and the 16-bit word.
      if (size.empty() || size.size() > 4 || size.find_first_not_of("0123456789") != std::string::npos) return false;
      // A longer text would carry the bits of a numeric kind.
      int n = std::stoi(size);
      type = uint16_t(n);
      return n >= 1 && (type & TW_KIND) == 0;
    }
    default: break;
  }
  const std::string kinds = "NZPF";
  // In the same order as the letters in kinds, since one index serves both.
  const type_word kind_bits[] = {TW_BINARY, TW_ZONED, TW_SORTABLE, TW_FLOAT};
  size_t k = kinds.find(letter);
  if (k == std::string::npos || size.empty()) return false;
  bool is_signed = size[0] == 's';
  std::string digits = size.substr(is_signed ? 1 : 0);
  size_t dot = digits.find('.');
  // "s7.2" gives whole "7" and dec "2". Without a dot, substr takes all the digits as whole and
  // dec stays empty.
  std::string whole = digits.substr(0, dot), dec = dot == std::string::npos ? "" : digits.substr(dot + 1);
  auto small = [](const std::string& n) {
    return !n.empty() && n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos;
  };
  // Digits are needed on both sides of a dot: "7." and ".5" are refused, "0.5" passes.
  if (!small(whole) || (dot != std::string::npos && !small(dec))) return false;
  int i = std::stoi(whole), d = dec.empty() ? 0 : std::stoi(dec);
  // Whole digits and decimals count together: 16.2 makes 18 and passes, 16.3 makes 19 and does
  // not, and 0.0 has none.
  if (i + d < 1 || i + d > 18) return false;
  type = make_type_word(kind_bits[k], is_signed, i, d);
  return true;
}

std::string type_size_text(char letter, uint16_t type) {
  using namespace kor;
  if (letter == 'A' || letter == 'S') return std::to_string(tw_alpha_len(type));
  if (std::string("NZPF").find(letter) == std::string::npos) return "";
  std::string s = tw_signed(type) ? "s" : "";
  s += std::to_string(tw_int_digits(type));
  // Zero decimals print no dot, so a size given as "7.0" comes back as "7", which makes the same
  // type.
  if (tw_decimals(type)) s += "." + std::to_string(tw_decimals(type));
  return s;
}

}  // namespace kordict
