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

// The hook table's settings of a run-time compile, for its length.
struct RunTimeSettings {
  RunTimeCompileHooks saved = run_time_compile_hooks();
  RunTimeSettings() {
    RunTimeCompileHooks& h = run_time_compile_hooks();
    h.area_limit = kQueryAreaMax;
    h.keep_select_order = true;
    h.calculated_column = calculated_column;
    calc_count = 0;
  }
  ~RunTimeSettings() { run_time_compile_hooks() = saved; }
};

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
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
  lex_open_text(one_line(text), "query");
  struct LexEnd {
    ~LexEnd() { lex_close(); }
  } lex_end;
  int rc = 0;
  std::uint32_t q = read_query(rc);
  if (rc != 0) return -1;
  if (!q || diag.error_count) return -1;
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
