// recman_call: the one entry of the record manager, dispatching by
// operation code; recman_read_at: a read that also gives the position.
#include "runtime/data/recman/recman.h"

#include "runtime/data/recman/internal.h"

namespace kor {

namespace {

// The Get codes 5 to 13 are contiguous, so a range test is enough; a new code placed inside that
// range would be dispatched to op_get.
bool is_get(uint16_t op) { return op >= recman_get_equal && op <= recman_get_last; }

// Step codes are scattered (24, 33, 34, 35), so each is named.
bool is_step(uint16_t op) {
  return op == recman_step_next || op == recman_step_first || op == recman_step_last || op == recman_step_previous;
}

}  // namespace

int recman_call(uint16_t op, void *pos_block, void *data, uint16_t *data_len, void *key, int16_t key_no) {
  using namespace recman;
  // A caller may pass no length. The handlers dereference data_len unchecked, so it points to a
  // local zero, which a read returning a record answers with 22.
  uint16_t no_length = 0;
  if (!data_len) data_len = &no_length;
  // These operations need no open file in the position block, so they are matched before the block
  // is checked.
  switch (op) {
    case recman_open: return op_open(pos_block, data, data_len, key, key_no);
    case recman_create: return op_create(data, data_len, key, key_no);
    case recman_reset: return op_reset();
    case recman_begin_transaction:
    case recman_begin_concurrent: return op_begin();
    case recman_end_transaction: return op_end();
    case recman_abort_transaction: return op_abort();
    default: break;
  }
  if (!pos_block) return recman_pos_block_error;
  Handle *h = handle_of(pos_block);
  if (!h) return recman_not_open;

  // Splits the lock bias from the operation: 205 gives base 5 and bias 200. Codes from 1000 up
  // stay whole, with bias 0.
  uint16_t base = op < 1000 ? op % 100 : op;
  uint16_t bias = uint16_t(op - base);
  // Key-only Gets are 55 to 63 once the bias is off. They become plain Gets here, with key_only
  // carrying the difference.
  bool key_only = base >= recman_get_equal + recman_key_only && base <= recman_get_last + recman_key_only;
  if (key_only) base = uint16_t(base - recman_key_only);
  bool lockable = (is_get(base) || is_step(base) || base == recman_get_direct) && !key_only;
  // Key-only reads take no lock, so 255 gives 1, as do 101 (Close with a bias) and 505 (a bias
  // above 400).
  if (bias && (!lockable || bias > recman_lock_multi)) return recman_invalid_operation;

  uint8_t *bytes = static_cast<uint8_t *>(data);
  uint8_t *key_bytes = static_cast<uint8_t *>(key);
  ReadArgs args{bytes, data_len, key_bytes, key_only, bias};
  if (is_get(base)) return op_get(*h, base, key_no, args);
  if (is_step(base)) return op_step(*h, base, args);
  switch (base) {
    case recman_close: return op_close(pos_block, *h);
    case recman_insert: return op_insert(*h, bytes, data_len, key_bytes, key_no);
    case recman_update: return op_update(*h, bytes, data_len, key_bytes, key_no);
    case recman_delete: return op_delete(*h);
    case recman_stat: return op_stat(*h, bytes, data_len);
    case recman_get_position: return op_get_position(*h, bytes, data_len);
    case recman_get_direct: return op_get_direct(*h, key_no, args);
    case recman_unlock: return op_unlock(*h, bytes, data_len, key_no);
    default: return recman_invalid_operation;
  }
}

int recman_read_at(uint16_t op, void *pos_block, void *data, uint16_t *data_len, void *key,
                   int16_t key_no, unsigned char *position) {
  using namespace recman;
  uint16_t base = op % 100, bias = uint16_t(op - base);
  // Key-only Gets land here too, since base 55 is no Get code; on this path position is left
  // unwritten.
  if (op >= 1000 || !(is_get(base) || is_step(base)) || bias > recman_lock_multi || !pos_block ||
      !data_len)
    return recman_call(op, pos_block, data, data_len, key, key_no);
  Handle *h = handle_of(pos_block);
  if (!h) return recman_not_open;
  ReadArgs args{static_cast<uint8_t *>(data), data_len, static_cast<uint8_t *>(key), false, bias};
  int st = is_get(base) ? op_get(*h, base, key_no, args) : op_step(*h, base, args);
  uint16_t four = 4;
  // A length of its own keeps the record length in *data_len intact. The read has just set the
  // cursor, so only a null position can fail here, and the read's status stands.
  if (st == 0) op_get_position(*h, position, &four);
  return st;
}

int recman_position(const void *pos_block, unsigned char *out) {
  if (!pos_block) return recman_pos_block_error;
  recman::Handle *h = recman::handle_of(pos_block);
  if (!h) return recman_not_open;
  // Room for exactly the 4 bytes op_get_position asks for, so 22 can only mean a null out.
  uint16_t four = 4;
  return recman::op_get_position(*h, out, &four);
}

void recman_idle() { recman::end_all_reads(); }

int recman_remove(const char *name) { return recman::op_remove(name); }

}  // namespace kor
