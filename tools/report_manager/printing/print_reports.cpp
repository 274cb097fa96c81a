// Printing reports through the printer service: the banner page, the page
// range and the copies of a text report, an XML report handed whole to
// its spooler, the user's unprinted reports and the batch print actions.
#include "tools/report_manager/printing/print_reports.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/print/printer.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"

namespace kor::report_manager {

namespace {

// The width of the three rows of X that open the banner page.
constexpr int kBannerWidth = 80;

// The callers take any result other than 0 as a failure.
int put_text(const std::string& s) { return printer_put(s.data(), static_cast<int>(s.size())); }

// The banner page: the job, the file, who printed it and when.
int put_banner() {
  current_report& r = report();
  std::string page;
  for (int i = 0; i < 3; ++i) page += std::string(kBannerWidth, 'X') + "\n";
  page += std::string(7, '\n');
  std::time_t now = std::time(nullptr);
  char when[64] = "";
  // The text from ctime ends with its own newline, which is why none follows the time below.
  // Without a text the line just stays empty.
  if (const char *t = std::ctime(&now)) std::snprintf(when, sizeof when, "%s", t);
  std::string indent(20, ' ');
  page += indent + get_msg(11295) + r.job_name + "\n";
  page += indent + get_msg(11296) + r.file_name + "\n";
  page += indent + get_msg(11297) + login_name() + "\n";
  page += indent + get_msg(11298) + when;
  // The form feed ends the banner page, so the report starts on a new one.
  page += "\n\f";
  return put_text(page);
}

// The report's lines from the one the page reader holds; the form feed
// opening page 1 is left out.
void put_report_text() {
  current_report& r = report();
  // Works on a copy, so the page reader's line stays as it was read. This line must go out before
  // read_spool_line replaces it.
  std::string first = r.line;
  if (!first.empty() && first[0] == '\f') first.erase(0, 1);
  if (!first.empty() && put_text(first) != 0) return;
  while (read_spool_line() > 0)
    if (put_text(r.line) != 0) return;
}

}  // namespace

// Expects the report to stand at page 1, as print_report_copies leaves it; pages before the first
// one wanted are skipped by the printer service.
int print_one_copy(const print_job& job) {
  current_report& r = report();
  // Pages 3 to 5 give 5 - 3 + 1 = 3. From page 0 to 4 gives 5, which leaves room for the banner
  // page. 0 stands for no limit.
  int pages = job.to_page > 0 ? job.to_page - job.from_page + 1 : 0;
  // A last page before the first would give a count below 1, such as 2 - 5 + 1 = -2; one page is
  // printed then.
  if (job.to_page > 0 && pages < 1) pages = 1;
  int skip = job.from_page > 0 ? job.from_page - 1 : 0;
  // A report without form feeds is passed the manager's page length as a negative number, which
  // sets it apart from a report's own length.
  int length = r.form_feeds ? r.length : -manager().page_length;
  if (printer_open(job.printer, length, r.width, PRINTER_BUFFER, skip, pages, job.form,
                   job.printcap, job.preprinted) != 0) {
    report_message_fmt("%s %s %s", get_msg(11294), r.file_name.c_str(), get_msg(11212));
    return -1;
  }
  if (job.from_page == 0) put_banner();
  put_report_text();
  // Failures while the text is being put only end the loop; what the caller learns is the result
  // of the close.
  return printer_close(1);
}

int print_report_copies(const print_job& job) {
  int rc = 0;
  for (int i = 0; i < job.copies && rc == 0; ++i) {
    // The copy before has read the report to its end, so each one has to go back to the first
    // page.
    seek_page(1);
    rc = print_one_copy(job);
  }
  return rc;
}

int print_open_report(const print_job& job) {
  current_report& r = report();
  if (!r.xml) return print_report_copies(job);
  // A report of a file server is printed from a copy of our own; the
  // spooler has taken what it prints when it comes back.
  std::string path = r.file_name;
  // Declared out here so that the copies last until spool_to_printer has returned.
  std::unique_ptr<local_copies> copies;
  if (manager().remote) {
    copies = copy_xml_report(r.file_name);
    if (!copies) return -1;
    path = copies->report;
  }
  return spool_to_printer(path, job.printer, job.from_page, job.to_page, job.copies);
}

// Looks the entry up by form and printer, so both must be set in the job before this call. What
// the job held in the other two texts is overwritten.
void form_settings(print_job& job) {
  printer_form *f = find_form(job.form, job.printer);
  job.printcap = f ? f->printcap : "";
  job.preprinted = f ? f->preprinted : "";
}

// The report is open while "each" runs, so the callback can use report(). It must not take entries
// out of the list: the index moves on by one regardless, and the next entry would be missed.
int each_unprinted_report(bool batched_only, const std::function<void(report_entry_rec *)>& each) {
  int not_owned = 0;
  for (int i = 0; i < report_count(); ++i) {
    report_entry_rec *e = report_entry(i);
    if (!e) continue;
    if (open_report(e->file_name, false) < 0) {
      ++not_owned;
      continue;
    }
    const current_report& r = report();
    if (r.status == kStatusPrinted || r.status == kStatusSpooling) continue;
    if (batched_only && r.status != kStatusBatched) continue;
    each(e);
  }
  return not_owned;
}

void print_unprinted(int copies, int from_page, bool batched_only) {
  // The printer is read from this copy, and the current values are put back from it at the end,
  // whatever the printing did to them.
  print_values kept = manager().current;
  int printed = 0;
  int not_owned = each_unprinted_report(batched_only, [&](report_entry_rec *e) {
    current_report& r = report();
    report_message_fmt("%s %s - %s", get_msg(11126), r.file_name.c_str(), r.title.c_str());
    print_job job;
    // The job's last page keeps its default of 0, so each report is printed through to its end.
    job.form = r.form_type;
    job.printer = kept.printer;
    job.copies = copies;
    job.from_page = from_page;
    form_settings(job);
    // A report that fails is not marked or counted, and the loop goes on with the next.
    if (print_open_report(job) != 0) return;
    if (set_printed_flag(true) == 1) {
      e->status = kStatusPrinted;
      // Read through report() after the mark, because marking closes the report and opens it
      // again.
      e->created = static_cast<int32_t>(report().time);
      ++printed;
    }
  });
  manager().current = kept;
  report_message_fmt("%d %s %s", printed, get_msg(printed == 1 ? 11212 : 11289), get_msg(11288));
  if (not_owned > 0) report_message_fmt("%d %s", not_owned, get_msg(11290));
}

void print_batch(int argc, char **argv, bool batched_only) {
  manager_state& m = manager();
  load_manager_data(argc, argv);
  m.name_pattern = "?*";
  // The filters have to be set before scan_reports builds the list from them.
  m.user_filter = login_name();
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  // A printer on the command line replaces the one that load_manager_data left in place.
  if (argc > 2) m.current.printer = argv[2];
  scan_reports();
  if (report_count() <= 0) report_message(get_msg(11122));
  else print_unprinted(1, 1, batched_only);
  prog_exit(kExitOk);
}

void print_named_report(int argc, char **argv, const std::string& name,
                        const std::string& printer) {
  load_manager_data(argc, argv);
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  std::string file = name;
  if (!enter_argument_dir(file) || open_report(file, true) < 0) prog_exit(kExitFailed);
  current_report& r = report();
  report_message_fmt("%s %s-%s", get_msg(11126), r.file_name.c_str(), r.title.c_str());
  // Set before marking, since set_printed_flag would put up a question for a report with the
  // spooling status.
  r.status = kStatusNotPrinted;
  print_job job;
  job.form = r.form_type;
  job.printer = printer;
  form_settings(job);
  // An XML report goes out with 0 for both pages in place of the default first page 1.
  if (r.xml) job.from_page = 0;
  if (print_open_report(job) != 0) prog_exit(kExitFailed);
  set_printed_flag(true);
  prog_exit(kExitOk);
}

}  // namespace kor::report_manager
