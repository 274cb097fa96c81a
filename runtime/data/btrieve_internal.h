// The record-manager driver's own state and the pieces its operations
// share: slots, the shared data buffer, record conversion, key building,
// file specifications and the network guard.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/data/btrieve.h"
#include "runtime/data/file_server.h"
#include "runtime/data/recman/recman.h"

namespace kor::btrieve {

inline constexpr int slot_count = 100;
inline constexpr int key_buffer_size = 256;
inline constexpr int open_attempts = 6;

// The binary fields of a record layout, as the whole-record conversion
// walks them; kept per slot for the object and table base it was made for.
struct binary_run {
  uint16_t offset, size, count;
};
struct Conversion {
  const unsigned char *object = nullptr;
  const unsigned char *base = nullptr;
  size_t base_length = 0;
  std::vector<binary_run> runs;
  size_t covers = 0;  // the end of the last binary element
};

// The key fields of one index as build_key walks them, kept per slot
// like the conversion; status: 0, or the code building the key fails with
// whatever the record.
struct key_part {
  uint32_t offset;
  uint16_t size;
  bool reverse;
};
struct KeyLayout {
  const unsigned char *object = nullptr;
  const unsigned char *base = nullptr;
  size_t base_length = 0;
  int index = -1;
  int status = 0;
  std::vector<key_part> parts;
};

struct Slot {
  uint16_t state = slot_free;
  uint16_t length = 0;  // the record length given at open
  // The status of a positioning or step that failed for another reason
  // than the end of the file or a missing key: the next or previous read
  // from the end it left the slot at gives it again, never end of file.
  int fault = 0;
  unsigned char pos_block[recman_pos_block_size] = {};
  unsigned char key[key_buffer_size] = {};
  std::unique_ptr<unsigned char[]> image;  // the last record read or written, file order
  bool have_image = false;
  Conversion conversion;
  KeyLayout key_layout;
};

// Whether a failed positioning only found no record there (end of file,
// no such key): anything else is a fault the slot keeps.
inline bool no_record_there(int status) {
  return status == recman_end_of_file || status == recman_key_not_found;
}

enum class guard_state { on, on_warned, off };

struct Driver {
  Slot slots[slot_count];
  unsigned char data[recman_record_max] = {};  // shared by every slot
  unsigned char scratch_block[recman_pos_block_size] = {};
  bool in_use = false;     // the record manager has been used by this process
  bool first_call = true;
  int calls = 0;
  int64_t last_pump = 0;
  guard_state guard = guard_state::on;
  Conversion remote_conversion;  // the layout of the last record sent to a file server
  bool have_local_device = false;
  dev_t local_device = 0;
  record_manager rm = nullptr;
};

extern Driver the_driver;
inline Driver& driver() { return the_driver; }

// Every call counts; each pump_every-th runs the idle pump, which gives
// the GUI and the record manager their idle work at most every two
// seconds.
inline constexpr int pump_every = 100;
void pump_idle();
inline void count_call() {
  if (++driver().calls > pump_every) pump_idle();
}

// Whether a call with these flags goes to the file server.
inline bool remote(uint32_t flags) {
  return !(flags & flag_local) &&
         ((flags & flag_server_slot) != 0 || file_server_mode() == server_mode::on);
}

// The code a failing status leaves in iserrno (a code the operation set
// itself stays).
void map_status(int status);

// A record-manager call with the shared data buffer; len is the data
// length in and out.
int rm_call(uint16_t op, unsigned char *pos_block, unsigned char *key, uint16_t& len,
            int16_t key_no);
inline int rm_call(uint16_t op, Slot& s, uint16_t& len, int16_t key_no) {
  return rm_call(op, s.pos_block, s.key, len, key_no);
}

// Converts a record between the program's order and the file's: binary
// elements reversed, everything else copied.  fields 0: the whole record
// (length bytes, by the slot's kept layout); else only the listed fields.
void convert_record(Slot& s, const unsigned char *object, const unsigned char *from,
                    unsigned char *to, size_t length, uint32_t fields);
// The same by a layout kept elsewhere (the file-server calls keep theirs
// in the driver).
void convert_record(Conversion& c, const unsigned char *object, const unsigned char *from,
                    unsigned char *to, size_t length, uint32_t fields);

// Whether the slot's kept layout is the one of the object in the table
// base of ops (ops_length bytes).
inline bool conversion_ready(const Conversion& c, const unsigned char *object,
                             const unsigned char *ops, size_t ops_length) {
  return object && c.object == object && c.base == ops && c.base_length == ops_length;
}

// One binary element's bytes reversed in place; the widths binary and
// floating fields have, in whole-word loads and stores.
template <class Word>
inline Word word_at(const unsigned char *p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
template <class Word>
inline void put_word(unsigned char *p, Word w) {
  std::memcpy(p, &w, sizeof w);
}
[[gnu::always_inline]] inline void reverse_element(unsigned char *p, size_t size) {
  switch (size) {
    case 2: put_word(p, __builtin_bswap16(word_at<uint16_t>(p))); return;
    case 4: put_word(p, __builtin_bswap32(word_at<uint32_t>(p))); return;
    case 6: {
      // The last two bytes turned lead, the first four turned follow.
      uint32_t head = word_at<uint32_t>(p);
      put_word(p, __builtin_bswap16(word_at<uint16_t>(p + 4)));
      put_word(p + 2, __builtin_bswap32(head));
      return;
    }
    case 8: put_word(p, __builtin_bswap64(word_at<uint64_t>(p))); return;
    default: std::reverse(p, p + size);
  }
}

// The whole-record conversion by a ready layout: the record copied, then
// the binary elements within length reversed.
[[gnu::always_inline]] inline void convert_whole(const Conversion& c, const unsigned char *from,
                                                 unsigned char *to, size_t length) {
  if (from != to) std::memcpy(to, from, length);
  if (length >= c.covers) {
    // Every element lies within the record.
    for (const binary_run& r : c.runs)
      for (size_t e = 0, at = r.offset; e < r.count; e++, at += r.size) reverse_element(to + at, r.size);
    return;
  }
  for (const binary_run& r : c.runs) {
    if (r.offset >= length || r.size == 0) continue;
    size_t n = std::min(size_t(r.size) * r.count, length - r.offset);
    for (size_t e = 0; e + r.size <= n; e += r.size) reverse_element(to + r.offset + e, r.size);
  }
}

// Builds the key of index `index` from the record (length bytes) into key
// (file order); its length, or -1 with iserrno set (102 no such index, 103
// a key over 255 bytes or beyond the record).
int build_key(const unsigned char *object, const unsigned char *record, size_t length,
              int index, unsigned char *key);
// The same into the slot's key, by the layout the slot keeps.
int build_key(Slot& s, const unsigned char *object, const unsigned char *record, size_t length,
              int index);

// 0 when every index of the object totals at most 255 bytes, else 103.
int check_indexes(const unsigned char *object);

// The file specification of a new file from the object's key list into
// spec; its length, or -1 with the record-manager status in *status.
int make_spec(const unsigned char *object, int record_length, unsigned char *spec, int *status);

// The page size for a record length and the indexes' entry sizes
// (segment total + 8 unique or + 12 duplicates); 0 when none fits.
struct index_shape {
  int segment_total;
  int segments;
  bool duplicates;
};
int page_size(int record_length, const index_shape *indexes, int count);

// Whether the network guard lets the name be opened; on a refusal it
// shows its box the first time.
bool guard_allows(const char *name);

// position_buffer cleared in word stores (every local read clears it).
inline void clear_position_buffer() {
  static_assert(position_size == 18);
  put_word(position_buffer, uint64_t(0));
  put_word(position_buffer + 8, uint64_t(0));
  put_word(position_buffer + 16, uint16_t(0));
}

// The shown end of a driver that lost its object: two lines, then -1.
[[noreturn]] void object_missing();

}  // namespace kor::btrieve
