// The operations of the record-manager driver: opening and creating,
// positioning and reading with the slot states, writes with the saved
// image, statistics, positions, transactions and file names.
#include "runtime/data/btrieve_ops.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "runtime/base/services/gui.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/data/btrieve.h"
#include "runtime/data/btrieve_step.h"
#include "runtime/data/table_base.h"

namespace kor::btrieve {

// The position of the slot's current record into position_buffer: the
// record manager's own entry for it, or Get Position through the call
// when another record manager stands in.
int current_position(Slot& s, int16_t key) {
  Driver& d = driver();
  if (!d.rm) return recman_position(s.pos_block, position_buffer);
  uint16_t four = 4;
  int st = rm_call(recman_get_position, s, four, key);
  // Get Position has overwritten the first four bytes of the shared buffer, so a caller must have
  // taken its record out before this call.
  if (st == 0) std::memcpy(position_buffer, d.data, 4);
  return st;
}

namespace {

// Returned in place of a record-manager status when iserrno already holds the code; map_status
// leaves an iserrno that is not 0 as it is.
constexpr int code_set = -1;
constexpr int recman_inactive = 20;
constexpr size_t name_max = key_buffer_size - 5;  // room for ".btr" and the NUL

int fail(int code) {
  iserrno = code;
  return code_set;
}

void free_slot(Slot& s) {
  s.state = slot_free;
  s.image.reset();
  s.have_image = false;
  s.length = 0;
  // Without an object conversion_ready fails, so the layout of this file is not taken for the next
  // one opened in the slot.
  s.conversion.object = nullptr;
}

// name + ".btr", NUL-terminated, into out (key_buffer_size bytes).
void file_name(const char *name, unsigned char *out) {
  // The caller has checked the name against name_max; a longer one would run past the end of out.
  size_t n = std::strlen(name);
  std::memcpy(out, name, n);
  std::memcpy(out + n, ".btr", 5);
}

// A call that only positions the file; its failure is kept as the slot's
// fault unless it found no record there.
void reposition(Slot& s, uint16_t op, int16_t key) {
  uint16_t len = s.length;
  int st = rm_call(op, s, len, key);
  // A locked record is no fault either. The status goes no further than this, so the caller's own
  // result stands.
  if (st != 0 && !no_record_there(st) && !locked(st)) s.fault = st;
}

// ---------------------------------------------------------------------------
// Open and create

int open_existing(const Request& rq, const char *name, int& result) {
  Driver& d = driver();
  // The lowest free slot is taken, and it stays marked free until everything below has succeeded,
  // so an early return needs no cleanup of the state.
  int slot = 0;
  while (slot < slot_count && d.slots[slot].state != slot_free) slot++;
  if (slot == slot_count) return fail(st_too_many_files);
  Slot& s = d.slots[slot];
  std::memset(s.pos_block, 0, sizeof s.pos_block);
  file_name(name, s.key);
  // Read-only wins when the flags ask for both read-only and a lock.
  int16_t mode = (rq.flags & open_readonly) ? recman_mode_read_only
                 : (rq.flags & mode_lock)   ? recman_mode_exclusive
                                            : recman_mode_normal;
  uint16_t len = 0;
  d.data[0] = 0;  // no owner name
  if (int st = rm_call(recman_open, s, len, mode)) return st;
  s.image.reset(new (std::nothrow) unsigned char[size_t(rq.length)]);
  if (!s.image) {
    // The file is open by now but its slot still counts as free, so close_every_slot would pass it
    // over; it has to be closed here.
    rm_call(recman_close, s, len, 0);
    return fail(ENOMEM);
  }
  s.length = uint16_t(rq.length);
  s.have_image = false;
  s.fault = 0;
  // Puts the file on its first record, and slot_before_first tells the first next read to return
  // that record instead of stepping past it. An empty file is no fault and opens in the same way.
  reposition(s, recman_get_first, 0);
  s.state = slot_before_first;
  result = slot;
  return 0;
}

int create_file(const Request& rq, const char *name, int& result) {
  Driver& d = driver();
  int status = 0;
  unsigned char spec[recman_spec_max];
  // The request needs an object here, although a plain open does without one: make_spec ends the
  // program when it is null.
  if (make_spec(rq.object, rq.length, spec, &status) < 0) return status;
  std::memcpy(d.data, spec, sizeof spec);
  unsigned char key[key_buffer_size];
  file_name(name, key);
  uint16_t len = recman_spec_max;
  if (int st = rm_call(recman_create, d.scratch_block, key, len, 0)) return st;
  // The new file is then opened like an existing one, which is what gives it a slot.
  return open_existing(rq, name, result);
}

int open_file(const Request& rq, int& result) {
  Driver& d = driver();
  const char *name = reinterpret_cast<const char *>(rq.buffer);
  if (!name) return fail(st_bad_argument);
  // This check has to come before file_name copies the name into a buffer of fixed size.
  if (std::strlen(name) > name_max) return fail(st_name_too_long);
  if (rq.length > recman_record_max) return fail(st_record_too_long);
  if (rq.length < 1) return fail(st_bad_argument);
  if (rq.object)
    if (int code = check_indexes(rq.object)) return fail(code);
  if (d.guard != guard_state::off && !guard_allows(name)) return fail(st_network_refused);
  int st = 0;
  // Only the inactive status is tried again, up to six attempts with a sleep between them; any
  // other status ends the loop at once.
  for (int attempt = 1; attempt <= open_attempts; attempt++) {
    st = (rq.flags & open_create) ? create_file(rq, name, result) : open_existing(rq, name, result);
    if (st != recman_inactive) break;
    if (attempt < open_attempts) gui().gui_sleep(1);
  }
  // From here on map_status no longer ends the program on an inactive status, and reset has a
  // record manager to reset.
  if (st == 0) d.in_use = true;
  return st;
}

int close_slot(Slot& s) {
  uint16_t len = 0;
  int st = rm_call(recman_close, s, len, 0);
  // A close refused because of a transaction leaves the file open, so the slot is kept. After any
  // other status, failures included, the slot is given up.
  if (st != recman_invalid_in_transaction) free_slot(s);
  return st;
}

// ---------------------------------------------------------------------------
// Positioning and reading

int start(const Request& rq, Slot& s) {
  int16_t k = rm_key(rq.key_no);
  // The key is built whatever the mode, even for first and last, so a bad index fails before the
  // slot's state is touched.
  if (build_key(s, rq.object, rq.buffer, size_t(std::max(rq.length, 0)), rq.key_no) < 0)
    return code_set;
  s.state = slot_started;
  s.fault = 0;
  uint32_t f = rq.flags;
  // Picks the search and the state that makes the following read return the found record. With
  // keys 10, 20 and 30, mode_before and 25 finds 20 and sets slot_after_last, so a previous read
  // returns 20 and a next read gives end of file. The tests run in order: mode_first beats every
  // other flag.
  uint16_t op = recman_get_greater_or_equal, found = slot_started;
  if (f & mode_first) op = recman_get_first, found = slot_before_first;
  else if (f & mode_last) op = recman_get_last, found = slot_after_last;
  else if (f & (mode_after | mode_prev)) op = recman_get_greater;
  else if (f & mode_before) op = recman_get_less, found = slot_after_last;
  else if (f & mode_current) op = recman_get_equal;
  uint16_t len = s.length;
  int st = rm_call(op, s, len, k);
  if (st != 0 && !no_record_there(st)) s.fault = st;
  if (st == 0) {
    s.state = found;
  } else if (op == recman_get_less) {
    // Nothing lies below the key, so the slot waits before the first record: a next read returns
    // that one, a previous read gives end of file.
    s.state = slot_before_first;
    reposition(s, recman_get_first, k);
  } else if (op != recman_get_equal) {
    // The mirror case: nothing lies at or above the key, so the slot waits after the last record
    // for a previous read. A failed equal search skips both branches and stays slot_started.
    s.state = slot_after_last;
    reposition(s, recman_get_last, k);
  }
  return st;
}

// Reads again the record the position block stands on. Get Position leaves the position at the
// front of the shared buffer and Get Direct takes it from there, so nothing may use the buffer
// between the two calls. len is changed even when the read fails.
int read_current(Slot& s, uint16_t lock, int16_t k, uint16_t& len) {
  uint16_t four = 4;
  if (int st = rm_call(recman_get_position, s, four, k)) return st;
  // The position goes in through the data buffer, which a record shorter
  // than a position would otherwise refuse.
  if (len < four) len = four;
  return rm_call(uint16_t(recman_get_direct + lock), s, len, k);
}

int read_keyed(const Request& rq, Slot& s, uint16_t lock, int16_t k, uint16_t& len, bool& positioned) {
  unsigned char key[key_buffer_size];
  int n = build_key(s, rq.object, rq.buffer, size_t(std::max(rq.length, 0)), rq.key_no);
  if (n < 0) return code_set;
  // The search is given s.key itself, so a copy is kept for the second search below.
  std::memcpy(key, s.key, size_t(n));
  int st = rm_read(uint16_t(recman_get_equal + lock), s, len, k, positioned, driver().data);
  // A locked record was found, so the slot is not moved to a neighbour.
  if (st == 0 || locked(st)) return st;
  // After a miss the slot moves to the next higher key while the caller still gets the miss. With
  // keys 10 and 30, reading 20 reports not found, and then a next read returns 30 and a previous
  // read returns 10.
  s.state = slot_started;
  s.fault = no_record_there(st) ? 0 : st;
  std::memcpy(s.key, key, size_t(n));
  uint16_t l = s.length;
  if (int ge = rm_call(recman_get_greater_or_equal, s, l, k)) {
    // The fault of the first search, if there was one, is kept over that of the second.
    if (!s.fault && !no_record_there(ge)) s.fault = ge;
    s.state = slot_after_last;
    reposition(s, recman_get_last, k);
  }
  return st;
}

// The slot's state before a read: 0 to go on (a step from the ends turned
// into a read of the current record), else the end of file, or the fault
// that left the slot at that end.
int enter_read(Slot& s, uint32_t f, bool& turned) {
  bool next = f & mode_next, prev = f & mode_prev;
  turned = false;
  if (s.state != slot_on_record) {
    bool ahead = s.state == slot_started || s.state == slot_before_first;
    // The slot already stands on the record this read should return, so stepping would skip it. A
    // previous read from slot_started is not turned: it steps back from the record found.
    if ((next && ahead) || (prev && s.state == slot_after_last)) turned = true;
    else if ((next && s.state == slot_after_last) || (prev && s.state == slot_before_first))
      return s.fault ? s.fault : recman_end_of_file;
  }
  s.state = slot_on_record;
  return 0;
}

int read(const Request& rq, Slot& s) {
  Driver& d = driver();
  std::memset(position_buffer, 0, position_size);
  uint32_t f = rq.flags;
  bool turned;
  // enter_read overwrites the state; the old one is needed again if the turned read fails.
  uint16_t was = s.state;
  if (int st = enter_read(s, f, turned)) return st;
  const TableBase& b = table_base();
  // The short way, for reads that are real steps; a turned read must fetch the current record and
  // cannot use it.
  if (!turned && image_step(s, f, rq.length, rq.fields, rq.object, b.ops, b.ops_length))
    return step_into_image(s, f, rq.key_no, rq.buffer, rq.length);
  bool next = f & mode_next, prev = f & mode_prev;
  uint16_t lock = (f & mode_lock) ? recman_lock_single : 0;
  int16_t k = rm_key(rq.key_no);
  uint16_t len = read_length(rq.length);
  bool positioned = false;
  int st;
  if (turned || (f & mode_current)) {
    st = read_current(s, lock, k, len);
    if (st != 0 && turned && s.fault) {
      // No record to turn back to: the fault that left the slot here.
      s.state = was;
      return s.fault;
    }
    if (st != 0 && turned) {
      // The failed attempt may have changed len, so it is set afresh before the turned read falls
      // back to a real step in its direction.
      len = read_length(rq.length);
      st = step(s, next ? recman_get_next : recman_get_previous, lock, k, len);
    }
  } else if (next) {
    st = step(s, recman_get_next, lock, k, len, &positioned, d.data);
  } else if (prev) {
    st = step(s, recman_get_previous, lock, k, len, &positioned, d.data);
  } else if (f & mode_first) {
    st = step(s, recman_get_first, lock, k, len, &positioned, d.data);
  } else if (f & mode_last) {
    st = step(s, recman_get_last, lock, k, len, &positioned, d.data);
  } else {
    st = read_keyed(rq, s, lock, k, len, positioned);
  }
  if (st != 0) return st;
  // Three limits apply: the bytes returned, the bytes the caller has room for and, for the image,
  // the record length it was allocated with at open.
  size_t got = std::min<size_t>(len, size_t(rq.length));
  std::memcpy(s.image.get(), d.data, std::min<size_t>(got, s.length));
  s.have_image = true;
  convert_record(s, rq.object, d.data, rq.buffer, got, rq.fields);
  // Comes after the conversion because fetching the position may overwrite the front of the shared
  // buffer.
  if (!positioned) current_position(s, k);
  return 0;
}

// ---------------------------------------------------------------------------
// Writes

void keep_image(Slot& s, size_t length) {
  // Must run before the next record-manager call, since every slot shares this buffer. The image
  // has room for s.length bytes only.
  std::memcpy(s.image.get(), driver().data, std::min<size_t>(length, s.length));
  s.have_image = true;
}

int insert(const Request& rq, Slot& s) {
  Driver& d = driver();
  if (rq.length > recman_record_max) return fail(st_record_too_long);
  size_t length = size_t(std::max(rq.length, 0));
  // With a field list, convert_record writes only those fields, so all the others go into the file
  // as zero bytes.
  if (rq.fields) std::memset(d.data, 0, length);
  convert_record(s, rq.object, rq.buffer, d.data, length, rq.fields);
  keep_image(s, length);
  uint16_t len = uint16_t(length);
  return rm_call(recman_insert, s, len, rm_key(rq.key_no));
}

int update(const Request& rq, Slot& s) {
  Driver& d = driver();
  if (rq.length > recman_record_max) return fail(st_record_too_long);
  size_t length = size_t(std::max(rq.length, 0));
  // A partial update merges the listed fields into the saved image and writes the whole record:
  // changing one 4-byte field of a 100-byte record sends 100 bytes. Without an image the caller's
  // whole buffer is written, field list or not.
  if (rq.fields && s.have_image) {
    convert_record(s, rq.object, rq.buffer, s.image.get(), s.length, rq.fields);
    std::memcpy(d.data, s.image.get(), s.length);
    length = s.length;
  } else {
    convert_record(s, rq.object, rq.buffer, d.data, length, 0);
    keep_image(s, length);
  }
  uint16_t len = uint16_t(length);
  int16_t k = (rq.flags & mode_current) ? -1 : rm_key(rq.key_no);
  int st = rm_call(recman_update, s, len, k);
  if (st == 0 && (rq.flags & mode_lock)) {
    len = s.length;
    // The record is read again to take the lock, which refills the shared buffer but not the
    // image. The status returned remains that of the update.
    read_current(s, recman_lock_single, rm_key(rq.key_no), len);
  }
  return st;
}

// ---------------------------------------------------------------------------
// Statistics and positions

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }

int stat(const Request& rq, Slot& s) {
  Driver& d = driver();
  uint16_t len = recman_spec_max;
  if (int st = rm_call(recman_stat, s, len, 0)) return st;
  // The reply is laid out as make_spec writes it: record length at 0, number of indexes at 4,
  // segments after the header.
  int indexes = le16(d.data + 4);
  if (rq.key_no == 0) {
    stat_record r{int16_t(indexes), int16_t(le16(d.data)), 0, -1};
    std::memcpy(rq.buffer, &r, sizeof r);
    return 0;
  }
  int16_t k = int16_t(rq.key_no);
  if (k < 0 || k > indexes) return fail(st_bad_argument);
  const unsigned char *seg = d.data + recman_spec_header;
  // Bounded by what was returned, so a short reply ends the segment loops early.
  const unsigned char *end = d.data + std::min<size_t>(len, recman_spec_max);
  // Steps over whole keys: i rises only at a segment with no successor. If key 1 has two segments,
  // asking for key 2 leaves seg at the third.
  for (int i = 1; i < k && seg + recman_spec_segment <= end; seg += recman_spec_segment)
    if (!(le16(seg + 4) & recman_seg_next)) i++;
  key_desc kd{};
  int total = 0;
  for (; seg + recman_spec_segment <= end; seg += recman_spec_segment) {
    uint16_t flags = le16(seg + 4);
    if (flags & recman_seg_duplicates) kd.dups_allowed = 1;
    // Segments beyond the slots of key_desc are counted and added to the total but not stored.
    if (kd.n_segments < key_desc_slots)
      kd.seg[kd.n_segments] = {int16_t(le16(seg) - 1), int16_t(le16(seg + 2)), 0};
    kd.n_segments++;
    total += le16(seg + 2);
    if (!(flags & recman_seg_next)) break;
  }
  // The offset of the last slot carries the key's total length: 14 for segments of 4 and 10 bytes.
  kd.seg[key_desc_slots - 1].offset = int16_t(total);
  std::memcpy(rq.buffer, &kd, sizeof kd);
  return 0;
}

int get_position(const Request& rq, Slot& s) {
  std::memset(position_buffer, 0, position_size);
  return current_position(s, rm_key(rq.key_no));
}

int get_direct(const Request& rq, Slot& s) {
  // The position comes from the global position_buffer, not from the request, so it must still
  // hold what a read or get_position left there.
  std::memcpy(driver().data, position_buffer, 4);
  uint16_t len = s.length;
  uint16_t lock = (rq.flags & mode_lock) ? recman_lock_single : 0;
  int16_t k = rm_key(rq.key_no);
  int st = rm_call(uint16_t(recman_get_direct + lock), s, len, k);
  s.state = slot_on_record;
  if (st == 0) {
    // The record goes to the image only, not to the caller's buffer; op_restore converts it from
    // there.
    keep_image(s, len);  // the current record, for a partial update that follows
  } else {
    s.state = slot_before_first;
    // The old fault is cleared first, because reposition sets one only when it fails itself.
    s.fault = 0;
    reposition(s, recman_get_first, k);
  }
  return st;
}

int restore(const Request& rq, Slot& s) {
  // Works from memory without reading the file, so it needs an earlier read, get_direct or write
  // on this slot.
  if (!s.have_image) return fail(st_no_current);
  convert_record(s, rq.object, s.image.get(), rq.buffer,
                 std::min<size_t>(s.length, size_t(std::max(rq.length, 0))), rq.fields);
  return 0;
}

// ---------------------------------------------------------------------------
// Files as a whole, transactions and names

void close_every_slot() {
  for (Slot& s : driver().slots)
    if (s.state != slot_free) close_slot(s);
}

int whole_manager(uint16_t op) {
  Driver& d = driver();
  uint16_t len = 0;
  // These operations concern no single file, so the scratch block serves as both position block
  // and key.
  return rm_call(op, d.scratch_block, d.scratch_block, len, 0);
}

int begin() {
  int st = whole_manager(recman_begin_concurrent);
  if (st == 0) driver().in_use = true;
  return st;
}

int reset() {
  Driver& d = driver();
  // Files are closed before the manager is reset. The result is 0 whatever the closes and the
  // reset return.
  close_every_slot();
  if (d.in_use) whole_manager(recman_reset);
  d.in_use = false;
  return 0;
}

int remove_file(const Request& rq) {
  const char *name = reinterpret_cast<const char *>(rq.buffer);
  if (!name || std::strlen(name) > name_max) return fail(name ? st_name_too_long : st_bad_argument);
  char path[key_buffer_size];
  file_name(name, reinterpret_cast<unsigned char *>(path));
  return recman_remove(path);
}

int exists(const Request& rq) {
  const char *name = reinterpret_cast<const char *>(rq.buffer);
  if (!name || std::strlen(name) > name_max) return fail(name ? st_name_too_long : st_bad_argument);
  char path[key_buffer_size];
  file_name(name, reinterpret_cast<unsigned char *>(path));
  struct stat st;
  // Whatever stat finds under the name counts, a directory included; otherwise the system's errno
  // becomes the code.
  return ::stat(path, &st) == 0 ? 0 : fail(errno);
}

int make_temp_name(const Request& rq) {
  std::string name;
  // EEXIST stands in when errno is 0, so that a failure never leaves iserrno at 0.
  if (temp_name(name, 'I') != 0) return fail(errno ? errno : EEXIST);
  if (!rq.buffer || name.size() + 1 > size_t(std::max(rq.length, 0))) return fail(st_name_too_long);
  std::memcpy(rq.buffer, name.c_str(), name.size() + 1);
  return 0;
}

// The operations on one open slot.
int slot_operation(const Request& rq, Slot& s) {
  switch (rq.op) {
    case op_close: return close_slot(s);
    case op_start: return start(rq, s);
    case op_read: return read(rq, s);
    case op_insert: return insert(rq, s);
    case op_update: return update(rq, s);
    // The image is kept after a delete, so op_restore can still hand the record back.
    case op_delete: {
      uint16_t len = 0;
      return rm_call(recman_delete, s, len, rm_key(rq.key_no));
    }
    case op_unlock: {
      uint16_t len = 0;
      return rm_call(recman_unlock, s, len, 0);
    }
    case op_stat: return stat(rq, s);
    case op_get_position: return get_position(rq, s);
    case op_get_direct:
    case op_get_direct_alt: return get_direct(rq, s);
    case op_restore: return restore(rq, s);
    default: return fail(st_bad_argument);
  }
}

}  // namespace

int read_operation(const Request& rq) {
  Slot *s = open_slot(rq.handle);
  return s ? read(rq, *s) : fail(st_not_open);
}

int run_operation(const Request& rq, int& result) {
  // Only a successful open sets another result, the slot number that later calls pass as handle.
  result = 0;
  if (rq.op == op_read) return read_operation(rq);  // the most frequent call
  switch (rq.op) {
    case op_open: return open_file(rq, result);
    case op_close_all: close_every_slot(); return 0;
    case op_begin: return begin();
    case op_commit: return whole_manager(recman_end_transaction);
    case op_abort: return whole_manager(recman_abort_transaction);
    case op_reset: return reset();
    case op_remove: return remove_file(rq);
    case op_exists: return exists(rq);
    case op_temp_name: return make_temp_name(rq);
    case op_close: case op_start: case op_read: case op_insert: case op_update:
    case op_delete: case op_unlock: case op_stat: case op_get_position:
    case op_get_direct: case op_get_direct_alt: case op_restore: {
      Slot *s = open_slot(rq.handle);
      return s ? slot_operation(rq, *s) : fail(st_not_open);
    }
    default: return fail(st_bad_argument);
  }
}

}  // namespace kor::btrieve

namespace kor {

using namespace btrieve;

int btrieve_read(const TableBase& base, uint32_t flags, int handle, void *buffer, int length,
                 const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields) {
  return btrieve_read_in_line(base, flags, handle, buffer, length, keys, key_no, object, fields);
}

namespace btrieve {

int counted_read(const TableBase& base, uint32_t flags, int handle, void *buffer, int length,
                 int key_no, const unsigned char *object, uint32_t fields) {
  // Unlike btrieve_driver, this neither counts the call nor raises a key_no below 1.
  Request rq{op_read, flags, handle, static_cast<unsigned char *>(buffer), length, key_no,
             object, fields};
  return run_held(rq, [&base](const Request& rq, int&) {
    // Selects the caller's table base for the length of this read only.
    TableBaseScope scope(base);
    Slot *s = open_slot(rq.handle);
    return s ? read(rq, *s) : fail(st_not_open);
  });
}

}  // namespace btrieve

}  // namespace kor
