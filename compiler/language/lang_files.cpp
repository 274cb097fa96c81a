// The language file's definitions, opening and closing both files, and
// registering a program under its number.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "compiler/language/lang_internal.h"
#include "compiler/language/language.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace lang {

namespace {

constexpr uint16_t kNumber = 0x2100;  // 4-byte binary
constexpr int kStatusNoFile = 2;
constexpr int kLockWaits = 250;
constexpr useconds_t kLockWaitMicros = 20000;

field_definition program_fields[] = {
    {"sp_sys", 10, 'A', 1, 0, 0},
    {"sp_prog", 10, 'A', 1, 0, 0},
    {"sp_prog_id", kNumber, 'N', 1, 0, 0},
};
const key_definition program_keys[] = {
    {{{"sp_sys", 0}, {"sp_prog", 0}}, 0},
    {{{"sp_prog_id", 1}}, 0},
};

field_definition text_fields[] = {
    {"lang_prog_id", kNumber, 'N', 1, 0, 0}, {"lang_type", 1, 'A', 1, 0, 0},
    {"lang_local", 80, 'A', 1, 0, 0},        {"lang_foreign", 80, 'A', 1, 0, 0},
    {"lang_ref", 1, 'A', 1, 0, 0},
};
const key_definition text_keys[] = {
    {{{"lang_prog_id", 0}, {"lang_type", 0}, {"lang_local", 0}}, key_def_flag4},
};

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// A language code is one to three letters.
bool valid_code(const std::string& code) {
  if (code.empty() || code.size() > 3) return false;
  for (char c : code)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

template <size_t F, size_t K>
bool define(LangFile& f, const char *name, const std::string& path, field_definition (&fields)[F],
            const key_definition (&keys)[K]) {
  file_definition object{name, 'I', '4', 0};
  f.path = path;
  f.segment = define_file(path.c_str(), object, fields, int(F), keys, int(K));
  if (f.segment) f.keys = make_key_desc(*f.segment);
  if (!f.segment || f.keys.empty()) {
    f.segment.reset();
    screen().display_message_fmt("Internal error defining '%s'", path.c_str());
    return false;
  }
  f.record_length = object.record_length;
  return true;
}

// Opens the file, creating it when it does not exist.
bool open_or_create(LangFile& f) {
  std::vector<char> name(f.path.begin(), f.path.end());
  name.push_back(0);
  int h = file_call(op_open, 0, 0, name.data(), f.record_length, f.keys.data(),
                    int(f.keys.size()), *f.segment);
  if (h < 0 && iserrno == kStatusNoFile)
    h = file_call(op_open, open_create, 0, name.data(), f.record_length, f.keys.data(),
                  int(f.keys.size()), *f.segment);
  if (h < 0) {
    screen().display_message_fmt("Can't open/create '%s' (iserrno=%d)", f.path.c_str(),
                                 int(iserrno));
    return false;
  }
  f.handle = h;
  return true;
}

void close_file(LangFile& f) {
  if (f.handle >= 0 && f.segment) f.call(op_close, 0, nullptr, 0);
  f.handle = -1;
}

// A name of at most 10 characters, up to the next separator, blank-padded.
void put_name(unsigned char *at, const std::string& text) {
  std::size_t n = std::min<std::size_t>(text.find_first_of("/\\"), text.size());
  n = std::min<std::size_t>(n, kNameWidth);
  std::memset(at, ' ', kNameWidth);
  std::memcpy(at, text.data(), n);
}

std::string last_component(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system of a program: the given name, else the directory holding
// it, else the current directory.
std::string system_of(const std::string& system, const std::string& path) {
  if (!system.empty()) return system;
  std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return last_component(path.substr(0, slash));
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return "";
  return last_component(cwd);
}

// The number after the highest registered one (1 for an empty register).
int32_t next_number(LangState& s) {
  unsigned char rec[kLangProgRecord];
  if (s.programs.call(op_read, mode_first, rec, 2) != 0) return 1;
  return get_number(rec + kProgIdAt) + 1;
}

// A new program number: one above the highest, tried upwards.  A refused
// try goes on above the one refused, or above the highest number another
// program has registered meanwhile.
void register_new(LangState& s) {
  unsigned char rec[kLangProgRecord];
  std::memcpy(rec, s.program, kLangProgRecord);
  int32_t number = next_number(s);
  for (int tries = 0; tries < kLangInsertTries; ++tries) {
    put_number(rec + kProgIdAt, number);
    if (s.programs.call(op_insert, 0, rec, 1) == 0) {
      std::memcpy(s.program, rec, kLangProgRecord);
      return;
    }
    number = std::max(number + 1, next_number(s));
  }
  screen().display_message_fmt("Can't insert new system/program entry for language conversion");
  s.active = false;
}

}  // namespace

LangState& state() {
  static LangState s;
  return s;
}

// Another program holding the file or the record for a moment (the
// compiler, the language pass and the painter share the files) is waited
// for, a while at most.
int LangFile::call(int op, uint32_t flags, void *buffer, int key_no) {
  for (int waited = 0;; ++waited) {
    int r = file_call(op, flags, handle, buffer, record_length, keys.data(), key_no, *segment);
    if (r == 0 || iserrno != st_locked || waited == kLockWaits) return r;
    usleep(kLockWaitMicros);
  }
}

int32_t get_number(const unsigned char *at) {
  return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]);
}

void put_number(unsigned char *at, int32_t n) {
  uint32_t v = uint32_t(n);
  for (int i = 3; i >= 0; --i, v >>= 8) at[i] = static_cast<unsigned char>(v);
}

}  // namespace lang

using namespace lang;

int lang_open() {
  lang_close();
  std::string dir = env("KORLANGDIR"), code = env("KORLANGUAGE");
  if (dir.empty() || code.empty()) return 0;
  if (!valid_code(code)) {
    screen().display_message_fmt("Invalid foreign language code in KORLANGUAGE");
    return -1;
  }
  LangState& s = state();
  if (!define(s.programs, "LANGPROG", dir + "/LANGPROG", program_fields, program_keys) ||
      !open_or_create(s.programs))
    return -1;
  if (!define(s.texts, "LANGXXX", dir + "/LANG" + code + "1", text_fields, text_keys) ||
      !open_or_create(s.texts)) {
    close_file(s.programs);
    return -1;
  }
  unsigned char rec[kLangTextRecord] = {};
  s.texts.call(op_start, mode_first, rec, 1);
  s.active = true;
  return 1;
}

void lang_close() {
  LangState& s = state();
  close_file(s.programs);
  close_file(s.texts);
  s.active = false;
  s.translated = s.program_specific = false;
}

void lang_set_program(const std::string& system, const std::string& path) {
  LangState& s = state();
  if (!s.active) {
    if (s.programs.handle < 0 || s.texts.handle < 0) return;
    s.active = true;
  }
  std::string program = last_component(path);
  program = program.substr(0, program.find('.'));
  std::memset(s.program, 0, sizeof s.program);
  put_name(s.program + kSysAt, system_of(system, path));
  put_name(s.program + kProgAt, program);
  unsigned char rec[kLangProgRecord];
  std::memcpy(rec, s.program, kLangProgRecord);
  if (s.programs.call(op_read, 0, rec, 1) == 0) {
    std::memcpy(s.program, rec, kLangProgRecord);
    return;
  }
  register_new(s);
}

bool lang_active() { return state().active; }
int32_t lang_program_number() { return get_number(state().program + kProgIdAt); }
bool lang_translated() { return state().translated; }
bool lang_program_specific() { return state().program_specific; }
void lang_set_program_specific(bool on) { state().program_specific = on; }

}  // namespace kor
