// Field operands of expressions: a field name (with an optional object
// prefix and subscript) becomes operation 10, a field named as a function
// argument gives its identifying record; and the per-program start of the
// field compiler, which installs these in the expression compiler.
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/output/expr_output.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/mode_statement.h"

namespace kor {

namespace {

namespace L = optab;

// Operation 10 for the field named by the current token.
int put_field(const std::string& name) {
  std::uint32_t object = 0;
  std::uint32_t field = find_field(name, &object);
  if (!field) {
    skip_statement();
    return -1;
  }
  std::uint32_t sub = 0;
  bool all = false;
  if (check_subscript(field_occurs(field), false, &sub, &all)) return -1;
  expr_output().field(object, field_type(field), field, sub);
  return 0;
}

int field_argument(const std::string& name, std::uint32_t& ident, type_word& type, char& letter,
                   bool& no_joins) {
  std::uint32_t object = 0;
  std::uint32_t field = find_field(name, &object);
  if (!field) {
    skip_statement();
    return -1;
  }
  ident = field;
  type = field_type(field);
  letter = field_letter(field);
  no_joins = object && (rec_get(object, optab::object::flags) & optab::object::no_joins);
  return 0;
}

}  // namespace

void begin_program_fields() {
  reset_field_cache();
  expr_hooks.field_operand = put_field;
  expr_hooks.field_argument = field_argument;
  install_mode_value_hook();
}

}  // namespace kor
