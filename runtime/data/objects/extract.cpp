// EXTRACT: a loop over the records of an object.  Each record is read
// into the key buffer, tested against the FINISH and WHERE conditions,
// and taken into the record buffer between the AFTER groups of the record
// before it and the BEFORE groups and DETAIL block of its own; the groups
// run when one of their fields changes.  The last AFTER groups run once
// more at the end.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/base/values/collate.h"
#include "runtime/data/objects/file_statements.h"
#include "runtime/data/objects/record_statements.h"
#include "runtime/data/objects/records_internal.h"
#include "runtime/data/scroll_log.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;
namespace ad = ot::access_desc;
namespace xb = ot::extract_block;
namespace xs = ot::extract_section;

namespace {

// Added to the mode of each read, so a new record arrives in the key buffer and the record buffer
// keeps the previous one for the AFTER groups.
inline constexpr uint32_t read_into_key = 0x4000;

// The clauses as offsets in the op table; 0 stands for a clause the statement does not have.
struct Extract {
  uint32_t object = 0;
  uint32_t where = 0, finish = 0, detail = 0, before = 0, after = 0;
};

// Decoded afresh by extract_test and extract_record_step, which are given only the offset of the
// EXTRACT record.
Extract read_extract(uint32_t record) {
  ot::Rec x = current_program()->table.rec(record, xb::size);
  if (!x) optab_error_abort();
  Extract e;
  e.where = x.get(xb::where);
  e.finish = x.get(xb::finish);
  e.detail = x.get(xb::detail);
  e.before = x.get(xb::before);
  e.after = x.get(xb::after);
  return e;
}

void free_object_log(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (!info.scroll_log) return;
  free_scroll_log(static_cast<scroll_log *>(info.scroll_log));
  // Cleared so that a second call finds nothing to free; the loop calls this after each record.
  info.scroll_log = nullptr;
}

// A result of 0 means the block is absent or ran to its end. A positive one is the offset of the
// operation that stopped it, which stopped_with looks up.
int32_t run_block(uint32_t block) {
  if (!block) return 0;
  return screen_statements().run_screen_block(exec::proc_bytes(),
                                              exec::bytes_at(block, ot::op::min_size), 0);
}

bool stopped_with(int32_t result, int code) {
  return result > 0 && opcode_at(uint32_t(result)) == code;
}

// An image into the record buffer, its fields following.
void take_image(uint32_t object, const std::vector<unsigned char>& image) {
  std::memcpy(record_area(object), image.data(), image.size());
  propagate_joined_fields(object);
}

template <typename Fn>
void each_section(uint32_t list, Fn fn) {
  current_program()->table.walk(list, xs::size, xs::next, fn);
}

// Every AFTER group's block in list order until one stops; BREAK counts
// as none.
int32_t final_after_groups(uint32_t object, const Extract& x) {
  int32_t result = 0;
  each_section(x.after, [&](const ot::Rec& g) {
    if (result == 0) result = run_block(g.get(xs::body));
  });
  (void)object;
  return stopped_with(result, oprec::BREAK) ? 0 : result;
}

// Here now is the image last read and before is the record buffer as the previous step left it.
// The result is 0 when the loop ends by itself or by BREAK, else what stopped it.
int32_t extract_loop(uint32_t record, const Extract& x, Access read, const Access *lock,
                     std::vector<unsigned char>& now, std::vector<unsigned char>& before) {
  uint32_t object = read.object;
  size_t length = now.size();
  int processed = 0, status = 0;
  int32_t stop = 0;
  bool failed = false;  // a read failed for another reason than the end
  for (;;) {
    if (get_statement(read, 1, 0) != 0) {
      status = iserrno;
      // The end of the records also arrives as a failed read; only a status that read_fault
      // accepts is reported as an error.
      failed = read_fault(status);
      break;
    }
    // Both are copied before the test, which puts the new record into the record buffer and needs
    // the old content to restore it.
    std::memcpy(now.data(), key_buffer(), length);
    std::memcpy(before.data(), record_area(object), length);
    int take = extract_test(record, object, now.data(), before.data());
    if (take < 0) break;
    if (take == 0) continue;
    // The first read takes no lock, so records that WHERE rejects are never locked. The record may
    // change between the two reads, so the locked copy replaces the image and is tested again.
    if (lock) {
      if (get_statement(*lock, 1, 0) != 0) {
        status = iserrno;
        // Status 107 counts as a failure whatever record_gone_status says of it. Any other status
        // meaning the record is gone just moves the loop on.
        if (status == 107 || !record_gone_status(status)) {
          failed = true;
          take_image(object, now);  // the report shows its key
          break;
        }
        continue;  // gone meanwhile
      }
      std::memcpy(now.data(), key_buffer(), length);
      take = extract_test(record, object, now.data(), before.data());
      if (take < 0) break;
      if (take == 0) continue;
    }
    int32_t result = extract_record_step(record, object, now.data(), before.data(), processed == 0);
    processed++;
    // CONTINUE in a block has the same effect as reaching its end: the loop goes on to the next
    // record.
    if (result == 0 || stopped_with(result, oprec::CONTINUE)) {
      free_object_log(object);
      continue;
    }
    stop = result;
    break;
  }
  if (failed) {
    // Restored because the calls since the failed read may have changed iserrno, which the report
    // relies on.
    iserrno = status;
    io_error_report("EXTRACT (GET)", object, -1, 1);
  }
  // With no record taken, no group was ever begun, so the last AFTER groups must not run.
  if (processed == 0) return 0;
  // A block that stops the loop also skips the last AFTER groups. BREAK becomes 0, and other
  // results go back to the executor.
  if (stop != 0) return stopped_with(stop, oprec::BREAK) ? 0 : stop;
  ObjectInfo& info = object_info(object);
  info.obj_flags |= of_lost;
  int32_t result = final_after_groups(object, x);
  // Put in place only after the AFTER blocks, which still have to see the last record processed.
  // The image may be one that WHERE rejected or that met FINISH.
  take_image(object, now);
  info.obj_flags &= ~of_lost;
  return result;
}

}  // namespace

int extract_group_changed(uint32_t field_list, uint32_t object, const unsigned char *record) {
  int changed = 0;
  current_program()->table.walk(field_list, ot::name_list::size, ot::name_list::next,
                                [&](const ot::Rec& e) {
    if (changed) return;
    uint32_t field = e.get(ot::name_list::item);
    FieldInfo f = field_info(field);
    int at = object_rec_offs(object, field);
    if (at < 0) optab_error_abort();
    // field_element counts elements from 1 and the image from 0: with 4-byte elements, the third
    // lies 8 bytes after the field's offset. An occurs of 0 is treated as one element.
    for (int i = 1; i <= std::max(f.occurs, 1) && !changed; i++) {
      const unsigned char *now = field_element(f, object, 0, i);
      const unsigned char *image = record + at + size_t(i - 1) * f.elem_size;
      changed = key_cmp(image, now, f.elem_size, f.type) != 0;
    }
  });
  return changed;
}

int extract_test(uint32_t record, uint32_t object, const unsigned char *new_record,
                 const unsigned char *previous_record) {
  Extract x = read_extract(record);
  // Without conditions the record is taken at once and the buffers are left alone.
  if (!x.where && !x.finish) return 1;
  size_t length = size_t(record_length(object));
  // The conditions read their fields from the record buffer, so the new record is placed there for
  // the test only.
  std::memcpy(record_area(object), new_record, length);
  propagate_joined_fields(object);
  int take = 1;
  // FINISH comes first, so a record meeting both conditions ends the loop (-1) instead of being
  // taken (1); WHERE alone can only skip it (0).
  if (x.finish && exec::condition_true(x.finish, "Internal error in op table for EXTRACT"))
    take = -1;
  else if (x.where && !exec::condition_true(x.where, "Internal error in op table for EXTRACT"))
    take = 0;
  std::memcpy(record_area(object), previous_record, length);
  propagate_joined_fields(object);
  return take;
}

int32_t extract_record_step(uint32_t record, uint32_t object, const unsigned char *new_record,
                            const unsigned char *previous_record, bool first) {
  Extract x = read_extract(record);
  ObjectInfo& info = object_info(object);
  int32_t stop = 0;
  if (!first) {
    info.obj_flags |= of_lost;
    bool done = false;
    each_section(x.after, [&](const ot::Rec& g) {
      // The buffer still holds the previous record here, so it is compared with the new one.
      if (done || !extract_group_changed(g.get(xs::breaks), object, new_record)) return;
      int32_t result = run_block(g.get(xs::body));
      if (result == 0) return;
      done = true;
      // CONTINUE ends the remaining AFTER groups only, and the new record still gets its BEFORE
      // groups and DETAIL. Any other stop returns before the new record is moved in.
      if (!stopped_with(result, oprec::CONTINUE)) stop = result;
    });
    info.obj_flags &= ~of_lost;
    if (stop) return stop;
  }
  std::memcpy(record_area(object), new_record, size_t(record_length(object)));
  propagate_joined_fields(object);
  each_section(x.before, [&](const ot::Rec& g) {
    if (stop) return;
    // The buffer holds the new record by now, so the comparison is with the previous one. For the
    // first record there is none, and each group runs.
    if (first || extract_group_changed(g.get(xs::breaks), object, previous_record))
      stop = run_block(g.get(xs::body));
  });
  if (stop) return stop;
  return run_block(x.detail);
}

int32_t extract_statement(uint32_t record) {
  ot::Rec xr = current_program()->table.rec(record, xb::size);
  if (!xr) optab_error_abort();
  Extract x = read_extract(record);
  Access read = read_access(xr.get(xb::access));
  uint32_t object = read.object;
  read.mode |= read_into_key;
  free_object_log(object);
  std::vector<unsigned char> now, before;
  try {
    now.assign(size_t(record_length(object)), 0);
    before.assign(now.size(), 0);
  } catch (const std::bad_alloc&) {
    misc_error("Can't allocate memory (error=%d)", ENOMEM);
  }
  uint32_t direction = (read.mode & ad::PREVIOUS) ? ad::PREVIOUS : ad::NEXT;
  // Without key values the loop starts at the end of the index its direction leaves from: FIRST
  // for NEXT, LAST for PREVIOUS.
  if (!read.key_values) read.mode |= direction == ad::NEXT ? ad::FIRST : ad::LAST;
  Access positioning = read;
  // The positioning must not step as well, so the direction is taken out of its copy of the
  // access.
  positioning.mode &= ~uint32_t(ad::NEXT | ad::PREVIOUS);
  if (ensure_open(object, true) != 0) io_error_report("EXTRACT (GET)", object, -1, 0);
  if (position_statement(positioning) != 0) {
    if (read_fault(iserrno)) io_error_report("EXTRACT (GET)", object, -1, 1);
    if ((read.mode & ad::SAME) && read.key_count == 0) return 0;
  }
  // From here the reads only step. With FIRST, LAST or the key values left in, each read could
  // start over instead of moving on.
  read.mode = (read.mode & ~uint32_t(ad::FIRST | ad::LAST)) | direction;
  read.key_values = 0;
  Access lock{};
  bool locking = read.mode & ad::LOCK;
  if (locking) {
    // The lock moves from the stepping read to a second access that reads the current record
    // again, which extract_loop uses once the conditions are met.
    read.mode &= ~uint32_t(ad::LOCK);
    lock.object = object;
    lock.index = read.index;
    lock.mode = ad::CURRENT | ad::LOCK | read_into_key;
  }
  return extract_loop(record, x, read, locking ? &lock : nullptr, now, before);
}

}  // namespace kor
