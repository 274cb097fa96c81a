// set_env: a variable set for the rest of the run.  The run frame records
// the names it set; the end of the run puts back the environment of its
// start, so a variable a CALLed program sets is gone when the CALL
// returns.  Setting KORPATH finds every loaded program along it again.
#include <cstdlib>
#include <string>

#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/load/loader.h"

namespace kor::builtin {

namespace {

constexpr int kEntryMax = 511;

// The name: one word (trailing blanks allowed), no '=', not empty; its
// length, or -1 when it cannot name a variable.
int read_env_name(const Text& t, std::string& name) {
  int n = t.n < kEntryMax - 1 ? t.n : kEntryMax - 1;
  bool gap = false;
  for (int i = 0; i < n; ++i) {
    unsigned char ch = t.p[i];
    if (ch == '=') return -1;
    if (ch <= ' ') gap = true;
    else if (gap) return -1;
  }
  while (n > 0 && t.p[n - 1] < '!') --n;
  if (n == 0) return -1;
  name.assign(reinterpret_cast<const char *>(t.p), size_t(n));
  return n;
}

void do_set_env(BuiltinCall& c) {
  std::string name, value;
  int n = read_env_name(text(c, 0), name);
  if (n < 0) return set_number(c, 0, 0x4020);
  Text v = text(c, 1);
  int room = kEntryMax - (n + 1);
  int vn = v.n < room ? v.n : room;
  while (vn > 0 && v.p[vn - 1] < '!') --vn;
  value.assign(reinterpret_cast<const char *>(v.p), size_t(vn > 0 ? vn : 0));
  if (value.find('\0') != std::string::npos) value.resize(value.find('\0'));
  if (setenv(name.c_str(), value.c_str(), 1) != 0) return set_number(c, 0, 0x4020);
  if (ProgFrame *run = run_frame()) run->env_added.push_back(name);
  if (name == "KORPATH") reresolve_paths();
  set_number(c, 1, 0x4020);
}

}  // namespace

const BuiltinHandlerRow kEnvBuiltins[] = {
    {77, do_set_env},
};
const int kEnvBuiltinCount = sizeof kEnvBuiltins / sizeof kEnvBuiltins[0];

}  // namespace kor::builtin
