// The current printer: finding a printer and its type, opening it (a
// spooler's temporary file, a print queue's job file, or a device guarded
// by a lock file), closing, abandoning, and the copies of reports that
// print directly.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/install/user.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/print/printcap.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Takes one printer from open to close: it reads the printer's entry and type, opens a temporary
// file or a device, sends the starting strings, and on closing hands a finished file to its
// spooler or queue. One entry at a time is current, either the single static entry or a heap copy
// made by printer_detach. A caller opens, writes, then closes; a failure while opening or writing
// the output goes through printer_abort, which closes it and removes temporary and lock files. The
// lock state belongs to the process, not to an entry.
struct in_use_state {
  int waits = 0;
  bool shown = false;
  bool lock_held = false;  // this process made the device's lock file
};
in_use_state in_use;

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  screen().display_message(buf);
  screen().flush_message_line();
}

bool is_copy(const printer_entry *e) { return e && e != &static_printer(); }

// The entry zeroed with its handles closed.
void fresh_entry(printer_entry& e) {
  e = printer_entry{};
  reset_drawing(e);
}

int open_job_file(printer_entry& e) {
  std::string path;
  int fd = temp_file_open("", "", "", path);
  if (fd < 0) {
    say("Can't get temp. spool name (errno=%d)", errno);
    return -1;
  }
  e.out_fd = fd;
  e.output_name = path;
  return 0;
}

int open_queue(printer_entry& e, const std::string& form_type) {
  // The form type is settled before the file is made, so a refusal leaves no new file to remove.
  if (!e.no_form_type && check_form_type(form_type_key(e), form_type) < 0) return printer_abort(false);
  if (e.lpr) return open_job_file(e) < 0 ? printer_abort(false) : 0;
  std::string path;
  int fd = temp_file_open("", "", "", path);
  if (fd < 0) {
    say("Can't print to '%s' (error=%d)", e.sysname->c_str(), errno);
    return printer_abort(false);
  }
  e.out_fd = fd;
  e.output_name = path;
  e.queue = true;
  return 0;
}

// The device's lock file, made exclusively: losing the race to another
// process counts as the printer being in use.
int take_lock(printer_entry& e) {
  in_use = in_use_state{};
  for (;;) {
    // O_EXCL makes the test and the creation one step, and the file's existence alone is the lock,
    // so the descriptor is closed at once.
    int fd = ::open(e.lock->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      in_use.lock_held = true;
      return 0;
    }
    if (errno != EEXIST) {
      say("Can't create printer lock file '%s' (errno=%d)", e.lock->c_str(), errno);
      return -1;
    }
    if (!printer_in_use()) return -1;
  }
}

int open_device(printer_entry& e, const std::string& form_type) {
  if (!e.dev) {
    say("SLAVE printing is not supported");
    return printer_abort(false);
  }
  if (!e.no_form_type && check_form_type(form_type_key(e), form_type) < 0) return printer_abort(false);
  if (e.lock && !e.lock->empty() && take_lock(e) < 0) return printer_abort(false);
  // There is no O_CREAT, so a wrong device path fails instead of making an ordinary file. A lock
  // already taken is removed by printer_abort.
  int fd = ::open(e.dev->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    say("Can't open printer device '%s' (errno=%d)", e.dev->c_str(), errno);
    return printer_abort(false);
  }
  e.out_fd = fd;
  e.output_name = *e.dev;
  return 0;
}

int start_output(printer_entry& e) {
  apply_acs(e);
  if (out_cap(e, e.is1) < 0) return printer_abort(true);
  // A length of 0 from the caller takes the printer's default before the form length string is
  // built from it.
  if (e.page_length == 0 && e.def_length > 0) e.page_length = e.def_length;
  if (e.form_length && e.page_length != 0) {
    int p[9] = {e.page_length, e.width, 0, 0, 1};
    if (out_cap(e, e.form_length, p) < 0) return printer_abort(true);
  }
  // Marking the state unknown makes printer_attributes treat each attribute as changed, so the job
  // does not rely on what the last one left.
  e.current_attr = -1;
  if (printer_attributes(0) < 0) return printer_abort(true);
  reset_decoder(e);
  e.lines = 0;
  if (e.cap_sheet_feed) e.sheet_feed = 1;
  return 0;
}

}  // namespace

printer_entry& static_printer() {
  static printer_entry e;
  return e;
}

printer_entry *&current_printer() {
  static printer_entry *e = nullptr;
  return e;
}

printer_entry *cur_printer() { return current_printer(); }

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

void reset_printers() {
  printer_entry *&cur = current_printer();
  if (is_copy(cur)) delete cur;
  fresh_entry(static_printer());
  cur = nullptr;
}

int find_printer(std::string& name) {
  printer_entry *&cur = current_printer();
  if (!cur) {
    fresh_entry(static_printer());
    cur = &static_printer();
  }
  printer_entry& e = *cur;
  name = lowered(name);
  if (read_capability_entry(e, name, "lib/printers", printers_table, printers_rows,
                            "PRINTERS") < 0)
    return -1;
  // Levels above 9 count as 9: an entry asking for 12 still admits a user of level 9.
  if (e.security > 9) e.security = 9;
  if (user_profile().security_level < e.security) {
    say("Sorry, level %d security required for printer '%s'", e.security, name.c_str());
    return -1;
  }
  if (e.lpr && !e.sysname) {
    // A spooler command needs no queue name; the empty sysname makes printer_open take the
    // open_queue path instead of looking for a device.
    e.sysname = std::string();
  } else if (!e.korclient && !e.xmlspool && !e.dev && !e.sysname) {
    say("PRINTERS: no device or system name for '%s'", name.c_str());
    return -1;
  }
  return 0;
}

int printer_class(const printer_entry& e) {
  if (e.dev && (*e.dev == "slave" || *e.dev == "korclient")) return 1;
  if (e.korclient) return 2;
  const std::string sys = e.sysname ? *e.sysname : "";
  bool network = sys.rfind("//", 0) == 0 || sys.rfind("\\\\", 0) == 0;
  return network && !e.xmlspool ? 2 : 0;
}

std::string form_type_key(const printer_entry& e) {
  return e.sysname ? *e.sysname : e.dev ? *e.dev : std::string();
}

int load_printcap(const std::string& type) {
  printer_entry *&cur = current_printer();
  if (!cur) {
    fresh_entry(static_printer());
    cur = &static_printer();
  }
  return read_capability_entry(*cur, type, "lib/printcap", printcap_table, printcap_rows,
                               "PRINTCAP");
}

int printer_open(const std::string& printer_name, int page_length, int width, int buffer_size,
                 int skip_pages, int print_pages, const std::string& form_type,
                 const std::string& printer_type, const std::string& forms_file) {
  printer_entry *&cur = current_printer();
  // A detached copy only loses its descriptors here; its holder still owns it and can carry on
  // with printer_resume, which reopens the output by name.
  if (is_copy(cur)) close_output(*cur);
  printer_entry& e = static_printer();
  fresh_entry(e);
  cur = &e;
  e.buffer_size = buffer_size > 0 ? buffer_size : PRINTER_BUFFER;
  e.buffer.reserve(static_cast<size_t>(e.buffer_size));
  std::string name = lowered(printer_name);
  if (name == "korclient") name.clear();
  e.name = name;
  std::string type = lowered(printer_type);
  if (!name.empty()) {
    if (find_printer(name) < 0) return -1;
    if (type.empty()) type = e.type && !e.type->empty() ? lowered(*e.type) : "dumb";
    if (load_printcap(type) < 0) return -1;
    // Without its device name a terminal printer that has no sysname is refused by open_device,
    // instead of a file called slave being opened.
    if (e.dev && (*e.dev == "slave" || *e.dev == "korclient")) e.dev.reset();
  } else {
    clear_capabilities(e, printers_table, printers_rows, true);
    const char *slave = std::getenv("KORSLAVE");
    if (type.empty() && slave && *slave) type = slave;
    if (!type.empty()) {
      if (load_printcap(type) < 0) return -1;
    } else {
      clear_capabilities(e, printcap_table, printcap_rows, true);
    }
  }
  int rc = e.sysname ? open_queue(e, form_type) : open_device(e, form_type);
  if (rc < 0) return -1;
  e.open = true;
  e.page_length = page_length;
  e.width = width;
  e.skip_pages = static_cast<int16_t>(skip_pages);
  e.print_pages = static_cast<int16_t>(print_pages);
  if (start_output(e) < 0) return -1;
  // The caller's forms file replaces the entry's own. The first page gets its overlay here; later
  // pages get theirs from end_page.
  if (!forms_file.empty()) e.form = forms_file;
  if (e.form && !e.form->empty() && (flush_output(e) < 0 || forms_overlay(e) < 0))
    return printer_abort(true);
  return 0;
}

int printer_open_report(const std::string& name, int page_length, int width,
                        const std::string& form_type) {
  return printer_open(name, page_length, width, 0, 0, 0, form_type, "", "");
}

void close_output(printer_entry& e) {
  if (e.out_fd >= 0) ::close(e.out_fd);
  if (e.forms_fd >= 0) ::close(e.forms_fd);
  // Resetting to -1 lets this run twice without closing a number that has since been reused.
  // Buffered bytes are not written, so a normal close flushes first.
  e.out_fd = e.forms_fd = -1;
}

int printer_abort(bool message) {
  // errno is saved before the calls below can change it, so the message reports the failed write.
  int err = errno;
  printer_entry *cur = current_printer();
  if (!cur) return -1;
  printer_entry& e = *cur;
  if (message)
    say("Error writing to print file/device '%s' (errno=%d)", e.output_name.c_str(), err);
  close_output(e);
  // Only temporary files are removed: for a device, output_name is the device path itself, which
  // must stay.
  if ((e.lpr || e.queue) && !e.output_name.empty()) unlink(e.output_name.c_str());
  if (in_use.lock_held && e.lock) unlink(e.lock->c_str());
  in_use.lock_held = false;
  e.open = false;
  e.buffer.clear();
  return -1;
}

int printer_close(int copies) {
  printer_entry *&cur = current_printer();
  if (!cur) return 0;
  if (is_copy(cur)) {
    // The copy's state moves back to the static entry, descriptors included. They are cleared in
    // the copy so that its holder, who must still call printer_free, does not close them a second
    // time.
    static_printer() = *cur;
    cur->out_fd = cur->forms_fd = -1;
    cur = &static_printer();
  }
  printer_entry& e = *cur;
  if (!e.open) return 0;
  int rc = 0;
  // Finishes a page that has lines on it. The -2 of an exhausted page range is no failure here, so
  // only -1 abandons the job.
  if (!e.no_ff && e.lines > 0 && end_page(e) == -1) return printer_abort(true);
  int p[9] = {0, 0, 0, 1};
  if (printer_attributes(0) < 0 || out_cap(e, e.rs1, p) < 0 || flush_output(e) < 0)
    return printer_abort(true);
  // The file has to be flushed and closed before the spooler or print command reads it.
  close_output(e);
  e.open = false;
  e.buffer.clear();
  e.buffer.shrink_to_fit();
  if (e.lpr) {
    rc = run_spooler(e, e.output_name, copies);
  } else if (e.queue) {
    rc = run_print_command(queue_command(*e.sysname, e.output_name), e.output_name, e.leave);
  } else if (in_use.lock_held && e.lock) {
    unlink(e.lock->c_str());
    in_use.lock_held = false;
  }
  return rc < 0 ? -1 : 0;
}

printer_entry *printer_detach() {
  printer_entry *cur = current_printer();
  if (!cur) return nullptr;
  printer_entry *copy = new printer_entry(*cur);
  // The copy takes over the descriptors, and the static entry gives up its numbers so that they
  // are not closed twice. The caller releases the copy with printer_free.
  if (!is_copy(cur)) cur->out_fd = cur->forms_fd = -1;
  current_printer() = copy;
  return copy;
}

void printer_free(printer_entry *e) {
  if (!e || e == &static_printer()) return;
  if (current_printer() == e) current_printer() = nullptr;
  if (e->out_fd >= 0) ::close(e->out_fd);
  if (e->forms_fd >= 0) ::close(e->forms_fd);
  delete e;
}

int printer_resume(printer_entry *e) {
  printer_entry *&cur = current_printer();
  if (!e) return -1;
  if (cur == e && (e->out_fd >= 0 || !e->open)) return 0;
  if (cur && cur != e) close_output(*cur);
  // The entry becomes current before its file is opened, so after a failed open printer_abort acts
  // on this entry.
  cur = e;
  if (!e->open || e->output_name.empty()) return 0;
  int fd = ::open(e->output_name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    say("Can't create '%s' (errno=%d)", e->output_name.c_str(), errno);
    return printer_abort(false);
  }
  e->out_fd = fd;
  return 0;
}

bool printer_in_use() {
  ScreenServices& s = screen();
  printer_entry& e = *current_printer();
  screen_window *w = s.state().current_window;
  int row = w ? w->height - 1 : 0;
  std::string text = "PRINTER " + e.name + " (" + e.dev.value_or("") + ") IS IN USE";
  if (!in_use.shown) {
    if (w) s.print_at(w, 0, row, 0, text.c_str());
    else s.message_line(text.c_str());
    s.refresh_window(w);
    in_use.shown = true;
  }
  // Five calls wait and return true without asking. The sixth gives up in batch mode; otherwise it
  // asks, and a yes starts five new waits.
  if (in_use.waits < 5) {
    ++in_use.waits;
    gui().gui_sleep(2);
    return true;
  }
  in_use.waits = 0;
  if (s.batch_mode()) return false;
  const char *ask = " RETRY (Y/N)?";
  if (w) s.print_at(w, 0, row, static_cast<int>(text.size()), ask);
  else s.message_line((text + ask).c_str());
  // Y is the preset answer, and anything but N, n or Escape tries again.
  char answer[2] = "Y";
  if (s.input_at(w, 0, row, 77, answer, 1) < 0) return false;  // Escape
  return answer[0] != 'N' && answer[0] != 'n';
}

}  // namespace kor
