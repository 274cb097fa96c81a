// Reading on to the next program-unit word, for the statement prologue
// (prologue_full.cpp) and the unit compiler.
#include "compiler/dispatch/compile.h"
#include "compiler/lexer/lexer.h"

namespace kor {

void skip_to_unit() {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_unit_word(c)) break;
    consume_token();
  }
  hold_token();
}

}  // namespace kor
