// The cleanup table, with the shares of the layers already present: the
// DDE conversations, the directory scan and the mail message of the run,
// and the file services (every driver's files, the record manager).
#include "runtime/interp/run/exit_hooks.h"

#include <algorithm>
#include <vector>

#include "runtime/base/os/dde.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/os/mail.h"
#include "runtime/data/file_driver.h"

namespace kor {

namespace {

// Every file-type letter with a driver: each closes all its files.
constexpr const char *kDriverLetters = "IMSTEPDCtN";

void close_all_files() {
  for (const char *l = kDriverLetters; *l; ++l)
    if (file_driver d = find_driver(*l)) d(op_close_all, 0, -1, nullptr, 0, nullptr, 0, nullptr, 0);
  if (file_driver d = find_driver('I')) d(op_reset, 0, -1, nullptr, 0, nullptr, 0, nullptr, 0);
}

void end_run_services() {
  dde_terminate_program();
  dir_close();
  mail_cancel();
}

std::vector<cleanup_hook>& table(cleanup_stage stage) {
  static std::vector<cleanup_hook> hooks[cleanup_stage_count] = {
      {}, {}, {}, {dde_terminate_program}, {end_run_services}, {}, {close_all_files}};
  return hooks[stage];
}

}  // namespace

void add_cleanup_hook(cleanup_stage stage, cleanup_hook hook) {
  std::vector<cleanup_hook>& t = table(stage);
  if (hook && std::find(t.begin(), t.end(), hook) == t.end()) t.push_back(hook);
}

void remove_cleanup_hook(cleanup_stage stage, cleanup_hook hook) {
  std::vector<cleanup_hook>& t = table(stage);
  t.erase(std::remove(t.begin(), t.end(), hook), t.end());
}

void run_cleanup_hooks(cleanup_stage stage) {
  // A copy: a hook may add or remove hooks.
  std::vector<cleanup_hook> hooks = table(stage);
  for (cleanup_hook h : hooks) h();
}

}  // namespace kor
