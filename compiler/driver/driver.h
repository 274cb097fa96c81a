// korcmp's driver: options, environment and permission, then for every
// source file the preprocessor, the compile inside its recovery point and
// the result; one failing file does not stop the others.
#pragma once
#include <string>
#include <vector>

#include "runtime/base/install/paths.h"
#include "runtime/base/release.h"

namespace kor {

// The system's release string; the compiler takes its release macros from
// it ("Release " at character 16, the version digits from character 24).
inline constexpr const char *kReleaseString = kReleaseBanner;

// What the driver keeps per run and per source file.
struct DriverState {
  std::string program;    // argv[0], the prefix of the writer's messages
  std::string source;     // the current source file, with ".spl"
  std::string op6_path;   // its operations table
  std::string err_path;   // its ".err" file
  std::string temp_path;  // the preprocessor's output for this file
  int failed_code = 0;    // error flag of the last file that had errors
  bool in_file_loop = false;  // source files are being compiled
  long long summary_time = 0;  // when the last compile summary was shown (or -s read)
  bool file_had_errors = false;  // the last file compiled had errors
};

// A run whose user cancelled before all its files were compiled ends as a
// close request does.
inline constexpr int kCancelledRunCode = 15;

extern DriverState driver;

// korcmp's main function; returns the process's exit code.
int compiler_main(int argc, char **argv);

// What korcmp installs as its screen in window mode (the program's front
// end).  Without one window mode keeps the screen services in force when
// compiler_main was called (tests install a double).
using WindowServicesInstaller = void (*)();
void set_window_services(WindowServicesInstaller install);

// The source path's ".op6" and ".err" paths (in the
// output directory when one is given).
std::string result_path(const std::string& source, const std::string& output_dir,
                        const std::string& ext);

// The preprocessor's release macros made from a release string; false
// (and no macros) when the string holds no release number at its place.
bool release_macros(const std::string& release, std::vector<std::string>& out);

// Run the preprocessor on driver.source into a new temporary file:
// 0, or -1 after its message.
int preprocess_source();

// The COMPILATION SUMMARY of the file just compiled (-s in window mode),
// elapsed seconds since the previous one; with -x 99 and no errors also
// the operation counts in korcmp.out.
void compile_summary(long elapsed);

// The exit code a run ends with, from an error flag or exit value: 0 stays
// 0, 1..255 stay, anything else (-1, lines above 255) is 255.
int exit_status(int code);

}  // namespace kor
