// Opening an object: reopening under a new name or new modes, temporary
// files (ISAM ones live in memory), creating and emptying, the in-memory
// retry of a missing ISAM file, reading the record again at a kept
// position, and freeing file handles when the process has none left.
#include <cstring>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/values/stack.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

namespace {

// Brings an object from closed to open. open_object settles the old file, name, flags, driver and
// key descriptions in that order, then runs open_existing_file or open_new_file inside
// with_free_handles, which retries when handles run out. The handle ends up in the object's entry,
// and a position saved by an earlier close is read again. Failures come back as -1 with iserrno
// set or end in an error report, as the caller chose.
ot::Rec descriptor(uint32_t object) { return current_program()->table.rec(object, ot::object::size); }

}  // namespace

// Stops at the first key with flag 2 unless the object is server-held, the same rule as
// build_key_desc. With three keys and the flag on the second, the count is 1, or 3 when
// server-held.
int open_index_count(uint32_t object) {
  const ot::Table& t = current_program()->table;
  bool all = object_info(object).obj_flags & of_server_held;
  int n = 0;
  for (uint32_t k = descriptor(object).get(ot::object::keys); k != 0; n++) {
    ot::Rec key = t.rec(k, ot::key::size);
    if (!all && (key.get(ot::key::flags) & 2)) break;
    k = key.get(ot::key::next);
  }
  return n;
}

// The path for the driver, or false with 114 when it is too long.
bool driver_path(uint32_t object, std::vector<char>& out) {
  std::string path = resolve_file_path(object);
  if (path.size() > max_file_name) {
    iserrno = st_name_too_long;
    return false;
  }
  out.assign(path.begin(), path.end());
  out.push_back('\0');
  // Must follow resolve_file_path, which sets the local mark and server slot that this check
  // reads.
  check_file_server(object);
  return true;
}

namespace {

// The text of the FILE IS expression, trailing blanks cut.
std::string file_is_text(uint32_t expr) {
  stack_clear();
  execute(expr);
  std::string s;
  if (stack_depth() > 0) {
    const stack_item& e = stack_top_item();
    if (e.text) s.assign(reinterpret_cast<const char *>(e.text), e.type);
    else s = std::to_string(static_cast<long long>(entry_number(e)));
  }
  // The text was copied into s before this, as the stack entry it came from is given up here.
  stack_clear();
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Puts the object back on its kept record (read into a scratch image, so
// the record buffer stays as it is).
void reread_saved(uint32_t object) {
  ObjectInfo& info = object_info(object);
  std::memcpy(position_buffer, info.saved_position.data(), position_size);
  // Cleared before the read, so a record that has gone leaves the object without a position
  // instead of with a dead one.
  info.saved_position.fill(0);
  std::vector<unsigned char> scratch(size_t(record_length(object)) + 1);
  int r = call_waiting(object, op_get_direct, file_call_flags(object), info.handle, scratch.data(),
                       record_length(object), info.cur_index, 0);
  if (r < 0) return;
  // Opening marked the object as standing at both ends; a record found again makes that untrue.
  info.obj_flags &= ~(of_at_start | of_at_end);
  std::memcpy(info.saved_position.data(), position_buffer, position_size);
}

// Sets the driver to the start of the current index; used after an open when that index is not the
// first and no position was kept.
void position_first(uint32_t object) {
  ObjectInfo& info = object_info(object);
  ProgFrame *p = current_program();
  unsigned char *buffer = p->data.data() + descriptor(object).get(ot::object::buffer);
  object_call(object, op_start, file_call_flags(object) | mode_first, info.handle, buffer,
              record_length(object), info.cur_index, 0);
}

int open_once(uint32_t object, int mode, uint32_t field_list) {
  ObjectInfo& info = object_info(object);
  std::vector<char> path;
  if (!driver_path(object, path)) return -1;
  uint32_t flags = file_call_flags(object);
  if (mode & open_read_only) flags |= open_readonly;
  if (mode & open_lock) flags |= mode_lock;
  if (mode & open_server_bit) flags |= 0x40000;
  if (object_state().option_c) flags |= 0x4000;
  if (descriptor(object).get(ot::object::flags) & ot::object::no_rowid) flags |= 0x10000;
  // Cleared so that the callers, which look at iserrno after a failure, see this open's status.
  iserrno = 0;
  int h = object_call(object, op_open, flags, -1, path.data(), record_length(object),
                      open_index_count(object), field_list);
  if (h < 0) return -1;
  info.handle = h;
  return 0;
}

// Tries the attempt; while it fails for want of handles, frees one and
// tries again.
template <class Attempt>
int with_free_handles(uint32_t object, Attempt attempt) {
  // n runs 0, -1, -2 and so on, telling free_file_handle which attempt this is. The loop ends on
  // success, on another error, or when no handle can be freed.
  for (int n = 0;; n--) {
    int r = attempt();
    if (r >= 0 || !no_handle_status(iserrno)) return r;
    // Freeing a handle may change iserrno; the caller should see why the open failed.
    int status = iserrno;
    if (!free_file_handle(n, object_letter(object) == 'I')) {
      iserrno = status;
      return r;
    }
  }
}

}  // namespace

int open_existing_file(uint32_t object, int mode, uint32_t field_list) {
  ObjectInfo& info = object_info(object);
  int r = open_once(object, mode, field_list);
  // A missing ISAM file is tried again as 'M'. The server mark is taken off for that try, and both
  // letter and mark come back when it fails, so a create that follows uses 'I' again.
  if (r < 0 && iserrno == 2 && object_letter(object) == 'I') {
    uint32_t marking = info.obj_flags & of_server_held;
    info.obj_flags &= ~of_server_held;
    info.driver_letter = 'M';
    r = open_once(object, mode, field_list);
    if (r < 0) {
      int status = iserrno;
      info.driver_letter = 'I';
      info.obj_flags |= marking;
      iserrno = status;
    }
  }
  if (r < 0) return r;
  // The steps from here need the open handle. The log is restarted first, then the object goes to
  // its kept record or, without one, to the start of a current index above 1.
  restart_scroll_log(object);
  if (!is_empty_position(info.saved_position.data())) reread_saved(object);
  else if (info.cur_index > 1) position_first(object);
  if (info.obj_flags & of_no_current) info.row_owner = 0;
  return 0;
}

// Also used to empty a file. The object starts on index 1 with no row owner, and unlike an
// existing file no saved position is read again.
int open_new_file(uint32_t object, int mode) {
  ObjectInfo& info = object_info(object);
  std::vector<char> path;
  if (!driver_path(object, path)) return -1;
  uint32_t flags = file_call_flags(object) | open_create;
  if (mode & open_lock) flags |= mode_lock;
  if (mode & open_private_mode) flags |= open_private;
  if (mode & open_index_on_close) flags |= 0x20000;
  if (mode & open_server_bit) flags |= 0x40000;
  if (descriptor(object).get(ot::object::flags) & ot::object::no_rowid) flags |= 0x10000;
  int h = call_waiting(object, op_open, flags, -1, path.data(), record_length(object),
                       open_index_count(object), 0);
  if (h < 0) return -1;
  info.handle = h;
  info.cur_index = 1;
  info.row_owner = 0;
  return 0;
}

namespace {

// The object is open: 1 when the OPEN asks for nothing new, else it is
// closed for the reopen (-1 when it can't be).
int prepare_reopen(uint32_t object, uint32_t name_expr, int mode) {
  ObjectInfo& info = object_info(object);
  // Nothing new is asked for when there is no name, the mode has no bit but open_create_mode, and
  // the low four mode bits of the present open are 0.
  if (!name_expr && (mode & ~open_create_mode) == 0 && (info.obj_flags & 0xF) == 0) return 1;
  // Reopening would close a file that its transaction still needs, so it is refused with 10005
  // unless the file is to be emptied or is temporary.
  if (object_letter(object) == 'I' && (info.obj_flags & of_in_transaction) &&
      !(mode & (open_truncate | open_temporary))) {
    iserrno = 10005;
    return -1;
  }
  uint32_t mark = info.obj_flags & of_in_transaction;
  // The mark is lifted so that close_object really closes an ISAM file, then restored for the
  // transaction.
  info.obj_flags = (info.obj_flags & ~of_in_transaction) | of_no_pre_write;
  close_object(object, 0);
  info.obj_flags |= mark;
  return 0;
}

// FILE IS: the new name, or false with 114 when it is too long.
bool take_name(uint32_t object, uint32_t name_expr) {
  ObjectInfo& info = object_info(object);
  std::string name = file_is_text(name_expr);
  if (name.size() > max_file_is) {
    iserrno = st_name_too_long;
    return false;
  }
  // The old temporary file has to go before name_override changes, as remove_object finds the file
  // through that name.
  if (!info.name_override.empty() && (info.obj_flags & of_temporary) && name != info.name_override)
    remove_object(object);
  info.name_override = name;
  return true;
}

// The driver is asked for a name first; if it fails or gives an empty one, temp_name makes it, and
// if that fails too the override is left empty.
void make_temporary_name(uint32_t object) {
  ObjectInfo& info = object_info(object);
  char buf[261] = {};
  std::string name;
  if (object_call(object, op_temp_name, file_call_flags(object), -1, buf, int(sizeof buf) - 1, 0,
                  0) >= 0 && buf[0])
    name = buf;
  else if (temp_name(name, object_letter(object) == 'M' ? 'M' : 0) < 0)
    name.clear();
  info.name_override = name;
}

[[noreturn]] void report_open_failure(uint32_t object, bool created) {
  const char *statement = exec_state().io_statement;
  std::string text = statement && *statement ? std::string("OPEN (") + statement + ")"
                     : created               ? "OPEN (CREATE/TRUNCATE)"
                                             : "OPEN";
  io_error_report(text.c_str(), object, -1, 0);
}

}  // namespace

int open_object(uint32_t object, uint32_t name_expr, int mode, uint32_t field_list,
                bool caller_handles) {
  ObjectInfo& info = object_info(object);
  bool created = false;
  // The mode bits added for this open are taken back, so a failed open does not shape a later one.
  // It returns -1 only for a caller that handles errors outside an internal GET; otherwise the
  // report does not return.
  auto fail = [&](uint32_t added) {
    info.obj_flags &= ~added;
    if (caller_handles && !object_state().internal_get) return -1;
    report_open_failure(object, created);
  };
  if (info.handle >= 0) {
    int r = prepare_reopen(object, name_expr, mode);
    if (r > 0) return 0;
    if (r < 0) return fail(0);
  }
  if (name_expr && !take_name(object, name_expr)) return fail(0);
  // Under server_read_only a truncating open fails with 113. Others lose their create bit and
  // become read-only, so a missing file is not created.
  if (object_state().server_read_only) {
    if (mode & open_truncate) {
      iserrno = errno = 113;
      return fail(0);
    }
    mode = (mode & ~(open_create_mode | open_truncate)) | open_read_only;
  }
  // Read before the flags are rewritten below, as it tells whether the object already has a
  // temporary file.
  bool was_temporary = info.obj_flags & of_temporary;
  // The low four mode bits are kept in the flags so that open_closed_object can open the file the
  // same way later: mode 0x2B leaves 0xB.
  uint32_t added = uint32_t(mode) & 0x4000F;
  info.obj_flags = (info.obj_flags & of_kept_at_open) | of_at_start | of_at_end | of_reposition | added;
  info.use_stamp = ++object_state().use_counter;
  info.lock_state = (mode & open_lock) ? lock_exclusive : 0;
  if ((mode & open_truncate) && object_letter(object) == 'I' && (info.obj_flags & of_temporary))
    info.driver_letter = 'M';
  // Comes before the key descriptions, since it fills in a letter that is still 0 and the next
  // test depends on it. An object switched to 'M' above skips them.
  select_driver(object);
  if (info.driver_letter == 'I' && info.key_descs.empty()) build_key_desc(object);
  // Both bits of 0x28 are needed: 0x20 or 0x08 alone makes no name. A given name, or an object
  // that was already temporary, keeps its name.
  if ((mode & 0x28) == 0x28 && !name_expr && !was_temporary) make_temporary_name(object);
  int r;
  if (mode & open_truncate) {
    created = true;
    r = with_free_handles(object, [&] { return open_new_file(object, mode); });
  } else {
    r = with_free_handles(object, [&] { return open_existing_file(object, mode, field_list); });
    // Status 2 says the file is missing, and for an ISAM object the 'M' retry has failed by then
    // as well. Other failures do not lead to a create.
    if (r < 0 && iserrno == 2 && (mode & open_create_mode)) {
      created = true;
      r = with_free_handles(object, [&] { return open_new_file(object, mode); });
    }
  }
  if (r < 0) {
    info.lock_state = 0;
    return fail(added);
  }
  return 0;
}

int open_object_quiet(uint32_t object, uint32_t name_expr, int mode, uint32_t field_list,
                      bool caller_handles) {
  return open_object(object, name_expr, mode, field_list, caller_handles);
}

// Does nothing when the object is open. Otherwise it opens under the present name with the mode
// bits the last open left in the flags.
int open_closed_object(uint32_t object, bool caller_handles) {
  ObjectInfo& info = object_info(object);
  if (info.handle >= 0) return 0;
  return open_object(object, 0, int(info.obj_flags & 0xF), 0, caller_handles);
}

}  // namespace kor
