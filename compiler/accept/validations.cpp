// The dictionary validations of a field: its documentation lines of kind
// 3, read through the lexer as further ACCEPT clauses.  A dictionary is
// therefore source code of every program that enters its fields.
#include <memory>

#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lex_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"

namespace kor {

namespace {

namespace L = optab;
namespace F = optab::field;

constexpr int kValidationKind = 3;

bool dictionary_field(std::uint32_t field) {
  std::uint32_t origin = L::get_raw(op_at(field), F::origin);
  return origin != F::origin_program && origin != F::origin_local;
}

// The validation field is cleared however the text ends.
struct ValidationScope {
  ~ValidationScope() { accept_state.validation_field = 0; }
};

}  // namespace

void compile_validations(AcceptBuild& b) {
  if (!b.field || !dictionary_field(b.field)) return;
  if (accept_state.validation_field) {
    error_str("Dictionary validations cannot be nested", "");
    return;
  }
  if (!field_doc_lines) return;
  auto lines = std::make_shared<std::vector<std::string>>(field_doc_lines(b.field, kValidationKind));
  if (lines->empty()) return;
  ValidationScope scope;
  accept_state.validation_field = b.field;
  std::string name = field_name(b.field).substr(0, F::max_name);
  auto next = std::make_shared<std::size_t>(0);
  lex_push([lines, next](std::string& line) {
    if (*next >= lines->size()) {
      accept_state.validation_field = 0;
      return -1;
    }
    line = (*lines)[(*next)++];
    lex_cursor.line_no = static_cast<int>(*next);
    return 1;
  });
  token.file_name = "[" + name + "]";
  lex_cursor.line_no = 0;
  accept_clauses(b, true);
}

}  // namespace kor
