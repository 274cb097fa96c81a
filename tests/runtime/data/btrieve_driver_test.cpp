// The record-manager driver on real files: positioning and its slot
// states, byte order in the file, partial updates, statistics, saved
// images and positions, limits, key order of the numeric types, locks
// held by another process, and the idle pump.
#include "tests/runtime/data/driver_fixture.h"
#include "tests/runtime/data/recman_child.h"

namespace drv_test {
namespace {

// Records of id (2-byte signed), name (10 characters) and amount (4-byte
// signed); index 1 the id, unique; index 2 the name, duplicates allowed.
struct People {
  ObjectTable t;
  uint32_t id, name, amount;
  People() {
    // The fields lie one after another without padding, at offsets 0, 2 and 12, for a length of
    // 16. rec() and the tests use these offsets as plain numbers, so a change of field order or
    // width must be made there too.
    id = t.field("id", int16_signed);
    name = t.field("name", 10);
    amount = t.field("amount", int32_signed);
    t.key(1, false, {id});
    t.key(2, true, {name});
  }
  Record rec(int64_t i, const std::string& n = "", int64_t a = 0) const {
    Record r(t.length);
    r.put(0, i, 2);
    r.text(2, n, 10);
    r.put(12, a, 4);
    return r;
  }
};

class BtrieveTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The object table has to be published before the driver is called, since open works from the
    // published description of fields and keys.
    people.t.publish();
    path = dir / "people";
    handle = open(people.t, path, open_create);
    ASSERT_GE(handle, 0) << io_error_text(-1);
  }
  void insert(int64_t id, const std::string& name = "", int64_t amount = 0) {
    Record r = people.rec(id, name, amount);
    ASSERT_EQ(call(people.t, op_insert, 0, handle, r.data(), people.t.length), 0) << io_error_text(-1);
  }
  // A read; the id read, or -status.
  int64_t read(uint32_t flags, int64_t key = 0, int key_no = 1) {
    // The key goes into the id field of the buffer, where a keyed read looks for it; modes such as
    // first and next go by position instead. Test ids have to be positive, or an id could not be
    // told from a negated status.
    Record r = people.rec(key);
    if (call(people.t, op_read, flags, handle, r.data(), people.t.length, key_no) != 0)
      return -iserrno;
    return r.get(0, 2);
  }
  // Unlike read(), this gives the status with its own sign and 0 for success, so the same end of
  // file is 110 in a start step and -110 in a read step.
  int start(uint32_t flags, int64_t key = 0) {
    Record r = people.rec(key);
    return call(people.t, op_start, flags, handle, r.data(), people.t.length) == 0 ? 0 : iserrno;
  }

  People people;
  std::string path;
  int handle = -1;
};

// One step of a positioning scenario: start or read with the flags (and
// the key value), and the id it must give (or -status).
struct Step {
  int op;
  uint32_t flags;
  int64_t key;
  int64_t expect;
};

// The position lies on a record or in a gap between records. After a start that found its key,
// next returns that record instead of stepping over it; after a failed read of key 15 the position
// is between 10 and 20, so next gives 20. Running off either end keeps a position from which the
// walk can turn back.
TEST_F(BtrieveTest, PositioningFollowsTheSlotStates) {
  for (int id : {10, 20, 30}) insert(id);
  const struct {
    const char *what;
    std::vector<Step> steps;
  } cases[] = {
      {"start first, next: the first",
       {{op_start, mode_first, 0, 0}, {op_read, mode_next, 0, 10}, {op_read, mode_next, 0, 20}}},
      {"start last: next ends, previous gives the last",
       {{op_start, mode_last, 0, 0}, {op_read, mode_next, 0, -110}, {op_read, mode_prev, 0, 30},
        {op_read, mode_prev, 0, 20}}},
      {"missing key: 111, then next is the next greater",
       {{op_read, 0, 15, -111}, {op_read, mode_next, 0, 20}, {op_read, mode_next, 0, 30}}},
      {"key past the end: 111, then previous is the last",
       {{op_read, 0, 99, -111}, {op_read, mode_prev, 0, 30}}},
      {"start at a key, next returns the record found",
       {{op_start, 0, 20, 0}, {op_read, mode_next, 0, 20}}},
      {"start after a key", {{op_start, mode_after, 20, 0}, {op_read, mode_next, 0, 30}}},
      {"start before a key, previous returns it",
       {{op_start, mode_before, 20, 0}, {op_read, mode_prev, 0, 10}}},
      {"start before the first: previous ends",
       {{op_start, mode_before, 10, 110}, {op_read, mode_prev, 0, -110}, {op_read, mode_next, 0, 10}}},
      {"first and last", {{op_read, mode_last, 0, 30}, {op_read, mode_first, 0, 10}}},
      {"current reads the record again",
       {{op_read, 0, 20, 20}, {op_read, mode_current, 0, 20}, {op_read, mode_next, 0, 30}}},
      {"next past the end, then previous",
       {{op_read, 0, 30, 30}, {op_read, mode_next, 0, -110}, {op_read, mode_prev, 0, 30}}},
      {"fresh open: next is the first", {{op_close, 0, 0, 0}, {op_open, 0, 0, 0}, {op_read, mode_next, 0, 10}}},
  };
  // The scenarios share one open handle and run on from each other, so each must begin with a step
  // that sets the position itself. The last one closes and reopens the file, to see the state
  // before any positioning.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Step& s : c.steps) {
      if (s.op == op_close) {
        ASSERT_EQ(call(people.t, op_close, 0, handle, nullptr, 0), 0);
      } else if (s.op == op_open) {
        // The handle may change on reopening, so it is stored back for the later steps. The
        // failure is fatal because they could not run without it.
        handle = open(people.t, path);
        ASSERT_GE(handle, 0);
      } else if (s.op == op_start) {
        EXPECT_EQ(start(s.flags, s.key), s.expect);
      } else {
        EXPECT_EQ(read(s.flags, s.key), s.expect);
      }
    }
  }
}

TEST_F(BtrieveTest, BinaryFieldsAreLittleEndianInTheFile) {
  insert(1, "ab", 0x01020304);
  ASSERT_EQ(call(people.t, op_close, 0, handle, nullptr, 0), 0);
  // The driver takes the name without its extension and adds .btr itself, while btrdump has to be
  // given the real file name.
  std::string dump = btrdump({"-p", path + ".btr"});
  // id 01 00, "ab" and eight blanks, amount 04 03 02 01.
  EXPECT_NE(dump.find("01 00 61 62 20 20 20 20 20 20 20 20 04 03 02 01"), std::string::npos) << dump;
  handle = open(people.t, path);
  Record r(people.t.length);
  ASSERT_EQ(call(people.t, op_read, mode_first, handle, r.data(), people.t.length), 0);
  // In the program's buffer the most significant byte comes first, so id 1 is 00 01 here although
  // the file holds 01 00.
  EXPECT_EQ(r.bytes[0], 0x00);
  EXPECT_EQ(r.bytes[1], 0x01);
  EXPECT_EQ(r.get(12, 4), 0x01020304);
}

// Every width a binary field has, with a neighbour on each side: in the
// file least significant byte first, back in program order through a
// keyed read, a first and a next (the step into the slot's image) alike.
TEST_F(DriverTest, EveryBinaryWidthTurnsBothWays) {
  ObjectTable t;
  uint32_t key = t.field("k", int16_signed);
  t.field("a", 1);
  t.field("w4", int32_signed);
  t.field("w6", make_type_word(TW_BINARY, true, 12, 0));
  t.field("w8", int64_signed);
  t.field("z", 1);
  t.key(1, false, {key});
  t.publish();
  // The 12-digit binary field takes 6 bytes, from 7 to 13. The one-character field in front puts
  // the 4, 6 and 8 byte values on odd offsets, so the turning of bytes cannot count on alignment.
  ASSERT_EQ(t.offsets, (std::vector<int>{0, 2, 3, 7, 13, 21}));
  int h = open(t, dir / "widths", open_create);
  ASSERT_GE(h, 0) << io_error_text(-1);
  auto make = [&](int k) {
    Record r(t.length);
    r.put(0, k, 2);
    r.text(2, "<", 1);
    // Every byte of a value differs from its neighbours, so a wrong order or width shows. Adding k
    // alters only the last byte: for record 1, 04 becomes 05, 0f becomes 10 and 18 becomes 19.
    r.put(3, 0x01020304 + k, 4);
    r.put(7, 0x0a0b0c0d0e0f + k, 6);
    r.put(13, 0x1112131415161718 + k, 8);
    r.text(21, ">", 1);
    return r;
  };
  for (int k : {1, 2, 3}) {
    Record r = make(k);
    ASSERT_EQ(call(t, op_insert, 0, h, r.data(), t.length), 0) << io_error_text(-1);
  }
  ASSERT_EQ(call(t, op_close, 0, h, nullptr, 0), 0);
  std::string dump = btrdump({"-p", dir / "widths.btr"});
  // Record 1 as the file holds it.
  EXPECT_NE(dump.find("01 00 3c 05 03 02 01 10 0e 0d 0c 0b 0a 19 17 16"), std::string::npos) << dump;
  EXPECT_NE(dump.find("15 14 13 12 11 3e"), std::string::npos) << dump;
  h = open(t, dir / "widths");
  ASSERT_GE(h, 0);
  Record keyed = make(2);
  ASSERT_EQ(call(t, op_read, 0, h, keyed.data(), t.length), 0);
  EXPECT_EQ(keyed.bytes, make(2).bytes);
  const uint32_t walk[] = {mode_first, mode_next, mode_next};
  for (int k = 1; k <= 3; k++) {
    SCOPED_TRACE(k);
    // A new buffer for each step, so that no bytes are left over from the record before.
    Record r(t.length);
    ASSERT_EQ(call(t, op_read, walk[k - 1], h, r.data(), t.length), 0);
    EXPECT_EQ(r.bytes, make(k).bytes);
  }
}

TEST_F(BtrieveTest, FieldListReadsAndUpdatesTouchOnlyThoseFields) {
  insert(7, "seven", 70);
  uint32_t only_amount = people.t.field_list({people.amount});
  // The field list is added after SetUp published the table, so the table has to be published
  // again before the list can be used.
  people.t.publish();
  Record r = people.rec(7);
  ASSERT_EQ(call(people.t, op_read, 0, handle, r.data(), people.t.length), 0);
  // Both fields are changed in the buffer, but the update names only the amount. The name in the
  // file must therefore stay "seven".
  r.text(2, "changed", 10);
  r.put(12, 71, 4);
  ASSERT_EQ(call(people.t, op_update, 0, handle, r.data(), people.t.length, 1, only_amount), 0);

  Record got = people.rec(7);
  ASSERT_EQ(call(people.t, op_read, 0, handle, got.data(), people.t.length), 0);
  EXPECT_EQ(got.text(2, 10), "seven     ");
  EXPECT_EQ(got.get(12, 4), 71);

  // A read through the list fills only the amount.
  Record part = people.rec(7, "untouched", 0);
  ASSERT_EQ(call(people.t, op_read, 0, handle, part.data(), people.t.length, 1, only_amount), 0);
  EXPECT_EQ(part.text(2, 10), "untouched ");
  EXPECT_EQ(part.get(12, 4), 71);
}

TEST_F(BtrieveTest, UpdateDeleteAndDuplicates) {
  insert(1, "same");
  insert(2, "same");
  Record dup = people.rec(1, "other");
  EXPECT_EQ(call(people.t, op_insert, 0, handle, dup.data(), people.t.length), -1);
  // Status 100 reports the duplicate in unique index 1. The differing name shows that the id alone
  // causes the refusal.
  EXPECT_EQ(iserrno, 100);
  EXPECT_EQ(read(0, 1), 1);
  // Delete takes no key or buffer: it removes the current record, which the read just before has
  // set to id 1. Without that read there would be nothing to say which record is meant.
  ASSERT_EQ(call(people.t, op_delete, 0, handle, nullptr, 0), 0);
  EXPECT_EQ(read(0, 1), -111);
  // Index 2 allows duplicates: both names read in order.
  Record byname = people.rec(0, "same");
  ASSERT_EQ(call(people.t, op_read, 0, handle, byname.data(), people.t.length, 2), 0);
  // Id 1 is gone, so the first record found under the shared name is now 2.
  EXPECT_EQ(byname.get(0, 2), 2);
}

TEST_F(BtrieveTest, StatGivesTheFileAndEachIndex) {
  insert(1);
  stat_record s{};
  // The index number selects the answer: 0 fills a stat_record for the whole file, and 1 or 2
  // fills a key_desc for that index. Numbers outside the file's indexes, such as 3 and -1, are
  // refused.
  ASSERT_EQ(call(people.t, op_stat, 0, handle, &s, 0, 0), 0);
  EXPECT_EQ(s.n_indexes, 2);
  EXPECT_EQ(s.record_length, 16);
  EXPECT_EQ(s.reserved, 0);
  // The number of records is given as -1 even though one was inserted, so callers cannot use this
  // field as a count.
  EXPECT_EQ(s.n_records, -1);

  key_desc k{};
  ASSERT_EQ(call(people.t, op_stat, 0, handle, &k, 0, 2), 0);
  EXPECT_EQ(k.dups_allowed, 1);
  EXPECT_EQ(k.n_segments, 1);
  EXPECT_EQ(k.seg[0].offset, 2);
  EXPECT_EQ(k.seg[0].length, 10);
  EXPECT_EQ(k.seg[0].seg_type, 0);
  const int16_t *words = reinterpret_cast<const int16_t *>(&k);
  EXPECT_EQ(words[26], 10);  // the segment total in the 27th word

  ASSERT_EQ(call(people.t, op_stat, 0, handle, &k, 0, 1), 0);
  // The same structure is filled again, so a 0 here shows that the 1 left by index 2 was
  // overwritten.
  EXPECT_EQ(k.dups_allowed, 0);
  EXPECT_EQ(call(people.t, op_stat, 0, handle, &k, 0, 3), -1);
  EXPECT_EQ(call(people.t, op_stat, 0, handle, &k, 0, -1), -1);
}

TEST_F(BtrieveTest, SavedImageAndPositions) {
  Record r = people.rec(1);
  EXPECT_EQ(call(people.t, op_restore, 0, handle, r.data(), people.t.length), -1);
  // No record has been read or written yet on this handle, so there is no saved image to give
  // back.
  EXPECT_EQ(iserrno, 112);
  insert(1, "one");
  insert(3, "three");
  ASSERT_EQ(read(0, 3), 3);
  unsigned char at_three[position_size];
  // A read leaves the record's position in the shared position_buffer. It is copied out because
  // later calls use the same buffer.
  std::memcpy(at_three, position_buffer, position_size);
  EXPECT_NE(std::memcmp(at_three, "\0\0\0\0", 4), 0);

  Record scribbled = people.rec(99, "scribble");
  // Restore copies the saved image of the last record read over the caller's buffer, so neither
  // the 99 nor the scribbled name survives.
  ASSERT_EQ(call(people.t, op_restore, 0, handle, scribbled.data(), people.t.length), 0);
  EXPECT_EQ(scribbled.get(0, 2), 3);
  EXPECT_EQ(scribbled.text(2, 10), "three     ");

  ASSERT_EQ(read(mode_first), 1);
  std::memcpy(position_buffer, at_three, position_size);
  // The position is taken from position_buffer, which is why the saved bytes are put back first.
  // No record buffer is passed: the call only moves the position, and the read of the current
  // record then shows where it is.
  ASSERT_EQ(call(people.t, op_get_direct, 0, handle, nullptr, people.t.length), 0);
  EXPECT_EQ(read(mode_current), 3);
  ASSERT_EQ(call(people.t, op_get_position, 0, handle, nullptr, 0), 0);
  EXPECT_EQ(std::memcmp(position_buffer, at_three, position_size), 0);
}

TEST_F(BtrieveTest, UnassignedAndServerOnlyOperationsAreRefused) {
  for (int op : {5, 6, 19, 20, 23, 24, 26, 0, 29}) {
    Record r = people.rec(1);
    // Cleared on each turn, so that a 102 left by the previous operation cannot pass for this
    // one's.
    iserrno = 0;
    EXPECT_EQ(call(people.t, op, 0, handle, r.data(), people.t.length), -1) << op;
    EXPECT_EQ(iserrno, 102) << op;
  }
  Record r = people.rec(1);
  // Handle 57 is within the hundred slots but was never opened, which gives 101 and not the 102 of
  // an unknown operation.
  EXPECT_EQ(call(people.t, op_read, mode_first, 57, r.data(), people.t.length), -1);
  EXPECT_EQ(iserrno, 101);
}

TEST_F(BtrieveTest, OneHundredSlots) {
  // The handle opened in SetUp already takes one slot, so 99 more opens fill the table and the
  // next one fails with 104.
  std::vector<int> handles{handle};
  for (int i = 1; i < 100; i++) {
    int h = open(people.t, path);
    ASSERT_GE(h, 0) << i << ": " << io_error_text(-1);
    handles.push_back(h);
  }
  EXPECT_EQ(open(people.t, path), -1);
  EXPECT_EQ(iserrno, 104);
  ASSERT_EQ(call(people.t, op_close, 0, handles[42], nullptr, 0), 0);
  // The slot just closed is the only free one, so the new handle must have the same number.
  EXPECT_EQ(open(people.t, path), handles[42]);
}

TEST_F(BtrieveTest, RemoveExistsAndTemporaryNames) {
  EXPECT_EQ(call(people.t, op_exists, 0, 0, path.data(), 0), 0);
  ASSERT_EQ(call(people.t, op_close, 0, handle, nullptr, 0), 0);
  ASSERT_EQ(call(people.t, op_remove, 0, 0, path.data(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(path + ".btr"));
  EXPECT_EQ(call(people.t, op_exists, 0, 0, path.data(), 0), -1);
  EXPECT_EQ(iserrno, 2);
  EXPECT_EQ(call(people.t, op_remove, 0, 0, path.data(), 0), -1);
  EXPECT_EQ(iserrno, 2);

  char name[64];
  ASSERT_EQ(call(people.t, op_temp_name, 0, 0, name, sizeof name), 0);
  // rfind with position 0 can match only at the start, so this asks whether the name begins with
  // the temporary directory.
  EXPECT_EQ(std::string(name).rfind(temp_dir(), 0), 0u) << name;
  // Four bytes cannot hold the name, and the driver must refuse with 114 instead of writing past
  // them.
  EXPECT_EQ(call(people.t, op_temp_name, 0, 0, name, 4), -1);
  EXPECT_EQ(iserrno, 114);
}

TEST_F(BtrieveTest, AnotherProcessHoldingARecordOrTheFile) {
  insert(10, "ten");
  // The key is given as the file stores it, 10 as 0a 00. The explicit length 2 is needed because
  // the string would otherwise end at the zero byte.
  rm_test::Holder holder(std::string("\x0a\x00", 2), path + ".btr");
  ASSERT_TRUE(holder.locked);
  EXPECT_EQ(read(mode_lock, 10), -107);
  // The refused lock still moves the position: the slot stands on the record although its contents
  // could not be had with a lock.
  EXPECT_EQ(btrieve_slot_state(handle), slot_on_record);
  EXPECT_EQ(read(0, 10), 10);  // without a lock it can be read

  // The file is open there: it can be neither replaced nor removed.
  ASSERT_EQ(call(people.t, op_close, 0, handle, nullptr, 0), 0);
  handle = -1;
  EXPECT_EQ(open(people.t, path, open_create), -1);
  EXPECT_EQ(iserrno, 107);
  EXPECT_EQ(call(people.t, op_remove, 0, 0, path.data(), 0), -1);
  EXPECT_EQ(iserrno, 107);
  // Ending the other process releases the file, and only then can the create succeed.
  holder.kill_it();
  handle = open(people.t, path, open_create);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(read(mode_first), -110);  // replaced: empty
}

TEST_F(BtrieveTest, UpdateWithLockKeepsTheRecordLocked) {
  insert(10, "ten");
  ASSERT_EQ(read(mode_lock, 10), 10);
  Record r = people.rec(10, "ten", 5);
  ASSERT_EQ(call(people.t, op_update, mode_lock, handle, r.data(), people.t.length), 0);
  // The attempt has to come from another process, because this one owns the lock. It fails while
  // the updated record is held and gives 0 after the unlock below.
  EXPECT_EQ(rm_test::in_other_process("lock:" + rm_test::hex(std::string("\x0a\x00", 2)), path + ".btr"),
            recman_record_locked);
  ASSERT_EQ(call(people.t, op_unlock, 0, handle, nullptr, 0), 0);
  EXPECT_EQ(rm_test::in_other_process("lock:" + rm_test::hex(std::string("\x0a\x00", 2)), path + ".btr"), 0);
}

TEST_F(BtrieveTest, TransactionsCommitAndAbort) {
  ASSERT_EQ(call(people.t, op_begin, 0, 0, nullptr, 0), 0);
  insert(1);
  ASSERT_EQ(call(people.t, op_abort, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(read(0, 1), -111);

  ASSERT_EQ(call(people.t, op_begin, 0, 0, nullptr, 0), 0);
  insert(2);
  // A file written in the transaction cannot be closed before its end.
  EXPECT_EQ(call(people.t, op_close, 0, handle, nullptr, 0), -1);
  EXPECT_EQ(iserrno, -41);
  // The refused close must leave the slot in use, or the commit and the read that follow would
  // have lost their file.
  EXPECT_NE(btrieve_slot_state(handle), slot_free);
  ASSERT_EQ(call(people.t, op_commit, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(read(0, 2), 2);
  EXPECT_EQ(call(people.t, op_commit, 0, 0, nullptr, 0), -1);  // none in progress
  EXPECT_EQ(iserrno, -39);
}

// Numeric keys: the order reads give back.
class KeyOrderTest : public DriverTest {};

TEST_F(KeyOrderTest, NumericKeysReadInTheirFileOrder) {
  const struct {
    const char *what;
    uint16_t type;
    std::vector<int64_t> values;    // inserted, in this order
    std::vector<int64_t> expected;  // read back by the key
  } cases[] = {
      {"2-byte signed", int16_signed, {5, -3, 0}, {-3, 0, 5}},
      {"4-byte signed", int32_signed, {100000, -100000, 1}, {-100000, 1, 100000}},
      {"8-byte signed", int64_signed, {1, -1, 0}, {-1, 0, 1}},
      {"8-byte without the sign bit: read as signed all the same",
       make_type_word(TW_BINARY, false, 18, 0), {1, -1}, {-1, 1}},
      {"2-byte unsigned", int16_unsigned, {65535, 1, 256}, {1, 256, 65535}},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectTable t;
    uint32_t f = t.field("n", c.type);
    t.key(1, false, {f});
    t.publish();
    int size = value_size(c.type);
    // Each case gets a file of its own, keys0, keys1 and so on, because the key type differs from
    // case to case.
    int h = open(t, dir / ("keys" + std::to_string(file++)), open_create);
    ASSERT_GE(h, 0) << io_error_text(-1);
    for (int64_t v : c.values) {
      Record r(t.length);
      r.put(0, v, size);
      ASSERT_EQ(call(t, op_insert, 0, h, r.data(), t.length), 0) << v;
    }
    // get() extends the sign, so a stored 65535 comes back as -1 and the mask 0xFFFF turns it into
    // 65535 again. Eight-byte values are left as they are: they are expected in signed order, and
    // a shift by 64 bits would be undefined.
    bool is_unsigned = size < 8 && !tw_signed(c.type);
    std::vector<int64_t> got;
    Record r(t.length);
    for (uint32_t flags = mode_first; call(t, op_read, flags, h, r.data(), t.length) == 0; flags = mode_next)
      got.push_back(is_unsigned ? r.get(0, size) & ((int64_t(1) << (8 * size)) - 1) : r.get(0, size));
    EXPECT_EQ(got, c.expected);
    // The loop ends on any failure, so this makes sure that it was the end of the file and not
    // some other error.
    EXPECT_EQ(iserrno, 110);
    call(t, op_close, 0, h, nullptr, 0);
  }
}

// Signed zoned key fields are compared as bytes: a negative value, whose
// last digit carries the high bits, sorts after the positive ones.
TEST_F(KeyOrderTest, SignedZonedKeysSortAsBytes) {
  ObjectTable t;
  uint32_t f = t.field("z", zoned3_signed);
  t.key(1, false, {f});
  t.publish();
  int h = open(t, dir / "zoned", open_create);
  ASSERT_GE(h, 0);
  // The negative value is inserted first, so the expected order cannot simply be the order of
  // insertion. All three start with "00"; the last byte decides, and F5 is greater than 33 and 37.
  for (const char *v : {"00\xF5", "003", "007"}) {  // -5, 3, 7
    Record r(3);
    std::memcpy(r.data(), v, 3);
    ASSERT_EQ(call(t, op_insert, 0, h, r.data(), 3), 0);
  }
  std::vector<std::string> got;
  Record r(3);
  for (uint32_t flags = mode_first; call(t, op_read, flags, h, r.data(), 3) == 0; flags = mode_next)
    got.push_back(r.text(0, 3));
  EXPECT_EQ(got, (std::vector<std::string>{"003", "007", "00\xF5"}));
  std::string dump = btrdump({"-s", dir / "zoned.btr"});
  EXPECT_NE(dump.find("flags 0x0106"), std::string::npos) << dump;  // numeric, string type
}

// The idle pump: once every 101 calls, when 2000 ms have passed.
class CountingGui : public kor_test::RecordingGui {
 public:
  int pumps = 0;
  void gui_idle_pump() override { pumps++; }
};

TEST_F(DriverTest, IdlePumpOnTheHundredAndFirstCall) {
  const struct {
    int64_t clock_ms;
    int calls;
    int pumps;
  } cases[] = {
      {2500, 100, 0},
      {2500, 101, 1},
      {2000, 101, 0},
      {2500, 202, 1},  // the second run of 101 comes within 2000 ms of the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.calls) + " calls at " + std::to_string(c.clock_ms));
    // Clears the driver's count of calls and the time of its last pump, so that each case starts
    // from nothing. At exactly 2000 ms no pump is due yet; more time has to have passed.
    btrieve_forget_state();
    CountingGui g;
    GuiServices *old = set_gui(&g);
    g.advance(c.clock_ms);
    std::string name = dir / "none";
    // Asking for a file that does not exist needs no open handle, yet it counts as a call like
    // others.
    for (int i = 0; i < c.calls; i++)
      btrieve_driver(op_exists, 0, 0, name.data(), 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(g.pumps, c.pumps);
    // The counting object lives only for this turn of the loop, so the former services must be put
    // back before it is destroyed.
    set_gui(old);
  }
}

TEST_F(DriverTest, RefusedBeforeAnyBufferIsTouched) {
  ObjectTable big;
  // The fields add up to 2047 + 2047 + 3 = 4097 bytes, which is refused with 132 before a file is
  // created.
  uint32_t f = big.field("a", 2047);
  big.field("b", 2047);
  big.field("c", 3);
  big.key(1, false, {f});
  big.publish();
  EXPECT_EQ(open(big, dir / "big", open_create), -1);
  EXPECT_EQ(iserrno, 132);
  EXPECT_FALSE(std::filesystem::exists(dir / "big.btr"));

  ObjectTable wide;
  // Here the record is short enough but the key is not: its two parts make 200 + 56 = 256 bytes.
  uint32_t a = wide.field("a", 200), b = wide.field("b", 56);
  wide.key(1, false, {a, b});
  wide.publish();
  EXPECT_EQ(open(wide, dir / "wide", open_create), -1);
  EXPECT_EQ(iserrno, 103);

  ObjectTable many;
  std::vector<uint32_t> fields;
  for (int i = 0; i < 51; i++) fields.push_back(many.field("f" + std::to_string(i), int16_signed));
  for (int k = 0; k < 17; k++) {
    uint32_t key = many.b.add_key(many.object, k + 1, 1);
    // Each of the 17 indexes takes the next three fields, from 0 to 2 for the first up to 48 to 50
    // for the last, so all 51 fields are used once.
    for (int s = 0; s < 3; s++) many.b.add_key_field(key, fields[size_t(k * 3 + s)]);
  }
  many.publish();
  EXPECT_EQ(open(many, dir / "many", open_create), -1);
  EXPECT_STREQ(io_error_text(-1), "BTRIEVE error 26 - Number of keys");
}

// The network guard.
TEST(NetworkFileSystems, ClassifiedByTheirType) {
  const struct {
    long type;
    bool network;
  } cases[] = {
      {0x6969, true},      {0x517B, true},     {long(0xFF534D42), true}, {long(0xFE534D42), true},
      {0x5346414F, true},  {0x00C36400, true}, {0x01021997, true},       {0x73757245, true},
      {0xEF53, false},     {0x01021994, false}, {0x58465342, false},     {0x9123683E, false},
  };
  for (const auto& c : cases) EXPECT_EQ(network_file_system(c.type), c.network) << std::hex << c.type;
}

TEST_F(DriverTest, NetworkNamesNeedANetworkInstallation) {
  ObjectTable t;
  uint32_t f = t.field("n", int16_signed);
  t.key(1, false, {f});
  t.publish();
  for (const char *name : {"//host/x", "\\\\host\\x"}) {
    EXPECT_EQ(open(t, name), -1) << name;
    EXPECT_EQ(iserrno, 10010);
  }
  std::vector<std::string> boxes = services.screen.calls_of("message_box");
  // Two names were refused but only one box was shown: the message appears once, while the status
  // is set each time.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "message_box|KORVEL|You are not permitted to access a network file without\n"
            "the NETKORVEL environment set!");
  int h = open(t, dir / "local", open_create);
  EXPECT_GE(h, 0) << io_error_text(-1);

  // With a network installation the guard is off: the name is simply not found.
  TempDir local, net;
  setenv("KORVEL", local.path.c_str(), 1);
  setenv("NETKORVEL", net.path.c_str(), 1);
  // The directories found earlier are remembered, as is the driver's own state, so both have to be
  // reset before the new environment counts.
  reset_install_dirs();
  btrieve_forget_state();
  EXPECT_EQ(open(t, "//host/x"), -1);
  EXPECT_EQ(iserrno, 2);
  // Undone in the same way, so that later tests in this process do not work with temporary
  // directories that are about to be removed.
  unsetenv("KORVEL");
  unsetenv("NETKORVEL");
  reset_install_dirs();
}

}  // namespace
}  // namespace drv_test
