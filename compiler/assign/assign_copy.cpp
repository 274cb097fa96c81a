// SET a.* = b.* (also TO for =): one object's record copied field by
// field into another's.  Either side may be a bare * that stands for the
// object the statement runs against.
#include "compiler/assign/assign.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;

constexpr const char kAllSuffix[] = ".*";

// The object prefix of a name written object.*, or "" when it is not.
std::string copy_prefix(const std::string& name) {
  if (name.size() <= 2 || name.compare(name.size() - 2, 2, kAllSuffix) != 0) return "";
  return name.substr(0, std::min(name.size() - 2, kNameSignificant));
}

// The object_desc of a side's object, 0 after its error.
std::uint32_t copy_object(const std::string& prefix) {
  std::uint32_t object = find_prefix_object(prefix);
  if (object && !(L::get_raw(op_at(object), L::object::flags) & L::object::no_joins)) error_num(123);
  return object;
}

}  // namespace

bool compile_object_copy(const std::string& name) {
  bool left_bare = name == "*";
  std::string left = left_bare ? "" : copy_prefix(name);
  if (!left_bare && left.empty()) return false;
  std::uint32_t target = 0, source = 0;
  if (!left_bare && !(target = copy_object(left))) {
    skip_statement();
    return true;
  }
  std::uint32_t c = get_token();
  if (c != VERB_OP_EQ && c != VERB_TO) {
    error_num(0);
    skip_statement();
    return true;
  }
  c = get_token();
  bool right_bare = c == VERB_OP_MUL;
  std::string right = c == TOK_NAME ? copy_prefix(token.text) : "";
  if (!right_bare && right.empty()) {
    error_num(131);
    skip_statement();
    return true;
  }
  if (!right_bare && !(source = copy_object(right))) {
    skip_statement();
    return true;
  }
  if (left_bare && right_bare)
    error_str("Left and/or right side must refer to an object", "");
  else if (target == source)
    error_str("Objects are the same", "");
  put_stmt_header(VERB_SET);
  add_op(R::OBJECT_COPY);
  L::put(emit.last_op, R::op_object_copy::target, target);
  L::put(emit.last_op, R::op_object_copy::source, source);
  return true;
}

}  // namespace kor
