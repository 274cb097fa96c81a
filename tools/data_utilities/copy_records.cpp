// copy_records and its neighbours: the source opened, its records read
// and written one by one into the destination, duplicates counted, a
// failed write or read ending the copy with the destination as it was.
#include "tools/data_utilities/copy_records.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "runtime/base/edit/edit.h"
#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/gui.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/optab/layout.h"
#include "tools/data_utilities/copy_convert.h"
#include "tools/data_utilities/copy_definitions.h"
#include "tools/data_utilities/copy_destination.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

namespace ot = optab;

// Moves the records of one copy: open_source opens the reading side, and copy_records reads,
// converts and inserts record by record until the source ends. Duplicates are reported and counted
// while the copy goes on; another failed write or read passes through failed, which undoes the
// destination. After the last record the source is closed, a fresh destination is closed too, and
// place_destination puts the copy in place. copy_records gives 1 for a complete copy, 0 for a
// failed one and -1 when the user wants another try.
constexpr int mode_unload_source = 514, mode_source = 515;
constexpr uint32_t position_first = 0x0010, position_last = 0x0020;
constexpr uint32_t read_next = 0x0001, read_previous = 0x0002;
constexpr int progress_every = 100;
constexpr long long progress_gap_ms = 2000;

uint32_t source_object() { return copy_table().object[0]; }
uint32_t dest_object() { return copy_table().object[1]; }

// Without a log no times are given, not even in the window. The end time also flushes the log.
void log_time(int message) {
  if (!output().log) return;
  std::time_t now = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", std::localtime(&now));
  log_message("%s %s", get_msg(message), buf);
  if (message == m_end_time) std::fflush(output().log);
}

// Blanks are cut at both ends: of "  42 " with n = 5, a stops at 2 and n at 4, leaving "42". A
// text of blanks alone gives an empty string, as a reaches n.
std::string trimmed(const char *p, size_t n) {
  size_t a = 0;
  while (a < n && p[a] == ' ') a++;
  while (n > a && p[n - 1] == ' ') n--;
  return std::string(p + a, n - a);
}

// Asks the full-device question: true to try again.
bool try_again_on_full_device() {
  log_message("%s", get_msg(m_no_space));
  char answer[2] = "";
  abort_while_waiting(true);
  int n = screen().input_at(output().window, 0, output().row, int(std::strlen(get_msg(m_no_space))), answer, 1);
  abort_while_waiting(false);
  return n > 0 && (answer[0] == 'Y' || answer[0] == 'y');
}

// A write that failed with status; the copy's result (0 failed, -1 again).
int write_failed(int status) {
  CopySettings& s = settings();
  // The question is put only in the kinds of run not excluded here, and not with confirm 2; a
  // single copy fails at once.
  if ((status == 131 || status == 28) && s.confirm != 2 && s.kind != RunKind::single &&
      s.kind != RunKind::load_fixed && s.kind != RunKind::load_flat && try_again_on_full_device())
    return -1;
  log_message("%s '%s'", get_msg(m_write_error), destination().shown.c_str());
  log_message("%s %s", get_msg(m_error_colon), io_error_text(status));
  report_key(false);
  return 0;
}

// The source's read that ended the copy with status.
void read_failed(int status, long line) {
  std::string name = shown_file_name(source_object());
  if (flat_side(0))
    log_message("%s %d %s '%s' (line %ld)", get_msg(m_error_word), status, get_msg(m_reading_source),
                name.c_str(), line);
  else
    log_message("%s %d %s '%s'", get_msg(m_error_word), status, get_msg(m_reading_source), name.c_str());
}

// The fresh destination's close failed while its indices were built: the
// copy again into a new file without deferred indices.
int regenerate(int status) {
  // The status stays at 2 even when the second copy succeeds.
  raise_status(2);
  log_message(" ");
  log_message("%s", get_msg(m_index_error));
  // Statuses 0 and 100 get no text of their own.
  if (status != 0 && status != 100) log_message("%s", io_error_text(status));
  log_message("%s", get_msg(m_regenerating));
  log_message(" ");
  discard_fresh_destination();
  if (!reopen_fresh_destination()) copy_exit(2);
  return copy_records();
}

// The end of a copy that failed: the destination back as it was.
int failed(int result) {
  // Only a final failure counts as an error; with -1 the destination is undone as well, but the
  // run keeps its status.
  if (result == 0) raise_status(2);
  undo_destination();
  return result;
}

}  // namespace

bool progress_due(long count, long long now_ms, long long last_ms) {
  // The first record and each hundredth may be shown, and then only 2000 ms or more after the last
  // line. With a line shown at 1000 ms, record 200 at 2500 ms stays silent and record 300 at 3100
  // ms is shown.
  if (count != 1 && count % progress_every != 0) return false;
  return last_ms < 0 || now_ms - last_ms >= progress_gap_ms;
}

int open_source() {
  uint32_t src = source_object();
  // A repeated copy may find the source still open, since copy_records closes it only after the
  // last record.
  if (object_info(src).handle >= 0) close_object(src, 0);
  int mode = settings().kind == RunKind::unload ? mode_unload_source : mode_source;
  if (open_object_quiet(src, 0, mode, 0, true) < 0) {
    log_message("%s %d - %s '%s'", get_msg(m_error_word), int(iserrno), get_msg(m_cant_open_source),
                shown_file_name(src).c_str());
    raise_status(1);
    return 0;
  }
  if (flat_side(0)) object_info(src).obj_flags |= of_strict_lines;
  return 1;
}

int copy_records() {
  CopySettings& s = settings();
  CopyOutput& o = output();
  uint32_t src = source_object(), dest = dest_object();
  log_time(m_start_time);
  position_object(src, s.reverse ? position_last : position_first, nullptr, 0);
  if (object_letter(src) == 'I') {
    stat_record st{};
    if (stat_object(src, &st, 0) >= 0 && st.n_records >= 0)
      log_message("%s %d", get_msg(m_total_records), int(st.n_records));
  }
  long count = 0, duplicates = 0, line = 0;
  long long last_shown = -1;
  int read_status = st_end_of_file;
  for (;;) {
    check_abort();
    if (get_next_prev(src, s.reverse ? read_previous : read_next, nullptr, 0) != 0) {
      // Saved at once, because later calls can set iserrno anew.
      read_status = iserrno;
      break;
    }
    line++;
    convert_fields();
    if (insert_object(dest, 0, nullptr) == 0) {
      count++;
      // Spares the clock call for records that progress_due would turn down by their count.
      if (!s.batch && (count == 1 || count % progress_every == 0)) {
        long long now = gui().clock_ms();
        if (progress_due(count, now, last_shown)) {
          progress_message("%s %ld", get_msg(m_at_record), count);
          last_shown = now;
        }
      }
      continue;
    }
    int status = iserrno;
    // With error_seen set, next_row waits at a full page and remove_old_data may ask its question.
    if (s.confirm != 2) o.error_seen = true;
    if (status == st_duplicate) {
      report_key(true);
      duplicates++;
      continue;
    }
    return failed(write_failed(status));
  }
  if (read_status != st_end_of_file) {
    read_failed(read_status, line + 1);
    return failed(0);
  }
  close_object(src, 0);
  Destination& d = destination();
  // A fresh file has to be closed before it is put in place, and its close can still fail; a merge
  // is left open here.
  if (d.mode == DestinationMode::fresh && close_object(dest, 0) < 0) {
    int status = iserrno;
    if (d.deferred) return regenerate(status);
    log_message("%s '%s'", get_msg(m_write_error), d.shown.c_str());
    log_message("%s %s", get_msg(m_error_colon), io_error_text(status));
    return failed(0);
  }
  if (!place_destination()) return 0;
  log_message("%s", get_msg(m_finished));
  log_message("%s '%s' = %ld", get_msg(m_total_copied), d.shown.c_str(), count);
  if (duplicates) {
    raise_status(1);
    log_message("%ld %s", duplicates, get_msg(m_duplicates_not_copied));
  }
  log_time(m_end_time);
  return 1;
}

void report_key(bool duplicate) {
  ProgFrame *p = current_program();
  const ot::Table& t = p->table;
  std::string line = get_msg(duplicate ? m_duplicate : m_primary_key);
  // Without a key the line holds just its heading.
  uint32_t key = t.rec(dest_object(), ot::object::size).get(ot::object::keys);
  if (key) {
    t.walk(t.rec(key, ot::key::size).get(ot::key::fields), ot::key_field::size, ot::key_field::next,
           [&](const ot::Rec& part) {
             ot::Rec f = t.rec(part.get(ot::key_field::field), ot::field::size);
             uint64_t at = f.get(ot::field::storage);
             // A field reaching past the data area is left out: storage 90 and size 20 in an area
             // of 100 bytes give 110.
             if (at + f.get(ot::field::elem_size) > p->data.size()) return;
             static char value[4097];
             size_t n = edit_fld(value, sizeof value, p->data.data() + at, type_word(f.get(ot::field::type)),
                                 char(f.get(ot::field::letter)));
             line += " " + std::string(t.name(f.get(ot::field::name))) + " = " + trimmed(value, n);
           });
  }
  log_message("%s", line.c_str());
  log_message(" ");
}

void remove_old_data() {
  CopySettings& s = settings();
  uint32_t src = source_object();
  std::string name = object_file_name(src);
  std::string system_tables = install_dirs().root + "sysinfo/";
  // No question is asked with confirm 2, in a batch run, or with another nonzero confirm while no
  // error was seen.
  bool automatic = (!output().error_seen && s.confirm != 0) || s.confirm == 2 || s.batch;
  if (automatic) {
    // Files whose names begin with either prefix are kept without a message; this test applies
    // only when no question is asked.
    if (name.rfind(system_tables, 0) == 0 || name.rfind("sysinfo.", 0) == 0) return;
  } else {
    log_message("%s '%s' (Y/N)?", get_msg(m_remove_old_file), name.c_str());
    char answer[2] = "N";
    abort_while_waiting(true);
    int n = screen().input_at(output().window, 0, output().row, 0, answer, 1);
    abort_while_waiting(false);
    if (n <= 0) return;
    if (answer[0] != 'Y' && answer[0] != 'y') return;
  }
  close_object(src, 0);
  if (remove_object(src) < 0)
    log_message("%s %d %s", get_msg(m_error_word), int(iserrno), get_msg(m_removing_old_data));
  else
    log_message("%s", get_msg(m_old_data_removed));
}

}  // namespace kor::datautil
