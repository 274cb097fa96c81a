// The compile driver of a query given as text: one program that holds
// only the query, bounded in size, read from the text with CR and LF as
// blanks, "(" before SELECT allowed, nothing after its end.
#include "compiler/run_time/query_text.h"

#include <algorithm>
#include <cstring>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/run_time_hooks.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects_internal.h"
#include "compiler/objects/objects.h"
#include "compiler/output/ops_area.h"
#include "compiler/output/writer.h"
#include "compiler/select/query.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace H = optab::header;

constexpr int kMaxAlphaColumn = 4096;
constexpr int kMaxDigits = 18;
// Characters of a line handed to the lexer, within its line buffer.
constexpr std::size_t kQueryLineMax = kLineMax - 12;

int calc_count = 0;  // unnamed expression columns of this compile

// The column of an unnamed expression: "Calc<n>", typed by the
// expression (alpha its longest operand; numbers signed binary with the
// largest integer digits and decimals, within 18 digits).
std::uint32_t calculated_column(const ExprType& t) {
  DictField f;
  f.dict = -1;
  f.name = "Calc" + std::to_string(++calc_count);
  if (t.width > 0) {
    f.type = static_cast<type_word>(std::min(t.width, kMaxAlphaColumn));
    f.letter = 'A';
  } else if (t.letter == 'D') {
    f.type = 0x2080;
    f.letter = 'D';
  } else if (t.letter == 'T' || t.letter == 'J') {
    f.type = 0x2100;
    f.letter = t.letter;
  } else {
    int digits = std::min(t.digits, kMaxDigits);
    int decimals = std::min(t.decimals, kMaxDigits - digits);
    f.type = make_type_word(TW_BINARY, true, digits, decimals);
    f.letter = 'N';
  }
  f.size = value_size(f.type);
  f.occurs = 1;
  return enter_dictionary_field(f);
}

// A FROM entry's alias: an object of its own, read from the table's
// dictionary record; 0 when the name is a table of the dictionary (the
// next entry of the list).
std::uint32_t table_alias(const std::string& table, const std::string& alias) {
  DictObject rec;
  if (read_object_by_name(alias, rec)) return 0;
  if (program_object(alias)) error_str("Table name already defined", "");
  if (!read_object_by_name(table, rec)) {
    diag.lookup_name = table;
    error_num(15);
    return 0;
  }
  const auto& allowed = run_time_compile_hooks().table_allowed;
  if (allowed && !allowed(table)) {
    diag.lookup_name = table;
    error_num(133);
    return 0;
  }
  std::uint32_t object = new_object(alias);
  load_object_info(object, rec);
  return object;
}

// A select-list name no dictionary holds: a stand-in column, so that the
// FROM list is read (a table there that is not defined says so first);
// the compile then fails on the column.
std::string missing_column;
std::uint32_t column_or_stand_in(const std::string& name) {
  if (std::uint32_t f = dictionary_field(name)) return f;
  if (missing_column.empty()) missing_column = name;
  DictField f;
  f.dict = -1;
  f.name = name;
  f.type = 1;
  f.letter = 'A';
  f.size = 1;
  f.occurs = 1;
  return enter_dictionary_field(f);
}

// The compiler's texts that a query says in its own words.
struct QueryText {
  const char *compiler, *query;
};
constexpr QueryText kQueryTexts[] = {
    {"Literal subscript is out of range", "Invalid subscript amount"},
};

std::function<void(const std::string&, const std::string&)> host_error;
void query_error(const std::string& text, const std::string& arg) {
  for (const QueryText& t : kQueryTexts)
    if (text == t.compiler) return host_error(t.query, "");
  host_error(text, arg);
}

// A column the select list names without a table prefix that more than
// one table of the FROM list holds (the compiler would join them).
void check_ambiguous(std::uint32_t q) {
  namespace S = optab::select_rec;
  namespace Q = optab::query_field;
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next)) {
    std::uint16_t f = query_impl::eflags(e);
    if ((f & Q::output) && (f & Q::equal_partner) && !(f & Q::calculated))
      error_str("Ambiguous column", field_name(rec_get(e, Q::field)));
  }
}

// The hook table's settings of a run-time compile, for its length.
struct RunTimeSettings {
  RunTimeCompileHooks saved = run_time_compile_hooks();
  RunTimeSettings() {
    RunTimeCompileHooks& h = run_time_compile_hooks();
    h.area_limit = kQueryAreaMax;
    h.keep_select_order = true;
    host_error = h.error;
    if (h.error) h.error = query_error;
    h.calculated_column = calculated_column;
    h.table_alias = table_alias;
    h.undefined_table = "Table not defined";
    field_lookup_hooks.dictionary_field = column_or_stand_in;
    calc_count = 0;
    missing_column.clear();
  }
  ~RunTimeSettings() {
    run_time_compile_hooks() = saved;
    field_lookup_hooks.dictionary_field = nullptr;
  }
};

// The text with CR and LF as blanks, then cut into the lexer's lines at
// blanks outside quotes, so that a long query is read whole.
std::string as_lines(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::size_t line_start = 0, last_blank = std::string::npos;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ' ') {
      last_blank = i;
    }
    if (i - line_start >= kQueryLineMax && last_blank != std::string::npos && last_blank > line_start) {
      text[last_blank] = '\n';
      line_start = last_blank + 1;
      last_blank = std::string::npos;
    }
  }
  return text;
}

// The select record, or 0 (-1 in rc) when the text is no SELECT.
std::uint32_t read_query(int& rc) {
  std::uint32_t c = get_token();
  bool paren = c == VERB_OP_LPAREN;
  if (paren) c = get_token();
  if (c != VERB_SELECT) {
    rc = -1;
    return 0;
  }
  consume_token();
  std::uint32_t q = parse_select(false, paren, 0, 0);
  if (!q) return 0;
  if (get_token() != TOK_EOF) error_str("Syntax error", token.text);
  return q;
}

void finish_header() {
  unsigned char *h = op_start();
  optab::put(h, H::flags, H::flags_written);
  std::memcpy(h + H::mark_at, H::mark, sizeof H::mark);
}

// The used part of an area, rounded as the writer rounds it.
std::vector<unsigned char> copy_area(const unsigned char *start, std::size_t used) {
  std::size_t n = (used + 3) / 4 * 4;
  std::vector<unsigned char> v(n, 0);
  std::memcpy(v.data(), start, used);
  return v;
}

}  // namespace

int compile_query_text(const std::string& text, CompiledQuery& out) {
  RunTimeSettings settings;
  diag.error_count = 0;
  diag.error_flag = 0;
  start_program();
  lex_open_text(as_lines(text), "query");
  struct LexEnd {
    ~LexEnd() { lex_close(); }
  } lex_end;
  int rc = 0;
  std::uint32_t q = read_query(rc);
  if (rc != 0) return -1;
  if (!q || diag.error_count) return -1;
  if (!missing_column.empty()) error_str("Column not in any tables selected", missing_column);
  check_ambiguous(q);
  load_object_fields();
  settle_field_storage();
  record_program_objects();
  finish_header();
  out.ops = copy_area(op_start(), op_break());
  out.data = copy_area(data_start(), data_break());
  optab::put(out.ops.data(), H::ops_length, static_cast<std::uint32_t>(out.ops.size()));
  optab::put(out.ops.data(), H::data_length, static_cast<std::uint32_t>(out.data.size()));
  out.select = q;
  return 0;
}

}  // namespace kor
