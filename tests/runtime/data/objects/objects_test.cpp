// Database objects run by the executor with the data services installed:
// the flag and name tables, OPEN with its modes and failures, temporary
// ISAM objects in memory, CLOSE, CLOSE ALL LOCAL and REMOVE, statistics,
// and objects closed for want of file handles that reopen on their record.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "runtime/data/objects/data_services.h"
#include "runtime/data/objects/objects.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace exec_test {

namespace {

namespace fs = std::filesystem;

// Tests describe a program in the builder b, load it with load_objects and then either execute its
// operation chains or call the kor functions directly. Whatever belongs to the table must be added
// before the load; the state of an open object lives in its ObjectInfo afterwards. Files go into a
// directory of the test's own.
class Objects : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    char tmpl[] = "/tmp/korobjXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    kor::install_data_services();
    // The object state outlives a single test, so it starts from its defaults here.
    kor::object_state() = kor::ObjectState{};
    r = b.add_field("r", kNum, 'N');
    code = b.add_field("code", 8, 'A');
  }
  void TearDown() override {
    // Objects are closed while the frame still exists and before their directory goes. Without a
    // loaded table there is nothing to walk, so the call is skipped.
    if (frame.loaded()) run([] { kor::close_all_objects(1); });
    ExecTest::TearDown();
    fs::remove_all(dir);
  }

  // An object keyed by an 8-character code at offset 0 of 20 bytes.
  uint32_t add_cust(const std::string& name, char letter, const std::string& file, int indexes = 1) {
    // All indexes use the same code field; the number matters only to the open checks, where 0 and
    // 17 are both refused.
    uint32_t o = b.add_object(name, letter, 20, file);
    b.add_record_field(o, code, 0);
    for (int i = 1; i <= indexes; i++) b.add_key_field(b.add_key(o, i, 1), code);
    return o;
  }
  // Loaded as the loader leaves a table.
  void load_objects() {
    load();
    kor::set_program(&frame);
    frame.table.walk(frame.table.head(ot::header::first_object), ot::object::size, ot::object::next,
                     [&](const ot::Rec& o) {
                       // The slot is found by the object's number, not by its place in the list.
                       // Starting flags are the descriptor's own plus both end marks, since no
                       // record has been read yet.
                       frame.objects[o.get(ot::object::number)].obj_flags =
                           o.get(ot::object::flags) | kor::of_at_start | kor::of_at_end;
                     });
  }
  uint32_t literal(const std::string& text) {
    Chain c;
    b.add_alpha_literal(c, text);
    return c.first;
  }
  // OPEN object [FILE IS name] mode [ON ERROR (list) r = 1].
  uint32_t open_op(Chain& main, uint32_t object, uint32_t name, uint16_t mode, bool on_error = false,
                   std::vector<int> list = {}) {
    uint32_t op = b.add_op(main, rc::OPEN);
    b.set(op, rc::op_first, b.add_open_desc(object, name, mode));
    if (on_error) {
      Chain value;
      b.add_number(value, 1);
      b.add_assign(main, r, value.first);
      b.set(op, rc::op_owner::success, main.last);
      uint32_t head = 0;
      for (int c : list) {
        uint32_t e = b.op_alloc(rc::error_code::size);
        b.set(e, rc::error_code::code, uint32_t(c));
        // Each code is linked in front of the previous one, so {2, 110} is stored as 110, then 2;
        // an empty list leaves the head at 0.
        b.set(e, rc::error_code::next, head);
        head = e;
      }
      b.set(op, rc::op_owner::list1, head);
    }
    return op;
  }
  // Flags as the tests use them: 0 closes, 1 also removes the file, and 2 with object 0 is CLOSE
  // ALL LOCAL.
  uint32_t close_op(Chain& main, uint32_t object, int flags) {
    uint32_t op = b.add_op(main, rc::CLOSE);
    b.set(op, rc::op_first, object);
    b.set(op, rc::op_flags, uint32_t(flags));
    return op;
  }
  // Inserts records "K0001".. through the driver.
  void insert(uint32_t object, int count) {
    kor::ObjectInfo& info = kor::object_info(object);
    unsigned char rec[20];
    for (int i = 1; i <= count; i++) {
      std::memset(rec, ' ', sizeof rec);
      // The text is exactly eight characters, the length of the key, and its terminator falls into
      // byte 8 behind it. The remainder keeps the number at four digits.
      std::snprintf(reinterpret_cast<char *>(rec), 9, "K%04d   ", i % 10000);
      ASSERT_EQ(kor::object_call(object, kor::op_insert, 0, info.handle, rec, 20, 1, 0), 0)
          << kor::iserrno;
    }
  }
  // The code of the record a read gives (mode: next, first ...).
  std::string read(uint32_t object, uint32_t mode) {
    kor::ObjectInfo& info = kor::object_info(object);
    unsigned char rec[21] = {};
    if (kor::object_call(object, kor::op_read, mode, info.handle, rec, 20, info.cur_index, 0) < 0)
      return "status " + std::to_string(kor::iserrno);
    return std::string(reinterpret_cast<char *>(rec), 5);
  }
  std::string report_line(const std::string& key) {
    std::string m = last_shown();
    size_t at = m.find(key);
    if (at == std::string::npos) return "";
    size_t end = m.find('\n', at);
    return m.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  std::string dir;
  uint32_t r = 0, code = 0;
};

// Position bits do not combine: the first one in a fixed order wins, and that order is not
// numeric. 0x0003 gives next, but 0x0180 gives before although 0x0080, current, is the lower bit.
// Only the lock bit is added to the result.
TEST_F(Objects, ModeFlagsTakeTheFirstBitInOrderAndLockAddsTheLockFlag) {
  const struct {
    uint32_t mode, flags;
  } cases[] = {
      {0x0000, 0},
      {0x0001, kor::mode_next},
      {0x0003, kor::mode_next},
      {0x0002, kor::mode_prev},
      {0x0012, kor::mode_prev},
      {0x0030, kor::mode_first},
      {0x0020, kor::mode_last},
      {0x0180, kor::mode_before},
      {0x0280, kor::mode_after},
      {0x0080, kor::mode_current},
      {0x0040, kor::mode_lock},
      {0x0041, kor::mode_next | kor::mode_lock},
  };
  for (const auto& c : cases) EXPECT_EQ(kor::get_mode_flags(c.mode), c.flags) << std::hex << c.mode;
}

// Type and size choose the code together: 0x2400 gives 1 for two bytes and 2 for four, but 0 for
// six or eight. Type 0x2000 gives 0 for the same sizes, so the 0x0400 bit makes the difference.
TEST_F(Objects, KeySegmentTypes) {
  const struct {
    uint16_t type;
    int size;
    int16_t code;
  } cases[] = {
      {0x4000, 4, 4},  {0x4000, 8, 3},  {0x2400, 2, 1}, {0x2400, 4, 2}, {0x2400, 8, 0},
      {0x2400, 6, 0},  {0x2000, 2, 0},  {0x2000, 4, 0}, {0x1000, 5, 0}, {12, 12, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kor::key_segment_type(c.type, c.size), c.code) << std::hex << c.type << " " << c.size;
}

// A local object loses its server bits, so of_local with 0x30000000 yields flag_local alone.
// Exclusive and read-only states are not passed on in these flags.
TEST_F(Objects, DriverFlagsOfTheObjectState) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  load_objects();
  kor::ObjectInfo& info = kor::object_info(o);
  const struct {
    uint32_t flags, driver;
  } cases[] = {
      {0, 0},
      {kor::of_in_transaction, kor::flag_transaction},
      {kor::of_temporary, 0x1000},
      {0x30000000, 0x30000000},
      {kor::of_local | 0x30000000, kor::flag_local},
      {kor::of_exclusive | kor::of_read_only, 0},
  };
  for (const auto& c : cases) {
    info.obj_flags = c.flags;
    EXPECT_EQ(kor::file_call_flags(o), c.driver) << std::hex << c.flags;
  }
}

// A name is built from the override if there is one, otherwise from the descriptor with its
// variables expanded and the version character appended: $KORVEL/stock with '2' becomes
// /opt/korvel/stock2. Blank and control characters add nothing, and of_no_version suppresses the
// character.
TEST_F(Objects, FileNamesAndPaths) {
  setenv("KOROBJ_DIR", "/data/app", 1);
  setenv("KORVEL", "/opt/korvel", 1);
  uint32_t stored = add_cust("a", 'I', "$KOROBJ_DIR/cust");
  uint32_t versioned = add_cust("b", 'I', "$KORVEL/stock");
  b.set(versioned, ot::object::version_char, '2');
  uint32_t blank = add_cust("c", 'I', "/x/y");
  b.set(blank, ot::object::version_char, ' ');
  uint32_t control = add_cust("d", 'I', "/x/z");
  b.set(control, ot::object::version_char, 0x07);
  uint32_t none = add_cust("e", 'I', "");
  // A file name is no object name: it keeps all its characters.
  uint32_t deep = add_cust("f", 'I', "/a/directory/name/longer/than/thirty/characters/cust");
  load_objects();
  EXPECT_EQ(kor::object_file_name(deep), "/a/directory/name/longer/than/thirty/characters/cust");
  EXPECT_EQ(kor::object_file_name(stored), "/data/app/cust");
  EXPECT_EQ(kor::object_file_name(versioned), "/opt/korvel/stock2");
  kor::object_info(versioned).obj_flags |= kor::of_no_version;
  EXPECT_EQ(kor::object_file_name(versioned), "/opt/korvel/stock");
  EXPECT_EQ(kor::object_file_name(blank), "/x/y");
  EXPECT_EQ(kor::object_file_name(control), "/x/z");
  EXPECT_EQ(kor::object_file_name(none), "");
  kor::object_info(stored).name_override = "/other/place/cust";
  EXPECT_EQ(kor::object_file_name(stored), "/other/place/cust");

  kor::ObjectInfo& info = kor::object_info(none);
  info.name_override = ":cust";
  // This bit is set beforehand so that the checks below can see it dropped: a leading colon makes
  // the file local and is itself removed from the path.
  info.obj_flags |= 0x20000000;
  EXPECT_EQ(kor::resolve_file_path(none), "cust");
  EXPECT_TRUE(info.obj_flags & kor::of_local);
  EXPECT_EQ(info.obj_flags & kor::flag_server_slot, 0u);
  info.name_override = "C:cust";
  // The previous call left of_local set, so the flags are cleared before checking that "C:cust",
  // whose colon is not in front, does not set it.
  info.obj_flags = 0;
  EXPECT_EQ(kor::resolve_file_path(none), "C:cust");
  EXPECT_EQ(info.obj_flags & kor::of_local, 0u);
}

// CREATE on an object that is already open keeps both handle and records; TRUNCATE on the same
// object empties it, so reading the first record then gives 110.
TEST_F(Objects, CreateLeavesTheFileAndTruncateEmptiesIt) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  Chain create, truncate;
  open_op(create, o, 0, kor::open_create_mode);
  open_op(truncate, o, 0, kor::open_truncate);
  load_objects();
  ASSERT_FALSE(execute(create.first).ended) << last_shown();
  EXPECT_TRUE(fs::exists(dir + "/cust.btr"));
  kor::ObjectInfo& info = kor::object_info(o);
  ASSERT_GE(info.handle, 0);
  insert(o, 3);
  int handle = info.handle;
  ASSERT_FALSE(execute(create.first).ended);  // open already, nothing new asked
  EXPECT_EQ(info.handle, handle);
  EXPECT_EQ(read(o, kor::mode_first), "K0001");
  ASSERT_FALSE(execute(truncate.first).ended) << last_shown();
  EXPECT_EQ(read(o, kor::mode_first), "status 110");
}

TEST_F(Objects, FileIsReopensUnderTheNewName) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  Chain first, second;
  open_op(first, o, 0, kor::open_create_mode);
  // The blanks behind the name are deliberate: the override is expected without them.
  open_op(second, o, literal(dir + "/other   "), kor::open_create_mode);
  load_objects();
  ASSERT_FALSE(execute(first.first).ended);
  insert(kor::object_info(o).handle >= 0 ? o : o, 1);
  ASSERT_FALSE(execute(second.first).ended) << last_shown();
  EXPECT_TRUE(fs::exists(dir + "/other.btr"));
  EXPECT_EQ(kor::object_info(o).name_override, dir + "/other");
  // The record was inserted into the first file, so 110 here shows that the handle now belongs to
  // the new, empty one.
  EXPECT_EQ(read(o, kor::mode_first), "status 110");
}

TEST_F(Objects, LockOpensExclusivelyAndAPeerProcessIsRefused) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  Chain create, lock;
  open_op(create, o, 0, kor::open_create_mode);
  // Closing first makes the locking OPEN a real open and not a repeated one on a handle that
  // already exists.
  close_op(create, o, 0);
  open_op(lock, o, 0, kor::open_lock);
  load_objects();
  ASSERT_FALSE(execute(create.first).ended);
  ASSERT_FALSE(execute(lock.first).ended) << last_shown();
  EXPECT_EQ(kor::object_info(o).lock_state, kor::lock_exclusive);
  // A second process is needed to meet the lock from outside. It inherits the object's state by
  // fork, so its handle has to be forgotten before it can open the file itself.
  pid_t child = fork();
  if (child == 0) {
    kor::ObjectInfo& info = kor::object_info(o);
    info.handle = -1;  // the child's own open of the same file
    kor::iserrno = 0;
    int rc = kor::open_object(o, 0, 0, 0, true);
    // Exit code 7 means refused with st_locked, 1 another failure and 0 that the open went
    // through. _exit leaves without the test framework's cleanup, which belongs to the parent.
    _exit(rc < 0 ? (kor::iserrno == kor::st_locked ? 7 : 1) : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(Objects, TheDescriptorsLockBitMakesTheFirstImplicitOpenExclusive) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  b.set(o, ot::object::flags, ot::object::open_lock);
  Chain create;
  open_op(create, o, 0, kor::open_create_mode);
  close_op(create, o, 0);
  load_objects();
  // Loading copied the descriptor's lock bit into the object; it is taken out so that the explicit
  // OPEN creates the file without it, and put back below for the implicit open.
  kor::object_info(o).obj_flags &= ~0xFu;
  ASSERT_FALSE(execute(create.first).ended);
  kor::object_info(o).obj_flags |= ot::object::open_lock;
  ASSERT_EQ(kor::ensure_open(o, true), 0);
  EXPECT_EQ(kor::object_info(o).lock_state, kor::lock_exclusive);
}

TEST_F(Objects, TemporaryTruncateOfAnIsamObjectLivesInMemory) {
  uint32_t o = add_cust("cust", 'I', "");
  Chain open;
  open_op(open, o, 0, kor::open_temporary | kor::open_truncate);
  load_objects();
  ASSERT_FALSE(execute(open.first).ended) << last_shown();
  kor::ObjectInfo& info = kor::object_info(o);
  EXPECT_EQ(info.driver_letter, 'M');
  ASSERT_FALSE(info.name_override.empty());
  // A copy is kept so that the last check does not depend on what closing does to the override.
  std::string name = info.name_override;
  EXPECT_EQ(kor::memfile_exists(name.c_str()), 1);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_TRUE(fs::is_empty(dir));
  insert(o, 2);
  ASSERT_FALSE(run([] { kor::close_all_objects(1); }).ended);
  EXPECT_EQ(kor::memfile_exists(name.c_str()), 0);
}

TEST_F(Objects, AMissingIsamFileIsTriedInMemoryOnceAndTheLetterReturns) {
  uint32_t o = add_cust("cust", 'I', dir + "/missing");
  load_objects();
  EXPECT_LT(kor::open_object(o, 0, 0, 0, true), 0);
  EXPECT_EQ(kor::iserrno, 2);
  EXPECT_EQ(kor::object_info(o).driver_letter, 'I');
  EXPECT_LT(kor::object_info(o).handle, 0);
}

// One row gives a table, a way to open its object and the outcome. When statement is set, the
// object is opened through ensure_open and the OPEN operation in the chain is not executed.
struct FailureCase {
  const char *what;
  char letter;
  int indexes;
  uint16_t mode;
  size_t name_length;       // a FILE IS of this many characters (0: none)
  const char *statement;    // an implicit open by this statement
  bool on_error;
  std::vector<int> list;
  const char *report;       // the text, nullptr: the branch runs
};

TEST_F(Objects, OpenFailures) {
  // The line break in the second report matters: it demands a bare OPEN, while an implicit open
  // adds its statement in parentheses and a failed truncate adds CREATE/TRUNCATE.
  const FailureCase cases[] = {
      {"missing, ON ERROR takes 2", 'I', 1, 0, 0, nullptr, true, {2}, nullptr},
      {"missing, no ON ERROR", 'I', 1, 0, 0, nullptr, false, {}, "I/O OPERATION: OPEN\n"},
      {"implicit open by EXTRACT", 'I', 1, 0, 0, "EXTRACT", false, {}, "I/O OPERATION: OPEN (EXTRACT)"},
      {"failed TRUNCATE", 'I', 1, kor::open_truncate, 0, nullptr, false, {}, "I/O OPERATION: OPEN (CREATE/TRUNCATE)"},
      {"FILE IS too long", 'I', 1, kor::open_create_mode, 300, nullptr, false, {}, "Filename is too long"},
      {"unknown letter", 'Q', 1, 0, 0, nullptr, false, {}, "FILE TYPE OF 'Q' FOR OBJECT 'CUST' IS UNKNOWN"},
      {"17 indexes", 'I', 17, 0, 0, nullptr, false, {}, "Too may indices for object 'CUST'"},
      {"no index", 'I', 0, 0, 0, nullptr, false, {}, "No key descriptions for object 'CUST'"},
  };
  for (const FailureCase& c : cases) {
    // Each row starts with an empty builder, so r and code must be added again: their old
    // positions refer to the previous table.
    kor_test::OptabBuilder fresh;
    b = fresh;
    r = b.add_field("r", kNum, 'N');
    code = b.add_field("code", 8, 'A');
    // A mode with the truncate bit would create the file, so it is pointed at a directory that
    // does not exist to make it fail.
    std::string file = std::string(c.mode & kor::open_truncate ? "/nonexistent/dir/" : dir + "/") + "cust";
    uint32_t o = add_cust("CUST", c.letter, file, c.indexes);
    uint32_t name = c.name_length ? literal(dir + "/" + std::string(c.name_length, 'x')) : 0;
    Chain main;
    open_op(main, o, name, c.mode, c.on_error, c.list);
    load_objects();
    // Forgetting earlier screen calls keeps last_shown from finding the report of the row before.
    services.screen.calls.clear();
    Ended e;
    if (c.statement) {
      // The statement name is what the report puts in parentheses, as in "OPEN (EXTRACT)". It is
      // reset after the call so that later rows do not report it too.
      kor::exec_state().io_statement = c.statement;
      e = run([&] { kor::ensure_open(o, false); });
      kor::exec_state().io_statement = nullptr;
    } else {
      e = execute(main.first);
    }
    if (c.report) {
      EXPECT_TRUE(e.ended) << c.what;
      EXPECT_NE(last_shown().find(c.report), std::string::npos) << c.what << ": " << last_shown();
    } else {
      EXPECT_FALSE(e.ended) << c.what << ": " << last_shown();
      EXPECT_EQ(number(r), 1) << c.what;
    }
    // None of these failures may leave a file behind, not even those refused after a name was
    // chosen.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 0) << c.what;
    run([] { kor::close_all_objects(1); });
  }
}

TEST_F(Objects, CloseDropsThePositionAndCloseAllLocalKeepsOtherPrograms) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  Chain create, close, local;
  open_op(create, o, 0, kor::open_create_mode);
  close_op(close, o, 0);
  close_op(local, 0, 2);
  load_objects();
  ASSERT_FALSE(execute(create.first).ended);
  insert(o, 3);
  EXPECT_EQ(read(o, kor::mode_first), "K0001");
  // The direct read did not mark the object as standing on a record. Doing so here gives CLOSE a
  // position to drop; otherwise the empty saved position would prove nothing.
  kor::object_info(o).obj_flags &= ~kor::of_no_current;
  ASSERT_FALSE(execute(close.first).ended);
  kor::ObjectInfo& info = kor::object_info(o);
  EXPECT_LT(info.handle, 0);
  EXPECT_TRUE(kor::is_empty_position(info.saved_position.data()));
  ASSERT_EQ(kor::ensure_open(o, true), 0);
  EXPECT_TRUE(info.obj_flags & kor::of_at_start);

  // A second program with its own open object of the same file.
  kor::ProgFrame second;
  second.own_ops = frame.own_ops;
  second.data = frame.data;
  // The table refers to the operations it is built over, so it is made from the second program's
  // own copy and not taken from frame.
  second.table = ot::Table(second.own_ops.data(), uint32_t(second.own_ops.size()),
                           uint32_t(second.data.size()));
  second.objects.assign(frame.objects.size(), kor::ObjectInfo{});
  second.run = &frame;
  // Linking the second program behind frame lets the close-all calls reach it. CLOSE ALL LOCAL
  // must still pass it by, and close_all_objects(0) must not.
  frame.next = &second;
  // object_info looks an object up in the current program, so the same o now means the second
  // program's entry, which needs the starting flags that load_objects gave the first.
  kor::set_program(&second);
  kor::object_info(o).obj_flags = kor::of_at_start | kor::of_at_end;
  ASSERT_EQ(kor::ensure_open(o, true), 0);
  kor::set_program(&frame);
  ASSERT_FALSE(execute(local.first).ended) << last_shown();
  EXPECT_LT(frame.objects[0].handle, 0);
  EXPECT_GE(second.objects[0].handle, 0);
  ASSERT_FALSE(run([] { kor::close_all_objects(0); }).ended);
  EXPECT_LT(second.objects[0].handle, 0);
  // The second program is a local variable, so it is unlinked before it disappears and TearDown
  // walks the programs again.
  frame.next = nullptr;
}

TEST_F(Objects, CloseRemoveDeletesTheFileAndTheNextOpenChoosesTheDriverAgain) {
  uint32_t o = add_cust("cust", 'I', dir + "/cust");
  // A second object on the same file shows that REMOVE through one object closes the other as
  // well.
  uint32_t other = add_cust("cust2", 'I', dir + "/cust");
  Chain create, remove, remove_again;
  open_op(create, o, 0, kor::open_create_mode);
  close_op(remove, o, 1);
  close_op(remove_again, o, 1);
  load_objects();
  ASSERT_FALSE(execute(create.first).ended);
  ASSERT_EQ(kor::ensure_open(other, true), 0);
  kor::object_info(o).driver_letter = 'M';
  kor::object_info(o).driver_letter = 'I';
  ASSERT_FALSE(execute(remove.first).ended) << last_shown();
  EXPECT_FALSE(fs::exists(dir + "/cust.btr"));
  EXPECT_LT(kor::object_info(other).handle, 0);
  // A letter of 0 means that no driver is chosen yet, so the next open decides anew.
  EXPECT_EQ(kor::object_info(o).driver_letter, 0);
  // The file is already gone, so a repeated REMOVE ends the run with a report of its own.
  Ended e = execute(remove_again.first);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("I/O OPERATION: REMOVE"), std::string::npos) << last_shown();
}

TEST_F(Objects, StatOfAClosedObjectOpensItAndCountsItsRecords) {
  uint32_t o = add_cust("cust", 'M', "cust");
  Chain create;
  open_op(create, o, 0, kor::open_create_mode);
  load_objects();
  ASSERT_FALSE(execute(create.first).ended) << last_shown();
  insert(o, 4);
  // Closing leaves the records of the memory file in place, so stat_object can reopen it and still
  // count four.
  ASSERT_EQ(kor::close_object(o, 0), 0);
  kor::stat_record st{};
  ASSERT_EQ(kor::stat_object(o, &st, 0), 0) << kor::iserrno;
  EXPECT_GE(kor::object_info(o).handle, 0);
  EXPECT_EQ(st.n_records, 4);
}

// 60 objects under a limit of 64 descriptors, each on its k-th record,
// visited round-robin: every open succeeds and every object reads on
// from where it was.
TEST_F(Objects, ObjectsClosedForWantOfHandlesReopenOnTheirRecord) {
  constexpr int n = 60;
  std::vector<uint32_t> objs;
  for (int i = 0; i < n; i++)
    objs.push_back(add_cust("c" + std::to_string(i), 'I', dir + "/f" + std::to_string(i)));
  uint32_t locked = add_cust("locked", 'I', dir + "/locked");
  uint32_t memory = add_cust("memory", 'M', dir + "/mem");
  uint32_t spare = add_cust("spare", 'I', dir + "/spare");
  load_objects();
  // The spare file is created in advance so that opening it at the very end can fail only for want
  // of a descriptor, not because it is missing.
  ASSERT_EQ(kor::open_object(spare, 0, kor::open_create_mode, 0, true), 0);
  ASSERT_EQ(kor::close_object(spare, 0), 0);
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(kor::open_object(objs[i], 0, kor::open_create_mode, 0, true), 0) << i;
    // Twelve records are enough: the highest one read is 5 + 1 + 4 = 10, in the last round.
    insert(objs[i], 12);
    ASSERT_EQ(kor::close_object(objs[i], 0), 0);
  }
  // The lowered limit and the used-up descriptors stay in a child process, where they cannot
  // disturb the other tests.
  pid_t child = fork();
  if (child == 0) {
    rlimit lim{64, 64};
    setrlimit(RLIMIT_NOFILE, &lim);
    // Assertions in the child would not reach the parent, so each step has its own exit code: 10 a
    // failed reopen, 12 a wrong record, 13 a closed object that had to stay open.
    auto fail = [](int code) { _exit(code); };
    if (kor::open_object(locked, 0, kor::open_create_mode | kor::open_lock, 0, true) < 0) fail(2);
    if (kor::open_object(memory, 0, kor::open_create_mode, 0, true) < 0) fail(3);
    int reopened = 0;
    for (int round = 0; round < 5; round++)
      for (int i = 0; i < n; i++) {
        uint32_t o = objs[i];
        kor::ObjectInfo& info = kor::object_info(o);
        if (info.handle < 0) reopened++;
        if (kor::ensure_open(o, true) < 0) {
          std::fprintf(stderr, "object %d round %d: open status %d\n", i, round, kor::iserrno);
          fail(10);
        }
        // Objects stand on different records, and each moves on by one a round: object 7 is on 1 +
        // 1 + 0 = 2 in round 0 and must read K0004 in round 2.
        int k = (i % 6) + 1 + round;
        std::string want = "K" + std::string(4 - std::to_string(k).size(), '0') + std::to_string(k);
        if (round == 0) {
          for (int j = 1; j <= k; j++)
            if (read(o, j == 1 ? kor::mode_first : kor::mode_next).substr(0, 1) != "K") fail(11);
          // Marks the object as standing on a record, since the direct read does not. The position
          // then counts when the handle is taken away, and the next round can read on from it.
          info.obj_flags &= ~kor::of_no_current;
        } else {
          // the previous round left it on record k-1: read on to k
          std::string got = read(o, kor::mode_next);
          if (got != want) {
            std::fprintf(stderr, "object %d round %d: %s, not %s\n", i, round, got.c_str(), want.c_str());
            fail(12);
          }
          info.obj_flags &= ~kor::of_no_current;
        }
        // Direct reads do not stamp the object either. The rising counter keeps the order of use
        // right, so the object visited longest ago is the first candidate for closing.
        info.use_stamp = ++kor::object_state().use_counter;
      }
    // The exclusively locked object and the memory object must have kept their handles through all
    // rounds, however old their last use is.
    if (kor::object_info(locked).handle < 0 || kor::object_info(memory).handle < 0) fail(13);
    if (reopened == 0) fail(14);
    // With nothing left to close, an open fails with 104.
    for (uint32_t o : objs) kor::object_info(o).lock_state = kor::lock_record;
    // Duplicating descriptor 0 until it fails uses up whatever the limit still allows.
    while (dup(0) >= 0) {
    }
    kor::iserrno = 0;
    if (kor::open_object(spare, 0, 0, 0, true) >= 0) fail(20);
    _exit(kor::iserrno == kor::st_too_many_files ? 0 : 21);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

}  // namespace exec_test
