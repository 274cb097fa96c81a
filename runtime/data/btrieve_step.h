// The record-manager driver's step through a file, in line for the
// object layer's reads: a local next, previous, first or last of the whole
// record that the slot can make by itself (its conversion made for this
// object and table base) goes straight into the slot's image and from
// there into the caller's buffer; any other read takes btrieve_read's
// whole way.
#pragma once
#include <algorithm>
#include <cstdint>

#include "runtime/base/os/signals.h"
#include "runtime/data/btrieve_internal.h"

namespace kor::btrieve {

inline int16_t rm_key(int key_no) { return int16_t(key_no - 1); }

inline uint16_t read_length(int length) {
  return uint16_t(std::clamp(length, 0, int(recman_record_max)));
}

inline bool locked(int status) {
  return status == recman_record_locked || status == recman_file_locked;
}

inline Slot *open_slot(int handle) {
  if (handle < 0 || handle >= slot_count) return nullptr;
  Slot& s = driver().slots[handle];
  return s.state == slot_free ? nullptr : &s;
}

// The position of the slot's current record into position_buffer: the
// record manager's own entry for it, or Get Position through the call
// when another record manager stands in.
int current_position(Slot& s, int16_t key);

// rm_call for a read; with the record manager itself, a read that
// succeeds also leaves the record's position in position_buffer and sets
// positioned.
// into: the shared data buffer, or a buffer of at least len bytes that
// the record manager itself fills.
[[gnu::always_inline]] inline int rm_read(uint16_t op, Slot& s, uint16_t& len, int16_t k,
                                          bool& positioned, unsigned char *into) {
  Driver& d = driver();
  if (d.rm) return rm_call(op, s, len, k);
  int st = recman_read_at(op, s.pos_block, into, &len, s.key, k, position_buffer);
  positioned = st == 0;
  return st;
}

// A step read; a failure other than a lock leaves the slot positioned
// after the end (next, last) or before the start (previous, first), with
// the failure kept when it was not the end of the file.
// positioned: as rm_read (nullptr: the position is not wanted).
// into: as rm_read, when the position is wanted.
[[gnu::always_inline]] inline int step(Slot& s, uint16_t op, uint16_t lock, int16_t k,
                                       uint16_t& len, bool *positioned = nullptr,
                                       unsigned char *into = nullptr) {
  int st = positioned ? rm_read(uint16_t(op + lock), s, len, k, *positioned, into)
                      : rm_call(uint16_t(op + lock), s, len, k);
  if (st != 0 && !locked(st)) {
    s.state = (op == recman_get_next || op == recman_get_last) ? slot_after_last : slot_before_first;
    s.fault = no_record_there(st) ? 0 : st;
  }
  return st;
}

// Whether a read is a step through the file (next, previous, first or
// last, in this order of choice) that the record manager itself makes
// straight into the slot's image, of the whole record by the slot's kept
// layout for the object in the table base of ops: then nothing of the
// read needs the table base.
[[gnu::always_inline]] inline bool image_step(const Slot& s, uint32_t flags, int length,
                                              uint32_t fields, const unsigned char *object,
                                              const unsigned char *ops, size_t ops_length) {
  return (flags & (mode_next | mode_prev | mode_first | mode_last)) && !(flags & mode_current) &&
         !driver().rm && !fields && read_length(length) <= s.length &&
         conversion_ready(s.conversion, object, ops, ops_length);
}

// The step image_step allows (flags, key_no and length those of the read,
// into buffer); the slot is on its record or past a turn already dealt
// with.  The record manager fills the image only when it finds a record.
[[gnu::always_inline]] inline int step_into_image(Slot& s, uint32_t f, int key_no,
                                                  unsigned char *buffer, int length) {
  uint16_t lock = (f & mode_lock) ? recman_lock_single : 0;
  int16_t k = rm_key(key_no);
  uint16_t len = read_length(length);
  uint16_t op = (f & mode_next)    ? recman_get_next
                : (f & mode_prev)  ? recman_get_previous
                : (f & mode_first) ? recman_get_first
                                   : recman_get_last;
  bool positioned = false;
  int st = step(s, op, lock, k, len, &positioned, s.image.get());
  if (st != 0) return st;
  s.have_image = true;
  convert_whole(s.conversion, s.image.get(), buffer, std::min<size_t>(len, size_t(length)));
  if (!positioned) current_position(s, k);
  return 0;
}

// btrieve_read after the call was counted and the key number settled,
// for a read the slot cannot make by itself.
int counted_read(const TableBase& base, uint32_t flags, int handle, void *buffer, int length,
                 int key_no, const unsigned char *object, uint32_t fields);

}  // namespace kor::btrieve

namespace kor {

// btrieve_read itself.
[[gnu::always_inline]] inline int btrieve_read_in_line(const TableBase& base, uint32_t flags,
                                                       int handle, void *buffer, int length,
                                                       const key_desc *keys, int key_no,
                                                       const unsigned char *object, uint32_t fields) {
  using namespace btrieve;
  if (driver().first_call || remote(flags)) {
    TableBaseScope scope(base);
    return btrieve_driver(op_read, flags, handle, buffer, length, keys, key_no, object, fields);
  }
  count_call();
  if (key_no < 1) key_no = 1;
  Slot *s = open_slot(handle);
  if (!s || s->state != slot_on_record ||
      !image_step(*s, flags, length, fields, object, base.ops, base.ops_length))
    return counted_read(base, flags, handle, buffer, length, key_no, object, fields);
  // run_held's frame around the step, which needs nothing of the base.
  iserrno = 0;
  hold_signals();
  clear_position_buffer();
  int status = step_into_image(*s, flags, key_no, static_cast<unsigned char *>(buffer), length);
  int result = 0;
  if (status != 0) {
    if (status > 0) map_status(status);
    result = -1;
  }
  release_signals();
  return result;
}

}  // namespace kor
