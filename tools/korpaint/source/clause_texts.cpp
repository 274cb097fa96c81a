// Pictures, attribute letters, help texts, coordinates and subscripts as
// the painter writes them into statements.
#include "tools/korpaint/source/clause_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "runtime/base/edit/picture.h"
#include "runtime/base/verbs.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/kit_hooks.h"

namespace kor::korpaint {

namespace {

// Turns field properties into the text of statement clauses and checks the answers typed for them.
// default_picture builds a picture from a field's type, and check_picture uses it to measure an
// empty answer; expand_picture writes repeat counts out in full. Only shift_screen_lines changes
// the session, moving the header lines of later screens.
void lower(std::string& s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

bool valid_picture(const std::string& p) {
  Picture pic;
  return scan_picture(p, pic) != kPictureMalformed;
}

// "c(n)" becomes n times c, for every count in the text.
std::string expand_counts(const std::string& part) {
  std::size_t open = part.find('(');
  // A count with no character before it has nothing to repeat, so the text stays as it is.
  if (open == std::string::npos || open == 0) return part;
  std::size_t close = part.find(')', open);
  if (close == std::string::npos) return part;
  std::string out = part.substr(0, open);
  long count = std::strtol(part.c_str() + open + 1, nullptr, 10);
  // The cap keeps a huge typed count from building a huge string.
  count = std::min(count, 1024L);
  // One copy is already in out, so count - 1 are added: "x(3)9(2)" becomes "xxx", then the
  // recursion adds "99". A count of 0 or 1 adds nothing.
  if (count > 1) out.append(static_cast<std::size_t>(count - 1), part[open - 1]);
  return out + expand_counts(part.substr(close + 1));
}

// For n = 4 this gives "9999" written out and "9(4)" otherwise.
void digits_part(std::string& out, char digit, int n, bool written_out) {
  out += digit;
  if (written_out)
    out.append(static_cast<std::size_t>(std::max(n - 1, 0)), digit);
  else
    put_repeat_count(out, n);
}

}  // namespace

// Lowers the caller's picture in place; "?" is the answer for a malformed one.
std::string default_picture(type_word type, char letter, std::string& picture, bool written_out) {
  lower(picture);
  if (!picture.empty() && !valid_picture(picture)) return "?";
  switch (letter) {
    case 'D': return picture.empty() ? "DD-MMM-YYYY" : picture;
    case 'T': case 'J': return picture.empty() ? "HH:MM:SS" : picture;
    case 'B': return picture.empty() ? "9" : picture;
    case 'X': return picture.empty() ? "x" : picture;
    default: break;
  }
  if (written_out && !picture.empty()) return expand_picture(picture);
  std::string out;
  // A signed type with 5 integer digits and 2 decimals gives "S9(5)V9(2)", or "S99999.99" written
  // out. Type 0 gives an empty text.
  if (tw_numeric(type)) {
    if (tw_signed(type)) out += 'S';
    if (tw_int_digits(type)) digits_part(out, '9', tw_int_digits(type), written_out);
    if (tw_decimals(type)) {
      out += written_out ? '.' : 'V';
      digits_part(out, '9', tw_decimals(type), written_out);
    }
  } else if (type != 0) {
    digits_part(out, 'x', tw_alpha_len(type), written_out);
  }
  return out;
}

std::string expand_picture(const std::string& picture) {
  // Without a count the picture returns unchanged, so "99v99" keeps its v, while "9(2)v99" becomes
  // "99.99".
  if (picture.size() < 2 || picture.find('(', 1) == std::string::npos) return picture;
  std::size_t split = picture.find('.');
  if (split == std::string::npos) split = picture.find('v');
  if (split == std::string::npos) split = picture.find('V');
  if (split == std::string::npos) return expand_counts(picture);
  // The halves are expanded apart, and the decimal mark becomes a point whichever of the three it
  // was.
  return expand_counts(picture.substr(0, split)) + "." + expand_counts(picture.substr(split + 1));
}

void put_repeat_count(std::string& out, int count) {
  out += "(" + paint::int_to_text(count) + ")";
}

// Positions count from 0 inside and from 1 in the source: row 4, column 9 gives "@5,10".
std::string coord_text(int row, int column) {
  return "@" + paint::int_to_text(row + 1) + "," + paint::int_to_text(column + 1);
}

// A negative subscript means none, 0 gives "[]" and 3 gives "[3]".
std::string subscript_text(int16_t subscript) {
  if (subscript < 0) return "";
  return "[" + (subscript > 0 ? paint::int_to_text(subscript) : std::string()) + "]";
}

void quote_help_text(std::string& text, std::size_t limit) {
  if (text.empty()) return;
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) start = text.size();
  std::string result;
  char first = start < text.size() ? text[start] : 0;
  char last = text.back();
  if (first == '"' || first == '\'') {
    // Text behind the matching quote is dropped, and a missing closing quote is supplied.
    std::size_t close = text.find(first, start + 1);
    result = text.substr(start, close == std::string::npos ? std::string::npos : close - start) +
             first;
  } else if (last == '"' || last == '\'') {
    // This search cannot fail, since the text ends in that quote. The opening quote is supplied:
    // Name' becomes 'Name'.
    std::size_t close = text.find(last, start);
    result = std::string(1, last) + text.substr(start, close - start) + last;
  } else {
    // Only the first word, up to a blank or "(", decides: a verb with class bit 0x08 leaves the
    // text bare as a function, anything else is put in single quotes.
    std::size_t end = text.find_first_of(" (", start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    lower(word);
    uint32_t token = find_verb(word);
    bool function = token && (verb_class(token) & 0x08);
    result = function ? text : "'" + text + "'";
  }
  if (result.size() > limit) result.resize(limit);
  text = result;
}

void strip_quotes(std::string& text) {
  if (text.empty() || (text[0] != '"' && text[0] != '\'')) return;
  std::size_t close = text.rfind(text[0]);
  // The last matching quote closes the text, so inner ones survive: 'it's' gives it's. A lone
  // opening quote is just removed.
  text = close == 0 ? text.substr(1) : text.substr(1, close - 1);
}

std::string attribute_letters(uint16_t flags) {
  const struct { uint16_t bit; char letter; } order[] = {
      {ATTR_BOLD, 'B'}, {ATTR_DIM, 'D'}, {ATTR_FLASH, 'L'}, {ATTR_UNDERLINE, 'U'},
      {ATTR_INVERSE, 'I'}, {ATTR_BACKGROUND, 'K'}, {ATTR_FOREGROUND, 'F'}};
  std::string out;
  // The table fixes the order of the letters, so the answers "ub" and "bu" both give "BU".
  for (const auto& o : order)
    if (flags & o.bit) out += o.letter;
  return out;
}

bool check_attributes(std::string& answer, uint16_t& flags, std::string& letters) {
  lower(answer);
  uint16_t f = 0;
  for (char c : answer) {
    switch (c) {
      case 'b': f |= ATTR_BOLD; break;
      case 'd': f |= ATTR_DIM; break;
      case 'l': f |= ATTR_FLASH; break;
      case 'u': f |= ATTR_UNDERLINE; break;
      case 'i': f |= ATTR_INVERSE; break;
      case 'f': f |= ATTR_FOREGROUND; break;
      case 'k': f |= ATTR_BACKGROUND; break;
      default:
        show(msg(M_INVALID_ATTRIBUTE));
        return false;
    }
  }
  // Set only after every letter passed, so a refused answer leaves the caller's flags and letters
  // as they were.
  flags = f;
  letters = attribute_letters(f);
  return true;
}

PictureAnswer check_picture(const std::string& answer, type_word type, char letter) {
  PictureAnswer out;
  std::string to_scan = answer;
  if (answer.empty()) {
    std::string none;
    to_scan = default_picture(type, letter, none, false);
  }
  lower(to_scan);
  Picture pic;
  if (scan_picture(to_scan, pic) == kPictureMalformed) {
    // A malformed picture still gets a usable width of 1 and keeps the field's own type.
    out.width = 1;
    out.type = type;
  } else {
    out.width = pic.width;
    out.type = pic.type;
  }
  // The answer goes back as typed, so an empty one stays empty although the default picture gave
  // its width.
  out.picture = answer;
  return out;
}

int shift_screen_lines(int index, int count, int mode) {
  auto& screens = session().screens;
  // An index of -1 wraps round to 0 here and so moves every screen.
  std::size_t first = static_cast<std::size_t>(index) + 1;
  if (index < -1 || first >= screens.size()) return 0;
  // Any other mode takes count as the new line of the first later screen: headers at 40 and 70
  // with count 45 move to 45 and 75.
  int delta = mode == 1 ? count : mode == -1 ? -count : count - screens[first].line;
  for (std::size_t i = first; i < screens.size(); ++i) screens[i].line += delta;
  session().lines_moved = true;
  return 1;
}

}  // namespace kor::korpaint
