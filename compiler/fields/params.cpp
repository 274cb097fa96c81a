// LOCAL, PARAMETERS and RETURNING of a unit header, and the matching of
// parameter lists between a unit and the DO statements that call it.
#include "compiler/fields/params.h"

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace P = optab::proc;
namespace E = optab::param_entry;
namespace F = optab::field;

L::Field list_field(UnitFieldKind kind) {
  return kind == UnitFieldKind::parameters ? P::params : P::returning;
}

// An entry that a DO made holds a type mark (0 alpha, 1 numeric) where a
// definition's entry names its field.
bool is_mark(std::uint32_t v) { return v < L::header::size; }

void append_entry(std::uint32_t proc, L::Field list, std::uint32_t value, std::uint32_t occurs) {
  std::uint32_t entry = op_offset(op_alloc(E::size));
  rec_set(entry, E::field, value);
  rec_set(entry, E::occurs, occurs);
  std::uint32_t last = rec_get(proc, list);
  if (!last) {
    rec_set(proc, list, entry);
    return;
  }
  while (rec_get(last, E::next)) last = rec_get(last, E::next);
  rec_set(last, E::next, entry);
}

// The kind and occurrences an entry stands for.
struct Shape {
  bool numeric;
  int occurs;
};
Shape entry_shape(std::uint32_t entry) {
  std::uint32_t v = rec_get(entry, E::field);
  if (is_mark(v)) return {v != 0, static_cast<int>(rec_get(entry, E::occurs))};
  return {tw_numeric(field_type(v)), field_occurs(v)};
}

// A diagnostic about a parameter: shown with its name when it has one.
void param_error(int n, const std::string& name) {
  if (name.empty())
    error_num(n);
  else
    error_num_arg(n, name);
}

// 57 for the wrong kind, else 140 for different occurrences.
void check_shape(const Shape& formal, bool numeric, int occurs, const std::string& name) {
  if (formal.numeric != numeric)
    param_error(57, name);
  else if (formal.occurs != occurs)
    param_error(140, name);
}

// A DO's entry checked against the definition's field and rewritten to
// name it.
void take_over_entry(std::uint32_t entry, std::uint32_t field) {
  check_shape(entry_shape(entry), tw_numeric(field_type(field)), field_occurs(field),
              field_name(field));
  rec_set(entry, E::field, field);
  rec_set(entry, E::occurs, 0);
}

std::uint32_t peek_token() {
  std::uint32_t c = get_token();
  hold_token();
  return c;
}

// The field clauses after a name that takes none are read over.
void read_over_clauses(const std::string& name) {
  if (is_field_clause(peek_token())) define_field(name, true);
}

// A new field of the unit, at the head of its own list.
std::uint32_t new_unit_field(std::uint32_t proc, const std::string& name) {
  std::uint32_t field = define_field(name, true);
  rec_set(field, F::next, rec_get(proc, P::locals));
  rec_set(proc, P::locals, field);
  return field;
}

}  // namespace

int parse_unit_fields(UnitFieldKind kind) {
  std::uint32_t proc = compile_state.current_unit;
  if (!proc) return skip_statement();
  // FIELD (DEFINE, FIELDS) and IS (ARE) may stand before the names.
  std::uint32_t c = get_token();
  for (bool field_word = false, is_word = false;;) {
    if (c == VERB_DEFINE && !field_word) {
      field_word = true;
      consume_token();
    } else if (c == VERB_IS && !is_word) {
      is_word = true;
    } else {
      break;
    }
    c = get_token();
  }
  if (c != TOK_NAME) {
    if (c == TOK_EOF || is_statement(c)) return 0;
    error_num(39);
    return skip_statement();
  }
  bool is_list = kind != UnitFieldKind::local;
  L::Field list = list_field(kind);
  std::uint32_t head = is_list ? rec_get(proc, list) : 0;
  std::uint32_t old = head && is_mark(rec_get(head, E::field)) ? head : 0;
  bool had_old = old != 0;
  std::vector<std::uint32_t> named;
  for (; c == TOK_NAME; c = get_token()) {
    std::string name = token.text;
    std::uint32_t field = find_unit_field(proc, name);
    if (!field) {
      field = new_unit_field(proc, name);
    } else if (!is_list) {
      error_num(40);
      read_over_clauses(name);
      continue;
    } else {
      if (std::find(named.begin(), named.end(), field) != named.end())
        error_str("Field name duplicated in list", name);
      std::uint32_t next = peek_token();
      if (next == VERB_PICTURE || next == VERB_TYPE || next == VERB_LIKE) {
        error_num(40);
        read_over_clauses(name);
      }
    }
    if (!is_list) continue;
    named.push_back(field);
    if (old) {
      take_over_entry(old, field);
      old = rec_get(old, E::next);
    } else if (had_old && kind == UnitFieldKind::parameters) {
      param_error(110, name);
    } else {
      append_entry(proc, list, field, 0);
    }
  }
  hold_token();
  if (old) error_num(110);
  return 0;
}

DoArguments begin_do_arguments(std::uint32_t proc, UnitFieldKind kind, bool existed) {
  DoArguments a;
  a.proc = proc;
  a.kind = kind;
  a.formal = rec_get(proc, list_field(kind));
  bool defined = (rec_get(proc, P::proc_flags) & P::kind_mask) != 0;
  // A unit known only from DOs that passed no RETURNING list takes this
  // DO's list as its own.
  a.check = existed && (kind == UnitFieldKind::parameters || a.formal || defined);
  return a;
}

int do_argument(DoArguments& a, bool numeric, int occurs) {
  if (!a.check) {
    append_entry(a.proc, list_field(a.kind), numeric ? 1 : 0, static_cast<std::uint32_t>(occurs));
    return 0;
  }
  if (!a.formal) {
    error_num(110);
    skip_statement();
    return -1;
  }
  check_shape(entry_shape(a.formal), numeric, occurs, "");
  a.formal = rec_get(a.formal, E::next);
  return 0;
}

void end_do_arguments(const DoArguments& a) {
  if (a.check && a.kind == UnitFieldKind::parameters && a.formal) error_num(110);
}

}  // namespace kor
