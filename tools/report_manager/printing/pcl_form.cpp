// The PCL filter of HP PCL File Convert.  It works on bytes: a pending
// escape sequence of at most 4 bytes, and the byte count of a data block
// (raster or font data) copied untouched.  A digit run too long for an
// int stops counting and ends the sequence, so no file makes a huge or
// negative block.
#include "tools/report_manager/printing/pcl_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"

namespace kor::report_manager {

namespace {

constexpr char kEsc = 27;

struct pcl_filter {
  std::string out;
  std::string seq;        // the pending sequence
  int block = 0;          // data bytes still to copy
  bool counting = false;  // in the digits after ESC ( s and the like
  int number = 0;
  int resets = 0;
  bool done = false;

  void flush(char c) {
    out += seq;
    out += c;
    seq.clear();
  }
  void count(char c) {
    out += c;
    if (c >= '0' && c <= '9') {
      int d = c - '0';
      if (number > (INT_MAX - d) / 10) {
        counting = false;
        number = 0;
        return;
      }
      number = number * 10 + d;
      return;
    }
    counting = false;
    if (c == 'W') block = number;
    number = 0;
  }
  void in_sequence(char c) {
    if (seq == "P") {
      if (c == '\f') {
        out += 'P';
        seq.clear();
      } else {
        flush(c);
      }
      return;
    }
    if (seq.size() == 1) {
      if (c == 'E') {
        seq.clear();
        done = ++resets >= 2;
      } else if (std::strchr("&*()", c) && c) {
        seq += c;
      } else {
        flush(c);
      }
      return;
    }
    if (seq.size() == 2 && seq[1] != '&' && (c == 's' || c == 'b')) {
      flush(c);
      counting = true;
      number = 0;
      return;
    }
    if (seq.size() == 2 && seq[1] == '&' && c == 'l') {
      seq += c;
      return;
    }
    if (seq.size() == 3 && c >= '0' && c <= '9') {
      seq += c;
      return;
    }
    if (seq.size() == 4 && c == 'H') {
      seq.clear();
      return;
    }
    flush(c);
  }
  void put(char c) {
    if (block > 0) {
      out += c;
      --block;
    } else if (counting) {
      count(c);
    } else if (!seq.empty()) {
      in_sequence(c);
    } else if (c == '\f') {
      // A page eject between pages: dropped.
    } else if (c == kEsc || c == 'P') {
      seq = c;
    } else {
      out += c;
    }
  }
};

const char *const kNormalSetUp = "%c*p0X%c*p0Y%c&l1E%c&a1R%c&a1C%c(s0P%c(s12V%c&k2G%c&l6D";
const char *const kWideSetUp = "%c*p0X%c*p0Y%c&l1E%c&a1R%c&a1C%c(s0P%c(s16.66H%c(s8.5V%c&k2G%c&l6D";

// The set-up string, the escape character for every "%c".
std::string set_up(bool wide) {
  std::string s;
  for (const char *p = wide ? kWideSetUp : kNormalSetUp; *p; ++p) {
    if (p[0] == '%' && p[1] == 'c') {
      s += kEsc;
      ++p;
    } else {
      s += *p;
    }
  }
  return s;
}

}  // namespace

std::string pcl_to_form(const std::string& pcl, bool wide) {
  pcl_filter f;
  for (size_t i = 0; i < pcl.size() && !f.done; ++i) f.put(pcl[i]);
  f.out += f.seq;
  return f.out + set_up(wide);
}

namespace {

// The dialog: the PCL file, the form file (proposed from it) and Normal
// or Wide; false when left.
bool pcl_dialog(char *pcl, char *form, char *wide) {
  dialog_text texts[6];
  const int rows[6] = {1, 2, 3, 5, 5, 6}, columns[6] = {0, 0, 0, 0, 16, 16};
  const int messages[6] = {11043, 11044, 11045, 11046, 11047, 11048};
  for (int i = 0; i < 6; ++i) {
    texts[i].row = uint32_t(rows[i]);
    texts[i].column = uint32_t(columns[i]);
    texts[i].message = uint32_t(messages[i]);
  }
  dialog_field fields[3] = {
      entry_field(1, 16, pcl, 50, 0,
                  [form](char *v) {
                    std::string proposed;
                    int rc = check_pcl_file(v, proposed);
                    if (rc == 0 && !proposed.empty()) std::snprintf(form, 261, "%s", proposed.c_str());
                    return rc == 0 ? 3 : rc;
                  }),
      entry_field(2, 16, form, 50, 0, [pcl](char *v) { return check_form_file(v, pcl); }),
      entry_field(3, 16, wide, 10, 0, check_normal_wide)};
  fields[0].input_length = fields[1].input_length = 260;
  menu_item buttons[2];
  accept_correct_buttons(buttons, 8);
  int rc = dialog_form_box(9, 70, -1, -1, get_msg(11042), texts, 6, fields, 3, buttons, 2, 0,
                           correct_form_callback, 1);
  return rc == 0 || rc == KEY_PAGE_DOWN;
}

bool read_bytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return static_cast<bool>(in) || in.eof();
}

// Writes the file through a new one beside it, renamed over it.
bool write_replacing(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string tmp;
  int fd = temp_file_open(dir, ".", ".tmp", tmp);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = close(fd) == 0 && ok;
  if (ok) chmod(tmp.c_str(), 0644);
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int pcl_form_convert() {
  char pcl[261] = "", form[261] = "", wide[11] = "N";
  if (!pcl_dialog(pcl, form, wide) || check_form_file(form, pcl) != 0) return -1;
  report_message_fmt("%s %s", get_msg(11275), pcl);
  std::string bytes;
  if (!read_bytes(pcl, bytes)) return -1;
  std::string out = pcl_to_form(bytes, wide[0] == 'W' || wide[0] == 'w');
  if (!write_replacing(form, out)) return -1;
  report_message_fmt("%s '%s' %s", get_msg(11270), form, get_msg(11278));
  return 0;
}

}  // namespace kor::report_manager
