// The destination's states during a copy and the sound end of each: a
// fresh file named after the target with ".kc<pid>" (created exclusively,
// the driver's ending after it) and renamed over the target, the record
// manager's replace for keyed files; merges undone on failure.
#include "tools/data_utilities/copy_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/messages/messages.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/recman/recman.h"
#include "runtime/screen/dialogs.h"
#include "tools/data_utilities/copy_definitions.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

namespace ot = optab;

constexpr int mode_read = 514, mode_create_deferred = 289, mode_create = 33, mode_normal = 0;

uint32_t source_object() { return copy_table().object[0]; }
uint32_t dest_object() { return copy_table().object[1]; }
bool dest_keyed() { return object_letter(dest_object()) == 'I'; }
std::string with_ending(const std::string& name) { return dest_keyed() ? name + ".btr" : name; }

void close_both() {
  close_object(source_object(), 0);
  close_object(dest_object(), 0);
}

void unchanged_line() {
  log_message("%s '%s' %s", get_msg(m_dest_file), destination().shown.c_str(), get_msg(m_remains_unchanged));
}

void open_failed(int status) {
  log_message("%s %d - %s '%s'", get_msg(m_error_word), status, get_msg(m_cant_open_dest),
              destination().shown.c_str());
  close_object(source_object(), 0);
  raise_status(2);
}

// The Merge / Truncate question: 1 merge, 2 truncate, 0 neither.
int ask_merge_or_truncate() {
  static dialog_text texts[2];
  texts[0].row = 1;
  texts[0].column = 2;
  texts[0].message = m_merge_help;
  texts[1].row = 2;
  texts[1].column = 2;
  texts[1].message = m_truncate_help;
  static menu_item buttons[2];
  buttons[0].row = 4;
  buttons[0].label_message = m_merge;
  buttons[0].help_message = m_merge_help;
  buttons[1].row = 4;
  buttons[1].label_message = m_truncate;
  buttons[1].help_message = m_truncate_help;
  abort_while_waiting(true);
  int r = button_box(6, 50, -1, -1, "KORCOPY", texts, 2, buttons, 2, 10, nullptr, 0);
  abort_while_waiting(false);
  return r == 0 ? 1 : r == 1 ? 2 : 0;
}

// The fresh file's name taken by this process alone: an empty file made
// exclusively, which the driver's create then replaces or truncates.
bool claim_fresh_name() {
  Destination& d = destination();
  d.fresh = d.target + ".kc" + std::to_string(getpid());
  int fd = open(with_ending(d.fresh).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    open_failed(errno);
    d.fresh.clear();
    return false;
  }
  close(fd);
  d.mode = DestinationMode::fresh;
  output().undo_destination = undo_destination;
  return true;
}

// The fresh file and what the record manager keeps beside it.
void remove_fresh_file() {
  Destination& d = destination();
  if (d.fresh.empty()) return;
  std::string name = with_ending(d.fresh);
  if (!dest_keyed() || recman_remove(name.c_str()) != 0) unlink(name.c_str());
  d.fresh.clear();
}

// Opens the fresh file with the create mode; the object's name is the
// fresh name as it stands (the version character is in it already).
bool open_fresh(bool deferred) {
  Destination& d = destination();
  uint32_t dest = dest_object();
  object_info(dest).name_override = d.fresh;
  unsigned char *desc = current_program()->own_ops.data() + dest;
  if (d.version < 0) d.version = int(ot::get_raw(desc, ot::object::version_char));
  ot::put(desc, ot::object::version_char, 0);
  if (open_object_quiet(dest, 0, deferred ? mode_create_deferred : mode_create, 0, true) < 0) {
    int status = iserrno;
    remove_fresh_file();
    d.mode = DestinationMode::none;
    output().undo_destination = nullptr;
    open_failed(status);
    return false;
  }
  if (flat_side(1)) object_info(dest).obj_flags |= of_strict_lines;
  d.deferred = deferred;
  return true;
}

long long file_length(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The mode the new file takes: the old target's, else what a new file of
// this process gets.
void give_target_mode(const std::string& fresh, const std::string& target) {
  struct stat st;
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  chmod(fresh.c_str(), mode);
}

}  // namespace

Destination& destination() {
  static Destination d;
  return d;
}

bool open_destination(bool deferred) {
  Destination& d = destination();
  CopySettings& s = settings();
  uint32_t dest = dest_object();
  if (d.version >= 0) {
    // An earlier attempt's fresh name gives way to the object's own.
    object_info(dest).name_override.clear();
    ot::put(current_program()->own_ops.data() + dest, ot::object::version_char, uint32_t(d.version));
  }
  d = Destination{};
  d.target = object_file_name(dest);
  d.shown = shown_file_name(dest);
  bool exists = open_object_quiet(dest, 0, mode_read, 0, true) == 0;
  // A destination that is there but does not open is replaced only when
  // the run says truncate.
  if (!exists && iserrno != ENOENT && !s.truncate) {
    open_failed(iserrno);
    return false;
  }
  if (exists) {
    close_object(dest, 0);
    if (!s.truncate && !s.merge && !s.batch) {
      int choice = ask_merge_or_truncate();
      if (choice == 1) s.merge = true;
      if (choice == 2) s.truncate = true;
    }
    if (!s.truncate && !s.merge) {
      unchanged_line();
      close_both();
      return false;
    }
  }
  if (!exists || s.truncate) return claim_fresh_name() && open_fresh(deferred);
  if (open_object_quiet(dest, 0, mode_normal, 0, true) < 0) {
    open_failed(iserrno);
    return false;
  }
  if (flat_side(1)) object_info(dest).obj_flags |= of_strict_lines;
  if (dest_keyed()) {
    if (begin_transaction(0, 0) < 0) {
      open_failed(iserrno);
      close_object(dest, 0);
      return false;
    }
    d.mode = DestinationMode::merge_keyed;
  } else {
    d.old_length = file_length(d.target);
    d.mode = DestinationMode::merge_flat;
  }
  output().undo_destination = undo_destination;
  return true;
}

void discard_fresh_destination() {
  close_object(dest_object(), 0);
  remove_fresh_file();
  destination().mode = DestinationMode::none;
  output().undo_destination = nullptr;
}

bool reopen_fresh_destination() { return claim_fresh_name() && open_fresh(false); }

bool place_destination() {
  Destination& d = destination();
  output().undo_destination = nullptr;
  uint32_t dest = dest_object();
  int status = 0;
  if (d.mode == DestinationMode::merge_keyed) {
    if (commit_transaction() < 0) status = iserrno;
    close_object(dest, 0);
  } else if (d.mode == DestinationMode::fresh) {
    close_object(dest, 0);
    std::string fresh = with_ending(d.fresh), target = with_ending(d.target);
    give_target_mode(fresh, target);
    if (dest_keyed()) status = recman_replace(fresh.c_str(), target.c_str());
    else if (rename(fresh.c_str(), target.c_str()) != 0) status = errno;
  } else {
    close_object(dest, 0);
  }
  if (status == 0) {
    d.mode = DestinationMode::none;
    return true;
  }
  log_message("%s %d - %s '%s'", get_msg(m_error_word), status, get_msg(m_cant_open_dest), d.shown.c_str());
  raise_status(2);
  undo_destination();
  return false;
}

void undo_destination() {
  Destination& d = destination();
  output().undo_destination = nullptr;
  switch (d.mode) {
    case DestinationMode::merge_keyed:
      rollback_transaction();
      close_both();
      break;
    case DestinationMode::merge_flat:
      close_both();
      if (d.old_length >= 0) truncate(d.target.c_str(), d.old_length);
      break;
    case DestinationMode::fresh:
      close_both();
      remove_fresh_file();
      break;
    case DestinationMode::none: return;
  }
  d.mode = DestinationMode::none;
  d.fresh.clear();
  unchanged_line();
  raise_status(2);
}

}  // namespace kor::datautil
