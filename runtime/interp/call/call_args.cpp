// The texts of a CALL, COMMAND or QUERY: its name, directory and
// parameter expressions evaluated into texts (a whole array giving one
// text per element), and the argument vector that runs a command.
#include <cstring>

#include "runtime/base/values/stack.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/text/text_values.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

// A parameter node: the next node, the parameter's expression.
constexpr uint32_t kNodeSize = 6;
constexpr ot::Field kNodeNext{0, 3};
constexpr ot::Field kNodeExpr{3, 3};

// The whole-array field that an expression is exactly one push of (no
// subscript, nothing after it, two or more occurrences), or 0.
uint32_t whole_array(uint32_t expr, uint32_t *object) {
  ot::Rec a = exec::op_record(expr);
  if (a.bytes()[3] != rc::FIELD || a.get(ot::op::next) != 0 || a.get(rc::op_field_ref::subscript) != 0)
    return 0;
  uint32_t field = a.get(rc::op_field_ref::field);
  if (field_info(field).occurs < 2) return 0;
  *object = a.get(rc::op_field_ref::object);
  return field;
}

}  // namespace

std::string expression_text(uint32_t expr) {
  char buf[260];
  return eval_to_text(expr, buf, sizeof buf);
}

int32_t parameter_limit(uint32_t max_expr) {
  if (max_expr == 0) return 9999;
  return operand_int(max_expr, -1);
}

void add_parameter_texts(uint32_t first, int32_t limit, bool per_element, arg_vector& argv) {
  const ot::Table& t = current_program()->table;
  uint64_t guard = t.ops_length() / kNodeSize + 1;
  for (uint32_t node = first; node && limit > 0;) {
    if (guard-- == 0) throw ot::Error("parameter list runs in a circle");
    ot::Rec n = t.rec(node, kNodeSize);
    uint32_t expr = n.get(kNodeExpr), object = 0;
    if (uint32_t field = expr ? whole_array(expr, &object) : 0) {
      FieldInfo f = field_info(field);
      for (int i = 1; i <= f.occurs && limit > 0; ++i) {
        char text[1025];
        stack_clear();
        push_fld(field_element(f, object, 0, i), f.type, f.letter);
        argv.emplace_back(eval_to_text(0, text, sizeof text));
        if (per_element) --limit;
      }
      if (!per_element) --limit;
    } else {
      argv.push_back(eval_to_new_string(expr));
      --limit;
    }
    node = n.get(kNodeNext);
  }
}

// A plain word names a program; anything with a blank or a character the
// shell gives a meaning to is a command line.
static bool plain_word(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char ch : name)
    if (ch <= ' ' || ch >= 0x7F || std::strchr("|&;<>()$`\\\"'*?[]#~=%{}!^", ch)) return false;
  return true;
}

arg_vector command_vector(const std::string& name, const arg_vector& params) {
  arg_vector argv;
  if (plain_word(name)) {
    argv.push_back(name);
  } else {
    argv = {"/bin/sh", "-c", name + " \"$@\"", "sh"};
  }
  argv.insert(argv.end(), params.begin(), params.end());
  return argv;
}

}  // namespace kor
