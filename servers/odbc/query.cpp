// The SQL queries of the request loop.  Execute compiles the text with
// the compiler (its errors become the error text, the tables the user is
// refused are error 133, the compile bounded in size), loads the result
// as the statement's own program and opens the query in the SELECT
// engine; Fetch reads its rows, Get Col Info describes its columns.
#include "servers/odbc/query.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "compiler/driver/run_time_hooks.h"
#include "compiler/run_time/query_text.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/select.h"
#include "runtime/optab/layout.h"
#include "runtime/optab/op_layout.h"
#include "servers/odbc/channel.h"
#include "servers/odbc/column_frame.h"
#include "servers/odbc/connect.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "servers/odbc/frame.h"
#include "servers/odbc/guard.h"
#include "servers/odbc/messages.h"
#include "servers/odbc/names.h"
#include "servers/odbc/trace.h"

namespace kor::odbc {

namespace {

namespace ot = optab;

constexpr std::size_t kColumnNameMax = 30;

// A compile error: its text (and argument) as the error text, back to
// the protected point.
void compile_error(const std::string& text, const std::string& arg) {
  std::string m = arg.empty() ? text : text + " - " + arg;
  while (!m.empty() && static_cast<unsigned char>(m.back()) <= ' ') m.pop_back();
  fatal_text(m.c_str());
}

bool table_allowed(const std::string& table) { return user_may_read(table.c_str()); }

// The server's hooks, in place for the length of one compile.
struct CompileHooks {
  RunTimeCompileHooks saved = run_time_compile_hooks();
  CompileHooks() {
    run_time_compile_hooks().error = compile_error;
    run_time_compile_hooks().table_allowed = table_allowed;
  }
  ~CompileHooks() { run_time_compile_hooks() = saved; }
};

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '^' || c == '\\' ||
         c == '-' || c == '%' || c == '#' || c == '.';
}

// The text with every name in the dictionary's spelling; quoted literals
// stay as written.
std::string dictionary_spelling(const std::string& text) {
  std::string out;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      std::size_t end = text.find(c, i + 1);
      end = end == std::string::npos ? n : end + 1;
      out.append(text, i, end - i);
      i = end;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t end = i;
      while (end < n && name_char(text[end])) ++end;
      std::string word = text.substr(i, end - i), element;
      // An element "name#n" is the element n of the array.
      std::size_t hash = word.find('#');
      if (hash != std::string::npos && hash + 1 < word.size() &&
          word.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
        element = "[" + word.substr(hash + 1) + "]";
        word.resize(hash);
      }
      for (std::size_t at = 0; at < word.size(); at += kColumnNameMax) {
        std::string part = word.substr(at, kColumnNameMax);
        to_dict_name(part.data());
        out += part.c_str();
      }
      out += element;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A node of the query's field list that is a result column.
bool output_column(const FieldNode& n) {
  if (n.select_entry == 0) return false;
  if (n.flags & ff_output) return true;
  return !(n.flags & ff_calculated) && n.owner && (n.owner->flags & nf_whole_record);
}

template <class Fn>
void each_column(const SelQuery& q, Fn fn) {
  for (const FieldNode *n = q.fields; n; n = n->next)
    if (output_column(*n)) fn(*n);
}

ot::Rec field_of(const statement& s, const FieldNode& n) {
  return s.program->table.rec(n.field, ot::field::size);
}

// The operations a query runs: the condition skips, arithmetic, field
// and literal pushes, nested chains, built-in calls, assignments,
// aggregates, typed literals and query fields.
bool query_op_listed(uint32_t code) {
  return code <= 14 || code == 24 || (code >= 65 && code <= 68) || code == 76;
}

// The chains a query runs, for each member of a UNION: its calculated
// columns, the subscripts of its fields, the bounds of its key ranges,
// its WHERE and HAVING conditions and its aggregates' arguments.
std::vector<uint32_t> query_chains(const ot::Table& t, uint32_t select) {
  std::vector<uint32_t> heads;
  auto chain = [&](uint32_t head) {
    if (head) heads.push_back(head);
  };
  t.walk(select, ot::select_rec::size, ot::select_rec::next_member, [&](const ot::Rec& sel) {
    t.walk(sel.get(ot::select_rec::fields), ot::query_field::size, ot::query_field::next,
           [&](const ot::Rec& e) {
             chain(e.get(ot::query_field::expr));
             t.walk(e.get(ot::query_field::ranges), ot::range_alt::size, ot::range_alt::next,
                    [&](const ot::Rec& alt) {
                      t.walk(alt.get(ot::range_alt::bounds), ot::bound::size, ot::bound::next,
                             [&](const ot::Rec& b) { chain(b.get(ot::bound::value)); });
                    });
           });
    chain(sel.get(ot::select_rec::where));
    chain(sel.get(ot::select_rec::having));
    t.walk(sel.get(ot::select_rec::aggregates), ot::aggregate::size, ot::aggregate::next,
           [&](const ot::Rec& a) { chain(a.get(ot::aggregate::argument)); });
  });
  return heads;
}

// Every operation of the query's chains, and of the chains they name, is
// one a query may run, else "Internal error - unknown op=N" (hexadecimal)
// before the query opens.
void check_query_operations(const ProgFrame& p, uint32_t select) {
  const ot::Table& t = p.table;
  try {
    std::vector<uint32_t> heads = query_chains(t, select);
    std::unordered_set<uint32_t> seen;
    while (!heads.empty()) {
      uint32_t at = heads.back();
      heads.pop_back();
      while (at && seen.insert(at).second) {
        ot::Rec r = t.op(at);
        uint32_t code = r.get(ot::op::opcode);
        if (!query_op_listed(code)) misc_error("Internal error - unknown op=%x", code);
        switch (code) {
          case oprec::FIELD: heads.push_back(r.get(oprec::op_field_ref::subscript)); break;
          case oprec::ARG: heads.push_back(r.get(ot::op_arg::chain)); break;
          case oprec::ASSIGN:
            heads.push_back(r.get(oprec::op_assign::value));
            heads.push_back(r.get(oprec::op_assign::subscript));
            break;
          case oprec::QUERY_FIELD: heads.push_back(r.get(ot::op_query_field::subscript)); break;
          default: break;
        }
        at = r.get(ot::op::next);
      }
    }
  } catch (const ot::Error&) {
    fatal_text(get_msg(MSG_INTERNAL_ERROR));
  }
}

// Every object of the program closed, positions not kept.
void close_objects(const ProgFrame& p) {
  const ot::Table& t = p.table;
  t.walk(t.head(ot::header::first_object), ot::object::size, ot::object::next,
         [](const ot::Rec& o) { close_object(o.offset(), 0); });
}

}  // namespace

void load_statement_program(statement *s) {
  set_program(s && s->program ? s->program.get() : nullptr);
  if (!s || !s->program) run_frame() = nullptr;
}

int execute_query(statement& s) {
  close_query(s);
  CompiledQuery compiled;
  int rc = -1;
  {
    CompileHooks hooks;
    std::string text = dictionary_spelling(s.text);
    if (!run_protected([&] { rc = compile_query_text(text, compiled); })) rc = -1;
  }
  trace("query status=%d %s\n", rc, error_text());
  if (rc != 0) return -1;
  if (!s.program) s.program = std::make_unique<ProgFrame>();
  init_run_frame(*s.program);
  if (load_table_image(std::move(compiled.ops), std::move(compiled.data)) != 0) {
    set_error_text(get_msg(MSG_INTERNAL_ERROR));
    return -1;
  }
  s.select = compiled.select;
  bool opened = run_protected([&] {
    check_query_operations(*s.program, s.select);
    s.query = sel_open(s.select, nullptr, true);
    if (!s.query) fatal_text(get_msg(MSG_INTERNAL_ERROR));
    if (s.query->row_length > kDataMax) fatal_text(get_msg(MSG_ROW_TOO_LARGE));
  });
  if (!opened) {
    std::string reason = error_text();
    close_query(s);
    set_error_text(reason.c_str());
    return -1;
  }
  int columns = 0;
  each_column(*s.query, [&](const FieldNode& n) { columns += field_of(s, n).get(ot::field::occurs); });
  return columns;
}

int fetch_query_row(statement& s, int& detail, const unsigned char *&row, int& length) {
  clear_error_text();
  if (!s.query) {
    detail = kEndOfRows;
    return -1;
  }
  iserrno = 0;
  errno = 0;
  int rc = -1;
  if (!run_protected([&] { rc = sel_get(s.query, sel_next); })) return -1;
  if (rc == 0) {
    row = s.query->current_row;
    length = s.query->row_length;
    return 0;
  }
  detail = iserrno ? int(iserrno) : errno;
  return rc;
}

void describe_query_columns(statement& s) {
  if (!s.query) return;
  const ot::Table& t = s.program->table;
  int number = 0;
  each_column(*s.query, [&](const FieldNode& n) {
    ot::Rec f = field_of(s, n);
    int occurs = int(f.get(ot::field::occurs)), size = int(f.get(ot::field::elem_size));
    std::string_view given = t.text(f.get(ot::field::name));
    for (int e = 0; e < occurs; ++e)
      send_column_frame(++number, uint16_t(f.get(ot::field::type)), size,
                        n.row_offset + e * size, char(f.get(ot::field::letter)),
                        column_sql_name(given, occurs, e + 1));
  });
}

void close_query(statement& s) {
  if (!s.program || !s.program->loaded()) return;
  load_statement_program(&s);
  run_protected([&] {
    sel_close_all();
    close_objects(*s.program);
  });
  s.query = nullptr;
}

void free_query_program(statement& s) {
  if (!s.program) return;
  close_query(s);
  load_statement_program(&s);
  free_program_tables(*s.program);
  load_statement_program(nullptr);
  s.program.reset();
}

}  // namespace kor::odbc
