// Closing objects: one (keeping its position when it is closed behind
// the program's back), a program's, every loaded program's (CLOSE ALL and
// the end of a run), REMOVE, and the statistics of an object's file.
#include <cstring>
#include <vector>

#include "runtime/base/services/screen_statements.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

// Closes files at three levels: close_object handles one object, close_program_objects the current
// program's, and close_all_objects switches through the loaded programs and then tells the ISAM
// driver to close what is left. Removal and statistics build on the same object entry. A kept
// position lives in saved_position, where a later open finds it. These functions work on the
// current program, so it must be set before they are called.
std::vector<uint32_t> program_objects() {
  std::vector<uint32_t> out;
  const ot::Table& t = current_program()->table;
  t.walk(t.head(ot::header::first_object), ot::object::size, ot::object::next,
         [&](const ot::Rec& o) { out.push_back(o.offset()); });
  return out;
}

// Returns 0 when the file is closed or is left open for its transaction, and a negative value when
// the driver fails. The lookup handle goes first, whatever becomes of the main one.
int close_object(uint32_t object, int keep_position) {
  ObjectInfo& info = object_info(object);
  if (info.lookup_handle >= 0) {
    object_call(object, op_close, file_call_flags(object), info.lookup_handle, nullptr, 0, 0, 0);
    info.lookup_handle = -1;
  }
  // An ISAM file in a transaction keeps its handle, and this still counts as success. Callers that
  // must really close it clear of_in_transaction first.
  if (info.handle >= 0 && object_letter(object) == 'I' && (info.obj_flags & of_in_transaction)) return 0;
  if (keep_position && info.handle >= 0 && !(info.obj_flags & of_no_current)) {
    unsigned char scratch[position_size] = {};
    // The driver leaves the position in position_buffer; scratch only serves as the call's buffer.
    // When the call fails the saved position is blanked, so no stale one is used at the next open.
    if (object_call(object, op_get_position, file_call_flags(object), info.handle, scratch, 0,
                    info.cur_index, 0) >= 0)
      std::memcpy(info.saved_position.data(), position_buffer, position_size);
    else
      info.saved_position.fill(0);
  } else {
    info.row_owner = 0;
    // With keep_position set, a closed object or one without a current record keeps the position
    // saved earlier.
    if (!keep_position) info.saved_position.fill(0);
  }
  if (is_empty_position(info.saved_position.data())) info.obj_flags |= of_at_start | of_at_end;
  int r = 0;
  if (info.handle >= 0) {
    iserrno = 0;
    r = object_call(object, op_close, file_call_flags(object), info.handle, nullptr, 0, 0, 0);
    // A negative result with iserrno still 0 counts as closed, which is why iserrno is cleared
    // before the call. On a real failure the handle stays and the object gets the newest use
    // stamp.
    if (r >= 0 || iserrno == 0) {
      info.handle = -1;
      info.obj_flags &= ~of_no_pre_write;
      r = 0;
    } else {
      info.use_stamp = ++object_state().use_counter;
    }
  }
  info.quick_links_data = nullptr;
  return r;
}

uint32_t close_program_objects(int final) {
  close_program_log_files();
  uint32_t servers = 0;
  for (uint32_t object : program_objects()) {
    ObjectInfo& info = object_info(object);
    servers |= info.obj_flags & flag_server_slot;
    // Without this close_object would return early for ISAM objects and leave them open.
    info.obj_flags &= ~of_in_transaction;
    info.use_stamp = 0;
    if (info.handle >= 0 || info.lookup_handle >= 0) close_object(object, !final);
    if (final) {
      if (info.obj_flags & of_temporary) remove_object(object);
      info.key_descs.clear();
    }
  }
  return servers;
}

int close_all_objects(int final) {
  ProgFrame *run = run_frame();
  ProgFrame *was = current_program();
  if (!run || !run->programs || !run->programs->loaded()) return 0;
  if (transaction_state().active != 0) {
    rollback_transaction();
    close_all_objects(final);
    misc_error(final ? "TRANSACTION active upon termination (transaction rolled back)"
                     : "CLOSE ALL during TRANSACTION (transaction rolled back)");
  }
  uint32_t servers = 0;
  // program_objects and object_info read the current program, so each loaded one is made current
  // in turn; the caller's is put back afterwards.
  for (ProgFrame *p = run->programs; p; p = p->next) {
    if (!p->loaded()) continue;
    set_program(p);
    servers |= close_program_objects(final);
  }
  set_program(was);
  file_driver isam = find_driver('I');
  int r = 0;
  if (isam) {
    // The server slot bits collected from the objects go in a call of their own, before the
    // general one with no bits.
    if (servers) isam(op_close_all, servers, -1, nullptr, 0, nullptr, 0, nullptr, 0);
    r = isam(op_close_all, 0, -1, nullptr, 0, nullptr, 0, nullptr, 0);
  }
  if (final) object_state().use_counter = 0;
  screen_statements().close_quick_links();
  return r;
}

int remove_object(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (info.handle >= 0) {
    // The transaction mark is lifted so that close_object does not return early, and put back once
    // the file is closed.
    uint32_t mark = info.obj_flags & of_in_transaction;
    info.obj_flags = (info.obj_flags & ~of_in_transaction) | of_no_pre_write;
    close_object(object, 0);
    info.obj_flags |= mark;
  }
  std::string name = object_file_name(object);
  // Other open objects of this program that name the same file are closed before the driver
  // removes it.
  for (uint32_t other : program_objects())
    if (other != object && object_info(other).handle >= 0 && object_file_name(other) == name)
      close_object(other, 0);
  std::string path = resolve_file_path(object);
  int r = 0;
  if (!path.empty()) {
    if (path.size() > max_file_name) {
      iserrno = st_name_too_long;
      r = -1;
    } else {
      r = call_waiting(object, op_remove, file_call_flags(object), -1, path.data(), 0, 0, 0);
    }
  }
  info.obj_flags &= ~of_temporary;
  // With the letter cleared, the next driver choice reads the file type from the descriptor again:
  // an ISAM object switched to 'M' at open goes back to 'I'.
  info.driver_letter = 0;
  return r;
}

int stat_object(uint32_t object, void *buffer, int key_number) {
  ObjectInfo& info = object_info(object);
  if (info.handle < 0 && open_object_quiet(object, 0, int(info.obj_flags & 0xF), 0, true) < 0)
    return -1;
  // A fixed-record file counts its records by the record length.
  int length = int(current_program()->table.rec(object, optab::object::size).get(optab::object::record_size));
  return object_call(object, op_stat, file_call_flags(object), info.handle, buffer, length, key_number, 0);
}

}  // namespace kor
