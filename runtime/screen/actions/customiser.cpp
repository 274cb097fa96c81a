// The screen customiser: F7 starts the outside customiser program on the
// current program and screen.
#include "runtime/screen/actions/actions.h"

namespace kor {

int launch_screen_customiser() { return 0; }

}  // namespace kor
