// check_dictionary_version and handle_missing_dictionary.  The
// distribution file is read through the fixed-length (type C) driver in
// the layout of the dictionary's objects file; a record whose first
// character is not printable ('!' to '}') is no object.  The loader runs
// as <bin>korspl <bin>defimport -i -d <dictionary>, once per run.
#include "tools/data_utilities/copy_distribution.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/table_files.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

bool loaded = false;  // the distribution version was loaded in this run

std::string distribution_name() { return settings().dictionary + "O4"; }

// A path naming a dictionary on another host is not compared.
bool remote_path(const std::string& path) {
  return path.size() > 2 && path.find_first_of(":!", 2) != std::string::npos;
}

// Whether an object of the distribution file is missing from the open
// dictionary or differs in id or record size.  -1: the file does not open.
int first_mismatch() {
  descriptor_segment *seg = dict_distribution_descriptor();
  if (!seg) return -1;
  std::string name = distribution_name();
  DictRec r(dk_object);
  int h = file_call(op_open, flag_local | open_readonly, 0, name.data(), r.size(), nullptr, 0, *seg);
  if (h < 0) return -1;
  int mismatch = 0;
  uint32_t mode = mode_first;
  while (!mismatch && file_call(op_read, flag_local | mode, h, r.data(), r.size(), nullptr, 0, *seg) == 0) {
    mode = mode_next;
    unsigned char c = r.data()[0];
    if (c < '!' || c > '}') continue;
    DictRec own(dk_object);
    own.set_text("obj_name", r.text("obj_name"));
    if (get_dict_object(-1, own.data(), 1) < 0 || own.num("obj_id") != r.num("obj_id") ||
        own.num("obj_recsize") != r.num("obj_recsize"))
      mismatch = 1;
  }
  file_call(op_close, flag_local, h, nullptr, 0, nullptr, 0, *seg);
  return mismatch;
}

[[noreturn]] void refuse(int first, int last) {
  for (int m = first; m <= last; ++m) log_message("%s", get_msg(m));
  copy_exit(2);
}

// The loader run over the dictionary (its files closed meanwhile).
void load_distribution() {
  loaded = true;
  close_dictionaries();
  const std::string& bin = install_dirs().bin;
  run_wait({bin + "korspl", bin + "defimport", "-i", "-d", settings().dictionary});
  log_message(" ");
}

bool agreed() { return settings().batch || ask_yes(m_load_question); }

void reopen_dictionary() {
  dict_quiet = true;
  if (open_dictionary(settings().dictionary.c_str(), true) == 0) return;
  log_message("%s '%s' (errno=%d)", get_msg(m_could_not_open_dictionary), settings().dictionary.c_str(),
              int(iserrno));
  copy_exit(2);
}

}  // namespace

void check_dictionary_version(bool announce) {
  if (remote_path(settings().dictionary)) return;
  if (announce) {
    struct stat st;
    if (stat((distribution_name() + ".dat").c_str(), &st) != 0) return;
    log_message("%s", get_msg(m_checking_dictionary));
  }
  int mismatch = first_mismatch();
  if (mismatch < 0) return;
  if (mismatch == 0) {
    log_message("%s", get_msg(m_check_complete));
    log_message(" ");
    return;
  }
  log_message(" ");
  log_message("%s", get_msg(m_mismatch_1));
  log_message("%s", get_msg(m_mismatch_2));
  log_message("%s", get_msg(m_mismatch_3));
  log_message(" ");
  // One load a run: a dictionary that still differs after it stops here.
  if (loaded || !agreed()) refuse(m_refused_1, m_refused_3);
  load_distribution();
  reopen_dictionary();
  check_dictionary_version(false);
}

bool handle_missing_dictionary(int status) {
  struct stat st;
  if (status != ENOENT || loaded || remote_path(settings().dictionary) ||
      stat((distribution_name() + ".dat").c_str(), &st) != 0)
    return false;
  log_message("%s", get_msg(m_missing_1));
  log_message("%s", get_msg(m_missing_2));
  log_message(" ");
  if (!agreed()) refuse(m_missing_refused_1, m_missing_refused_2);
  load_distribution();
  return true;
}

}  // namespace kor::datautil
