// Reading one entry of a capability file (lib/printers or lib/printcap).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/print/printcap.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Finds one named entry in a capability file and stores its fields in a printer_entry through a
// table of names. read_capability_entry looks for the header line, then gives the rest of it and
// each continuation line to read_fields. Below that, read_field and string_value share one
// position in the line, which each advances past what it has used. A bad field is reported and
// reading goes on; only a file that won't open or an entry that isn't there makes the call fail.
constexpr int kLineMax = 512;  // 511 bytes and the line end

bool blank(char c) { return c == ' ' || c == '\t'; }
bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A line without its line end (LF, and a CR before it).
bool read_line(std::FILE *f, std::string& line) {
  char buf[kLineMax];
  if (!std::fgets(buf, sizeof buf, f)) return false;
  line = buf;
  // The LF must go first, since the CR can be seen at the end only after that. A last line without
  // LF passes through unchanged.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Does the header line name the entry?  at gets the position after its
// first ','.
bool header_matches(const std::string& line, const std::string& name, size_t& at) {
  // Headers start with a letter or digit, which rules out comment lines and the continuation lines
  // of other entries.
  if (line.empty() || !alnum(line[0])) return false;
  size_t comma = line.find(',');
  std::string names = line.substr(0, comma);
  // For "hp|laser ,ff=x" the names are "hp" and "laser", and at becomes 10, just after the comma.
  // Without a comma it is the line's length, so no fields are read from the header.
  at = comma == std::string::npos ? line.size() : comma + 1;
  size_t start = 0;
  while (start <= names.size()) {
    size_t bar = names.find('|', start);
    std::string one = names.substr(start, bar == std::string::npos ? std::string::npos
                                                                    : bar - start);
    while (!one.empty() && blank(one.back())) one.pop_back();
    if (same_name(one, name)) return true;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return false;
}

void show(const char *format, const char *prefix, const std::string& what) {
  screen().display_message_now_fmt(format, prefix, what.c_str());
}

// A string value from line[i]: quoted, or up to the next ','.  raw keeps
// backslashes with the character after them.
std::string string_value(const std::string& line, size_t& i) {
  std::string raw;
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
    char q = line[i++];
    while (i < line.size()) {
      if (line[i] == q) {
        // A doubled quote stands for one quote character: 'it''s' gives it's. Commas inside quotes
        // are ordinary text, and backslashes do not shield a quote.
        if (i + 1 < line.size() && line[i + 1] == q) {
          raw += q;
          i += 2;
          continue;
        }
        // Anything between the closing quote and the next comma is dropped, leaving i on the comma
        // or at the end of the line.
        ++i;
        break;
      }
      raw += line[i++];
    }
    while (i < line.size() && line[i] != ',') ++i;
    return raw;
  }
  size_t kept = 0;  // the length that trailing blanks may not cut into
  while (i < line.size() && line[i] != ',') {
    // The pair is taken whole, so "\," does not end the value and an escaped blank at the end
    // survives the trimming.
    if (line[i] == '\\' && i + 1 < line.size()) {
      raw += line.substr(i, 2);
      i += 2;
      kept = raw.size();
      continue;
    }
    raw += line[i++];
  }
  while (raw.size() > kept && blank(raw.back())) raw.pop_back();
  return raw;
}

// The rest of a field, skipped.
void skip_field(const std::string& line, size_t& i) { string_value(line, i); }

const capability *find_row(const capability *table, int rows, const std::string& name) {
  for (int r = 0; r < rows; ++r)
    if (name == table[r].name) return &table[r];
  return nullptr;
}

void store_text(printer_entry& e, const capability& c, std::string value) {
  // The font index has to be tested first, because font rows carry a null text pointer.
  cap_string& slot = c.font >= 0 ? e.font[c.font] : e.*(c.text);
  slot = c.kind == CAP_CONTROL ? decode_escapes(value) : value;
}

// One field at line[i] (blanks skipped); i ends after it.  false: invalid.
bool read_field(printer_entry& e, const std::string& line, size_t& i, const capability *table,
                int rows, const char *prefix) {
  size_t start = i;
  while (i < line.size() && !blank(line[i]) && line[i] != '=' && line[i] != '#' &&
         line[i] != ',')
    ++i;
  std::string name = line.substr(start, i - start);
  while (i < line.size() && blank(line[i])) ++i;
  // The end of the line acts as a comma, so a flag may be the last thing on it.
  char op = i < line.size() ? line[i] : ',';
  // Any other character here, as in "bold x", leaves c null, and the field is reported as unknown.
  const capability *c = op == '=' || op == '#' || op == ',' ? find_row(table, rows, name) : nullptr;
  if (!c) {
    show("%s: Unknown capability '%s'", prefix, name);
    skip_field(line, i);
    // Returns true because the message is already out; false would make read_fields add a second
    // one.
    return true;
  }
  // A bare name is valid for flags only; strings and numbers need a value.
  if (op == ',') return c->kind == CAP_FLAG ? (e.*(c->value) = 1, true) : false;
  ++i;
  // The value is passed over as a string, so a comma inside quotes is not mistaken for the start
  // of another field.
  if (c->kind == CAP_FLAG) return skip_field(line, i), false;
  while (i < line.size() && blank(line[i])) ++i;
  if (c->kind == CAP_NUMBER) {
    std::string v = string_value(line, i);
    // Only one to five digits pass, without a sign, so std::stoi can neither fail to parse nor go
    // out of range.
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos)
      return false;
    e.*(c->value) = static_cast<int16_t>(std::stoi(v));
    return true;
  }
  if (op != '=') return skip_field(line, i), false;
  store_text(e, *c, string_value(line, i));
  return true;
}

// The capabilities of one line from position i.
void read_fields(printer_entry& e, const std::string& line, size_t i, const std::string& entry,
                 const capability *table, int rows, const char *prefix) {
  while (i < line.size()) {
    while (i < line.size() && (blank(line[i]) || line[i] == ',')) ++i;
    // Without this check a trailing comma would lead to an empty name and an unknown capability
    // message.
    if (i >= line.size()) break;
    if (!read_field(e, line, i, table, rows, prefix))
      show("%s: Invalid capability definition for '%s'", prefix, entry);
    while (i < line.size() && line[i] != ',') ++i;
  }
}

}  // namespace

void clear_capabilities(printer_entry& e, const capability *table, int rows, bool) {
  for (int r = 0; r < rows; ++r) {
    const capability& c = table[r];
    // Font rows have neither member pointer set, so they must be caught before the other two
    // cases.
    if (c.font >= 0) e.font[c.font].reset();
    else if (c.text) (e.*(c.text)).reset();
    else e.*(c.value) = 0;
  }
}

int read_capability_entry(printer_entry& e, const std::string& name, const std::string& file,
                          const capability *table, int rows, const char *prefix) {
  std::string path = install_dirs().net_root + file;
  std::FILE *f = std::fopen(path.c_str(), "r");
  if (!f) {
    screen().display_message_now_fmt("%s: can't open file '%s' (errno=%d)", prefix,
                                     path.c_str(), errno);
    return -1;
  }
  // Clearing comes after the open, so a file that can't be opened leaves e as it was, while a
  // missing entry leaves these fields cleared.
  clear_capabilities(e, table, rows, false);
  std::string line;
  size_t at = 0;
  bool found = false;
  while (!found && read_line(f, line)) found = header_matches(line, name, at);
  if (!found) {
    std::fclose(f);
    show("%s: Can't find entry for '%s'", prefix, name);
    return -1;
  }
  read_fields(e, line, at, name, table, rows, prefix);
  while (read_line(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    // An unindented line that is neither empty nor a comment starts another entry and ends this
    // one. The first matching header in the file therefore wins.
    if (!blank(line[0])) break;
    read_fields(e, line, 0, name, table, rows, prefix);
  }
  std::fclose(f);
  return 0;
}

std::string decode_escapes(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    char c = raw[++i];
    // Up to three octal digits are read: "\033" gives 27. Only the low eight bits count, and a
    // result of 0 becomes 0x80.
    if (c >= '0' && c <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++k, ++i)
        v = v * 8 + (raw[i] - '0');
      // The digit loop stops one past the last digit, and the outer loop advances again, so
      // without this step the next character would be lost.
      --i;
      v &= 0xFF;
      out += static_cast<char>(v == 0 ? 0x80 : v);
      continue;
    }
    switch (lower(c)) {
      case 'b': out += '\b'; break;
      case 'e': out += '\x1b'; break;
      case 'f': out += '\f'; break;
      case 'l':
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      case 't': out += '\t'; break;
      // Any other character stands for itself, which is how "\," becomes a comma and a doubled
      // backslash becomes one.
      default: out += c;
    }
  }
  return out;
}

}  // namespace kor
