// Printing a closed XML report: through the XML spool program, on a print
// queue through the viewer, or converted to text by the report manager and
// given to the spooler command.
#include <unistd.h>

#include <cerrno>

#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/process.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Sends a closed XML report down one of three routes, chosen from the printer entry's fields.
// spool_to_printer makes the static entry current and looks the name up; an xmlspool value then
// wins over lpr, and with neither set the queue in sysname goes to the viewer. With lpr,
// report_to_text fills a temporary file that run_spooler prints. run_status turns each nonzero
// status into -1 but shows only positive ones.
int run_status(const arg_vector& argv) {
  int status = run_wait(argv);
  if (status == 0) return 0;
  if (status > 0) screen().display_message_now_fmt("Error printing file (status %d)", status);
  return -1;
}

// Options whose value is empty or zero are left out: copies 2, from 0 and to 5 give "-c 2 -t 5".
// The caller must have checked that xmlspool is set, since it is dereferenced here.
int to_xml_spool(const printer_entry& e, const std::string& path, int from, int to, int copies) {
  arg_vector argv{install_dirs().bin + "korxmlspool"};
  if (e.sysname && !e.sysname->empty()) argv.insert(argv.end(), {"-P", *e.sysname});
  if (copies > 0) argv.insert(argv.end(), {"-c", std::to_string(copies)});
  if (from > 0) argv.insert(argv.end(), {"-f", std::to_string(from)});
  if (to > 0) argv.insert(argv.end(), {"-t", std::to_string(to)});
  argv.push_back(*e.xmlspool);
  argv.push_back(path);
  return run_status(argv);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return path;
  // A colon in second place marks a drive path such as C:\x, which is left alone.
  if (path.size() > 1 && path[1] == ':') return path;
  char cwd[4096];
  // Without a readable working directory the path stays relative.
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

// The report manager's conversion of a report to text.
int report_to_text(const std::string& report, const std::string& text) {
  return run_status({install_dirs().bin + "korprint", "-t", "-q", report, text});
}

int spool_to_printer(const std::string& spool_path, const std::string& printer, int from_page,
                     int to_page, int copies) {
  printer_entry *&cur = current_printer();
  // Another printer that is still current is closed before the static entry replaces it.
  if (cur && cur != &static_printer()) close_output(*cur);
  printer_entry& e = static_printer();
  e = printer_entry{};
  reset_drawing(e);
  cur = &e;
  std::string name = printer;
  if (!name.empty() && find_printer(name) < 0) return -1;
  e.name = name;
  if (e.xmlspool) return to_xml_spool(e, spool_path, from_page, to_page, copies);
  // Only presence counts: an lpr that is set but empty still takes the text route and fails in
  // run_spooler.
  if (!e.lpr) {
    if (!e.sysname || e.sysname->empty()) {
      screen().display_message_now_fmt(
          "No Windows printer queue name (sysname) defined - can't print");
      return -1;
    }
    return pageglass_print(absolute(spool_path), from_page, to_page, *e.sysname, copies);
  }
  std::string text;
  if (temp_file_create("", "", true, text) < 0) {
    screen().display_message_now_fmt("Can't get temp. spool name (errno=%d)", errno);
    return printer_abort(false);
  }
  if (report_to_text(spool_path, text) < 0) {
    // run_spooler, which otherwise disposes of the text file, is not reached, so it is removed
    // here.
    unlink(text.c_str());
    return -1;
  }
  return run_spooler(e, text, copies);
}

}  // namespace kor
