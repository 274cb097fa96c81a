// The memory-file driver: leaves filled by ordered inserts, deletes seen by
// other handles, duplicates refused across indexes, the record cache and
// its overflow file, creating again, refused requests, positions, key
// order of signed numbers, and the end of the program that owns the files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/data_hooks.h"
#include "runtime/interp/load/loader.h"
#include "tests/runtime/data/memfile/memfile_fixture.h"

namespace mem_test {
namespace {

class ItemsTest : public MemTest {
 protected:
  void SetUp() override {
    MemTest::SetUp();
    items.t.publish();
    handle = open(items.t, "items", open_create);
    ASSERT_GE(handle, 0);
  }
  // Without a name the record gets "n" and its id, and the last field is ten times the id; later
  // checks rebuild the record from this rule. A negative h stands for the fixture's own handle.
  int insert(int64_t id, const std::string& name = "", int h = -1) {
    Record r = items.rec(id, name.empty() ? "n" + std::to_string(id) : name, id * 10);
    return status(call(items.t, op_insert, 0, h < 0 ? handle : h, r.data(), items.t.length));
  }
  // A read: the id read, or -status.
  int64_t read(uint32_t flags, int h = -1, int64_t key = 0, int key_no = 1) {
    // Ids in these tests are above 0, so a negative result can be told apart as a status: -110 is
    // the end of the file.
    Record r = items.rec(key);
    if (call(items.t, op_read, flags, h < 0 ? handle : h, r.data(), items.t.length, key_no) != 0)
      return -iserrno;
    return r.get(0, 4);
  }
  std::vector<int64_t> read_all(int h, int key_no = 1) {
    std::vector<int64_t> ids;
    Record r = items.rec(0);
    call(items.t, op_start, mode_first, h, r.data(), items.t.length, key_no);
    // Stops at the first result that isn't positive, so an error ends the list as the end of the
    // file does.
    for (int64_t id; (id = read(mode_next, h, 0, key_no)) > 0;) ids.push_back(id);
    return ids;
  }
  memfile_info info(const char *name = "items") {
    memfile_info i;
    EXPECT_TRUE(memfile_inspect(name, i));
    return i;
  }

  Items items;
  int handle = -1;
};

TEST_F(ItemsTest, OrderedInsertsFillTheLeaves) {
  for (int i = 1; i <= 65; i++) ASSERT_EQ(insert(i), 0);
  // A leaf holds 64 entries. The 65th, coming at the end, opens a new leaf and leaves the first
  // one full, where splitting in half would give about 32 and 33.
  EXPECT_EQ(info().leaves[0], (std::vector<int>{64, 1}));
  EXPECT_EQ(info().leaves[1].size(), 2u);

  ASSERT_EQ(status(call(items.t, op_open, open_create, 0, const_cast<char *>("down"), 100)), 0);
  // The call above reports just its status, so the handle is worked out: numbers are given in
  // rising order and this is the second open.
  int down = int(handle + 1);
  for (int i = 65; i >= 1; i--) ASSERT_EQ(insert(i, "", down), 0);
  // Descending inserts do the same at the other end: the 65th entry goes into a new leaf in front
  // of the full one.
  EXPECT_EQ(info("down").leaves[0], (std::vector<int>{1, 64})) << "split at the start";
  std::vector<int64_t> ids = read_all(down);
  ASSERT_EQ(ids.size(), 65u);
  for (int i = 0; i < 65; i++) EXPECT_EQ(ids[size_t(i)], i + 1);
}

TEST_F(ItemsTest, DeletingTheOnlyRecordLeavesAnEmptyRoot) {
  ASSERT_EQ(insert(7), 0);
  ASSERT_EQ(read(mode_first), 7);
  ASSERT_EQ(status(call(items.t, op_delete, 0, handle, nullptr, 0)), 0);
  EXPECT_EQ(info().leaves[0], (std::vector<int>{0}));
  EXPECT_EQ(info().depth[0], 1);
  // The handle lost its place with the only record, so both directions report the end, and a
  // second delete has no current record.
  EXPECT_EQ(read(mode_next), -110);
  EXPECT_EQ(read(mode_prev), -110);
  EXPECT_EQ(status(call(items.t, op_delete, 0, handle, nullptr, 0)), 112);
  // The freed number is taken again.
  ASSERT_EQ(insert(8), 0);
  // After an insert position_buffer holds the number of the new record.
  int32_t n = 0;
  std::memcpy(&n, position_buffer, 4);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(read(mode_first), 8);
}

TEST_F(ItemsTest, AHandleOnADeletedRecordReadsItsNeighbours) {
  for (int i = 1; i <= 130; i++) ASSERT_EQ(insert(i), 0);
  int other = open(items.t, "items");
  ASSERT_GE(other, 0);
  // Records in the middle of a leaf, at its end, at the start of the next
  // one, and the very last.
  for (int64_t r : {5, 64, 65, 130}) {
    SCOPED_TRACE(r);
    ASSERT_EQ(read(0, handle, r), r);
    ASSERT_EQ(read(0, other, r), r);
    ASSERT_EQ(status(call(items.t, op_delete, 0, other, nullptr, 0)), 0);
    int64_t successor = r == 130 ? -110 : r + 1;
    // The handle was on r when the other one deleted it. It must neither skip r + 1 nor read from
    // the removed entry.
    EXPECT_EQ(read(mode_next), successor);
    // The second half goes the other way: the handle waits on r - 1 while r is put back through
    // the other one, and its next read has to find the new entry, also where r - 1 and r are in
    // different leaves.
    ASSERT_EQ(read(0, handle, r - 1), r - 1);
    ASSERT_EQ(read(0, other, r - 1), r - 1);
    Record back = items.rec(r, "n" + std::to_string(r), r * 10);
    ASSERT_EQ(status(call(items.t, op_insert, 0, other, back.data(), items.t.length)), 0);
    EXPECT_EQ(read(mode_next), r) << "the handle on " << r - 1 << " reads the record put back";
  }
  EXPECT_EQ(read_all(handle).size(), 130u);
}

TEST_F(ItemsTest, ADeletedRecordsReaderGoesOnFromItsPlace) {
  for (int i = 1; i <= 5; i++) ASSERT_EQ(insert(i), 0);
  int other = open(items.t, "items");
  ASSERT_EQ(read(0, handle, 3), 3);
  ASSERT_EQ(read(0, other, 3), 3);
  ASSERT_EQ(status(call(items.t, op_delete, 0, other, nullptr, 0)), 0);
  // With 3 deleted the handle stands between 2 and 4, so going back gives 2 and nothing is passed
  // over.
  EXPECT_EQ(read(mode_prev), 2);
  ASSERT_EQ(read(0, handle, 3 + 1), 4);
  ASSERT_EQ(read(0, other, 4), 4);
  ASSERT_EQ(status(call(items.t, op_delete, 0, other, nullptr, 0)), 0);
  // After the delete the handle has no current record, so neither an update nor a read of the
  // current record may fall on its neighbour 5.
  EXPECT_EQ(status(call(items.t, op_update, 0, handle, items.rec(4).data(), 100)), 112);
  EXPECT_EQ(read(mode_current), -112) << "a deleted record is not found again";
}

class UniqueNamesTest : public ItemsTest {
 protected:
  // The table is replaced in the constructor, which runs before SetUp publishes it and creates the
  // file.
  UniqueNamesTest() { items = Items(true); }
};

TEST_F(UniqueNamesTest, ADuplicateInTheSecondIndexLeavesNoTrace) {
  ASSERT_EQ(insert(1, "alpha"), 0);
  ASSERT_EQ(insert(2, "beta"), 0);
  EXPECT_EQ(insert(3, "alpha"), 100);
  // The id index comes first and had taken 3 before the name was refused, so the entry must have
  // been removed again. The leaf count of 2 below shows the same.
  EXPECT_EQ(read(0, handle, 3), -111);
  EXPECT_EQ(read_all(handle), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(info().leaves[0], (std::vector<int>{2}));
  // Its number went back to the free list.
  ASSERT_EQ(insert(4, "gamma"), 0);
  int32_t n = 0;
  std::memcpy(&n, position_buffer, 4);
  EXPECT_EQ(n, 3);
  // An update that would duplicate leaves the record as it was.
  ASSERT_EQ(read(0, handle, 2), 2);
  Record r = items.rec(2, "alpha", 20);
  EXPECT_EQ(status(call(items.t, op_update, 0, handle, r.data(), 100)), 100);
  EXPECT_EQ(read(0, handle, 2), 2);
  // The refused update left beta in the name index: in the order alpha, beta, gamma the ids are 1,
  // 2 and 4.
  EXPECT_EQ(read_all(handle, 2), (std::vector<int64_t>{1, 2, 4}));
}

TEST_F(ItemsTest, TheCacheSpillsTheLeastRecentlyUsedRecord) {
  for (int i = 1; i <= 200; i++) ASSERT_EQ(insert(i), 0);
  // The cache is exactly full here, and filling it doesn't create the overflow file.
  memfile_info before = info();
  EXPECT_EQ(before.cache_max, 200);
  EXPECT_EQ(before.cache_pages, 200);
  EXPECT_TRUE(before.overflow_name.empty());
  ASSERT_EQ(insert(201), 0);
  memfile_info after = info();
  EXPECT_EQ(after.cache_pages, 200);
  ASSERT_FALSE(after.overflow_name.empty());
  EXPECT_EQ(after.overflow_name.rfind(temp_dir() + "/MEM", 0), 0u) << after.overflow_name;
  struct stat st;
  ASSERT_EQ(stat(after.overflow_name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One record was pushed out by the 201st insert. It is number 1, the one unused for longest, and
  // the file is just its 100 bytes.
  EXPECT_EQ(st.st_size, 100) << "record 1 at offset 0";
  std::ifstream f(after.overflow_name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Record first = items.rec(1, "n1", 10);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<char *>(first.data()), 100));
  // Reading record 1 back takes a place in the full cache, so another record has to leave it.
  Record r = items.rec(1);
  ASSERT_EQ(status(call(items.t, op_read, 0, handle, r.data(), 100)), 0);
  EXPECT_EQ(r.bytes, first.bytes);
  // Many more records: the cache keeps its maximum, each record comes back.
  for (int i = 202; i <= 1500; i++) ASSERT_EQ(insert(i), 0);
  for (int i = 1; i <= 1500; i += 97) {
    Record back = items.rec(i);
    ASSERT_EQ(status(call(items.t, op_read, 0, handle, back.data(), 100)), 0);
    EXPECT_EQ(back.bytes, items.rec(i, "n" + std::to_string(i), i * 10).bytes);
  }
  EXPECT_EQ(info().cache_peak, 200);
  // A spilled record lies at (n - 1) x 100.
  std::ifstream spilled(after.overflow_name, std::ios::binary);
  // Nothing was deleted, so record numbers equal ids, and number 700 begins at 699 x 100 = 69900.
  spilled.seekg((700 - 1) * 100);
  std::string at700(100, '\0');
  spilled.read(at700.data(), 100);
  Record r700 = items.rec(700, "n700", 7000);
  EXPECT_EQ(at700, std::string(reinterpret_cast<char *>(r700.data()), 100));
  // Removing the file deletes its overflow file.
  ASSERT_EQ(status(call(items.t, op_close, 0, handle, nullptr, 0)), 0);
  ASSERT_EQ(status(call(items.t, op_remove, 0, 0, const_cast<char *>("items"), 0)), 0);
  EXPECT_NE(access(after.overflow_name.c_str(), F_OK), 0);
  EXPECT_EQ(memfile_exists("items"), 0);
}

// A file asked to keep more records in its cache keeps them all without
// an overflow file; asking for fewer than its own maximum changes nothing.
TEST_F(ItemsTest, AReservedCacheKeepsItsRecordsInMemory) {
  // The maximum can be raised but not lowered: 50 is accepted and leaves it at 200.
  EXPECT_EQ(memfile_reserve_cache(handle, 50), 0);
  EXPECT_EQ(info().cache_max, 200);
  EXPECT_EQ(memfile_reserve_cache(handle, 1000), 0);
  EXPECT_EQ(memfile_reserve_cache(31000, 1000), st_not_open);
  for (int i = 1; i <= 1000; i++) ASSERT_EQ(insert(i), 0);
  memfile_info i = info();
  EXPECT_EQ(i.cache_max, 1000);
  EXPECT_EQ(i.cache_pages, 1000);
  EXPECT_TRUE(i.overflow_name.empty()) << i.overflow_name;
  // The raised limit is still a limit, and the next record beyond it starts an overflow file.
  ASSERT_EQ(insert(1001), 0);
  EXPECT_FALSE(info().overflow_name.empty());
  EXPECT_EQ(read_all(handle).size(), 1001u);
}

TEST_F(ItemsTest, CreatingAgainEmptiesOrRefuses) {
  for (int i = 1; i <= 3; i++) ASSERT_EQ(insert(i), 0);
  int other = open(items.t, "items");
  ASSERT_EQ(read(mode_first, other), 1);
  int again = open(items.t, "items", open_create);
  ASSERT_GE(again, 0);
  // The handle opened earlier is still valid after the file was emptied, but its record is gone,
  // so it reads the end instead of record 1.
  EXPECT_EQ(read(mode_next, other), -110);
  EXPECT_EQ(read_all(handle).size(), 0u);

  ObjectTable small('M');
  uint32_t code = small.field("code", 6);
  small.key(1, false, {code});
  small.publish();
  // While handles are open the file can't take on another record layout, so creating gives 17. A
  // plain open with a layout that doesn't match gives 105, whether or not the file is in use.
  EXPECT_EQ(open(small, "items", open_create), -17);
  EXPECT_EQ(open(small, "items"), -105);
  // Once nothing has it open, another layout replaces it.
  for (int h : {handle, other, again}) ASSERT_EQ(status(call(small, op_close, 0, h, nullptr, 0)), 0);
  int h = open(small, "items", open_create);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info().record_length, 6);
  // The table of the items is published again because small was published in between.
  items.t.publish();
  EXPECT_EQ(open(items.t, "items"), -105);
}

TEST_F(ItemsTest, RefusedRequests) {
  ObjectTable huge('M');
  // The sizes add up to 4097, one byte over the limit. The size is part of the name to keep the
  // field names apart.
  for (int size : {2000, 2001, 96}) huge.field("text" + std::to_string(size), uint16_t(size));
  ObjectTable tiny('M');
  uint32_t c = tiny.field("c", 1);
  tiny.key(1, false, {c});
  struct Case {
    const char *what;
    ObjectTable *t;
    std::string name;
    uint32_t flags;
    int status;
  } cases[] = {
      {"no such file", &items.t, "nothing", 0, 2},
      {"an empty name", &items.t, "", open_create, 105},
      {"a record over 4096 bytes", &huge, "huge", open_create, 132},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case publishes its own table just before the open.
    k.t->publish();
    EXPECT_EQ(open(*k.t, k.name, k.flags), -k.status);
  }
  items.t.publish();
  Record r = items.rec(1);
  EXPECT_EQ(status(call(items.t, op_read, mode_next, 999, r.data(), 100)), 101);
  EXPECT_EQ(status(call(items.t, op_close, 0, 999, nullptr, 0)), 101);
  EXPECT_EQ(status(call(items.t, 5, 0, handle, r.data(), 100)), 102);
  EXPECT_EQ(status(call(items.t, op_begin, 0, handle, r.data(), 100)), 102);
  // The table has two keys, so 3 is refused with 102 before any reading. The same call without it
  // gives 110, as the file is empty.
  EXPECT_EQ(status(call(items.t, op_read, mode_next, handle, r.data(), 100, 3)), 102);
  EXPECT_EQ(status(call(items.t, op_read, mode_next, handle, r.data(), 100)), 110);
  EXPECT_EQ(status(call(items.t, op_update, 0, handle, r.data(), 100)), 112);
  EXPECT_EQ(status(call(items.t, op_get_position, 0, handle, nullptr, 0)), 112);
  // A record below 4 bytes takes 4.
  tiny.publish();
  // The table's one field is a single byte long; the file rounds the record up to 4.
  int t = open(tiny, "tiny", open_create);
  ASSERT_GE(t, 0);
  memfile_info i;
  ASSERT_TRUE(memfile_inspect("tiny", i));
  EXPECT_EQ(i.record_length, 4);
}

TEST_F(ItemsTest, HandleNumbers) {
  int second = open(items.t, "items"), third = open(items.t, "items");
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 2);
  ASSERT_EQ(status(call(items.t, op_close, 0, second, nullptr, 0)), 0);
  // A freed number isn't reused at once: after 0, 1 and 2, with 1 closed, the next open gets 3.
  // Only when 31999 has been given out does the search go back to the lowest free number.
  EXPECT_EQ(open(items.t, "items"), 3);
  while (open(items.t, "items") < 31999) {
  }
  EXPECT_EQ(open(items.t, "items"), 1) << "above 31999 the lowest free number";
  // Numbers 0 to 31999 are now all taken, 32000 handles in all, so a further open fails with 104.
  EXPECT_EQ(open(items.t, "items"), -104);
  EXPECT_EQ(info().open_handles, 32000);
  ASSERT_EQ(status(call(items.t, op_close_all, 0, 0, nullptr, 0)), 0);
  EXPECT_EQ(info().open_handles, 0);
  // Closing every handle keeps the file and starts the numbering from 0 again.
  EXPECT_EQ(open(items.t, "items"), 0);
}

TEST_F(ItemsTest, PositionsStatisticsAndNames) {
  for (int i = 1; i <= 4; i++) ASSERT_EQ(insert(i), 0);
  ASSERT_EQ(read(0, handle, 3), 3);
  ASSERT_EQ(status(call(items.t, op_get_position, 0, handle, nullptr, 0)), 0);
  int32_t n = 0;
  std::memcpy(&n, position_buffer, 4);
  EXPECT_EQ(n, 3);
  int other = open(items.t, "items");
  // A position belongs to the file and not to a handle or index. Taken through one handle in the
  // id index, it places another one on the same record in the name index.
  ASSERT_EQ(status(call(items.t, op_get_direct, 0, other, nullptr, 0, 2)), 0);
  EXPECT_EQ(read(mode_next, other, 0, 2), 4) << "on record 3 in the name index";
  // No record has number 99, so the direct read is refused with 111.
  n = 99;
  std::memcpy(position_buffer, &n, 4);
  EXPECT_EQ(status(call(items.t, op_get_direct_alt, 0, other, nullptr, 0, 2)), 111);

  stat_record s{};
  ASSERT_EQ(status(call(items.t, op_stat, 0, handle, &s, 0, 0)), 0);
  // The count of indexes is reported as 0 although the table has two keys, and asking about a
  // particular index is refused with 102.
  EXPECT_EQ(s.n_indexes, 0);
  EXPECT_EQ(s.record_length, 100);
  EXPECT_EQ(s.n_records, 4);
  EXPECT_EQ(status(call(items.t, op_stat, 0, handle, &s, 0, 1)), 102);

  char name[40] = {};
  ASSERT_EQ(status(call(items.t, op_temp_name, 0, 0, name, sizeof name)), 0);
  EXPECT_EQ(std::string(name).rfind("/mem/tmp", 0), 0u) << name;
  // Four bytes are too few for a name that begins with /mem/tmp, so the call fails with 114.
  EXPECT_EQ(status(call(items.t, op_temp_name, 0, 0, name, 4)), 114);
  // No lock was taken, and releasing one still succeeds.
  EXPECT_EQ(status(call(items.t, op_unlock, 0, handle, nullptr, 0)), 0);
  EXPECT_EQ(memfile_exists("items"), 1);
  EXPECT_EQ(memfile_exists("other"), 0);
}

TEST_F(ItemsTest, StartsAroundAKey) {
  for (int i : {10, 20, 30}) ASSERT_EQ(insert(i), 0);
  Record k = items.rec(0);
  struct Case {
    uint32_t flags;
    int64_t key;
    int status;
    // For mode_after on 20 the handle stands just after 20, so next gives 30 and previous gives 20
    // itself. The exact start on 25 fails with 111 and still leaves the handle between 20 and 30.
    int64_t next, prev;  // what a read then gives (-110 at an end)
  } cases[] = {
      {0, 20, 0, 20, 10},
      {mode_current, 20, 0, 20, 10},
      {mode_current, 25, 111, 30, 20},
      {mode_after, 20, 0, 30, 20},
      {mode_after, 25, 0, 30, 20},
      {mode_before, 20, 0, 20, 10},
      {mode_prev, 20, 0, 30, 20},
      {mode_after, 30, 0, -110, 30},
      {mode_after, 99, 0, -110, 30},
      {0, 5, 0, 10, -110},
      {mode_first, 0, 0, 10, -110},
      {mode_last, 0, 0, -110, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " key " << c.key);
    // The read moves the handle, so the start is repeated for each direction.
    for (bool forward : {true, false}) {
      k.put(0, c.key, 4);
      EXPECT_EQ(status(call(items.t, op_start, c.flags, handle, k.data(), 100)), c.status);
      EXPECT_EQ(read(forward ? mode_next : mode_prev), forward ? c.next : c.prev);
    }
  }
}

// Zoned keys compare by value here; in an ISAM file they compare by bytes.
TEST(MemfileKeyOrder, SignedZonedKeysSortByValue) {
  ObjectTable mem('M'), isam('I');
  kor_test::RecordingServices services;
  kor::ProgFrame frame;
  kor::init_run_frame(frame);
  const std::vector<double> values{7, -5, 3, -12, 0};
  std::vector<std::vector<double>> orders;
  TempDir dir;
  // The same steps run through both drivers, and the order in which the values come back is the
  // one thing allowed to differ.
  for (ObjectTable *t : {&mem, &isam}) {
    uint32_t z = t->field("z", zoned3_signed);
    t->key(1, true, {z});
    t->publish();
    file_driver drv = find_driver(t == &mem ? 'M' : 'I');
    // The memory file needs just a name, while the ISAM file goes into the temporary directory.
    std::string name = t == &mem ? "zoned" : dir / "zoned";
    int h = drv(op_open, open_create, 0, name.data(), t->length, nullptr, 1, t->obj(), 0);
    ASSERT_GE(h, 0) << io_error_text(-1);
    for (double v : values) {
      Record r(t->length);
      dbl_to_fld(&v, zoned3_signed, r.data());
      ASSERT_EQ(drv(op_insert, 0, h, r.data(), t->length, nullptr, 1, t->obj(), 0), 0);
    }
    std::vector<double> order;
    Record r(t->length);
    for (uint32_t mode = mode_first;
         drv(op_read, mode, h, r.data(), t->length, nullptr, 1, t->obj(), 0) == 0; mode = mode_next) {
      double v = 0;
      fld_to_dbl(r.data(), zoned3_signed, &v);
      order.push_back(v);
    }
    orders.push_back(order);
    drv(op_close, 0, h, nullptr, 0, nullptr, 1, t->obj(), 0);
  }
  EXPECT_EQ(orders[0], (std::vector<double>{-12, -5, 0, 3, 7}));
  // Compared as bytes, the negative values come after the positive ones and run by size, -5 before
  // -12.
  EXPECT_EQ(orders[1], (std::vector<double>{0, 3, 7, -5, -12}));
  // This test has no fixture to tidy up after it. The files are dropped and the current program is
  // cleared before the frame and services, which are local, go out of scope.
  memfile_close_all(true);
  btrieve_driver(op_reset, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  kor::set_program(nullptr);
  select_table_base({});
}

TEST_F(ItemsTest, TheEndOfTheProgramDropsItsFiles) {
  for (int i = 1; i <= 300; i++) ASSERT_EQ(insert(i), 0);
  // With 300 records against a cache of 200 there is an overflow file. Its name is kept to check
  // the disk once the memory file is gone.
  std::string overflow = info().overflow_name;
  ASSERT_FALSE(overflow.empty());
  // Another program's files are its own.
  kor::ProgFrame called;
  // The called frame belongs to the same run and still sees none of the first program's files: the
  // name is looked up per program.
  called.run = &frame;
  kor::set_program(&called);
  EXPECT_EQ(memfile_exists("items"), 0);
  EXPECT_EQ(open(items.t, "items"), -2);
  kor::set_program(&frame);
  EXPECT_EQ(memfile_exists("items"), 1);
  kor::free_program_tables(frame);
  EXPECT_EQ(memfile_exists("items"), 0);
  EXPECT_NE(access(overflow.c_str(), F_OK), 0);
  Record r = items.rec(0);
  // The handle went with the file, so its number is unknown now (101) and doesn't read as an empty
  // file (110).
  EXPECT_EQ(status(call(items.t, op_read, mode_next, handle, r.data(), 100)), 101);
}

// With no descriptor left, the overflow file asks the release hook for one.
std::vector<int> spare_fds;
int releases = 0;
// Gives back one descriptor for each call. The false when none is left tells the caller that
// asking again is useless.
bool release_one() {
  if (spare_fds.empty()) return false;
  close(spare_fds.back());
  spare_fds.pop_back();
  releases++;
  return true;
}

TEST_F(ItemsTest, TheOverflowFileWaitsForAFreedDescriptor) {
  // The cache is filled before descriptors are used up, so the next insert is the one that must
  // create the overflow file.
  for (int i = 1; i <= 200; i++) ASSERT_EQ(insert(i), 0);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Lowering just the soft limit keeps the loop short and allows the old value to be restored at
  // the end.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) spare_fds.push_back(fd);
  // Checked straight after the loop, since another call could overwrite errno. It shows that the
  // opens stopped for want of descriptors and not for some other cause.
  ASSERT_EQ(errno, EMFILE);
  set_release_handle_hook(release_one);
  EXPECT_EQ(insert(201), 0);
  set_release_handle_hook(nullptr);
  EXPECT_GE(releases, 1);
  EXPECT_FALSE(info().overflow_name.empty());
  for (int fd : spare_fds) close(fd);
  spare_fds.clear();
  setrlimit(RLIMIT_NOFILE, &saved);
}

// Memory running out in the middle of an insert drops the file's trees
// and cache and ends the program with the system's message.
TEST_F(ItemsTest, RunningOutOfMemoryEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer reserves its shadow memory up front, so an address-space
  // limit set from the process's size never comes into play.
  GTEST_SKIP() << "the address-space limit can't be applied under the sanitizer";
#endif
  // The child's overflow file goes to a directory of the test's own.
  TempDir dir;
  const char *saved = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate what getenv returned. Afterwards saved serves
  // just to tell whether the variable was set.
  std::string old_tmp = saved ? saved : "";
  setenv("TMPDIR", dir.path.c_str(), 1);
  // The limit holds in the child process alone. It is the child's present size plus 3 MiB, and the
  // endless inserts use that up until an allocation fails. The hook prints the message to stderr,
  // where EXPECT_EXIT looks for it, and leaves with 3.
  EXPECT_EXIT(
      {
        kor::set_data_hooks({nullptr, [](const char *text) {
                               std::fprintf(stderr, "%s\n", text);
                               _exit(3);
                             },
                             nullptr});
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit low;
        getrlimit(RLIMIT_AS, &low);
        low.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (3u << 20);
        setrlimit(RLIMIT_AS, &low);
        for (int i = 1;; i++) insert(i);
      },
      testing::ExitedWithCode(3), "Can't allocate memory \\(errno=12\\)");
  if (saved) setenv("TMPDIR", old_tmp.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST_F(ItemsTest, AFrameThatGoesAwayTakesItsFilesWithIt) {
  std::string overflow;
  {
    kor::ProgFrame called;
    called.run = &frame;
    kor::set_program(&called);
    int h = open(items.t, "mine", open_create);
    ASSERT_GE(h, 0);
    for (int i = 1; i <= 250; i++) ASSERT_EQ(insert(i, "", h), 0);
    memfile_info i;
    ASSERT_TRUE(memfile_inspect("mine", i));
    overflow = i.overflow_name;
    ASSERT_EQ(access(overflow.c_str(), F_OK), 0);
    // The first program becomes current again before the block ends, so that the current program
    // isn't a frame that has been destroyed. Leaving the block then removes the called frame's
    // files.
    kor::set_program(&frame);
  }
  EXPECT_NE(access(overflow.c_str(), F_OK), 0);
  EXPECT_EQ(memfile_exists("items"), 1);
}

// A spilled record that can no longer be read back ends the program.
TEST_F(ItemsTest, ALostOverflowRecordIsAnInternalError) {
  // With 200 places in the cache, the earliest records, 5 among them, have to be read back from
  // the overflow file.
  for (int i = 1; i <= 400; i++) ASSERT_EQ(insert(i), 0);
  std::string overflow = info().overflow_name;
  EXPECT_EXIT(
      {
        kor::set_data_hooks({nullptr, [](const char *text) {
                               std::fprintf(stderr, "%s\n", text);
                               // _exit doesn't flush the streams, so the message is sent out
                               // first.
                               std::fflush(stderr);
                               _exit(3);
                             },
                             nullptr});
        // The overflow file's descriptor now reads nothing and writes nothing.
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
          // With an error code the lookup doesn't throw for a descriptor that can't be resolved;
          // it gives an empty path, which doesn't match. The matching descriptor is replaced in
          // the child process alone, so the parent's overflow file is untouched.
          std::error_code ec;
          if (std::filesystem::read_symlink(e.path(), ec) == overflow)
            dup2(::open("/dev/null", O_RDONLY), std::stoi(e.path().filename()));
        }
        read(0, handle, 5);
      },
      testing::ExitedWithCode(3), "Internal error in find_leaf \\(iserrno=[0-9]+,errno=[0-9]+,recno=[0-9]+\\)");
}

}  // namespace
}  // namespace mem_test
