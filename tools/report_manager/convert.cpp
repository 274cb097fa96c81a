// Text File Create and -t: every line of a text spool decoded, an HTML
// document of it, or an XML report rendered by its style sheet and peeled
// to text by bin/tagpeel.
#include "tools/report_manager/convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/print/printer.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/line_decode.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"

namespace kor::report_manager {

namespace {

// A failed write: "Error writing to" with the output's name.
int write_failed() {
  // Returns -1 so that callers can report and fail in one statement. errno has to be still that of
  // the failed write.
  report_message_fmt("%s '%s' (%s=%d)", get_msg(11285), manager().output_name.c_str(),
                     get_msg(11210), errno);
  return -1;
}

// True only if the whole string was taken; an empty string counts as written.
bool put(std::FILE *out, const std::string& s) {
  return std::fwrite(s.data(), 1, s.size(), out) == s.size();
}

// Goes character by character, so the ampersand of an inserted entity is not escaped again. Quotes
// are left alone, which suits text between tags but not an attribute value.
std::string html_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Each line of the open text report from the current one; the callback
// gets the stored line, whether it is the first, and whether a line end
// follows it.  false when it fails.
template <class Each>
bool each_line(Each each) {
  // Works on the shared current report: read_spool_line puts the next line into r.line, the same
  // string the callback sees. The line already loaded is handed out first, and if it is empty
  // there is nothing to convert and the result is true.
  current_report& r = report();
  bool first = true;
  for (bool more = !r.line.empty(); more; more = read_spool_line() > 0) {
    // A cut line has no line end yet; its rest comes in the next round, and leaving out the
    // newline joins the pieces again.
    bool ends = !r.line_cut;
    if (!each(r.line, first, ends)) return false;
    first = false;
  }
  return true;
}

// Copies the result file into out, 499 characters at most a piece.
int copy_result(std::FILE *out, const std::string& result, bool keep_ff) {
  std::FILE *in = std::fopen(result.c_str(), "rb");
  if (!in) return -1;
  char buf[kLineSize];
  int rc = 0;
  bool line_start = true;
  while (rc == 0 && std::fgets(buf, sizeof buf, in)) {
    std::string piece(buf);
    if (!keep_ff && line_start && !piece.empty() && piece[0] == '\f') piece[0] = '\n';
    // Tells whether the next piece begins a line. fgets splits long lines, and a form feed that
    // merely comes first in a later piece of one must not be replaced.
    line_start = !piece.empty() && piece.back() == '\n';
    // Ends the loop through rc instead of returning, so that in is still closed.
    if (!put(out, piece)) rc = write_failed();
  }
  std::fclose(in);
  return rc;
}

// A temporary file of ours with the suffix; empty when none can be made.
std::string temporary(const char *suffix) {
  std::string path;
  return temp_file_create("", suffix, true, path) == 0 ? path : std::string();
}

int convert_by_kind(std::FILE *out, bool first_report) {
  current_report& r = report();
  convert_options& o = conversion();
  // XML comes first because xml_to_text deals with the HTML option itself; text_to_html is for
  // text spools.
  if (r.xml) return xml_to_text(out, o.keep_form_feeds, o.html);
  if (o.html) return text_to_html(out);
  // text_to_text leaves out the form feed of a report's first line. For the second and later
  // reports in the same output it is written here, so that they still start on a new page.
  if (!first_report && o.keep_form_feeds && !r.line.empty() && r.line[0] == '\f' &&
      std::fputc('\f', out) == EOF)
    return write_failed();
  return text_to_text(out, o.keep_form_feeds);
}

// The open report into out: "Now converting", the conversion, and
// "Can't send report" when it fails.
int convert_one(std::FILE *out, bool first_report) {
  const current_report& r = report();
  std::string name = r.file_name;
  char line[256];
  std::snprintf(line, sizeof line, "%s %s - %s", get_msg(11275), name.c_str(), r.title.c_str());
  progress_message(line);
  int rc = convert_by_kind(out, first_report);
  if (rc < 0)
    report_message_fmt("%s '%s' (%s=%d)", get_msg(11276), name.c_str(), get_msg(11210), errno);
  return rc;
}

std::FILE *create_output(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE *f = fdopen(fd, "wb");
  // Without a stream nothing owns the descriptor, so it is closed by hand.
  if (!f) ::close(fd);
  return f;
}

// "Convert to a Text File": the output name, form feeds and HTML; -1 on
// Escape or an empty name.
int convert_dialog() {
  manager_state& m = manager();
  // Each buffer is one byte longer than the input length set below, for the terminator.
  char file[261], remove_ff[11] = "Y", html[11] = "N";
  std::snprintf(file, sizeof file, "%s", m.output_name.c_str());
  dialog_text texts[3];
  dialog_field fields[3];
  const int prompts[3] = {11038, 11039, 11438}, helps[3] = {11040, 11041, 11439};
  char *values[3] = {file, remove_ff, html};
  const int widths[3] = {50, 10, 10}, lengths[3] = {260, 10, 10};
  for (int i = 0; i < 3; ++i) {
    texts[i].row = uint32_t(i + 1);
    texts[i].message = uint32_t(prompts[i]);
    fields[i].row = i + 1;
    fields[i].column = 13;
    fields[i].value = values[i];
    fields[i].width = widths[i] + 1;
    fields[i].input_length = lengths[i];
    fields[i].help_message = helps[i];
    fields[i].check = check_yes_no;
  }
  // Replaces the yes/no check that the loop also gave to the file name field.
  fields[0].check = check_output_file;
  menu_item buttons[2];
  accept_correct_buttons(buttons, 4);
  int rc = dialog_form_box(5, 70, -1, -1, get_msg(11037), texts, 3, fields, 3, buttons, 2, 0,
                           correct_form_callback, 1);
  // Page Down accepts the form just as 0 does; an empty name counts as leaving.
  if ((rc != 0 && rc != KEY_PAGE_DOWN) || file[0] == '\0') return -1;
  std::string out = file;
  // A relative name is taken from start_dir, not from the current directory: "out.txt" with
  // start_dir "/work" becomes "/work/out.txt".
  if (out[0] != '/') out = m.start_dir + "/" + out;
  m.output_name = out;
  // The form asks whether to remove form feeds while the option says whether to keep them, hence
  // the negation.
  conversion().keep_form_feeds = remove_ff[0] != 'Y' && remove_ff[0] != 'y';
  conversion().html = html[0] == 'Y' || html[0] == 'y';
  return 0;
}

}  // namespace

convert_options& conversion() {
  // One set of options for the whole program: the dialog writes it, convert_by_kind and the
  // closing message read it, and it keeps its values from one conversion to the next.
  static convert_options o;
  return o;
}

int render_xml_text(bool html, std::string& result) {
  const current_report& r = report();
  std::string name = r.file_name, style = style_sheet_name(r.file_name);
  // Declared out here so that the local copies last until the function returns; name and style
  // refer to them during rendering.
  std::unique_ptr<local_copies> copies;
  if (manager().remote) {
    copies = copy_xml_report(name);
    if (!copies) return -1;
    name = copies->report;
    style = copies->style;
  }
  std::string htm = temporary(".tmphtm");
  if (htm.empty()) return -1;
  if (render_xml_report(name, style, htm) < 0) {
    unlink(htm.c_str());
    return -1;
  }
  // The HTML file itself is the result, so it is not removed here; the caller now owns it.
  if (html) {
    result = htm;
    return 0;
  }
  std::string txt = temporary(".tmptxt");
  // When no text file could be made the program is not run and the step counts as failed. The HTML
  // was only its input and is removed below in both cases.
  int status = txt.empty() ? -1 : run_wait({install_dirs().bin + "tagpeel", "-t", htm, txt});
  unlink(htm.c_str());
  if (status != 0) {
    if (!txt.empty()) unlink(txt.c_str());
    return -1;
  }
  result = txt;
  return 0;
}

int xml_to_text(std::FILE *out, bool keep_ff, bool html) {
  std::string result;
  if (render_xml_text(html, result) < 0) return -1;
  int rc = copy_result(out, result, keep_ff);
  // The result is ours to remove, whether the copy worked or not.
  unlink(result.c_str());
  return rc;
}

int text_to_html(std::FILE *out) {
  const current_report& r = report();
  // One decoder serves the whole report, so what it keeps between lines carries over; a new one
  // per line would lose that.
  html_decoder d;
  // The parts are chained with &&, so the first failed write stops the rest and a single message
  // follows.
  bool ok = put(out, "<HTML>\n") &&
            put(out, "<HEAD><TITLE>" + html_escaped(r.title) + "</TITLE></HEAD>\n") &&
            put(out, "<BODY><PRE>\n") &&
            each_line([&](const std::string& line, bool first, bool ends) {
              // A page has no form feed in HTML, so one at the start of a line becomes three line
              // breaks, except on the first line, where no page comes before.
              if (!first && line[0] == '\f' && !put(out, "<BR>\n<BR>\n<BR>\n")) return false;
              return put(out, d.decode_line_html(line) + (ends ? "\n" : ""));
            }) &&
            put(out, "</PRE></BODY>\n") && put(out, "</HTML>\n");
  return ok ? 0 : write_failed();
}

int text_to_text(std::FILE *out, bool keep_ff) {
  bool ok = each_line([&](const std::string& line, bool first, bool ends) {
    // The page break is written ahead of the decoded line, as a form feed or, when those are not
    // kept, as a newline. The first line gets neither; convert_by_kind adds the feed between
    // reports.
    if (!first && line[0] == '\f' && std::fputc(keep_ff ? '\f' : '\n', out) == EOF) return false;
    return put(out, decode_line(line) + (ends ? "\n" : ""));
  });
  return ok ? 0 : write_failed();
}

int convert_reports() {
  manager_state& m = manager();
  // A reference, so that after the dialog it names the file just entered.
  const std::string& name = m.output_name;
  std::FILE *out = nullptr;
  for (;;) {
    // Without batch mode a file that cannot be created brings the dialog back; in batch mode
    // nobody can correct the name, so the first failure ends it.
    if (!m.batch && convert_dialog() < 0) return -1;
    out = create_output(name);
    if (out) break;
    report_message_fmt("%s '%s' (%s=%d)", get_msg(11274), name.c_str(), get_msg(11210), errno);
    if (m.batch) return -1;
  }
  int rc = 0;
  report_list *l = reports();
  if (l && l->tagged_count > 0) {
    bool first = true;
    for (report_entry_rec *e = l->first_tagged; e && rc == 0; e = e->next_tagged) {
      // Tagged reports that cannot be opened or are still spooling are passed over without failing
      // the run. first stays true until one is really converted, so the output does not begin with
      // a stray form feed.
      if (open_report(e->file_name, false) < 0 || report().status == kStatusSpooling) continue;
      rc = convert_one(out, first);
      first = false;
    }
  } else {
    // With nothing tagged the current report is used. Its status is valid only after open_report;
    // if it is still spooling, the user must answer the warning with 1 to go on, and batch mode
    // does not ask.
    report_entry_rec *e = report_entry(l ? l->current : 0);
    if (!e || open_report(e->file_name, true) < 0) rc = -1;
    else if (!m.batch && report().status == kStatusSpooling && warning_box(2) != 1) rc = -1;
    else rc = convert_one(out, true);
  }
  // fclose writes out what is still buffered, so a full disk may show up only here. It is reported
  // only if rc is still 0, to avoid a second message.
  if (std::fclose(out) != 0 && rc == 0) rc = write_failed();
  if (rc < 0) return -1;
  report_message_fmt("%s '%s' %s", get_msg(conversion().html ? 11447 : 11277), name.c_str(),
                     get_msg(11278));
  return 1;
}

}  // namespace kor::report_manager
