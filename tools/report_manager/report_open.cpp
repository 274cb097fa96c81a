// Opening a report: the file through the byte-file driver, its header
// (status, title, geometry, page count, form type; the XML report's
// report_info elements) and its owner, size and time.
#include <pwd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

// Limits the search for the end of an XML header; a file without an end mark in these lines is
// still accepted with what was found.
constexpr int kXmlHeaderLines = 20;
constexpr size_t kOwnerLength = 9;

// "Y" means printed only in an XML report; in a text report it counts as not printed, like any
// unknown character.
int status_of(char c, bool xml) {
  switch (c) {
    case 'P': case 'p': return kStatusPrinted;
    case 'Y': case 'y': return xml ? kStatusPrinted : kStatusNotPrinted;
    case 'B': case 'b': return kStatusBatched;
    case 'S': case 's': return kStatusSpooling;
    default: return kStatusNotPrinted;
  }
}

// The current line without its line end.
std::string line_text() {
  std::string s = report().line;
  while (!s.empty() && (s.back() == '\n')) s.pop_back();
  return s;
}

// Leading decimal digits of s from at; at moves past them.
int digits(const std::string& s, size_t& at) {
  long v = 0;
  // Digits beyond the limit are passed over but not added, so the value stays below 1000000000 and
  // fits an int: "1234567890" gives 123456789. Without digits the result is 0.
  for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at)
    if (v < 100000000) v = v * 10 + (s[at] - '0');
  return static_cast<int>(v);
}

// An empty string counts as blank.
bool all_blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// Is the next unread byte a form feed?
bool next_byte_is_ff() {
  current_report& r = report();
  // The byte may lie in the next block, which is then loaded. It is only looked at: offset does
  // not move, so the next line read still starts with it.
  if (r.offset >= r.block_len && !read_next_block()) return false;
  return r.block[r.offset] == '\f';
}

// The first line holds the status character and the title, the second the length and width, the
// third the page count and the fourth the form type. The first two must be there, or the result is
// -1; a file that ends after them is still a report, with the defaults for the rest.
int read_text_header() {
  current_report& r = report();
  if (read_spool_line() <= 0) return -1;
  std::string first = line_text();
  r.status = status_of(first.empty() ? ' ' : first[0], false);
  std::string rest = first.empty() ? "" : first.substr(1);
  r.title = rest.substr(0, kTitleLength);
  // Title and job name come from the same text and differ only in how much of it they keep.
  r.job_name = rest.substr(0, kJobLength);
  if (read_spool_line() <= 0) return -1;
  std::string geometry = line_text();
  size_t at = 0;
  r.length = digits(geometry, at);
  // "66,132" gives length 66 and width 132; without a comma the width is read from where the
  // length's digits stopped.
  if (at < geometry.size() && geometry[at] == ',') ++at;
  r.width = digits(geometry, at);
  r.form_type = manager().none_form;
  bool complete = false;
  if (read_spool_line() > 0) {
    std::string count = line_text();
    at = 0;
    r.page_count = digits(count, at);
    if (read_spool_line() > 0) {
      std::string form = line_text();
      if (!all_blank(form)) r.form_type = form.substr(0, kFormTypeLength);
      complete = true;
      // Reads one line past the header so that the test below can see whether it starts with a
      // form feed.
      read_spool_line();
    }
  }
  // The form feed may begin the line just read or be the next unread byte. The second place is
  // tried only when all four header lines were there.
  r.form_feeds = (!r.line.empty() && r.line[0] == '\f') || (complete && next_byte_is_ff());
  if (r.form_feeds && r.length > 0) {
    // This changes the manager's page length, not just this report's, so it also reaches the
    // reports opened afterwards.
    manager().page_length = r.length;
    manager().current.page_length = std::to_string(r.length);
  }
  return 0;
}

// The text of an element from at, up to the next '<', at most n
// characters; with entities, the four of XML turned into their bytes.
std::string element_text(const std::string& s, size_t at, size_t n, bool entities) {
  static const struct { const char *ref; char c; } kRefs[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  // The limit counts characters produced, so a replaced reference counts as one. An ampersand that
  // starts none of the four references is copied as it is, and replaced text is not looked at
  // again.
  while (at < s.size() && s[at] != '<' && out.size() < n) {
    bool done = false;
    if (entities && s[at] == '&')
      for (auto& e : kRefs)
        if (s.compare(at, std::strlen(e.ref), e.ref) == 0) {
          out += e.c;
          at += std::strlen(e.ref);
          done = true;
          break;
        }
    if (!done) out += s[at++];
  }
  return out;
}

bool starts(const std::string& s, size_t at, const char *tag) {
  // at must not lie beyond the end of s, or compare throws. A tail shorter than the tag simply
  // does not match.
  return s.compare(at, std::strlen(tag), tag) == 0;
}

// One header line: false when it ends the header.
bool xml_header_line(const std::string& s) {
  current_report& r = report();
  // Looks at each "<" in turn, so several elements may share a line. An element's value must
  // follow its tag on the same line; the number added to at is the length of the tag.
  for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at + 1)) {
    size_t v;
    if (starts(s, at, "<title>")) {
      r.title = element_text(s, at + 7, kTitleLength, true);
    } else if (starts(s, at, "<length>")) {
      v = at + 8;
      r.length = digits(s, v);
    } else if (starts(s, at, "<width>")) {
      v = at + 7;
      r.width = digits(s, v);
    } else if (starts(s, at, "<page_count>")) {
      v = at + 12;
      r.page_count = digits(s, v);
    } else if (starts(s, at, "<form_type>")) {
      std::string form = element_text(s, at + 11, kFormTypeLength, false);
      r.form_type = all_blank(form) ? manager().none_form : form;
    } else if (starts(s, at, "<printed>")) {
      if (at + 9 < s.size()) r.status = status_of(s[at + 9], true);
    } else if (starts(s, at, "<detail>") || starts(s, at, "<page_header>") ||
               starts(s, at, "</report_info>")) {
      // The rest of the line is not looked at once the header has ended.
      return false;
    }
  }
  return true;
}

int read_xml_header() {
  current_report& r = report();
  r.form_type = manager().none_form;
  for (int i = 0; i < kXmlHeaderLines; ++i) {
    // A file that ends before the end mark and before the line limit is taken as cut short.
    if (read_spool_line() <= 0) return -1;
    if (!xml_header_line(r.line)) return 0;
  }
  return 0;
}

std::string owner_of(uint32_t uid) {
  struct passwd pw, *found = nullptr;
  char buf[4096];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found)
    return std::string(found->pw_name).substr(0, kOwnerLength);
  // An account that is not found is shown by its number, so the owner is never empty.
  return std::to_string(uid);
}

}  // namespace

// The single current report. The reading functions and the scan share it, so opening another
// report overwrites what earlier callers see through their references.
current_report& report() {
  static current_report r;
  return r;
}

bool is_xml_name(const std::string& name) {
  size_t dot = name.rfind('.');
  // Exactly three characters must follow the last dot. Setting bit 0x20 below turns ASCII capitals
  // into small letters.
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c | 0x20);
  return ext == "xml";
}

// May be called with nothing open: the handle and the index are reset after their release, so a
// second call does not close the file again.
void close_report() {
  current_report& r = report();
  if (r.handle >= 0) rfile(op_close, 0, r.handle, nullptr, 0);
  r.handle = -1;
  array_free(r.page_index);
  r.page_index = nullptr;
}

int read_report_header(const std::string& name) {
  current_report& r = report();
  r.title.clear();
  r.job_name.clear();
  r.page_count = r.length = r.width = 0;
  r.form_type.clear();
  r.status = kStatusNotPrinted;
  r.form_feeds = false;
  array_free(r.page_index);
  r.page_index = array_new(15, sizeof(page_start), 10);
  // The header is read from the start of the file, wherever earlier reading had stopped.
  rewind_report();
  r.header_reading = true;
  r.xml = is_xml_name(name);
  int rc = r.xml ? read_xml_header() : read_text_header();
  r.header_reading = false;
  // Taken before seek_page moves the reading position, since it marks where the header reading
  // stopped.
  r.body = page_start{r.block_pos, r.offset};
  if (rc < 0 || r.xml) return rc;
  // Text reports go on to their first page. The result of seek_page is not used, so a report with
  // a header and no lines still opens.
  r.page = 0;
  seek_page(1);
  return 0;
}

int open_report(const std::string& name, bool show_errors) {
  current_report& r = report();
  r.owner.clear();
  r.size = r.time = 0;
  r.uid = 0;
  close_report();
  // A report that does not open leaves no header of another behind.
  r.title.clear();
  r.job_name.clear();
  r.form_type.clear();
  r.page_count = r.length = r.width = 0;
  r.status = kStatusNotPrinted;
  r.file_name = name;
  // Taken before the header is read, so a page length that this header sets in the manager does
  // not enter here.
  r.lines_per_page = manager().page_length;
  r.level_known = false;
  std::string path = name;
  int fd = rfile(op_open, rf_readonly, 0, path.data(), 0);
  if (fd < 0) {
    if (show_errors) {
      // Chooses the message: 11303 when the file is there but does not open, 11304 when it is not
      // found.
      bool exists = rfile(op_exists, 0, 0, path.data(), 0) == 0;
      report_message_fmt("%s '%s'", get_msg(exists ? 11303 : 11304), name.c_str());
    }
    return -1;
  }
  // Stored before the header is read, because the readers work on the shared report and
  // close_report needs the handle if the header fails.
  r.handle = fd;
  report_file_status st;
  if (read_report_header(name) < 0 || rfile(op_stat, 0, fd, &st, sizeof st, -1) < 0) {
    // A file that is no report (its header cut short) is one that cannot
    // be opened as a report.
    if (show_errors) report_message_fmt("%s '%s'", get_msg(11304), name.c_str());
    close_report();
    return -1;
  }
  r.uid = st.uid;
  r.owner = owner_of(st.uid);
  r.size = st.size;
  r.time = st.mtime;
  return fd;
}

}  // namespace kor::report_manager
