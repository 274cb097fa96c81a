// The frame every read of a record shares (the earlier lock given up, the
// driver's call, the wait for a locked record, the kept position, the
// field-list copy, the audit image and the counts), in line for the
// reads of record_reads.cpp and a GET's plain step.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/data/btrieve_step.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records_internal.h"

namespace kor {

struct Read {
  int op = op_read;
  uint32_t flags = 0;          // mode flags
  unsigned char *target = nullptr;
  int key_no = 0;
  uint32_t fields = 0;         // the driver's extra argument
  bool keeps_lock = false;     // CURRENT with LOCK: the earlier lock stays
  bool clear_position = false;
  bool retry_current = false;  // a retried next/previous of a plain file rereads the record
  unsigned char *copy_to = nullptr;  // the listed fields go on from the target to here
  const ReadStats *stats = nullptr;  // the statistics the statement's get went to
};

// The read's driver call; in_line: a read of the record-manager driver
// takes its step in line.
template <bool in_line = false>
[[gnu::always_inline]] inline int driver_read(uint32_t object, ObjectInfo& info, const Read& rd,
                                              uint32_t flags, int length) {
  if (in_line && rd.op == op_read && info.driver_letter == 'I') {
    const key_desc *keys = info.key_descs.empty() ? nullptr : info.key_descs.data();
    return btrieve_read_in_line(program_base(), flags, info.handle, rd.target, length, keys,
                                rd.key_no, current_program()->table.ops() + object, rd.fields);
  }
  return rd.op == op_read
             ? object_read_call(object, info, flags, rd.target, length, rd.key_no, rd.fields)
             : object_call(object, info, rd.op, flags, info.handle, rd.target, length, rd.key_no,
                           rd.fields);
}

// The waits for a locked record, the call made again after each; r: the
// result of the call that found the record locked.  The read comes as a
// copy, so that a read that finds no lock need not be laid out in memory.
[[gnu::noinline]] int retry_locked(uint32_t object, ObjectInfo& info, const Read rd, uint32_t& flags,
                                   int length, int r);

// The frame of every read; the object is open.
// length: the object's record length.
template <bool in_line = false>
[[gnu::always_inline]] inline int read_record(uint32_t object, ObjectInfo& info, const Read& rd,
                                              int length) {
  uint32_t flags = rd.flags | file_call_flags(info);
  if (!rd.keeps_lock && (info.lock_state & lock_record)) drop_earlier_lock(object);
  if (rd.clear_position || ((info.obj_flags & of_server_held) && object_letter(object) != 'I'))
    std::memset(position_buffer, 0, position_size);
  iserrno = 0;
  int r = driver_read<in_line>(object, info, rd, flags, length);
  bool waited = false;
  if (r < 0 && locked_status(iserrno)) {
    r = retry_locked(object, info, rd, flags, length, r);
    waited = true;
  }
  int status = iserrno;
  clear_wait_message();
  if (may_drop_lock(info)) info.lock_state &= ~lock_record;
  if (r >= 0) {
    if (flags & mode_lock) info.lock_state |= lock_record;
    std::memcpy(info.saved_position.data(), position_buffer, position_size);
    if (rd.copy_to) copy_field_list(object, rd.fields, rd.copy_to, rd.target);
    if (info.audit_count) audit_get(object, rd.copy_to ? rd.copy_to : rd.target);
  }
  // A wait may have run other screens: their statistics are found again.
  count_record_operation(info, RecordCount::read,
                         rd.stats && !waited ? rd.stats->stats : top_stats());
  iserrno = status;
  return r;
}
[[gnu::always_inline]] inline int read_record(uint32_t object, ObjectInfo& info, const Read& rd) {
  return read_record(object, info, rd, record_length(object));
}

// A next (mode bit 0x0001) or previous read, LOCK (0x0040) or not.
inline Read step_read(uint32_t mode, const ReadStats *stats) {
  Read rd;
  rd.flags = ((mode & 0x0001) ? mode_next : mode_prev) | ((mode & 0x0040) ? mode_lock : 0);
  rd.retry_current = true;
  rd.stats = stats;
  return rd;
}

// The object's ends and directions after a next or previous read.
inline void after_step(ObjectInfo& info, uint32_t mode, int r) {
  bool next = mode & 0x0001;
  info.obj_flags &= ~(of_updated | of_lost | of_at_start | of_at_end);
  if (r < 0) info.obj_flags |= next ? of_at_end : of_at_start;
  else mark_direction(info, next ? of_read_fwd : of_read_back);
}

// A GET's own next or previous read when nothing else of the statement
// applies (plain_step): its get and its read counted, the record of
// length bytes into buffer.
[[gnu::always_inline]] inline int step_record(uint32_t object, ObjectInfo& info, uint32_t mode,
                                              unsigned char *buffer, int length) {
  ReadStats found{top_stats()};
  count_record_operation(info, RecordCount::get, found.stats);
  Read rd = step_read(mode, &found);
  rd.key_no = info.cur_index;
  rd.target = buffer;
  int r = read_record<true>(object, info, rd, length);
  after_step(info, mode, r);
  return r;
}

}  // namespace kor
