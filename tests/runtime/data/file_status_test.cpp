// The status texts of the file layer, and the record-manager statuses the
// driver maps to them, seen through a record-manager double.
#include <csignal>
#include <cerrno>
#include <cstring>

#include "gui/headless/headless.h"
#include "runtime/base/os/signals.h"
#include "tests/runtime/data/driver_fixture.h"

namespace drv_test {
namespace {

// The sign and range of the code choose the wording: 105 gives a file error, -84 a BTRIEVE error
// printed without its sign, 10010 a KORVEL error. A code within a range that has no text keeps its
// prefix and ends after the dash, as 140 and -70 do. -132 still has a text, while -133 falls
// through to the plain number.
TEST(IoErrorText, EveryClassWithItsSpelling) {
  const struct {
    int code;
    const char *text;
  } cases[] = {
      {105, "File error 105 - File definition incorrect or corrupt"},
      {-84, "BTRIEVE error 84 - Record or page is locked"},
      {10010, "KORVEL error 10010 - Network access is not allowed"},
      {124, "File error 124 - Beggining of transaction not found"},
      {-37, "BTRIEVE error 37 - Begin trancation error"},
      {-66, "BTRIEVE error 66 - Max. open databases has been esceeded"},
      {140, "File error 140 - "},
      {-70, "BTRIEVE error 70 - "},
      {-132, "BTRIEVE error 132 - File full"},
      {100, "File error 100 - Record already exists"},
      {149, "File error 149 - Database daemon no longer running"},
      {10000, "KORVEL error 10000 - Change of index in sequential read"},
      {10011, "KORVEL error 10011 - Record contents changed by another process"},
      {0, "error = 0"},
      {-200, "error = -200"},
      {-133, "error = -133"},
  };
  for (const auto& c : cases) EXPECT_STREQ(io_error_text(c.code), c.text) << c.code;
  std::string system = std::string("System error 13 - ") + std::strerror(13);
  EXPECT_EQ(io_error_text(13), system);
}

// Here -1 asks for the current status. iserrno wins over errno when it is set (107 beats 2), and
// errno is used once iserrno is 0.
TEST(IoErrorText, MinusOneIsTheCurrentStatus) {
  const struct {
    int iserrno_value, errno_value;
    std::string text;
  } cases[] = {
      {107, 2, "File error 107 - Record or file is locked"},
      {-1, 0, "BTRIEVE error 1 - Invalid operation"},
      {0, 2, std::string("System error 2 - ") + std::strerror(2)},
      {0, 0, "error = -1"},  // no status was ever set: not an invalid operation
  };
  for (const auto& c : cases) {
    iserrno = c.iserrno_value;
    errno = c.errno_value;
    EXPECT_EQ(io_error_text(-1), c.text);
  }
  iserrno = 0;
}

// The double: Open and the Get First that follows it succeed; every
// other operation answers the status under test.  A signal may be raised
// inside a call, to see when its action runs.
int answer = 0;
// Counts down with each open: at 5, five opens answer 20 and the sixth answers 0. It goes on below
// zero, so a test sets it before it opens a file.
int opens_refused = 0;
int raise_inside = 0;
bool acted = false, acted_inside = false;
int double_manager(uint16_t op, void *, void *data, uint16_t *len, void *, int16_t) {
  if (raise_inside) {
    raise(raise_inside);
    // Dispatching here gives a pending signal the chance to run inside the call. The copy in
    // acted_inside then shows whether the driver really held it back.
    dispatch_signals();
    acted_inside = acted;
  }
  if (op == recman_open) return opens_refused-- > 0 ? 20 : 0;
  if (op == recman_get_first) return recman_end_of_file;
  // A position is four zero bytes, whatever the status under test, so asking for one can't be what
  // fails.
  if (op == recman_get_position) {
    std::memset(data, 0, 4);
    *len = 4;
    return 0;
  }
  return answer;
}

class MappingTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    old = set_record_manager(double_manager);
    id = t.field("id", int16_signed);
    t.key(1, false, {id});
    t.publish();
  }
  // The answer returns to 0 first and the double stays installed until the base teardown is over,
  // so anything that teardown asks of the manager succeeds.
  void TearDown() override {
    answer = 0;
    DriverTest::TearDown();
    set_record_manager(old);
  }
  record_manager old = nullptr;
  ObjectTable t;
  uint32_t id = 0;
};

// Several statuses may share one file code: 11, 12 and 35 all become 2, and 84 and 85 become 107.
// Those with no file code of their own keep their number negated, such as 46 as -46, which
// io_error_text prints as a BTRIEVE error.
TEST_F(MappingTest, StatusesBecomeFileCodes) {
  opens_refused = 0;
  int h = open(t, dir / "x");
  ASSERT_GE(h, 0);
  const struct {
    int status, code;
  } cases[] = {
      {4, 111},  {5, 100},  {8, 112},  {9, 110},   {11, 2},    {12, 2},   {35, 2},
      {18, 131}, {47, 104}, {84, 107}, {85, 107},  {130, 134}, {46, -46}, {20, -20},
      {2, -2},   {41, -41},
  };
  for (const auto& c : cases) {
    answer = c.status;
    Record r(t.length);
    EXPECT_EQ(call(t, op_read, 0, h, r.data(), t.length), -1) << c.status;
    EXPECT_EQ(iserrno, c.code) << c.status;
  }
}

TEST_F(MappingTest, SignalsWaitForTheEndOfTheCall) {
  opens_refused = 0;
  int h = open(t, dir / "x");
  ASSERT_GE(h, 0);
  catch_signal(SIGUSR1, [](int) { acted = true; });
  raise_inside = SIGUSR1;
  Record r(t.length);
  call(t, op_read, mode_first, h, r.data(), t.length);
  // Cleared before the checks, so that later calls of the double raise nothing.
  raise_inside = 0;
  EXPECT_FALSE(acted_inside);
  EXPECT_TRUE(acted);
  // A count other than 0 would mean that the call kept a hold it had taken, and later signals
  // would wait for ever.
  EXPECT_EQ(signals_held(), 0);
  uncatch_signal(SIGUSR1);
}

TEST_F(MappingTest, OpenIsRetriedWhileTheManagerIsInactive) {
  opens_refused = 5;  // the sixth attempt opens
  EXPECT_GE(open(t, dir / "x"), 0) << io_error_text(-1);
  EXPECT_EQ(services.gui.clock_ms(), 5000);  // a second's wait after each refusal
}

// Six refusals use up the five waits and the last attempt too, so the program ends with 255. The
// statement runs in a child process, and the counter set there doesn't change the parent's.
TEST_F(MappingTest, InactiveBeforeAnyUseEndsTheProgram) {
  EXPECT_EXIT(
      {
        kor::headless::install();
        set_end_program_hook(nullptr);
        opens_refused = 6;
        open(t, dir / "x");
      },
      testing::ExitedWithCode(255), "BTRIEVE record manager not activated - aborting");
}

// The eighth argument is the object, null here though the handle is valid. The driver has to stop
// with its two-line message before it needs the object's layout.
TEST_F(MappingTest, MissingObjectEndsTheProgram) {
  opens_refused = 0;
  int h = open(t, dir / "x");
  ASSERT_GE(h, 0);
  EXPECT_EXIT(
      {
        kor::headless::install();
        set_end_program_hook(nullptr);
        Record r(t.length);
        btrieve_driver(op_insert, 0, h, r.data(), t.length, nullptr, 1, nullptr, 0);
      },
      testing::ExitedWithCode(255),
      "IO_BTRIEVE: ERROR - object pointer not set\nIO_BTRIEVE: Can't continue");
}

}  // namespace
}  // namespace drv_test
