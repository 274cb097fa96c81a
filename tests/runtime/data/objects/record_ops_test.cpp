// Record operations: the update merge with what another handle stored
// meanwhile, field lists in force, the state bits and counters each read,
// positioning and write leaves, and LOOKUP through the second handle.
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

// Runs record operations on a 20-byte record with the code at offset 0, A at 8 and B at 12, and
// checks what they leave behind. A test builds its table entries first, then calls load_objects(),
// create() and put(), since entries added later would not be in the loaded table. Operations work
// through the object's shared record area and its ObjectInfo, where the tests look for flags,
// counters and locks. A second handle, driven by object_call() with buffers of its own, plays
// another user without disturbing that state. LOOKUP is run as a table program through execute().
class Ops : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    cust = add_cust("CUST", 'I', dir + "/cust");
  }
  // A field list of (field, flags) entries.
  uint32_t field_list(std::vector<std::pair<uint32_t, uint16_t>> entries) {
    // Entries are chained through next in the order given, and the head is returned. An empty list
    // gives 0, the value the operations take as no field list.
    uint32_t head = 0, last = 0;
    for (auto [field, flags] : entries) {
      uint32_t e = b.op_alloc(ot::field_list::size);
      b.set(e, ot::field_list::field, field);
      b.set(e, ot::field_list::flags, flags);
      if (last) b.set(last, ot::field_list::next, e);
      else head = e;
      last = e;
    }
    return head;
  }
  // A second handle of the object's file, as another user's.
  int other_handle(uint32_t object) {
    std::string path = dir + "/cust";
    // The call passes -1 because there is no handle yet; the result is the new handle, or negative
    // on failure, which the caller checks.
    return kor::object_call(object, kor::op_open, 0, -1, path.data(), 20, 1, 0);
  }
  std::string other_read(uint32_t object, int h, const std::string& key) {
    // The key is laid over a blank record, as the code field is blank padded. It must not be
    // longer than the 20 bytes.
    unsigned char rec[20];
    std::memset(rec, ' ', 20);
    std::memcpy(rec, key.data(), key.size());
    // A failed read comes back as text, so a comparison by the caller fails with the status in its
    // message.
    if (kor::object_call(object, kor::op_read, 0, h, rec, 20, 1, 0) < 0)
      return "status " + std::to_string(kor::iserrno);
    return std::string(reinterpret_cast<char *>(rec), 20);
  }
  void other_write(uint32_t object, int h, const std::string& key, const std::string& av,
                   const std::string& bv) {
    // Reading first keeps the key and the last four bytes as stored. Both values must be exactly
    // four characters: a shorter one would shrink the string, while the update still passes 20
    // bytes.
    std::string rec = other_read(object, h, key);
    rec.replace(8, 4, av);
    rec.replace(12, 4, bv);
    ASSERT_EQ(kor::object_call(object, kor::op_update, 0, h, rec.data(), 20, 1, 0), 0) << kor::iserrno;
  }
  uint32_t cust = 0;
};

TEST_F(Ops, TheUpdateMergeTable) {
  load_objects();
  create(cust);
  int h = other_handle(cust);
  ASSERT_GE(h, 0);
  // A field the program left alone (n equals r) keeps the stored value, and one only the program
  // changed is written. If both changed it, the update is refused with 10011, except that without
  // strict the same new value on both sides, SSSS and SSSS, is accepted.
  const struct {
    const char *n, *r, *s;  // the program's value, as read, as stored meanwhile
    bool strict;
    int status;
    const char *stored;     // A as stored afterwards
  } cases[] = {
      {"RRRR", "RRRR", "SSSS", false, 0, "SSSS"},     {"RRRR", "RRRR", "SSSS", true, 0, "SSSS"},
      {"NNNN", "RRRR", "RRRR", false, 0, "NNNN"},     {"NNNN", "RRRR", "RRRR", true, 0, "NNNN"},
      {"NNNN", "RRRR", "SSSS", false, 10011, "SSSS"}, {"NNNN", "RRRR", "SSSS", true, 10011, "SSSS"},
      {"SSSS", "RRRR", "SSSS", false, 0, "SSSS"},     {"SSSS", "RRRR", "SSSS", true, 10011, "SSSS"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string key = "M" + std::to_string(++n);
    SCOPED_TRACE(key);
    // The order makes the case: the read fixes the value as read, the other handle then changes
    // the stored record, and only after that does the program change A. B goes from B000 to B999
    // through the other handle in all rows.
    put(cust, key, c.r, "B000");
    ASSERT_EQ(read_key(cust, key), 0);
    other_write(cust, h, key, c.s, "B999");
    std::memcpy(kor::record_area(cust) + 8, c.n, 4);
    // Strict is the call without 0x10000.
    int result = kor::update_object(cust, c.strict ? 0x10000 : 0, nullptr, 0);
    EXPECT_EQ(result == 0 ? 0 : kor::iserrno, c.status);
    std::string stored = other_read(cust, h, key);
    EXPECT_EQ(stored.substr(8, 4), c.stored);
    EXPECT_EQ(stored.substr(12, 4), "B999");  // the other user's change survives
    // No record lock may remain, whether the update was accepted or refused.
    EXPECT_EQ(kor::object_info(cust).lock_state & kor::lock_record, 0);
  }
}

TEST_F(Ops, AnUpdateOutsideTheFieldListInForceWritesNothing) {
  // Both fields can be read under this list, but code has flags 0 and A has 2. The updates below
  // show the difference: one naming A is accepted, one naming code is not.
  uint32_t in_force = field_list({{code, 0}, {a, 2}});
  uint32_t only_a = field_list({{a, 2}}), only_b = field_list({{bf, 2}}), only_code = field_list({{code, 2}});
  load_objects();
  create(cust);
  put(cust, "K0001", "aaaa", "bbbb");
  ASSERT_EQ(kor::position_object(cust, 0x0010, kor::key_buffer(), in_force), 0);
  // B is preset to "keep" so that the read shows whether it touches a field outside the list.
  set_record(cust, "", "", "keep");
  ASSERT_EQ(kor::get_next_prev(cust, 0x0001, nullptr, in_force), 0) << kor::iserrno;
  EXPECT_EQ(record(cust), "K0001   aaaakeep    ");  // only the listed fields are read
  // Without a list the whole record is asked for, and B is not in force.
  EXPECT_NE(kor::get_next_prev(cust, 0x0002, nullptr, 0), 0);
  EXPECT_EQ(kor::iserrno, 10007);

  // A and B are both changed in the record area, so a refused update that still wrote something
  // would show in the final read.
  std::memcpy(kor::record_area(cust) + 8, "AAAA", 4);
  std::memcpy(kor::record_area(cust) + 12, "BBBB", 4);
  for (uint32_t list : {only_b, only_code, uint32_t(0)}) {
    EXPECT_NE(kor::update_object(cust, 0x10000, nullptr, list), 0);
    EXPECT_EQ(kor::iserrno, 10007);
  }
  kor::ObjectInfo& info = kor::object_info(cust);
  ASSERT_EQ(kor::update_object(cust, 0x10000, nullptr, only_a), 0) << kor::iserrno;
  // Dropping the list in force lets read_key() fetch the whole record, B included; with the list
  // still there a read without one ends in 10007.
  info.field_ids.clear();
  ASSERT_EQ(read_key(cust, "K0001"), 0);
  EXPECT_EQ(record(cust), "K0001   AAAAbbbb    ");
}

TEST_F(Ops, EveryOperationLeavesTheStateBitsOfItsOutcome) {
  load_objects();
  create(cust);
  put(cust, "K0001");
  put(cust, "K0002");
  put(cust, "K0003");
  kor::ObjectInfo& info = kor::object_info(cust);
  constexpr uint32_t start = kor::of_at_start, end = kor::of_at_end, fwd = kor::of_read_fwd,
                     back = kor::of_read_back;
  // The comparison is limited to these bits, so other bits in obj_flags cannot fail a step.
  constexpr uint32_t watched = 0x1F00 | start | end | kor::of_lost | kor::of_reverse |
                               kor::of_inserted | kor::of_updated;
  struct Step {
    const char *name;
    std::function<int()> op;
    int status;
    uint32_t flags;
  };
  // The steps depend on their order, as each starts from the position and record the one before
  // left. Moving back from K0001 fails with 110 and leaves no current record, which is why the
  // next three steps give 112. "insert again" finds K0004 still in the record area and gets 100
  // for the duplicate.
  std::vector<Step> steps = {
      {"first", [&] { return kor::position_object(cust, 0x0010, kor::key_buffer(), 0); }, 0,
       start | fwd | back},
      {"next", [&] { return kor::get_next_prev(cust, 0x0001, nullptr, 0); }, 0, fwd},
      {"previous at the start", [&] { return kor::get_next_prev(cust, 0x0002, nullptr, 0); }, 110, start},
      {"current without a record", [&] { return kor::get_current(cust, 0, nullptr, 0); }, 112, start},
      {"update without a record", [&] { return kor::update_object(cust, 0x10000, nullptr, 0); }, 112, start},
      {"delete without a record", [&] { return kor::delete_object(cust); }, 112, start},
      {"last", [&] { return kor::position_object(cust, 0x0020, kor::key_buffer(), 0); }, 0,
       end | kor::of_reverse | fwd | back},
      {"previous", [&] { return kor::get_next_prev(cust, 0x0002, nullptr, 0); }, 0, back | kor::of_reverse},
      {"next past the end", [&] { return kor::get_next_prev(cust, 0x0001, nullptr, 0); }, 110,
       end | kor::of_reverse},
      {"key found", [&] { return read_key(cust, "K0002"); }, 0, fwd | back},
      {"current", [&] { return kor::get_current(cust, 0, nullptr, 0); }, 0, 0},
      {"update", [&] { return kor::update_object(cust, 0x10000, nullptr, 0); }, 0,
       kor::of_did_update | kor::of_updated},
      {"key missing", [&] { return read_key(cust, "K0009"); }, 111, start | end | fwd | back},
      {"insert", [&] {
         set_record(cust, "K0004");
         return kor::insert_object(cust, 0, nullptr);
       }, 0, kor::of_did_insert | kor::of_inserted | start | end},
      {"insert again", [&] { return kor::insert_object(cust, 0, nullptr); }, 100,
       kor::of_inserted | start | end},
      {"key for delete", [&] { return read_key(cust, "K0004"); }, 0, fwd | back},
      {"delete", [&] { return kor::delete_object(cust); }, 0, kor::of_did_delete | start},
  };
  int32_t reads = info.reads;
  uint32_t stamp = info.use_stamp;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // With these bits cleared, the ones found after the step were set by that step. The other
    // watched bits may carry over from earlier steps.
    info.obj_flags &= ~0x1F00u;  // what a screen clears when it has looked
    int result = s.op();
    EXPECT_EQ(result == 0 ? 0 : kor::iserrno, s.status);
    EXPECT_EQ(info.obj_flags & watched, s.flags) << std::hex << (info.obj_flags & watched);
    // Operations refused with 112 are exempt, but other failures, such as 110, 111 and 100, must
    // still raise the stamp.
    if (s.status != 112) {
      EXPECT_GT(info.use_stamp, stamp);
    }
    stamp = info.use_stamp;
  }
  // Failed reads count too: the 9 are four next or previous calls, three key reads, one current
  // and the merge.
  EXPECT_EQ(info.reads - reads, 9);  // the update's merge reads the stored record
  // Three puts, the insert of K0004 and the refused duplicate. The update and delete that ended in
  // 112 are not counted below.
  EXPECT_EQ(info.inserts, 5);
  EXPECT_EQ(info.updates, 1);
  EXPECT_EQ(info.deletes, 1);
  EXPECT_EQ(info.positions, 3);       // the missing key positions at the key
}

TEST_F(Ops, AnInsertIntoAPlainFileOrAMemoryFileIsTheCurrentRecord) {
  uint32_t mem = add_cust("MEM", 'M', dir + "/mem");
  uint32_t text = b.add_object("TXT", 'T', 20, dir + "/lines.txt");
  b.add_record_field(text, code, 0);
  load_objects();
  create(mem);
  put(mem, "K0001");
  put(mem, "K0003");
  ASSERT_EQ(read_key(mem, "K0001"), 0);
  // After K0001 is read and K0002 inserted, the next record must be K0003. Had the position stayed
  // at K0001, K0002 would come back instead.
  put(mem, "K0002");
  kor::ObjectInfo& info = kor::object_info(mem);
  EXPECT_EQ(info.obj_flags & (kor::of_inserted | kor::of_no_current), 0u);
  ASSERT_EQ(kor::get_next_prev(mem, 0x0001, nullptr, 0), 0) << kor::iserrno;
  EXPECT_EQ(record(mem).substr(0, 5), "K0003");

  create(text);
  // The text object has only the code field, so the line is written straight into its record area.
  std::memset(kor::record_area(text), ' ', 20);
  std::memcpy(kor::record_area(text), "line one", 8);
  ASSERT_EQ(kor::insert_object(text, 0, nullptr), 0) << kor::iserrno;
  EXPECT_EQ(kor::object_info(text).obj_flags & (kor::of_inserted | kor::of_no_current), 0u);
  EXPECT_FALSE(kor::is_empty_position(kor::object_info(text).saved_position.data()));
}

TEST_F(Ops, OperationsCountInTheCurrentScreensStatistics) {
  uint32_t proc = b.add_proc("main", 3);
  load_objects();
  kor::ScreenFrame screen;
  screen.proc = proc;
  screen.program = &frame;
  // Set before the records are stored, so both puts count in the screen's inserts. The counters
  // are found in frame, which the screen names as its program.
  kor::set_screen_top(&screen);
  create(cust);
  put(cust, "K0001");
  put(cust, "K0002");
  ASSERT_EQ(kor::position_object(cust, 0x0010, kor::key_buffer(), 0), 0);
  ASSERT_EQ(kor::get_next_prev(cust, 0x0001, nullptr, 0), 0);
  ASSERT_EQ(kor::update_object(cust, 0x10000, nullptr, 0), 0);
  ASSERT_EQ(kor::delete_object(cust), 0);
  // The screen is a local variable, so the pointer to it is taken back before the test returns.
  kor::set_screen_top(nullptr);
  const kor::ScreenStats& s = frame.screen_stats[0];
  EXPECT_EQ(s.inserts, 2u);
  EXPECT_EQ(s.updates, 1u);
  EXPECT_EQ(s.deletes, 1u);
  EXPECT_EQ(s.positions, 1u);
  EXPECT_GE(s.reads, 1u);  // the update merge reads too
}

// Adds LOOKUP through a second index to the same object. Tests call two_field_index() and
// lookup_op() before load_objects(), so that the index and the operations are both in the loaded
// table.
class Lookup : public Ops {
 protected:
  // LOOKUP on index 2 (A, B) with the given key values; ON ERROR sets r.
  uint32_t lookup_op(Chain& main, std::vector<std::string> values, int count, uint16_t mode) {
    // The count says how many leading key values a partial lookup uses; the full-key case passes 0
    // along with both values.
    uint32_t acc = access_desc(cust, 2, count, ot::access_desc::LOOKUP | mode, values);
    uint32_t op = b.add_op(main, rc::GET);
    b.set(op, rc::op_first, acc);
    on_error(main, op);
    return op;
  }
  void two_field_index() {
    uint32_t k = b.add_key(cust, 2, 0);
    b.add_key_field(k, a);
    b.add_key_field(k, bf);
  }
};

TEST_F(Lookup, ItLeavesTheRecordPositionAndLocksAndFindsAPartialKey) {
  two_field_index();
  Chain found, partial, missing;
  lookup_op(found, {"AB", "05"}, 0, ot::access_desc::FULL_KEY);
  lookup_op(partial, {"AB"}, 1, ot::access_desc::PARTIAL);
  // "AAB" sorts between the stored "AA" and "AB", so the nearest following entry is K0002. That
  // must not pass for a match, and the lookup has to end in 111.
  lookup_op(missing, {"AAB"}, 1, ot::access_desc::PARTIAL);
  load_objects();
  create(cust);
  put(cust, "K0001", "AA", "01");
  put(cust, "K0002", "AB", "05");
  put(cust, "K0003", "AC", "02");
  // Mode 0x0040 reads K0001 with a record lock, giving the lookups a record, a position and a lock
  // to leave alone.
  ASSERT_EQ(read_key(cust, "K0001", 0x0040), 0);
  std::string before = record(cust);
  kor::ObjectInfo& info = kor::object_info(cust);
  const struct {
    Chain *chain;
    double r;
    const char *key_buffer;
  } cases[] = {{&found, 0, "K0002   AB  05  "}, {&partial, 0, "K0002   AB  05  "}, {&missing, 1, nullptr}};
  for (const auto& c : cases) {
    set_number(r, 0);
    // Wiped so that the K0002 bytes checked below can only come from this lookup. The record found
    // goes to the key buffer, while the record area keeps K0001.
    std::memset(kor::key_buffer(), 0, 20);
    int32_t reads = info.reads;
    EXPECT_FALSE(execute(c.chain->first).ended);
    EXPECT_EQ(number(r), c.r);
    if (c.key_buffer) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(kor::key_buffer()), 16), c.key_buffer);
    } else {
      EXPECT_EQ(kor::iserrno, 111);
    }
    EXPECT_EQ(record(cust), before);
    EXPECT_TRUE(info.lock_state & kor::lock_record);
    // A lookup costs one read, also when nothing is found.
    EXPECT_EQ(info.reads, reads + 1);
  }
  EXPECT_NE(other_process("lock:K0001", btr("cust")), 0);  // the lock is still held
  // The current index is still 1 although the lookups went through index 2, so the next record
  // follows K0001 by code. Moving on to K0002 also releases the lock on K0001, as the last check
  // shows.
  EXPECT_EQ(info.cur_index, 1);
  ASSERT_EQ(kor::get_next_prev(cust, 0x0001, nullptr, 0), 0);
  EXPECT_EQ(record(cust).substr(0, 5), "K0002");
  EXPECT_EQ(other_process("lock:K0001", btr("cust")), 0);
}

TEST_F(Lookup, ALookupHandleThatCannotOpenEndsTheRun) {
  two_field_index();
  // The path leads into a directory the test does not create, so the open fails. The run ends even
  // though lookup_op() attached an ON ERROR branch.
  b.set(cust, ot::object::file_name, b.savetext(dir + "/missing/cust"));
  Chain main;
  lookup_op(main, {"AB", "05"}, 0, 0);
  load_objects();
  Ended e = execute(main.first);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("I/O OPERATION: OPEN (lookup)"), std::string::npos) << last_shown();
}

}  // namespace
}  // namespace records_test

namespace records_test {
namespace {

// file_name and file_version of an object (built-ins 28 and 30).
std::string object_builtin(int code, uint32_t object) {
  kor::stack_clear();
  kor::push_number(double(object));
  kor::exec_services().call_builtin(code, 1);
  const kor::stack_item& e = kor::stack_top_item();
  // The text is copied by the length held in the type bits, which keeps a single blank as a
  // result. The copy must be made before the stack is cleared, since e refers to an item on it.
  std::string out(reinterpret_cast<const char *>(e.text), e.type & kor::TW_ALPHA_LEN);
  kor::stack_clear();
  return out;
}

TEST_F(Ops, FileNameAndVersionFollowTheObjectsOverride) {
  b.set(cust, ot::object::version_char, '3');
  load_objects();
  EXPECT_EQ(object_builtin(28, cust), dir + "/cust");
  EXPECT_EQ(object_builtin(30, cust), "3");
  kor::ObjectInfo& info = kor::object_info(cust);
  // The override wins over the table's file name. With of_no_version set, the version reads as one
  // blank although the table still holds '3'.
  info.name_override = dir + "/other";
  info.obj_flags |= kor::of_no_version;
  EXPECT_EQ(object_builtin(28, cust), dir + "/other");
  EXPECT_EQ(object_builtin(30, cust), " ");
}

}  // namespace
}  // namespace records_test
