// The memory-file driver's records: the layout a memory file was made
// with, its tree nodes, cached records, definitions and handles, and the
// pieces the operations share (keys, trees, the record cache).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"
#include "runtime/data/memfile/memfile.h"

namespace kor {

namespace memfile {

inline constexpr int leaf_max = 64;
inline constexpr int branch_max = 128;
inline constexpr int max_indexes = 16;
inline constexpr int record_max = 4096;
inline constexpr int record_min = 4;
inline constexpr int highest_handle = 31999;

// Handle states.
inline constexpr uint16_t st_before = 0x1;   // the entry at the position is not returned yet
inline constexpr uint16_t st_after = 0x2;    // the position is past the entry
inline constexpr uint16_t st_no_cur = 0x4;   // no current entry
inline constexpr uint16_t st_on = 0;

// One field of a key: where it lies in a record and in a leaf's packed
// first key, and how it compares.
struct KeyPart {
  uint16_t record_offset;
  uint16_t packed_offset;
  uint16_t size;
  type_word type;
  bool numeric;
  bool descending;
};

struct IndexShape {
  bool present = false;
  bool unique = false;
  std::vector<KeyPart> parts;
  uint16_t packed_size = 0;
};

// One record field: what two layouts must share to be the same.
struct FieldShape {
  type_word type;
  uint16_t size;
  uint16_t occurs;
  char letter;
};

struct Layout {
  int record_length = 0;  // as the object declares it
  std::vector<FieldShape> fields;
  IndexShape indexes[max_indexes];
  int n_indexes = 0;      // the highest index number
};

// Tree nodes.  Branches keep no keys; a leaf keeps the packed key of its
// first record right after its entries.
struct Node {
  Node *parent = nullptr;
  Node *next = nullptr;
  Node *prev = nullptr;
  int16_t level = 0;
  int16_t count = 0;
};
struct Leaf : Node {
  int32_t recs[leaf_max];
  unsigned char *key() { return reinterpret_cast<unsigned char *>(this + 1); }
};
struct Branch : Node {
  Node *kids[branch_max];
};

}  // namespace memfile

// A cached record.
struct memfile_page {
  memfile_page *newer = nullptr;  // the cache's use order
  memfile_page *older = nullptr;
  int32_t recno = 0;   // 0: holds no record
  uint32_t stamp = 0;  // 0: never used
  uint8_t dirty = 0;
  uint8_t locked = 0;  // in use by the running operation: never evicted
  std::unique_ptr<unsigned char[]> bytes;
};

namespace memfile {
// The cached records of a memory file: owned here, in use order (most
// recently used first), found by record number through an open-addressed
// table, so that taking and refilling a slot allocates nothing.
struct PageCache {
  std::vector<std::unique_ptr<memfile_page>> pages;
  memfile_page *first = nullptr;  // most recently used
  memfile_page *last = nullptr;
  std::vector<memfile_page *> table;  // by record number; a power of 2 long
  size_t filled = 0;

  memfile_page *find(int32_t n) const;
  void enter(memfile_page *p);
  void leave(memfile_page *p);
  void to_front(memfile_page *p);
  void to_back(memfile_page *p);
  void clear();
};
}  // namespace memfile

struct memfile_def {
  memfile_def *next = nullptr;
  memfile::Layout layout;
  memfile::Node *roots[memfile::max_indexes] = {};
  memfile::PageCache cache;
  std::vector<memfile_page *> locked;
  std::string overflow_name;
  int fd = -1;
  dev_t overflow_dev = 0;  // the overflow file as it was created
  ino_t overflow_ino = 0;
  std::string name;
  int32_t free_head = 0;
  int32_t handed_out = 0;
  int record_length = 0;
  int cache_max = 0;
  int cache_peak = 0;
  int open_count = 0;
  uint32_t use_stamp = 0;
};

struct memfile_handle {
  memfile_handle *next = nullptr;
  memfile_def *def = nullptr;
  memfile::Leaf *leaf = nullptr;
  int32_t recno = 0;
  int16_t pos = 0;
  int16_t index = 0;
  uint16_t state = memfile::st_before;
  int16_t number = 0;
};

namespace memfile {

// Layouts (memfile_layout.cpp).
// Reads the object's layout (current table base); 0, or a status.
int read_layout(const unsigned char *object, Layout& out);
// Whether a handle's layout can use the stored one.
bool same_layout(const Layout& stored, const Layout& given);
// Key comparison of index ix: each side a record, or a packed first key.
int key_compare(const IndexShape& ix, const unsigned char *a, bool a_packed,
                const unsigned char *b, bool b_packed);
void pack_key(const IndexShape& ix, const unsigned char *record, unsigned char *key);

// The record cache, free list and overflow file (memfile_cache.cpp).
// The cached record n, fetched from the overflow file when needed;
// nullptr with iserrno set.
memfile_page *fetch(memfile_def& d, int32_t n);
// A record number for a new record and its slot; nullptr with iserrno.
memfile_page *new_record(memfile_def& d);
// Puts record n on the free list; false with iserrno.
bool free_record(memfile_def& d, int32_t n);
void lock_page(memfile_def& d, memfile_page *p);
void unlock_pages(memfile_def& d);
void drop_cache(memfile_def& d);
void close_overflow(memfile_def& d);
void set_overflow_stamps(uint32_t (*next_stamp)());
void delete_overflow(memfile_def& d);
// The bytes of record n for a tree operation; a record that cannot be
// fetched is an internal error that ends the program.
const unsigned char *tree_record(memfile_def& d, int32_t n, bool neighbour = false);

// The trees (memfile_tree.cpp).
struct Found {
  Leaf *leaf = nullptr;
  int pos = 0;
  bool equal = false;
};
enum search_mode { find_insert = -1, find_last = 0, find_first = 1 };
Found find_leaf(memfile_def& d, int ix, const unsigned char *key, int mode);
// Inserts record n (bytes rec) into index ix; 0 or 100.  where gets the
// entry's place.
int insert_entry(memfile_def& d, int ix, int32_t n, const unsigned char *rec, Found *where);
// Removes record n (whose key is in rec) from index ix; the hint handle's
// place is used when it holds the entry.
void remove_entry(memfile_def& d, int ix, int32_t n, const unsigned char *rec,
                  const memfile_handle *hint);
// Finds record n (key in rec) in index ix.
Found locate(memfile_def& d, int ix, int32_t n, const unsigned char *rec);
Leaf *leftmost(Node *n);
Leaf *rightmost(Node *n);
bool index_empty(const memfile_def& d, int ix);
void drop_tree(memfile_def& d, int ix);
void drop_trees(memfile_def& d);
size_t tree_bytes(const Node *n, const IndexShape& ix);

// The current lists and the definition the running call works on.
MemfileLists& lists();
memfile_def *&running_def();

}  // namespace memfile
}  // namespace kor
