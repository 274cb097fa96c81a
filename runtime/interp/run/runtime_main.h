// The runtime engine korspl: options, start-up, loading the program and
// running its initial screen, menu or procedure.
#pragma once

namespace kor {

// korspl's main routine; the run always ends in prog_exit.
int runtime_main(int argc, char **argv);

// The usage text in the default window, then exit code -1.
[[noreturn]] void usage();

// 1 when the engine's release is a beta release, else 0.
int is_beta_release();

}  // namespace kor
