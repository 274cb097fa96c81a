// btrieve_driver: what every call of the record-manager driver does (the
// idle pump, forwarding to a file server, the first call, held signals)
// and the mapping of record-manager statuses to the file layer's codes.
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/btrieve_internal.h"
#include "runtime/data/btrieve_ops.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/file_server.h"

namespace kor {

namespace btrieve {

namespace {

constexpr int64_t pump_ms = 2000;

struct status_map {
  int status;
  int code;
};

const status_map status_codes[] = {
    {recman_key_not_found, st_not_found},
    {recman_duplicate_key, st_duplicate},
    {recman_invalid_positioning, st_no_current},
    {recman_end_of_file, st_end_of_file},
    {recman_bad_file_name, 2},
    {recman_file_not_found, 2},
    {recman_directory_error, 2},
    {recman_disk_full, st_disk_full},
    {recman_too_many_files, st_too_many_files},
    {recman_record_locked, st_locked},
    {recman_file_locked, st_locked},
    {130, st_no_locks},
};

constexpr int recman_inactive = 20;

void first_local_call() {
  Driver& d = driver();
  if (!d.first_call) return;
  d.first_call = false;
  init_install_dirs();
  if (install_dirs().network) d.guard = guard_state::off;
  for (Slot& s : d.slots) {
    s.state = slot_free;
    s.image.reset();
    s.have_image = false;
  }
}

// Whether a call's buffer is a record the server reads or fills.
bool carries_record(int op) {
  switch (op) {
    case op_start: case op_read: case op_restore: case op_insert: case op_update:
    case op_get_direct: case op_get_direct_alt:
      return true;
    default:
      return false;
  }
}

// Whether the server's reply is put into the call's record.
bool fills_record(int op) { return op != op_insert && op != op_update; }

// A call on a file server.  The server keeps the file as this driver
// keeps one here, so a record travels in the file's order: its binary
// elements are turned before the request goes and after the reply
// came, the key bytes of a keyed call taken from the turned record.
int remote_call(int op, uint32_t flags, int handle, void *buffer, int length, const key_desc *keys,
                int key_no, const unsigned char *object, uint32_t fields) {
  if (!carries_record(op) || !object || !buffer || length < 1)
    return server_request('I', op, flags, handle, buffer, length, keys, key_no, object, fields);
  if (length > recman_record_max) {
    iserrno = st_record_too_long;
    return -1;
  }
  Driver& d = driver();
  unsigned char *record = static_cast<unsigned char *>(buffer);
  size_t n = size_t(length);
  // An insert of listed fields writes them over a cleared record, as here.
  bool listed_insert = op == op_insert && fields;
  if (listed_insert) std::memset(d.data, 0, n);
  convert_record(d.remote_conversion, object, record, d.data, n, listed_insert ? fields : 0);
  int r = server_request('I', op, flags, handle, d.data, length, keys, key_no, object, fields);
  if (fills_record(op)) {
    uint32_t placed = op == op_get_direct || op == op_get_direct_alt ? 0 : fields;
    convert_record(d.remote_conversion, object, d.data, record, n, placed);
  }
  return r;
}

}  // namespace

void map_status(int status) {
  if (status == recman_inactive && !driver().in_use) {
    screen().display_message_fmt("BTRIEVE record manager not activated - aborting");
    data_prog_exit(-1);
  }
  if (iserrno != 0) return;
  iserrno = -status;
  for (const status_map& m : status_codes)
    if (m.status == status) iserrno = m.code;
}

void pump_idle() {
  Driver& d = driver();
  d.calls = 0;
  int64_t now = gui().clock_ms();
  if (now - d.last_pump > pump_ms) {
    gui().gui_idle_pump();
    recman_idle();
    d.last_pump = now;
  }
}


Driver the_driver;


int rm_call(uint16_t op, unsigned char *pos_block, unsigned char *key, uint16_t& len,
            int16_t key_no) {
  record_manager rm = driver().rm ? driver().rm : recman_call;
  return rm(op, pos_block, driver().data, &len, key, key_no);
}

}  // namespace btrieve

using namespace btrieve;

int btrieve_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                   const key_desc *keys, int key_no, const unsigned char *object,
                   uint32_t fields) {
  count_call();
  if (remote(flags)) {
    int r = remote_call(op, flags, handle, buffer, length, keys, key_no, object, fields);
    if (op != op_close_all && op != op_reset) return r;
  }
  first_local_call();
  if (key_no < 1 && op != op_stat) key_no = 1;
  return run_held(Request{op, flags, handle, static_cast<unsigned char *>(buffer), length, key_no,
                          object, fields},
                  run_operation);
}

record_manager set_record_manager(record_manager rm) {
  record_manager old = driver().rm;
  driver().rm = rm;
  return old;
}

uint16_t btrieve_slot_state(int handle) {
  if (handle < 0 || handle >= slot_count) return slot_free;
  return driver().slots[handle].state;
}

void btrieve_forget_state() {
  Driver& d = driver();
  record_manager rm = d.rm;
  d = Driver{};
  d.rm = rm;
}

}  // namespace kor
