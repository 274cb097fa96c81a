// Source rewriting: the snapshot of the source, the new text made whole
// in a work file beside it and renamed over it, and the rewrites the main
// screen asks for.
#include "tools/report_painter/source/source_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/run/text_routines.h"

namespace kor::rpaint {

namespace {

// Changes the report source by building the complete new text in memory and swapping it in for the
// old file. A change reads the source into the shared snapshot, finds its place from the model's
// line numbers, joins the untouched lines around the new ones and passes the result to
// replace_source, which installs it and parses again so that the model matches the new file.
// write_back_section relies on the lines and range that load_report left in the snapshot. Editing
// the whole report is the exception: the editor gets the source file itself.
std::string failure(int message, const std::string& path, int error) {
  return msg(message) + " '" + path + "' " + msg(M_DASH_ERROR) + " " + std::to_string(error);
}

void append_lines(std::string& out, const std::vector<std::string>& lines, int from, int to) {
  for (int i = from; i < to; ++i) out += lines[static_cast<std::size_t>(i)];
}

// Model lines count from 1 and snapshot indexes from 0, hence the - 1. The cap matters because the
// model comes from an earlier read, and the file may have become shorter since.
int first_section_line(const SourceSnapshot& s) {
  const ReportModel& m = report_model();
  int line = m.sections.empty() ? s.end : m.sections.front()->start_line - 1;
  return std::min(line, static_cast<int>(s.lines.size()));
}

// Leaves at just behind the word, so a second call reads the next word of the same line. The
// result is empty when the line holds no word there.
std::string first_word(const std::string& line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::size_t from = at;
  while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_'))
    ++at;
  std::string w = line.substr(from, at - from);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return w;
}

// A group's fields: the words of its name after the first.
int group_fields(const std::string& name) { return count_words(name) - 1; }

// Whether a new group belongs in front of p. Among "before" groups (2) and "after" groups (4) the
// one with fewer fields comes first: "before region" goes ahead of "before region city". On a tie
// the answer is false, so the new group lands behind its equals.
bool goes_before(const std::string& name, int order, const ReportSection& p) {
  int other = section_order(p.name);
  if (order < other) return true;
  return order == other && (order == 2 || order == 4) && group_fields(name) < group_fields(p.name);
}

}  // namespace

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  // close may overwrite errno, and callers report the error of the failed read.
  int error = errno;
  close(fd);
  errno = error;
  return n == 0;
}


SourceSnapshot& source_snapshot() {
  static SourceSnapshot s;
  return s;
}

bool read_source() {
  std::string text;
  const std::string& path = painter().source_path;
  if (!read_all(path, text)) {
    show(msg(M_CANT_OPEN) + " '" + path + "' " + msg(M_DASH_ERROR) + " " + std::to_string(errno));
    return false;
  }
  source_snapshot().lines = split_lines(text);
  return true;
}

void select_range(SourceSnapshot& s) {
  const PainterState& p = painter();
  const ReportModel& m = report_model();
  int total = static_cast<int>(s.lines.size());
  int index = p.whole_report ? 0 : p.section_index;
  int count = static_cast<int>(m.sections.size());
  // An index past the last section, or a model without sections, gives an empty range at the end
  // of the file, so text written back there is appended.
  if (index >= count) {
    s.first = s.end = total;
    return;
  }
  s.first = m.sections[static_cast<std::size_t>(index)]->start_line - 1;
  int next = index + std::max(1, p.paint_repeat);
  s.end = p.whole_report || next >= count ? total
                                          : m.sections[static_cast<std::size_t>(next)]->start_line - 1;
  // The model may be older than the snapshot. Clamping end against first keeps 0 <= first <= end
  // <= total, which the copying loops need to stay inside the vector.
  s.first = std::clamp(s.first, 0, total);
  s.end = std::clamp(s.end, s.first, total);
}

bool install_new_text(const std::string& text) {
  std::string target = rewrite_target();
  int fd = open_work_file(WorkFile::new_source);
  WorkFileState& f = work_file(WorkFile::new_source);
  if (fd < 0) {
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    show(failure(M_CANT_CREATE, dir, errno));
    return false;
  }
  struct stat st;
  // The data must be on disk before the rename; otherwise a crash could leave the source's name on
  // an incomplete file.
  bool written = write_all(fd, text) && fsync(fd) == 0;
  // The rename puts a new file in place, so the old permission bits are copied first. If the
  // target cannot be examined, the work file keeps its own mode.
  if (written && stat(target.c_str(), &st) == 0) written = fchmod(fd, st.st_mode & 07777) == 0;
  if (!written) {
    show(failure(M_CANT_CREATE, f.path, errno));
    remove_work_files(false);
    return false;
  }
  close(fd);
  // The number is cleared with the close, because the system may give the same number to another
  // file.
  f.fd = -1;
  if (rename(f.path.c_str(), target.c_str()) != 0) {
    // The new text stays where it is, named, and the end of the run keeps it.
    show(msg(M_CANT_CREATE_NEW) + " '" + f.path + "' " + msg(M_CONTAINS_NEW));
    f.path.clear();
    return false;
  }
  f.path.clear();
  std::size_t slash = target.rfind('/');
  // Flushing the directory makes the rename itself durable. A failure here is not reported, since
  // the new text is already in place.
  int dir = open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Returns 0 both when the install fails and when the new source parses with errors, so 0 does not
// prove that the file is unchanged.
int replace_source(const std::string& text) {
  painter().main_screen_redraw = true;
  if (!install_new_text(text)) return 0;
  return reparse_source();
}

int load_report() {
  if (!read_source()) return 0;
  SourceSnapshot& s = source_snapshot();
  select_range(s);
  LineStore& store = line_store();
  // The store is emptied before the size check, so a refused load leaves it empty rather than
  // holding the previous section.
  store.lines.clear();
  if (s.end - s.first >= kLineStoreMax) {
    show(msg(M_TOO_MANY_LINES));
    return 0;
  }
  reserve_lines(s.end - s.first);
  for (int i = s.first; i < s.end; ++i) store.lines.push_back(s.lines[static_cast<std::size_t>(i)]);
  return 1;
}

// Does not read the source again: the range is valid for the snapshot's lines as load_report read
// them. A read_source in between would replace the lines but keep the old range.
int write_back_section() {
  const SourceSnapshot& s = source_snapshot();
  std::string text;
  append_lines(text, s.lines, 0, s.first);
  for (const std::string& line : line_store().lines) text += line;
  append_lines(text, s.lines, s.end, static_cast<int>(s.lines.size()));
  return replace_source(text);
}

int edit_command_group() {
  PainterState& p = painter();
  if (p.whole_report) {
    int r = run_child({p.editor_command, p.source_path});
    p.main_screen_redraw = true;
    // Any exit status other than -1 counts as a finished edit, and the source is parsed again even
    // if the editor changed nothing.
    return r == -1 ? 0 : reparse_source();
  }
  if (!read_source()) return -1;
  SourceSnapshot& s = source_snapshot();
  select_range(s);
  int fd = open_work_file(WorkFile::edit);
  std::string section;
  append_lines(section, s.lines, s.first, s.end);
  if (fd < 0 || !write_all(fd, section)) {
    show(msg(M_CANT_CREATE_WORK));
    remove_work_files(false);
    return -1;
  }
  close(fd);
  WorkFileState& edit = work_file(WorkFile::edit);
  edit.fd = -1;
  int r = run_child({p.editor_command, edit.path});
  p.main_screen_redraw = true;
  std::string edited;
  if (r == -1) {
    remove_work_files(false);
    return 0;
  }
  // The file is opened again by name, because an editor may save by replacing the file instead of
  // writing into it.
  if (!read_all(edit.path, edited)) {
    show(msg(M_CANT_REOPEN_WORK));
    remove_work_files(false);
    return 0;
  }
  remove_work_files(false);
  std::string text;
  append_lines(text, s.lines, 0, s.first);
  for (const std::string& line : split_lines(edited)) text += line;
  append_lines(text, s.lines, s.end, static_cast<int>(s.lines.size()));
  replace_source(text);
  // Reports that the edit took place; the result of the rewrite and parse is not passed on.
  return 1;
}

int header_statement(const std::string& line) {
  static const char *const kWords[] = {"width", "depth", "length", "margin"};
  std::size_t at = 0;
  std::string word = first_word(line, at);
  for (int i = 0; i < 4; ++i)
    if (word == kWords[i]) return i;
  if (word == "default" && first_word(line, at) == "font") return 4;
  return -1;
}

int save_report() {
  if (!others_dialog()) return 0;
  if (!read_source()) return 0;
  const SourceSnapshot& s = source_snapshot();
  const ReportModel& m = report_model();
  int values[5] = {m.report_width, m.report_depth, m.page_length, m.report_margin, m.default_font};
  static const char *const kFormats[] = {"width ", "depth ", "length ", "margin ", "default font is "};
  bool pending[5];
  // A value of 0 means no statement for the first four, while the font uses -1 for that because 0
  // is a font number like the others.
  for (int i = 0; i < 5; ++i) pending[i] = i < 4 ? values[i] != 0 : values[i] != -1;
  int head = std::clamp(m.header_end_line - 1, 0, static_cast<int>(s.lines.size()));
  // Lines before head are copied untouched, and the search for header statements stops at the
  // first section, so a line inside a section that starts with "width" is left alone.
  int first = std::max(first_section_line(s), head);
  std::string text;
  append_lines(text, s.lines, 0, head);
  for (int i = head; i < first; ++i) {
    const std::string& line = s.lines[static_cast<std::size_t>(i)];
    int h = header_statement(line);
    if (h < 0) {
      // The first statement of a kind is replaced in place and later ones are dropped. With a
      // width of 132, two "width 80" lines become one "width 132"; with a width of 0 both vanish.
      text += line;
    } else if (pending[h]) {
      text += kFormats[h] + std::to_string(values[h]) + "\n";
      pending[h] = false;
    }
  }
  // Values that had no statement in the header are added just before the first section.
  for (int i = 0; i < 5; ++i)
    if (pending[i]) text += kFormats[i] + std::to_string(values[i]) + "\n";
  append_lines(text, s.lines, first, static_cast<int>(s.lines.size()));
  return replace_source(text);
}

// Compares leading characters without regard to case. "report header" cannot be taken for
// "header", since the match starts at the beginning of the name.
int section_order(const std::string& name) {
  static const char *const kOrder[] = {"report header", "header", "before", "detail",
                                       "after", "footer", "report footer"};
  for (int i = 0; i < 7; ++i) {
    std::string_view kind = kOrder[i];
    if (name.size() >= kind.size() && compare_nocase(name, kind, kind.size()) == 0) return i;
  }
  return -1;
}

int add_command_group(const std::string& kind, const std::vector<const paint::FieldDef *>& fields) {
  std::string name = kind;
  // A field that would bring the name above kSectionNameMax - 1 characters, counting its blank, is
  // left out.
  for (const paint::FieldDef *f : fields)
    if (name.size() + 1 + f->name.size() <= kSectionNameMax - 1) name += " " + f->name;
  const ReportModel& m = report_model();
  for (const ReportSection *sec : m.sections) {
    if (sec->name.size() == name.size() && compare_nocase(sec->name, name, kSectionNameMax) == 0) {
      painter_box(msg(M_GROUP_EXISTS));
      return 0;
    }
  }
  if (!read_source()) return 0;
  const SourceSnapshot& s = source_snapshot();
  int total = static_cast<int>(s.lines.size());
  int order = section_order(name);
  // Stays at the end of the file when no existing section has to follow the new one.
  int at = total;
  for (const ReportSection *sec : m.sections) {
    if (goes_before(name, order, *sec)) {
      at = std::clamp(sec->start_line - 1, 0, total);
      break;
    }
  }
  std::string text;
  append_lines(text, s.lines, 0, at);
  text += name + "\n";
  append_lines(text, s.lines, at, total);
  return replace_source(text);
}

int remove_command_group() {
  PainterState& p = painter();
  if (p.whole_report) painter_box(msg(M_REMOVE_WHOLE));
  if (!read_source()) return 0;
  SourceSnapshot& s = source_snapshot();
  select_range(s);
  // A range of one line is just the group's heading, so confirmation is asked from two lines on.
  if (s.end - s.first >= 2 && ask_confirm(msg(M_GROUP_NOT_EMPTY), true) != 1) return 0;
  std::string text;
  append_lines(text, s.lines, 0, s.first);
  append_lines(text, s.lines, s.end, static_cast<int>(s.lines.size()));
  replace_source(text);
  return 1;
}

}  // namespace kor::rpaint
