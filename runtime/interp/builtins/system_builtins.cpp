// The run, the file system and the system: pattern, get_param and
// find_param over the run's parameters, cd and its variants, mk_dir,
// rm_dir and is_a_dir, start_dir_search, modification_time, reserved,
// the system's names (operating_system, node_name, db_type,
// korvel_release), and get_field_value, which reads a field by its name.
// Failures are answers (0, an error number, the empty text), never errors
// of the run, except a cd during a transaction.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/base/edit/edit.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/release.h"
#include "runtime/base/text/wildcard.h"
#include "runtime/base/verbs.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/call/call_seams.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/report_data.h"

namespace kor::builtin {

namespace {

namespace ot = optab;

bool visible(unsigned char ch) { return ch > ' '; }

// pattern (text, pattern): the position after the match, 0 for none.
void do_pattern_match(BuiltinCall& c) {
  char pattern[1024], subject[1025];
  int pn = copy_text(c, 1, pattern, 1023, false, kKeep);
  int sn = copy_text(c, 0, subject, 1023, true, kKeep);
  subject[sn++] = '\n';
  int at = pattern_match(std::string_view(subject, size_t(sn)), std::string_view(pattern, size_t(pn)));
  set_number(c, at, 0x4080);
}

// get_param (n): parameter n of the run (0 the program's name), not copied.
void do_get_param(BuiltinCall& c) {
  int32_t n = lng(c, 0);
  ProgFrame *run = run_frame();
  if (!run || n < 0 || n > run->param_count || size_t(n) >= run->params.size())
    return set_c_text(c, "");
  const std::string& p = run->params[size_t(n)];
  set_text(c, p.data(), static_cast<int>(p.size() < TW_ALPHA_LEN ? p.size() : TW_ALPHA_LEN));
}

// Does the parameter read as the text, letters of either case alike,
// with only blanks left over in it and only controls left in the text?
bool param_matches(std::string_view text, const std::string& param) {
  size_t i = 0;
  auto up = [](unsigned char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; };
  while (i < text.size() && i < param.size() && text[i] &&
         up(static_cast<unsigned char>(text[i])) == up(static_cast<unsigned char>(param[i])))
    ++i;
  for (size_t j = i; j < param.size(); ++j)
    if (param[j] != ' ') return false;
  for (size_t j = i; j < text.size() && text[j]; ++j)
    if (visible(static_cast<unsigned char>(text[j]))) return false;
  return true;
}

void do_find_param(BuiltinCall& c) {
  std::string_view wanted = text(c, 0).view();
  ProgFrame *run = run_frame();
  int found = 0;
  for (int i = 1; run && i <= run->param_count && size_t(i) < run->params.size(); ++i)
    if (param_matches(wanted, run->params[size_t(i)])) {
      found = i;
      break;
    }
  set_number(c, found, 0x4080);
}

// A directory argument: up to 259 characters or the first control
// character, trailing blanks dropped.
struct DirText {
  char s[260];
  DirText(const BuiltinCall& c) {  // NOLINT: read from the call
    Text t = text(c, 0);
    int n = 0;
    while (n < t.n && n < 259 && t.p[n] >= ' ') {
      s[n] = static_cast<char>(t.p[n]);
      ++n;
    }
    while (n > 0 && s[n - 1] == ' ') --n;
    s[n] = 0;
  }
};

void close_all_objects_now() { report_data().close_all_objects(false); }

// cd through the file server's own directory (local flag with a server).
int local_change(const char *dir, bool close_all) {
  if (close_all) close_all_objects_now();
  return dir[0] && chdir(dir) == 0 ? 1 : 0;
}

int run_change(const char *dir, bool close_all) {
  if (!change_dir(dir)) return 0;
  if (close_all) close_all_objects_now();
  ProgFrame *run = run_frame();
  ProgFrame *p = current_program();
  CallSeams& seams = call_seams();
  std::string before = run ? run->working_directory : std::string();
  std::string program = p ? p->name : std::string();
  if (run) run->working_directory = dir;
  seams.set_data_directory(program, dir);
  if (seams.refresh_db_state() >= 0) return 1;
  if (change_dir(before)) {
    if (run) run->working_directory = before;
    seams.set_data_directory(program, before);
    seams.refresh_db_state();
  }
  return 0;
}

// cd (close all, not local), cd_without_close_all, local_cd and
// local_cd_without_close_all.
void do_change_dir(BuiltinCall& c) {
  bool close_all = c.code == 10 || c.code == 129;
  bool local = c.code == 129 || c.code == 130;
  DirText dir(c);
  CallSeams& seams = call_seams();
  if (close_all && seams.transaction_open())
    misc_error("CD during TRANSACTION (transaction rolled back)");
  int ok = local && seams.server_connected() ? local_change(dir.s, close_all)
                                              : run_change(dir.s, close_all);
  set_number(c, ok, 0x4020);
}

// A name up to 259 characters or a NUL, trailing blanks dropped.
using NameText = CText<259>;

int error_answer() { return errno != 0 ? errno : -1; }

void do_mk_dir(BuiltinCall& c) {
  NameText name(c, 0);
  errno = 0;
  set_number(c, mkdir(name.s, 0777) == 0 ? 0 : error_answer(), 0x4480);
}

void do_rm_dir(BuiltinCall& c) {
  NameText name(c, 0);
  errno = 0;
  set_number(c, rmdir(name.s) == 0 ? 0 : error_answer(), 0x4480);
}

void do_is_a_dir(BuiltinCall& c) {
  NameText name(c, 0);
  struct stat st;
  set_number(c, name.n > 0 && stat(name.s, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0, 0x4480);
}

// start_dir_search (directory, pattern): 1 when the scan is open.
void do_start_dir_search(BuiltinCall& c) {
  ProgFrame *run = run_frame();
  if (run) {
    run->scan_open = false;
    run->scan_directory.clear();
    run->scan_pattern.clear();
  }
  CText<99> pattern(c, 1, false, kControls);
  CText<199> dir(c, 0, false, kControls);
  int ok = dir_open(dir.s, pattern.s) == 0;
  if (ok && run) {
    run->scan_open = true;
    run->scan_directory = dir.s;
    run->scan_pattern = pattern.s;
  }
  set_number(c, ok, 0x4020);
}

void do_modification_time(BuiltinCall& c) {
  CText<259> name(c, 0, true, kControls);
  struct stat st;
  double t = name.n > 0 && stat(name.s, &st) == 0 ? static_cast<double>(st.st_mtim.tv_sec) : 0;
  set_number(c, t, 0x4100, TL_DATETIME);
}

// reserved (word): its verb-table token, 0 for a word not in the table.
void do_reserved(BuiltinCall& c) {
  CText<79> word(c, 0, false, kBlanks);
  for (int i = 0; i < word.n; ++i)
    if (word.s[i] >= 'A' && word.s[i] <= 'Z') word.s[i] = static_cast<char>(word.s[i] - 'A' + 'a');
  set_number(c, word.n > 0 ? find_verb(std::string_view(word.s, size_t(word.n))) : 0, 0x4080);
}

void do_os_name(BuiltinCall& c) { set_c_text(c, "LINUX"); }
void do_db_type(BuiltinCall& c) { set_c_text(c, "BTRIEVE"); }

void do_node_name(BuiltinCall& c) {
  char name[80];
  if (gethostname(name, sizeof name) != 0) return set_copied_text(c, "", 1);
  name[79] = 0;
  set_copied_text(c, name, static_cast<int>(std::strlen(name)));
}

// korvel_release: the number after "Release " in the banner, as 6.5.
void do_release_number(BuiltinCall& c) {
  const char *r = std::strstr(kReleaseBanner, "Release ");
  if (!r) return set_number(c, 0);
  const char *p = r + 8;
  int64_t v = 0;
  int whole = 0, decimals = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++whole) v = v * 10 + (*p - '0');
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p, ++decimals) v = v * 10 + (*p - '0');
  double value = static_cast<double>(v);
  for (int i = 0; i < decimals; ++i) value /= 10;
  set_number(c, value, static_cast<type_word>(0x2000 | whole << 5 | decimals));
}

// The field named name among the fields of a list, or 0.
uint32_t field_named(const ot::Table& t, uint32_t first, std::string_view name) {
  uint32_t found = 0;
  std::string_view want = name.substr(0, ot::field::max_name);
  t.walk(first, ot::field::size, ot::field::next, [&](const ot::Rec& f) {
    if (found) return;
    std::string_view have = t.text(f.get(ot::field::name)).substr(0, ot::field::max_name);
    if (have == want) found = f.offset();
  });
  return found;
}

// The subscript after the name: "[ n ]" with blanks anywhere, nothing
// else after it; 0 without one, -1 when it is malformed.
int read_subscript(std::string_view rest) {
  size_t i = 0;
  auto blanks = [&] { while (i < rest.size() && rest[i] == ' ') ++i; };
  blanks();
  if (i == rest.size()) return 0;
  if (rest[i] != '[') return -1;
  ++i;
  blanks();
  int64_t n = 0;
  size_t digits = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && digits < 6; ++i, ++digits)
    n = n * 10 + (rest[i] - '0');
  blanks();
  if (digits == 0 || i == rest.size() || rest[i] != ']') return -1;
  ++i;
  blanks();
  return i == rest.size() && n >= 1 ? static_cast<int>(n) : -1;
}

void field_not_found(BuiltinCall& c, char letter) {
  if (letter == 'N') return set_number(c, 0, 0x2020);
  set_c_text(c, " ");
}

// get_field_value (name) and get_field_value_numeric (name).
void do_get_field_value(BuiltinCall& c) {
  char letter = c.code == 194 ? 'N' : 'A';
  CText<99> arg(c, 0, true, kKeep);
  std::string_view s(arg.s, size_t(arg.n));
  size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return field_not_found(c, letter);
  s.remove_prefix(start);
  size_t end = s.find_first_of(" [");
  std::string_view name = s.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : s.substr(end);
  ProgFrame *p = current_program();
  if (!p || !p->loaded()) return field_not_found(c, letter);
  const ot::Table& t = p->table;
  ScreenFrame *top = screen_top();
  uint32_t desc = 0;
  if (top && top->proc && (!top->program || top->program == p))
    desc = field_named(t, t.rec(top->proc, ot::proc::size).get(ot::proc::locals), name);
  if (!desc) desc = field_named(t, t.head(ot::header::first_field), name);
  int sub = read_subscript(rest);
  if (!desc || sub < 0) return field_not_found(c, letter);
  FieldInfo f = field_info(desc);
  if (sub > f.occurs || (letter == 'N' && !tw_numeric(f.type))) return field_not_found(c, letter);
  unsigned char *at = field_element(f, 0, 0, sub);
  if (letter == 'A' && tw_numeric(f.type)) {
    char out[128];
    size_t n = edit_fld(out, sizeof out, at, f.type, f.letter);
    size_t skip = 0;
    while (skip < n && out[skip] == ' ') ++skip;
    return set_copied_text(c, out + skip, static_cast<int>(n - skip));
  }
  EvalStack& st = eval_stack();
  st.top = static_cast<int>(c.arg - st.items) - 1;
  push_fld(at, f.type, f.letter);
}

}  // namespace

const BuiltinHandlerRow kSystemBuiltins[] = {
    {10, do_change_dir},        {35, do_get_param},       {64, do_pattern_match},
    {68, do_reserved},          {83, do_start_dir_search}, {106, do_os_name},
    {107, do_modification_time}, {108, do_db_type},        {109, do_release_number},
    {110, do_change_dir},       {111, do_find_param},     {112, do_mk_dir},
    {113, do_rm_dir},           {114, do_is_a_dir},       {115, do_node_name},
    {129, do_change_dir},       {130, do_change_dir},     {193, do_get_field_value},
    {194, do_get_field_value},
};
const int kSystemBuiltinCount = sizeof kSystemBuiltins / sizeof kSystemBuiltins[0];

}  // namespace kor::builtin
