// The end of a small tool (the report painter, the language pass, the
// editor): no program frames, statistics or transactions to unwind, only
// the screen to put away.  Fatal reports of the runtime library and of the
// data layer end here too once install_utility_exit has run.
#pragma once

namespace kor {

// Shows a message-line text still waiting for its acknowledgement, frees
// the root window with everything under it (when the screen was set up),
// and ends the process with the code.
[[noreturn]] void utility_exit(int code);

// Makes utility_exit the program's ending: the end-program hook and the
// data layer's exit.
void install_utility_exit();

// What a tool puts away of its own before the screen (the report
// painter's work files): run once by the first utility_exit, on every
// road out.  nullptr: nothing.
using utility_cleanup = void (*)();
void set_utility_cleanup(utility_cleanup cleanup);

}  // namespace kor
