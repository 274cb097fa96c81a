// Entering and leaving screens, menus and procedures: do_procedure with
// its screen frame and window, library routines (do_external_procedure),
// and the parameters in and the values out (load_params, return_params).
#pragma once
#include <cstdint>

#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

// do_procedure flags.
inline constexpr uint32_t DP_THROUGH_SLOT = 0x0001;  // reached through a library slot
inline constexpr uint32_t DP_OVERRIDDEN = 0x0002;    // the definition further along KORPATH
inline constexpr uint32_t DP_CALLER_MODE = 0x0800;   // take the calling screen's current mode
inline constexpr uint32_t DP_NO_MODES = 0x1000;      // display only
// The screen's list starts at the record its PRIMARY object was positioned
// on (a help screen opened at the key a refused LOOK-UP built).
inline constexpr uint32_t DP_AT_POSITION = 0x10000;

// Enter and run the unit proc of the current program.  modes: a DO's mode
// list (0: the unit's own); review: for the review-screen loop; args and
// returns: the caller's argument and target chains; caller: the calling
// program when the call crosses programs.  The unit's exit status is left
// in the process-wide exit status.
int do_procedure(uint32_t proc, uint32_t flags, uint32_t modes, uint32_t review, uint32_t args,
                 uint32_t returns, ProgFrame *caller);

// Run the library routine that the external-routine declaration names.
void do_external_procedure(uint32_t proc, uint32_t flags, uint32_t args, uint32_t returns);

// Parameters into the new frame's local storage (the command line's for
// the run's first unit, else the caller's arguments).
void load_params(uint32_t proc, ScreenFrame& frame, uint32_t args, ProgFrame *caller);
// The RETURNING values out: into the caller's targets, into the run
// frame's returned list at the top of a CALL, or into the -p file.
void return_params(uint32_t proc, ScreenFrame& frame, uint32_t returns, ProgFrame *caller);

// The run's initial unit (the engine's procedure hook): the unit run with
// the executor's block runner unless a screen runtime is installed, a
// broken table reported as such.
void run_initial_unit(uint32_t proc);

}  // namespace kor
