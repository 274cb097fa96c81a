// The painter's object tables, statement state and pass state.
#include "tools/korpaint/source/objects.h"

namespace kor::korpaint {

PaintTables& tables() {
  static PaintTables t;
  return t;
}

StatementState& statement() {
  static StatementState s;
  return s;
}

PassState& pass() {
  static PassState p;
  return p;
}

void PaintTables::clear_screen_tables() {
  fields.clear();
  exprs.clear();
  texts.clear();
  options.clear();
  boxes.clear();
  confirm = PaintConfirm{};
}

}  // namespace kor::korpaint
