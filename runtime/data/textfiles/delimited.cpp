// Delimited text files: E splits a line at the object's separator
// character, P at commas with quoted texts.  Each token goes to the next
// field occurrence of the object's record, converted by the field's type
// letter; a record is written back as one line the same way.
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/file_server.h"
#include "runtime/data/table_base.h"
#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor::textfiles {

namespace {

namespace ot = optab;

constexpr int token_max = 1024;
constexpr char default_separator = '|';

// One field of the object's record.
struct field_slot {
  uint32_t offset;
  uint32_t size;
  uint32_t occurs;
  type_word type;
  char letter;
};

// The fields of the object's record in record order; false when there is
// no object.
bool record_fields(const unsigned char *object, std::vector<field_slot>& out) {
  out.clear();
  if (!object) return false;
  ot::Rec o = base_rec(base_offset(object), ot::object::size);
  size_t limit = table_base().ops_length / ot::record_field::size + 1;
  for (uint32_t e = o.get(ot::object::record); e != 0 && limit-- > 0;) {
    ot::Rec rf = base_rec(e, ot::record_field::size);
    // An entry without a field is the row identifier: not a column.
    if (uint32_t field = rf.get(ot::record_field::field)) {
      ot::Rec f = base_rec(field, ot::field::size);
      out.push_back({rf.get(ot::record_field::offset), f.get(ot::field::elem_size),
                     f.get(ot::field::occurs), type_word(f.get(ot::field::type)),
                     char(f.get(ot::field::letter))});
    }
    e = rf.get(ot::record_field::next_field);
  }
  return true;
}

char separator_of(const unsigned char *object) {
  char sep = char(base_rec(base_offset(object), ot::object::size).get(ot::object::separator));
  return sep ? sep : default_separator;
}

bool is_date_letter(char l) {
  return l == TL_DATE || l == TL_TIME || l == TL_DATETIME || l == TL_LOCALTIME;
}

// The value of a token for a field of this type and letter, pushed on the
// evaluation stack and popped into the field.  The stack's first entry is
// set aside meanwhile, so that a caller's expression is never disturbed.
// A token of blanks only is an empty value (0) of any type.
bool blank(std::string_view tok) {
  for (char ch : tok)
    if (ch != ' ' && ch != '\t') return false;
  return true;
}

// false when the token is not a value of the field's type (0 is stored).
bool store_token(const field_slot& f, unsigned char *dest, std::string_view tok) {
  EvalStack& s = eval_stack();
  int top = s.top;
  stack_item first = s.items[0];
  s.top = -1;
  double v = 0;
  type_word tw;
  bool parsed = true;
  if (f.letter == TL_DATE) {
    int d = parse_date(tok);
    parsed = d >= 0;
    v = d < 0 ? 0 : d;
  } else if (f.letter == TL_TIME) {
    int t = parse_time(tok);
    parsed = t >= 0;
    v = t < 0 ? 0 : t;
  } else if (f.letter == TL_DATETIME || f.letter == TL_LOCALTIME) {
    int64_t t = parse_date_time(tok);
    parsed = t >= 0;
    v = t < 0 ? 0 : double(t);
  } else if (tw_numeric(f.type)) {
    parsed = parse_number(tok, &v, &tw) == 0;
    if (!parsed) v = 0;
  }
  if (blank(tok)) parsed = true;
  if (tw_numeric(f.type) || is_date_letter(f.letter))
    push_number(v);
  else
    push_tmp(tok.data(), type_word(tok.size()));
  pop_fld(dest, f.type, f.letter);
  s.items[0] = first;
  s.top = top;
  return parsed;
}

// Splits lines into tokens.
struct Tokens {
  const char *s;
  size_t n;
  size_t pos = 0;  // past n: no tokens left
  char tok[token_max];

  // The next token (empty when none is left).
  std::string_view next_e(char sep) {
    if (pos > n) return {};
    size_t start = pos;
    while (pos < n && s[pos] != sep) pos++;
    std::string_view t(s + start, pos - start);
    if (pos >= n) pos = n + 1;
    else {
      pos++;
      if (sep == ' ' || sep == '\t')
        while (pos < n && s[pos] == sep) pos++;
    }
    return t;
  }

  std::string_view next_p() {
    if (pos > n) return {};
    size_t k = 0;
    auto keep = [&](char ch) {
      if (k < size_t(token_max)) tok[k++] = ch;
    };
    if (pos < n && (s[pos] == '"' || s[pos] == '\'')) {
      char q = s[pos++];
      while (pos < n) {
        char ch = s[pos++];
        if (ch != q) keep(ch);
        else if (pos < n && s[pos] == q) keep(s[pos++]);
        else break;
      }
    }
    while (pos < n && s[pos] != ',') keep(s[pos++]);
    if (pos >= n) pos = n + 1;
    else pos++;
    return std::string_view(tok, k);
  }
};

std::vector<field_slot>& field_scratch() {
  static std::vector<field_slot> fields;
  return fields;
}

int delimited_read(const Call& c, bool csv) {
  if (!c.buffer) return fail(st_bad_argument);
  if (!length_ok(c.length)) return fail(st_record_too_long);
  std::vector<field_slot>& fields = field_scratch();
  if (!record_fields(c.object, fields)) return fail(st_bad_argument);
  static char line[line_buffer_size + 1];
  bool whole = true;
  int n = remote(c.flags) ? server_request('E', op_read, c.flags, c.fd, line, line_buffer_size,
                                           c.keys, c.key_no, c.object, c.fields)
                          : text_read(c, reinterpret_cast<unsigned char *>(line),
                                      line_buffer_size, &whole);
  if (n < 0) return -1;
  if (!whole || n > line_buffer_size) return fail(st_record_too_long);
  line[n] = 0;
  char sep = csv ? ',' : separator_of(c.object);
  static Tokens t;
  t.s = line;
  t.n = size_t(n);
  t.pos = 0;
  size_t length = size_t(c.length);
  // A strict read refuses a line that is not one value per field
  // occurrence, each of its field's type.
  bool strict = c.flags & flag_strict_lines, bad = false;
  for (const field_slot& f : fields)
    for (uint32_t i = 0; i < f.occurs; i++) {
      if (strict && t.pos > t.n) bad = true;  // a value missing
      std::string_view tok = csv ? t.next_p() : t.next_e(sep);
      size_t at = f.offset + size_t(i) * f.size;
      if (f.size == 0 || at + f.size > length) continue;
      if (!store_token(f, c.buffer + at, tok) && strict) bad = true;
    }
  if (strict && (bad || t.pos <= t.n)) return fail(st_bad_definition);  // or values left over
  return n;
}

// The text of one field occurrence; *number when it is written as a number.
size_t format_value(const field_slot& f, const unsigned char *p, char *out, size_t cap,
                    bool *number) {
  *number = false;
  if (!tw_numeric(f.type))
    return edit_value(out, cap, p, f.type, TL_ALPHA, f.size);
  if (is_date_letter(f.letter)) return edit_fld(out, cap, p, f.type, f.letter);
  double v = 0;
  fld_to_dbl(p, f.type, &v);
  int dec = tw_decimals(f.type);
  type_word tw = make_type_word(TW_FLOAT, true, dec < 18 ? 18 - dec : 0, dec);
  edit_flags().plain_point = true;
  size_t n = edit_value(out, cap, &v, tw, TL_NUMBER, 0);
  size_t lead = 0;
  while (lead < n && out[lead] == ' ') lead++;
  std::memmove(out, out + lead, n - lead);
  *number = true;
  return n - lead;
}

// Whether a text's bytes hold a line end or the separator (0: none).
bool breaks_line(const unsigned char *p, size_t n, char sep) {
  for (size_t i = 0; i < n; i++)
    if (p[i] == '\n' || p[i] == '\r' || (sep && p[i] == static_cast<unsigned char>(sep))) return true;
  return false;
}

// Builds the line into line (line_buffer_size + 1 bytes); its length, -1
// when it would not fit a line, or -2 when a strict write meets a text
// that would break the line (a line end; in E the separator).
int build_line(const Call& c, bool csv, char *line) {
  std::vector<field_slot>& fields = field_scratch();
  char sep = csv ? ',' : separator_of(c.object);
  static char value[record_max + 64];
  size_t len = 0, length = size_t(c.length);
  bool over = false, any = false, refused = false;
  bool strict = c.flags & flag_strict_lines;
  auto put = [&](char ch) {
    if (len <= size_t(line_buffer_size)) line[len++] = ch;
    else over = true;
  };
  for (const field_slot& f : fields)
    for (uint32_t i = 0; i < f.occurs; i++) {
      size_t at = f.offset + size_t(i) * f.size;
      if (f.size == 0 || at + f.size > length) continue;
      bool number;
      size_t n = format_value(f, c.buffer + at, value, sizeof value, &number);
      bool quoted = csv && !number;
      if (strict && !tw_numeric(f.type) && breaks_line(c.buffer + at, f.size, csv ? 0 : sep)) refused = true;
      if (!csv)
        while (n > 0 && value[n - 1] == ' ') n--;
      else if (quoted)
        while (n > 0 && static_cast<unsigned char>(value[n - 1]) <= ' ') n--;
      if (quoted) put('"');
      for (size_t k = 0; k < n; k++) {
        if (quoted && value[k] == '"') put('"');
        put(value[k]);
      }
      if (quoted) put('"');
      put(sep);
      any = true;
    }
  if (any) len--;  // the last separator
  if (refused) return -2;
  return over || len > size_t(line_buffer_size) ? -1 : int(len);
}

int delimited_write(const Call& c, bool csv) {
  if (!c.buffer) return fail(st_bad_argument);
  if (!length_ok(c.length)) return fail(st_record_too_long);
  if (!record_fields(c.object, field_scratch())) return fail(st_bad_argument);
  static char line[line_buffer_size + 1];
  int n = build_line(c, csv, line);
  if (n == -2) return fail(st_bad_argument);
  if (n < 0) return fail(st_record_too_long);
  if (remote(c.flags))
    return server_request('E', op_insert, c.flags, c.fd, line, n, c.keys, c.key_no, c.object,
                          c.fields);
  return text_append(c, reinterpret_cast<unsigned char *>(line), n, true);
}

int delimited_body(const Call& c, bool csv) {
  switch (c.op) {
    case op_open: return open_file(c, reinterpret_cast<const char *>(c.buffer), open_kind::text);
    case op_read: return delimited_read(c, csv);
    case op_insert: return delimited_write(c, csv);
    default: {
      int r = text_common(c);
      return r == -2 ? fail(st_bad_argument) : r;
    }
  }
}

int e_body(const Call& c) { return delimited_body(c, false); }
int p_body(const Call& c) { return delimited_body(c, true); }

// A remote file gives and takes whole lines: they are split and built here.
int delimited_call(const Call& c, bool csv) {
  if (remote(c.flags) && (c.op == op_read || c.op == op_insert))
    return run_held(csv ? p_body : e_body, c);
  return run_call('E', csv ? p_body : e_body, c);
}


}  // namespace

}  // namespace kor::textfiles

namespace kor {

// Both kinds reach a file server as E.
KOR_PLAIN_FILE_DRIVER(delimited_driver, textfiles::delimited_call(c, false))
KOR_PLAIN_FILE_DRIVER(csv_driver, textfiles::delimited_call(c, true))

}  // namespace kor
