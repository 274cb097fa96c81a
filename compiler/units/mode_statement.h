// The MODE statement: a standard mode changed or a new mode defined, with
// its kind of work, prompt, help, PERFORM unit, condition, colours, icon
// and security level; and the mode words of expressions.
#pragma once

namespace kor {

// MODE (MODES), the statement word consumed; allowed anywhere, also
// before the first unit.  0, or -1 after an error that skipped the
// statement.
int compile_mode();

// Let the expression compiler take the name of a mode (and the word show)
// as a mode value.
void install_mode_value_hook();

}  // namespace kor
