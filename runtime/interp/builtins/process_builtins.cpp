// The process, the user and the run: batch, pid, login_id, user_group,
// security_level and the rights flags, the run's directory and
// parameter count, exit and file status words, file_name and
// file_version of an object, error_description, file_exists, local_dir,
// and the functions with fixed answers (clip board, SQL database, tty,
// uid and gid).
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/small_services.h"
#include "runtime/data/file_driver.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/run/report_data.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_options.h"

namespace kor::builtin {

namespace {

namespace ot = optab;

void do_batch(BuiltinCall& c) { set_number(c, run_settings().batch ? 1 : 0); }
// Only the low 16 bits of the process id are kept, so process 70000 answers 4464 and two live
// processes can share an answer.
void do_pid(BuiltinCall& c) { set_number(c, static_cast<unsigned>(getpid()) & 0xFFFF); }
void do_uid(BuiltinCall& c) { set_number(c, get_uid()); }
void do_gid(BuiltinCall& c) { set_number(c, stub_one()); }
// Codes 95, 121, 123, 124, 126 and 127 all share this handler, so a change here changes every one
// of them; to give one code a real answer, point its row at a handler of its own.
void do_zero(BuiltinCall& c) { set_number(c, 0); }
void do_minus_one(BuiltinCall& c) { set_number(c, -1); }
void do_one_blank(BuiltinCall& c) { set_c_text(c, " "); }
void do_local_yes(BuiltinCall& c) { set_c_text(c, "Y"); }
void do_local_no(BuiltinCall& c) { set_c_text(c, "N"); }
void do_empty_string(BuiltinCall& c) { set_c_text(c, "", TL_STRING); }

void do_currency_sign(BuiltinCall& c) { *set_new_text(c, 1) = static_cast<unsigned char>(regional().currency); }

void do_login_id(BuiltinCall& c) {
  const std::string& login = user_profile().login;
  set_copied_text(c, login.data(), static_cast<int>(login.size()));
}
void do_user_group(BuiltinCall& c) {
  *set_new_text(c, 1) = static_cast<unsigned char>(user_profile().user_letter);
}
void do_security_level(BuiltinCall& c) { set_number(c, user_profile().security_level); }
void do_user_flags(BuiltinCall& c) { set_number(c, user_profile().rights); }

void do_exit_status(BuiltinCall& c) { set_number(c, exit_status()); }
// The low 16 bits are read back as a signed number: 65535 answers -1, and 40000 answers -25536.
void do_file_status(BuiltinCall& c) { set_number(c, static_cast<int16_t>(iserrno & 0xFFFF)); }

void do_dir(BuiltinCall& c) {
  ProgFrame *run = run_frame();
  // Without a run frame the answer is an empty text.
  if (!run) return set_c_text(c, "");
  const std::string& d = run->working_directory;
  set_text(c, d.data(), static_cast<int>(d.size()));
}

void do_param_count(BuiltinCall& c) {
  ProgFrame *run = run_frame();
  set_number(c, run ? run->param_count : 0);
}

// The object_desc of an object argument (its offset, truncated).
ot::Rec object_desc(const BuiltinCall& c, int i) {
  ProgFrame *p = current_program();
  if (!p) optab_error_abort();
  double v = num(c, i);
  // The range is tested before the cast because converting a double that does not fit the integer
  // type is undefined. 1234.7 gives offset 1234; zero, negatives, NaN and anything from 2^24 up
  // give offset 0, which the record lookup then has to accept or refuse.
  uint32_t off = v > 0 && v < 16777216.0 ? static_cast<uint32_t>(v) : 0;
  ot::Rec r = p->table.rec(off, ot::object::size);
  if (!r) optab_error_abort();
  return r;
}

// The object's file name: the one OPEN ... FILE IS gave, else the stored one.
void do_file_name(BuiltinCall& c) {
  ot::Rec o = object_desc(c, 0);
  std::string over = report_data().file_name_override(o.offset(), int(o.get(ot::object::number)));
  if (!over.empty()) {
    // The override is a string local to this call, so its bytes are copied into the result's own
    // storage before it goes away.
    unsigned char *to = set_new_text(c, static_cast<int>(over.size()), TL_STRING);
    std::memcpy(to, over.data(), over.size());
    return;
  }
  // The program pointer needs no test here, as object_desc has already checked it.
  std::string_view name = current_program()->table.text(o.get(ot::object::file_name));
  set_text(c, name.data(), static_cast<int>(name.size()), TL_STRING);
}

void do_file_version(BuiltinCall& c) {
  ot::Rec o = object_desc(c, 0);
  bool none = report_data().version_suppressed(o.offset(), int(o.get(ot::object::number)));
  *set_new_text(c, 1) = none ? ' ' : static_cast<unsigned char>(o.get(ot::object::version_char));
}

void do_error_description(BuiltinCall& c) { set_c_text(c, io_error_text(lng(c, 0)), TL_STRING); }

void do_active_pid(BuiltinCall& c) {
  // An EPERM left over from an earlier call would otherwise make a failed probe count as a live
  // process.
  errno = 0;
  int r = process_probe(lng(c, 0), 0);
  // EPERM means the process exists but belongs to someone this user may not signal, so it counts
  // as active.
  set_number(c, r == 0 || errno == EPERM ? 1 : 0, 0x2080);
}

void do_file_exists(BuiltinCall& c) {
  CText<259> name(c, 0);
  struct stat st;
  // An empty name answers 0 without asking the system. Anything stat can reach counts, directories
  // included, while a link whose target is gone answers 0.
  set_number(c, name.n > 0 && stat(name.s, &st) == 0 ? 1 : 0, 0x2080);
}

// Asks the system at the moment of the call, whereas do_dir gives the path held in the run frame,
// so the two can differ.
void do_local_dir(BuiltinCall& c) {
  char buf[260];
  // getcwd fails when the path and its closing null need more than 260 bytes; the answer is then
  // empty, not a cut path.
  if (!getcwd(buf, sizeof buf)) buf[0] = 0;
  int n = 0;
  while (n < 259 && buf[n]) ++n;
  set_copied_text(c, buf, n);
}

}  // namespace

// The dispatcher places each row by its code, so the order here is free, but a row whose code the
// shared function table does not offer at run time is skipped.
const BuiltinHandlerRow kProcessBuiltins[] = {
    {9, do_batch},           {15, do_currency_sign}, {23, do_dir},
    {26, do_exit_status},    {28, do_file_name},     {29, do_file_status},
    {30, do_file_version},   {36, do_gid},           {47, do_login_id},
    {65, do_param_count},    {66, do_pid},           {75, do_security_level},
    {95, do_zero},           {96, do_uid},           {98, do_user_group},
    {102, do_minus_one},     {103, do_empty_string}, {105, do_error_description},
    {116, do_local_no},      {117, do_local_yes},    {119, do_user_flags},
    {120, do_active_pid},    {121, do_zero},         {123, do_zero},
    {124, do_zero},          {125, do_one_blank},    {126, do_zero},
    {127, do_zero},          {128, do_local_dir},    {145, do_minus_one},
    {146, do_minus_one},     {147, do_minus_one},    {148, do_minus_one},
    {149, do_minus_one},     {150, do_minus_one},    {158, do_file_exists},
};
const int kProcessBuiltinCount = sizeof kProcessBuiltins / sizeof kProcessBuiltins[0];

}  // namespace kor::builtin
