// Running the preprocessor korpp on one source file: the result paths,
// the temporary output file, the release macros and korpp's argument
// vector.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/lexer/lexer.h"
#include "compiler/driver/options.h"
#include "compiler/driver/recovery.h"
#include "compiler/driver/window.h"
#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/base/install/tempfile.h"

namespace kor {

// Prepares one source file for the compiler by running korpp on it. preprocess_source settles the
// source, table and error paths in the shared driver state, has a temporary file made, builds the
// argument vector and turns korpp's exit status into 0 or -1. Its output stays at
// driver.temp_path, which the driver opens next and deletes after the file. With an output
// directory, a result path keeps only the source's file name, placed under that directory.
std::string result_path(const std::string& source, const std::string& output_dir,
                        const std::string& ext) {
  std::string path = with_extension(source, ext);
  if (output_dir.empty()) return path;
  std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return with_slash(output_dir) + base;
}

// The run of digits from pos, empty when there is none. pos may equal the length but not pass it,
// since substr throws beyond the end.
static std::string digits_at(const std::string& s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') end++;
  return s.substr(pos, end - pos);
}

bool release_macros(const std::string& release, std::vector<std::string>& out) {
  // A match proves the string has at least 24 characters, so reading digits from 24 stays in
  // range.
  if (release.compare(16, 8, "Release ") != 0) return false;
  std::string major = digits_at(release, 24);
  if (major.empty()) return false;
  std::string minor;
  std::size_t after = 24 + major.size();
  if (after < release.size() && release[after] == '.') minor = digits_at(release, after + 1);
  if (minor.empty()) {
    out.push_back("-DKORVEL_RELEASE=" + major);
    out.push_back("-DKORVEL_RELEASE_" + major);
    out.push_back("-DKORVEL_RELEASE_" + major);
  } else {
    // Only the first minor digit joins the number, while the last macro keeps them all: 5.12 gives
    // KORVEL_RELEASE=51 and KORVEL_RELEASE_5_12.
    out.push_back("-DKORVEL_RELEASE=" + major + minor.substr(0, 1));
    out.push_back("-DKORVEL_RELEASE_" + major);
    out.push_back("-DKORVEL_RELEASE_" + major + "_" + minor);
  }
  return true;
}

// A new, exclusively created temporary file for korpp's output.
static int make_temp_output() {
  if (!driver.temp_path.empty()) unlink(driver.temp_path.c_str());
  driver.temp_path.clear();
  std::string name;
  if (temp_file_create("", "", true, name, "pp") == 0) {
    // Set only on success, so the later unlink calls act on a file that was really created.
    driver.temp_path = name;
    return 0;
  }
  plain_message("Can't create a temporary file in '" + temp_dir() + "' (err=" +
                std::to_string(errno) + ")");
  return -1;
}

static std::vector<std::string> korpp_arguments(const std::string& korpp) {
  std::vector<std::string> argv{korpp};
  // An unreadable release is reported but does not stop the run; korpp then gets just the two
  // fixed macros below.
  if (!release_macros(kReleaseString, argv))
    plain_message("Can't determine KORVEL-4GL release number");
  argv.push_back("-DKORVEL_RELEASE_4");
  argv.push_back("-DKORVEL_RELEASE_5");
  for (const std::string& inc : compiler_options.include_dirs) argv.push_back(inc);
  if (!compiler_options.window_mode) argv.push_back("-l");
  argv.push_back("-o" + driver.err_path);
  // The source and then the output file come last, after every option.
  argv.push_back(driver.source);
  argv.push_back(driver.temp_path);
  return argv;
}

int preprocess_source() {
  const CompilerOptions& o = compiler_options;
  driver.source = with_extension(driver.source, ".spl");
  driver.op6_path = result_path(driver.source, o.output_dir, ".op6");
  driver.err_path = result_path(driver.source, o.output_dir, ".err");
  if (access(driver.source.c_str(), R_OK) != 0) {
    token.file_name.clear();
    error_str("Can't open source file", driver.source);
    if (o.window_mode) window_acknowledge();
    return -1;
  }
  if (make_temp_output() < 0) return -1;
  // The previous file's ".err" is closed and any old one of this source removed before korpp
  // receives the same path through -o.
  diag_close_err();
  unlink(driver.err_path.c_str());
  diag.err_path = driver.err_path;

  std::string korpp = install_dirs().bin + "korpp";
  std::vector<std::string> argv = korpp_arguments(korpp);
  // substr(2) drops the stored "-I" so that the message shows the bare directory.
  for (const std::string& inc : o.include_dirs) info_str("Custom include path:", inc.substr(2));
  if (o.include_overflow)
    info_str("Too many include directories specified, some have been ignored", "");
  int status = run_and_wait(korpp, argv);
  // Comes before the status test so that an interrupt ends the whole run instead of counting as a
  // preprocessing error of this file; end_run then removes the temporary file.
  check_interrupt();
  if (status != 0) {
    plain_message("Errors during preprocessing");
    return -1;
  }
  return 0;
}

}  // namespace kor
