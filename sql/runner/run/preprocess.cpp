// Preprocessing: the enquiry ".enq" along KORPATH, the output file made
// exclusively in the temporary directory (or "Spreproc" here with -x), the
// ".err" file of the parse, and korpp started by its installation path.
#include "sql/runner/run/preprocess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/os/signals.h"
#include "runtime/interp/load/loader.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Names longer than this are never looked for.
constexpr std::size_t kEnquiryNameMax = 259;
constexpr const char *kKeptOutput = "Spreproc";

bool regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool find_enquiry(const std::string& name, std::string& found) {
  if (name.size() > kEnquiryNameMax) return false;
  return find_in_path(found, name, 0) >= 0 && regular_file(found);
}

// The kept output of -x, replaced when it is a file of its own (never
// through a link).
int create_kept_output(std::string& out) {
  int fd = open(kKeptOutput, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  close(fd);
  out = kKeptOutput;
  return 0;
}

int create_output(SqlRun& r) {
  std::string name;
  int made = r.options.keep_files ? create_kept_output(name)
                                  : temp_file_create("", "", true, name, "SP");
  if (made < 0) {
    std::string shown = r.options.keep_files ? kKeptOutput : temp_dir() + "/SP";
    sql_message(std::string(get_msg(MSG_CANT_CREATE)) + " '" + shown + "'");
    return -1;
  }
  r.preprocessed = name;
  return 0;
}

// A fresh ".err" file named after the -f name, else the enquiry found.
void start_err_file(SqlRun& r) {
  const std::string& base = r.options.report_name.empty() ? r.found_path : r.options.report_name;
  r.err_path = with_extension(base, ".err");
  diag_close_err();
  unlink(r.err_path.c_str());
  diag.err_path = r.err_path;
}

}  // namespace

int preprocessor_code(int wait_status) {
  if (wait_status == -1) return -1;
  if (wait_status & 0x7F) return 128 + (wait_status & 0x7F);
  return (wait_status >> 8) & 0xFF;
}

int preprocess_enquiry() {
  SqlRun& r = sql_run();
  if (!find_enquiry(with_extension(r.options.enquiry, ".enq"), r.found_path)) {
    r.found_path.clear();
    sql_message(get_msg(MSG_CANT_FIND_ENQUIRY));
    prog_exit(-1);
  }
  if (create_output(r) < 0) return -1;
  start_err_file(r);
  int status = run_wait_report({install_dirs().bin + "korpp", r.found_path, r.preprocessed});
  dispatch_signals();
  if (status == 0) return 0;
  sql_message(std::string(get_msg(MSG_PREPROCESS_ERRORS)) + " (" +
              std::to_string(preprocessor_code(status)) + ")");
  return -1;
}

}  // namespace kor::sql
