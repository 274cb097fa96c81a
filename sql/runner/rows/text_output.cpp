// The text rows and their file.
#include "sql/runner/rows/text_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/base/edit/edit.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/messages/messages.h"
#include "sql/runner/query/parse_query.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Turns the selected fields of an output row into one delimited line and sends it to a file or to
// standard output. The shared text record ties the steps together: open_text_output fills it,
// write_text_row takes the descriptor from it, and closing drops only the descriptor, so the
// closing words can still be asked for afterwards. A row meant for the file needs the open first,
// since without a descriptor it goes to standard output.
enum : int { kMsgLotusFile = 21069, kMsgCreated = 21070, kMsgExternalFile = 21071 };
constexpr int kAlphaShownMax = 299;

struct TextFile {
  int fd = -1;
  std::string name;
  bool external = false;
  bool made = false;  // the file was made (its closing words are due)
};
TextFile text;

bool external_format() { return enquiry_output().format == EnquiryFormat::external; }
bool comma_format() {
  EnquiryFormat f = enquiry_output().format;
  return f == EnquiryFormat::lotus || f == EnquiryFormat::csv || f == EnquiryFormat::prn;
}

// The file part (after the last '/' or '\') of the -f name, else of the
// enquiry, with the extension.
std::string text_file_name(const char *extension) {
  const SqlRun& r = sql_run();
  std::string base = !r.options.report_name.empty() ? r.options.report_name
                     : !r.found_path.empty()        ? r.found_path
                                                    : r.options.enquiry;
  std::size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  return with_extension(base, extension);
}

// A write may take only part of the line, so done carries the position on until the whole line is
// out. An interrupted call is repeated; a result of 0 counts as a failure, which keeps the loop
// from spinning.
void write_all(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) work_file_fail(get_msg(MSG_ERROR_WRITING), text.name, errno);
    done += std::size_t(n);
  }
}

}  // namespace

void open_text_output() {
  if (!external_format() && !comma_format()) return;
  text.external = external_format();
  text.name = text_file_name(text.external ? ".txt" : ".prn");
  // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, and O_CLOEXEC keeps
  // the descriptor out of programs started by exec.
  text.fd = open(text.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (text.fd < 0)
    runner_fail(std::string(get_msg(MSG_CANT_CREATE)) + " '" + text.name + "' (" + get_msg(MSG_ERRNO) + "=" +
                std::to_string(errno) + ")");
  text.made = true;
}

bool text_rows_wanted() {
  const SqlOptions& o = sql_run().options;
  return text_to_stdout(o) || external_format() || comma_format();
}

std::string edited_value(const unsigned char *data, type_word type, char letter) {
  char buf[kAlphaShownMax + 64];
  type_word shown = type;
  // A plain number serves as the type word of an alpha field of that length, so the cut is made by
  // changing the type and not the data.
  if (!tw_numeric(type) && tw_alpha_len(type) > kAlphaShownMax) shown = kAlphaShownMax;
  std::string s(buf, edit_fld(buf, sizeof buf, data, shown, letter));
  if (tw_numeric(type)) {
    std::size_t first = s.find_first_not_of(' ');
    s.erase(0, first == std::string::npos ? s.size() : first);
  } else {
    std::size_t last = s.find_last_not_of(' ');
    // "ab  " has its last non-blank at 1 and keeps 2 characters; "   " keeps 1, and an empty text
    // stays empty.
    s.resize(last == std::string::npos ? (s.empty() ? 0 : 1) : last + 1);
  }
  return s;
}

void write_text_row(const query_header *h) {
  const SqlOptions& o = sql_run().options;
  bool pipe_form = external_format() || o.external;
  // The file is used only when the row's form is the one it was opened for: o.external with a
  // comma format gives pipe rows on standard output.
  int fd = (pipe_form ? external_format() : comma_format()) ? text.fd : -1;
  std::string line;
  bool first = true;
  for (const query_field *f = h->h_selected; f; f = f->f_selected) {
    if (!(f->f_flags & F_SELECTED)) continue;
    for (int e = 0; e < f->f_occurs; ++e) {
      if (!first) line += pipe_form ? '|' : ',';
      first = false;
      // Every occurrence is a column of its own: with f_outoff 20 and f_size 8, element 2 is read
      // at 36.
      std::string v = edited_value(h->h_outbuf + f->f_outoff + e * f->f_size, f->f_type, f->f_letter);
      if (!pipe_form && !tw_numeric(f->f_type)) {
        line += '"';
        // A quote inside a quoted value is doubled, so 5" goes out as "5""".
        for (char c : v) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
      } else {
        line += v;
      }
    }
  }
  line += "\r\n";
  if (fd >= 0) {
    write_all(fd, line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string close_text_output() {
  if (text.fd >= 0) close(text.fd);
  text.fd = -1;
  return text.made ? text.name : std::string();
}

std::string text_output_created() {
  if (!text.made) return "";
  return std::string(get_msg(text.external ? kMsgExternalFile : kMsgLotusFile)) + " '" + text.name + "' " +
         get_msg(kMsgCreated);
}

}  // namespace kor::sql
