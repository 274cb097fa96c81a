// The three framed reports in korsql's message window, and the query
// object a failed record operation belongs to.
#include "sql/runner/run/error_reports.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/base/edit/edit.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/file_driver.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"

namespace kor::sql {

namespace {

// Shows a failure as a framed report in the message window and then ends the run with -1. Each
// public routine clears a band of rows through start_report, prints its lines at fixed rows and
// finishes in prog_exit. The two record-operation reports differ in how they find the query
// object, by descriptor or by name, and then share io_report. Both searches walk the enquiry's
// query list from first_header, and the descriptor search tries the current query before that.
enum : int {
  kMsgNoObjectName = 21048, kMsgIoError = 21049, kMsgOperation = 21050, kMsgObject = 21051,
  kMsgFile = 21052, kMsgVersion = 21053, kMsgStatus = 21054, kMsgMiscError = 21055,
  kMsgKeyIs = 21056,
};
constexpr int kPathMax = 259, kKeyValueMax = 39, kMiscTextMax = 79;

std::string vformat_line(const char *format, va_list ap) __attribute__((format(printf, 1, 0)));
std::string vformat_line(const char *format, va_list ap) {
  // A line longer than 511 characters is cut here, as vsnprintf keeps the last byte for the NUL.
  char text[512];
  std::vsnprintf(text, sizeof text, format, ap);
  return text;
}

std::string format_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string format_line(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string line = vformat_line(format, ap);
  va_end(ap);
  return line;
}

void start_report(int first_row, int last_row, int columns) {
  // Both rows are included: 5 to 10 clears 6 rows.
  sql_window_clear(first_row, last_row - first_row + 1, columns);
  screen().beep();
}

std::string title(int message) { return std::string("*** ") + get_msg(message) + " ***"; }

// The query object of a descriptor: the current query's, then those of
// every query of the enquiry, the INSERT targets included.
query_object *object_of(uint32_t desc) {
  auto in = [desc](query_object *list) -> query_object * {
    for (query_object *o = list; o; o = o->o_next)
      if (o->o_desc >= 0 && uint32_t(o->o_desc) == desc) return o;
    return nullptr;
  };
  // The order matters when two objects carry the same descriptor: the one found from
  // current_header wins.
  for (query_header *h : {current_header, first_header})
    for (; h; h = h->h_headers)
      for (query_object *list : {h->h_objects, h->h_into_objects})
        if (query_object *o = in(list)) return o;
  return nullptr;
}

query_object *object_named(const char *name) {
  // A null or empty name stops the loop before its first step, so the result is nullptr. Either
  // o_objname or o_name may match, and the first object in list order is taken.
  for (query_header *h = first_header; h && name && *name; h = h->h_headers)
    for (query_object *list : {h->h_objects, h->h_into_objects})
      for (query_object *o = list; o; o = o->o_next)
        if ((o->o_objname && std::string(o->o_objname) == name) || (o->o_name && std::string(o->o_name) == name))
          return o;
  return nullptr;
}

// A key field's value as the report shows it.
std::string key_value(const query_field *f) {
  char text[512];
  type_word shown = f->f_type;
  if (!tw_numeric(shown) && tw_alpha_len(shown) > kKeyValueMax) shown = kKeyValueMax;
  // The value comes straight from the record buffer, so there must be one; io_report tests
  // o_record before it asks for the key lines.
  std::size_t n = edit_fld(text, sizeof text, f->f_object->o_record + f->f_offset, shown, f->f_letter);
  return std::string(text, n);
}

void key_lines(const query_object *o) {
  sql_window_print_line(13, 0, format_line("%s    :", get_msg(kMsgKeyIs)));
  int row = 14;
  for (const query_index *x = o->o_indexes; x; x = x->qi_next) {
    // Only the index numbered 1 is shown. Its parts take one row each from 14 on, and the band
    // io_report clears ends at 22, which leaves room for nine.
    if (x->qi_number != 1) continue;
    for (const key_part *kp = x->qi_parts; kp; kp = kp->kp_next) {
      const query_field *f = kp->kp_field;
      sql_window_print_line(row++, 0, format_line("    %s: %s", f->f_name ? f->f_name : "", key_value(f).c_str()));
    }
  }
}

[[noreturn]] void io_report(const char *operation, query_object *o, int status, bool show_key) {
  // A status of -1 asks for the error number of the last operation: iserrno when positive, else
  // errno. It is fetched before any window call, because later calls may change errno.
  if (status == -1) status = iserrno > 0 ? iserrno : errno;
  std::string status_text = io_error_text(status);
  start_report(2, 22, 0);
  // Without an object the report still goes on, but rows 9 to 11 stay blank.
  if (!o) sql_message(get_msg(kMsgNoObjectName));
  sql_window_print_line(6, 0, title(kMsgIoError));
  sql_window_print_line(8, 0, format_line("%s : %s", get_msg(kMsgOperation), operation));
  if (o) {
    std::string file = expand_path(o->o_file ? o->o_file : "");
    if (file.size() > std::size_t(kPathMax)) file.resize(kPathMax);
    sql_window_print_line(9, 0, format_line("%s    : %s", get_msg(kMsgObject), o->o_name ? o->o_name : ""));
    sql_window_print_line(10, 0, format_line("%s      : %s", get_msg(kMsgFile), file.c_str()));
    // A zero version is printed as a blank, since a NUL put in by %c would end the line there.
    sql_window_print_line(11, 0, format_line("%s   : %c", get_msg(kMsgVersion), o->o_version ? o->o_version : ' '));
  }
  sql_window_print_line(12, 0, format_line("%s    : %s", get_msg(kMsgStatus), status_text.c_str()));
  if (show_key && o && o->o_record) key_lines(o);
  prog_exit(-1);
}

}  // namespace

void subscript_error(const char *field_name, long subscript, const SubscriptReportLayout& layout) {
  start_report(5, 10, layout.clear_columns);
  sql_window_print_line(6, layout.title_column, title(layout.msg_title));
  sql_window_print_line(8, 0, format_line("%s      : %s", get_msg(layout.msg_field), field_name ? field_name : ""));
  sql_window_print_line(9, 0, format_line("%s : %ld", get_msg(layout.msg_value), subscript));
  // The caller's own ending runs first, after the report is shown; prog_exit ends the run when
  // there is none or when it returns.
  if (layout.end) layout.end(-1);
  prog_exit(-1);
}

void io_error_report(const char *operation, uint32_t desc, int status, bool show_key) {
  io_report(operation, object_of(desc), status, show_key);
}

// The key is not shown in this form, whatever record the object holds.
void io_error_report_named(const char *operation, const char *object_name, int status) {
  io_report(operation, object_named(object_name), status, false);
}

void misc_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string line = vformat_line(format, ap);
  va_end(ap);
  // The text is printed from column 1, so 79 characters reach column 79 at most.
  if (line.size() > std::size_t(kMiscTextMax)) line.resize(kMiscTextMax);
  start_report(5, 10, 0);
  sql_window_print_line(6, 0, title(kMsgMiscError));
  sql_window_print_line(9, 1, line);
  prog_exit(-1);
}

}  // namespace kor::sql
