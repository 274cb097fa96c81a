// The data grid's export: every row of the screen's query, as the grid
// shows it, written as XML by the screen's own display code in export
// mode, then handed to the export module (Export Columns) or to a second
// run of korspl with datagrid-rpt (Data Grid Report, Custom Process).
// The file is deleted however the export ends.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/actions/export_file.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/io.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

constexpr int kExportColumns = -38, kDataGridReport = -47, kCustomProcess = -48;
constexpr unsigned kNoExportRight = 0x20;
constexpr uint32_t kExportForReport = 0x20000;
constexpr int64_t kProgressDelayMs = 2000;  // before the progress popup shows
constexpr int kProgressProcessing = 2;
constexpr std::size_t kCustomArgsMax = 94;
constexpr int kWindowTitleMax = 100;

void refuse(const char *text) {
  screen().message_box(app_title(), text);
  screen().flush_message_line();
}

// The name the export module files the export under: the table's
// directory and name without its extension, then the screen's name, with
// every '-', '/' and '\' made '_'.
std::string export_name(const std::string& optab_path, const std::string& screen_name) {
  std::size_t last = optab_path.find_last_of("/\\");
  std::size_t before = last == std::string::npos || last == 0
                           ? std::string::npos
                           : optab_path.find_last_of("/\\", last - 1);
  std::string tail = before == std::string::npos ? optab_path : optab_path.substr(before + 1);
  std::size_t dot = tail.rfind('.');
  std::size_t slash = tail.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tail.resize(dot);
  std::string name = tail + "_" + screen_name;
  for (char& c : name)
    if (c == '-' || c == '/' || c == '\\') c = '_';
  return name;
}

// The export module: the installation's, the network installation's, then
// the installation's Util/ copy.  False with the last path tried.
bool find_export_module(std::string *path) {
  const InstallDirs& d = install_dirs();
  for (const std::string& p : {d.root + "lbin/export_xml.vbs", d.net_root + "lbin/export_xml.vbs",
                               d.root + "Util/export_xml.vbs"}) {
    *path = p;
    if (access(p.c_str(), F_OK) == 0) return true;
  }
  return false;
}

void run_export_module(const std::string& file, const std::string& name) {
  std::string module;
  char text[1200];
  if (!find_export_module(&module)) {
    std::snprintf(text, sizeof text, "Export module not found (%s)", module.c_str());
    screen().message_box(app_title(), text);
    return;
  }
  if (run_and_wait(module, {module, file, name}) < 0) {
    std::snprintf(text, sizeof text, "Could not execute export module (%s)", module.c_str());
    screen().message_box(app_title(), text);
  }
}

void run_grid_report(int key, const std::vector<std::string> *args, const std::string& file,
                     const ScreenFrame& f) {
  ProgFrame& program = *current_program();
  ot::Rec p = proc_rec(f.proc);
  arg_vector argv = {install_dirs().root + "bin/korspl"};
  if (key == kCustomProcess && args && !args->empty()) {
    std::size_t n = std::min(args->size(), kCustomArgsMax);
    argv.insert(argv.end(), args->begin(), args->begin() + static_cast<std::ptrdiff_t>(n));
  } else {
    argv.push_back("datagrid-rpt");
    argv.push_back(key == kDataGridReport ? "-report" : "-custom");
  }
  argv.push_back(file);
  argv.push_back(program.path);
  argv.push_back(program.table.name(p.get(ot::proc::name)));
  if (uint32_t title = p.get(ot::proc::title)) {
    argv.push_back(eval_label(title, 0));
    char window_title[kWindowTitleMax + 1] = {};
    get_window_title(output_window(), window_title, sizeof window_title);
    argv.push_back(window_title);
  }
  run_wait(argv);
}

// The next row of the screen's query that the grid's filters let through,
// put into the program's records: false when none is left.
bool fetch_grid_row(void *) { return fetch_row(sel_next) == 0; }

int restart_grid_query(void *query) {
  return sel_restart(static_cast<SelQuery *>(query), false, false, true);
}

export_rows_t g_rows = {restart_grid_query, fetch_grid_row};

// The mode "next" of the screen's mode list, 0 when it has none.
uint32_t next_mode(const ScreenFrame& f) {
  const ot::Table& t = current_program()->table;
  for (const mode_entry& e : f.modes)
    if (t.name(table_rec(e.mode, ot::mode::size).get(ot::mode::name)) == "next") return e.mode;
  return 0;
}

// Writes every row; false when the user cancelled or a row could not be
// read (the failure is shown: a file short of rows is no export).  While
// it works the front end may let time pass and the progress popup's
// Cancel be pressed.
bool write_rows(ScreenFrame& f, int64_t start) {
  ScreenState& s = screen().state();
  uint32_t detail = proc_rec(f.proc).get(ot::proc::detail);
  bool popup = false, cancelled = false;
  int failed = 0;
  s.break_allowed = 1;
  s.progress_cancel = false;
  export_write("<row>\r\n");
  display_prompts(f.proc);
  export_write("</row>\r\n");
  uint32_t saved_mode = f.current_mode;
  f.current_mode = next_mode(f);
  while (!cancelled) {
    if (!popup && gui().clock_ms() - start > kProgressDelayMs) {
      screen().show_progress(kProgressProcessing);
      popup = true;
    }
    iserrno = 0;
    if (!g_rows.next(f.query)) {
      failed = read_fault(iserrno) ? iserrno : 0;
      break;
    }
    export_new_row();
    f.review_entry = 0;
    export_write("<row>\r\n");
    if (detail) display_op_list(f.proc, detail);
    export_write("</row>\r\n");
    gui().gui_idle_pump();
    cancelled = s.progress_cancel;
  }
  export_write("</datagrid>\r\n");
  if (popup) {
    screen().clear_message_line();
    screen().show_progress(0);
  }
  s.break_allowed = 0;
  s.progress_cancel = false;
  f.current_mode = saved_mode;
  if (failed) screen().display_message_fmt("%s", io_error_text(failed));
  return !cancelled && !failed;
}

}  // namespace

export_rows_t set_export_rows(const export_rows_t& rows) {
  export_rows_t old = g_rows;
  g_rows = rows;
  return old;
}

// Closes the export file, starts its consumer when asked and the file is
// whole, and deletes the file.
void finish_export(bool launch, int key, const std::vector<std::string> *args) {
  export_file& x = current_export();
  ScreenFrame *f = screen_top();
  std::string name;
  if (launch && f) {
    ProgFrame& program = *current_program();
    name = export_name(program.path, program.table.name(proc_rec(f->proc).get(ot::proc::name)));
  }
  if (int error = close_export_file()) {
    screen().display_message_fmt("Could not write temporary XML file (errno=%d)", error);
    launch = false;
  }
  if (launch && f) {
    if (f->flags & kExportForReport) run_grid_report(key, args, x.path, *f);
    else run_export_module(x.path, name);
  }
  remove_export_file();
}

int export_columns(int key, const std::vector<std::string> *args) {
  if (key != kCustomProcess && (user_profile().rights & kNoExportRight)) {
    refuse("Sorry, you do not have Export Columns privilege - see Administrator");
    return -1;
  }
  ScreenFrame *f = screen_top();
  if (!f || !f->proc || !f->query || !current_program() ||
      !(proc_rec(f->proc).get(ot::proc::review_flags) & ot::proc::data_grid)) {
    refuse("Sorry, this is not a Data Grid screen");
    return -1;
  }
  int64_t start = gui().clock_ms();
  uint32_t kept = f->flags & SF_OWN_LIST;
  f->flags |= SF_EXPORT | SF_OWN_LIST;
  if (key == kDataGridReport || key == kCustomProcess) f->flags |= kExportForReport;

  int result = -1;
  if (open_export_file() < 0) {
    if (current_export().open_error == EEXIST)
      screen().display_message_fmt("Could not create temporary XML file name");
    else
      screen().display_message_fmt("Could not create temporary XML file (errno=%d)",
                                   current_export().open_error);
  } else {
    export_write("<datagrid>\r\n");
    if (g_rows.restart(f->query) < 0) {
      finish_export(false, key, args);
      screen().beep();
    } else {
      bool whole = write_rows(*f, start);
      finish_export(whole, key, args);
      result = 0;
    }
  }
  f->flags &= ~(kExportForReport | SF_EXPORT | SF_OWN_LIST);
  f->flags |= kept;
  f->review_entry = 0;
  return result;
}

}  // namespace kor
