// Installing the screen customisation into the program loader's calls.
#pragma once
#include "runtime/base/services/screen_statements.h"
#include "runtime/screen/custom/custom.h"

namespace kor {

// Makes program loads read their customisation files; fatal ends the run
// on a fatal customisation failure (nullptr: the plain fatal ending).
void install_screen_custom(custom_fatal_fn fatal);

// The list behind the opaque pointer a screen frame keeps.
custom_list *custom_list_of(op_bytes handle);

}  // namespace kor
