// The runtime engine korspl: options, start-up, loading the program and
// running its initial screen, menu or procedure.
#pragma once

namespace kor {

struct RunSettings;

// What a program built on the engine changes in the shared start-up.
struct StartVariant {
  // One more line at the end of the usage text (null: none).
  const char *usage_extra = nullptr;
  // Set before the options are read (run_settings, e.g. service_options).
  void (*before_options)(RunSettings& s) = nullptr;
  // After the options, before the usage check (e.g. batch operation).
  void (*after_options)(RunSettings& s) = nullptr;
  // Called once the first program frame, the program's name and the
  // working directory are in place, in place of loading and running the
  // program (null: load and run it).  Must not return.
  void (*serve)() = nullptr;
};

// korspl's main routine; the run always ends in prog_exit.
int runtime_main(int argc, char **argv);

// The shared start-up with a program's own variations.
int runtime_start(int argc, char **argv, const StartVariant& variant);

// The usage text in the default window, then exit code -1.
[[noreturn]] void usage();

// 1 when the engine's release is a beta release, else 0.
int is_beta_release();

}  // namespace kor
