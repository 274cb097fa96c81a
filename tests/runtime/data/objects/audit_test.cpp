// The audit log: the lines of inserts, updates and deletes of an ORDERS
// object keyed on ORDNO, escaped values, entries of two processes in one
// file, the registrations and the file names.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/install/user.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/record_statements.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

namespace ad = ot::access_desc;

// The number is shifted up five bits: 6 << 5 is 0xC0, so the whole is 0x24C0, and kInt2 comes to
// 0x2440. The tests pass the same constant to add_field and to dbl_to_fld, so the bytes they store
// have the form the field was declared with.
inline constexpr uint16_t kInt6 = 0x2000 | 0x0400 | (6 << 5);
inline constexpr uint16_t kInt2 = 0x2000 | 0x0400 | (2 << 5);

// ORDERS is laid out by offset: ORDNO at 0, the three 4-byte elements of QTY at 8, 12 and 16, NOTE
// in bytes 24 to 35 of 40. A test adds its log name with text_expr before load_objects, runs the
// statements through run, in_program or execute, then looks at the log file. The setters below
// repeat these offsets, so a change of layout must be made in both places.
class Audit : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    // Zone and clock are both pinned so that the date and time in an entry can be compared as
    // fixed text on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    kor::set_clock(1767323045);  // 2026-01-02 03:04:05
    ordno = b.add_field("ORDNO", kInt6, 'N');
    qty = b.add_field("QTY", kInt6, 'N', 3);
    note = b.add_field("NOTE", 12, 'A');
    orders = b.add_object("ORDERS", 'I', 40, dir + "/orders");
    b.add_record_field(orders, ordno, 0);
    b.add_record_field(orders, qty, 8);
    b.add_record_field(orders, note, 24);
    b.add_key_field(b.add_key(orders, 1, 1), ordno);
    cnt = b.add_field("CNT", kInt2, 'N');
    ctr = b.add_object("CTR", 'I', 20, dir + "/ctr");
    b.add_record_field(ctr, code, 0);
    b.add_record_field(ctr, cnt, 8);
    b.add_key_field(b.add_key(ctr, 1, 1), code);
    orders_list = names({orders});
    ctr_list = names({ctr});
  }
  void TearDown() override {
    kor::clear_clock();
    Records::TearDown();
  }
  // Returns the first element of the literal's chain, which is what audit_on takes as its file
  // name.
  uint32_t text_expr(const std::string& s) {
    Chain c;
    b.add_alpha_literal(c, s);
    return c.first;
  }
  unsigned char *rec() { return kor::record_area(orders); }
  // Fills the whole record, so nothing of an earlier one remains: q3 goes to QTY[3], the first two
  // elements are zero, and n is padded with blanks or cut to the 12 bytes of NOTE.
  void set_order(double no, double q3, const std::string& n = "") {
    std::memset(rec(), 0, 40);
    kor::dbl_to_fld(&no, kInt6, rec());
    double zero = 0;
    kor::dbl_to_fld(&zero, kInt6, rec() + 8);
    kor::dbl_to_fld(&zero, kInt6, rec() + 12);
    kor::dbl_to_fld(&q3, kInt6, rec() + 16);
    std::string padded = n;
    padded.resize(12, ' ');
    std::memcpy(rec() + 24, padded.data(), 12);
  }
  // Changes the third element alone (8 + 2 * 4 = 16), so an update after a read differs from the
  // record in one value.
  void set_qty3(double q) { kor::dbl_to_fld(&q, kInt6, rec() + 16); }
  // Binary mode keeps the \r\n of the log lines. A file that can't be opened gives an empty
  // string.
  std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The first line of an entry under the pinned clock: 46022 is 2 January 2026 in days after 1
  // January 1900, and 11045 is 3 * 3600 + 4 * 60 + 5.
  std::string header(char kind, const std::string& object = "ORDERS") {
    return std::string("1|") + kind + "|" + kor::login_name() + "||46022|11045|" + object + "\r\n";
  }
  // Runs fn inside the program: whether the program ended, and the text shown.
  template <class F>
  std::pair<bool, std::string> in_program(F fn) {
    Ended e = run(fn);
    return {e.ended, e.ended ? last_shown() : ""};
  }
  uint32_t ordno = 0, qty = 0, note = 0, orders = 0, cnt = 0, ctr = 0;
  uint32_t orders_list = 0, ctr_list = 0;
};

// An ASSERT inside the lambda leaves the lambda alone, so the comparison of the log still runs
// after one has failed.
TEST_F(Audit, GoldenLogOfAnInsertAnUpdateAndADelete) {
  std::string log = dir + "/orders.log";
  uint32_t name = text_expr(log);
  load_objects();
  create(orders);
  auto [ended, shown] = in_program([&] {
    kor::audit_on(orders_list, name);
    set_order(1001, 5);
    ASSERT_EQ(kor::insert_object(orders, 0, nullptr), 0);
    // QTY[3] is zeroed before the read, so the old value 5 expected in the log has to come from
    // the file.
    set_order(1001, 0);
    ASSERT_EQ(kor::get_by_key(orders, 0, nullptr, 0), 0);
    ASSERT_EQ(kor::update_object(orders, 0, nullptr, 0), 0);  // nothing changed
    set_qty3(7);
    ASSERT_EQ(kor::update_object(orders, 0, nullptr, 0), 0);
    set_order(1001, 0);
    ASSERT_EQ(kor::get_by_key(orders, 0, nullptr, 0), 0);
    set_order(2002, 0);  // the key of a delete is the record's as read
    ASSERT_EQ(kor::get_current(orders, 0, nullptr, 0), 0);
    // The delete's entry is expected to be the header and the key line, with nothing about this
    // change of NOTE.
    std::memcpy(rec() + 24, "changed     ", 12);
    ASSERT_EQ(kor::delete_object(orders), 0);
  });
  ASSERT_FALSE(ended) << shown;
  EXPECT_EQ(read_file(log), header('I') + "2|ORDNO|1001\r\n" + header('U') + "2|ORDNO|1001\r\n" +
                                "3|QTY[3]|5|7\r\n" + header('D') + "2|ORDNO|1001\r\n");
}

TEST_F(Audit, AnUpdateThatChangesNothingCreatesNoFile) {
  std::string log = dir + "/none.log";
  uint32_t name = text_expr(log);
  load_objects();
  create(orders);
  run([&] {
    set_order(1001, 5);
    ASSERT_EQ(kor::insert_object(orders, 0, nullptr), 0);
    // Registered after the insert, so the update is the one statement that could write an entry.
    kor::audit_on(orders_list, name);
    ASSERT_EQ(kor::get_by_key(orders, 0, nullptr, 0), 0);
    ASSERT_EQ(kor::update_object(orders, 0, nullptr, 0), 0);
  });
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(Audit, ValuesAreEscapedOnOneLine) {
  EXPECT_EQ(kor::audit_escape("plain value 1.5"), "plain value 1.5");
  EXPECT_EQ(kor::audit_escape("a|b\nc\\d"), "a\\|b\\nc\\\\d");
  // The control bytes 0x01 and 0x7f turn into \x and two hex digits, while 0xe9 passes through
  // unchanged.
  EXPECT_EQ(kor::audit_escape(std::string("\r\t\x01\x7f\xe9", 5)), "\\r\\t\\x01\\x7f\xe9");
  std::string log = dir + "/esc.log";
  uint32_t name = text_expr(log);
  load_objects();
  create(orders);
  run([&] {
    set_order(1001, 5, "x");
    ASSERT_EQ(kor::insert_object(orders, 0, nullptr), 0);
    kor::audit_on(orders_list, name);
    ASSERT_EQ(kor::get_by_key(orders, 0, nullptr, 0), 0);
    // Seven characters and five blanks fill NOTE. The expected line shows both values without
    // their trailing blanks.
    std::memcpy(rec() + 24, "a|b\nc\\d     ", 12);
    ASSERT_EQ(kor::update_object(orders, 0, nullptr, 0), 0);
  });
  EXPECT_EQ(read_file(log), header('U') + "2|ORDNO|1001\r\n3|NOTE|x|a\\|b\\nc\\\\d\r\n");
}

TEST_F(Audit, TwoProcessesNeverMixTheLinesOfAnEntry) {
  std::string log = dir + "/shared.log";
  uint32_t name = text_expr(log);
  load_objects();
  run([&] {
    // The record is filled before audit_on, and the children's entries are expected to show this 5
    // as the old value.
    set_order(1001, 5, "before");
    kor::audit_on(orders_list, name);
  });
  std::vector<pid_t> children;
  for (int c = 0; c < 2; c++) {
    pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < 500; i++) {
          // One child counts from 10 to 509, the other from 1010 to 1509. None of these is 5, so
          // each call has a change to log and writes three lines.
          set_qty3(c * 1000 + i + 10);
          kor::audit_log(orders, 'U', nullptr);
        }
      } catch (...) {
        status = 1;
      }
      // _exit keeps the child from returning into the test runner and from flushing stdio buffers
      // copied from the parent.
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(read_file(log));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Two children, 500 entries, three lines each. It must be an ASSERT, because the loop below
  // indexes up to i + 2.
  ASSERT_EQ(lines.size(), 3000u);
  for (size_t i = 0; i < lines.size(); i += 3) {
    EXPECT_EQ(lines[i].substr(0, 4), "1|U|");
    // getline splits at \n, so the \r stays on the line.
    EXPECT_EQ(lines[i + 1], "2|ORDNO|1001\r");
    EXPECT_EQ(lines[i + 2].substr(0, 10), "3|QTY[3]|5");
  }
}

TEST_F(Audit, FileNamesAndFailures) {
  struct Case {
    const char *name;
    std::string file;     // the AUDIT name ("" none)
    std::string written;  // where the entry lands ("" nowhere)
    std::string report;   // the end of the program ("" none)
  };
  std::string long_name = dir + "/" + std::string(300, 'n');
  // /dev/full can be opened but refuses the write with errno 28, which reaches the write message.
  // The last two cases fail at the open.
  std::vector<Case> cases = {
      {"a local mark is dropped", "!" + dir + "/bang.log", dir + "/bang.log", ""},
      {"no name: audit.log in the data directory", "", dir + "/audit.log", ""},
      {"a full device", "/dev/full", "", "Can't write audit log file '/dev/full' (errno=28)"},
      {"a missing directory", dir + "/no/such.log", "",
       "Can't open audit log file '" + dir + "/no/such.log' (errno=2)"},
      {"a name too long", long_name, "", "Can't open audit log file '" + long_name + "' (errno=114)"},
  };
  std::vector<uint32_t> exprs;
  for (const Case& c : cases) exprs.push_back(c.file.empty() ? 0 : text_expr(c.file));
  load_objects();
  create(orders);
  kor::current_data_directory() = dir;
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Drops the earlier cases' screen calls, so that an old report is not mistaken for this one.
    services.screen.calls.clear();
    auto [ended, shown] = in_program([&] {
      kor::audit_on(orders_list, exprs[i]);
      // A key of its own for each case avoids a duplicate in ORDERS and shows whose entry is in
      // the file.
      set_order(double(3000 + i), 1);
      kor::insert_object(orders, 0, nullptr);
    });
    // Done in a run of its own, since a failing case ends the first run before it could get this
    // far.
    run([&] { kor::audit_off(0); });
    EXPECT_EQ(ended, !c.report.empty());
    if (!c.report.empty()) {
      EXPECT_NE(shown.find(c.report), std::string::npos) << shown;
    }
    if (!c.written.empty()) {
      EXPECT_EQ(read_file(c.written), header('I') + "2|ORDNO|" + std::to_string(3000 + i) + "\r\n");
    }
  }
  kor::current_data_directory().clear();
}

TEST_F(Audit, TwoAuditOnNeedTwoAuditOff) {
  std::string log = dir + "/count.log";
  uint32_t name = text_expr(log);
  load_objects();
  create(orders);
  std::vector<size_t> sizes;
  run([&] {
    kor::audit_on(orders_list, name);
    kor::audit_on(orders_list, name);
    for (int i = 0; i < 3; i++) {
      // Nothing is taken off before the first insert, so the sizes are measured with two, one and
      // no registrations left.
      if (i) kor::audit_off(orders_list);
      set_order(1000 + i, 1);
      ASSERT_EQ(kor::insert_object(orders, 0, nullptr), 0);
      sizes.push_back(read_file(log).size());
    }
  });
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_LT(sizes[0], sizes[1]) << "still audited after one AUDIT OFF";
  EXPECT_EQ(sizes[1], sizes[2]) << "not after the second";
}

TEST_F(Audit, SerialOfAnAuditedCounterLogsTheCounter) {
  std::string log = dir + "/serial.log";
  uint32_t name = text_expr(log);
  Chain main;
  uint32_t sr = b.op_alloc(ot::serial_block::size);
  b.set(sr, ot::serial_block::field, cnt);
  b.set(sr, ot::serial_block::access, access_desc(ctr, 1, 0, ad::LOCK | ad::LOOKUP, {"K1"}));
  b.set(b.add_op(main, rc::SERIAL), rc::op_first, sr);
  load_objects();
  create(ctr);
  run([&] {
    set_record(ctr, "K1");
    double v = 41;
    kor::dbl_to_fld(&v, kInt2, kor::record_area(ctr) + 8);
    ASSERT_EQ(kor::insert_object(ctr, 0, nullptr), 0);
    // The record area no longer holds K1, so SERIAL has to fetch the counter through its own
    // access. The insert came before audit_on and leaves no entry.
    set_record(ctr, "other");
    kor::audit_on(ctr_list, name);
  });
  ASSERT_FALSE(execute(main.first).ended) << last_shown();
  EXPECT_EQ(read_file(log), header('U', "CTR") + "2|code|K1\r\n3|CNT|41|42\r\n");
}

}  // namespace
}  // namespace records_test
