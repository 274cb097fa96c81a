// The server's fatal reports: their texts in the error text, the return to
// the protected point, and the end of the process outside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/data_hooks.h"
#include "runtime/interp/run/fatal_reports.h"
#include "servers/odbc/backend.h"
#include "servers/odbc/guard.h"
#include "servers/odbc/messages.h"

namespace kor::odbc {
namespace {

class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    install_messages();
    install_fatal_reports();
    clear_error_text();
    dictionary_open_state() = 0;
  }
};

// The text a step's fatal report leaves, "(ran through)" when none came.
std::string report_of(const std::function<void()>& step) {
  clear_error_text();
  if (run_protected(step)) return "(ran through)";
  return error_text();
}

TEST_F(Guard, ReportsComeBackWithTheirTexts) {
  EXPECT_EQ(report_of([] { misc_error("Can't open %s (%d)", "orders", 2); }),
            "Can't open orders (2)");
  EXPECT_EQ(report_of([] { exec_error("Internal error in %s", "find_leaf"); }),
            "Internal error in find_leaf");
  EXPECT_EQ(report_of([] { io_error_report("GET", 0, 111, 0); }), "GET  - I/O error 111");
  EXPECT_EQ(report_of([] { subscript_error(0, 7); }), "Subscripting error - [7]");
  EXPECT_EQ(report_of([] { abort_report("stopped by the program"); }), "stopped by the program");
  EXPECT_EQ(report_of([] { fatal_error("No default task known for user"); }),
            "No default task known for user");
  EXPECT_EQ(report_of([] { data_io_error("OPEN", 2); }), "OPEN  - I/O error 2");
  EXPECT_EQ(report_of([] {}), "(ran through)");
}

TEST_F(Guard, UnknownStatusTakesTheErrorWord) {
  EXPECT_EQ(report_of([] {
              iserrno = 110;
              io_error_report("READ", 0, -1, 0);
            }),
            "READ  - I/O error 110");
  EXPECT_EQ(report_of([] {
              iserrno = 0;
              errno = ENOENT;
              io_error_report("READ", 0, -1, 0);
            }),
            "READ  - I/O error 2");
  iserrno = 0;
}

TEST_F(Guard, TextIsCutAtItsSize) {
  std::string long_text(500, 'x');
  std::string got = report_of([&] { misc_error("%s", long_text.c_str()); });
  EXPECT_EQ(got, std::string(kErrorTextMax, 'x'));
}

TEST_F(Guard, ProtectedPointsNest) {
  bool inner_failed = false;
  std::string outer = report_of([&] {
    inner_failed = !run_protected([] { misc_error("inner"); });
    EXPECT_TRUE(protected_active());
    misc_error("outer");
  });
  EXPECT_TRUE(inner_failed);
  EXPECT_EQ(outer, "outer");
  EXPECT_FALSE(protected_active());
}

// An exit request from inside the dictionary open returns to the point
// with the state -1; at any other time it is not caught.
TEST_F(Guard, ExitRequestDuringTheDictionaryOpen) {
  dictionary_open_state() = 1;
  EXPECT_FALSE(run_protected([] { data_prog_exit(-1); }));
  EXPECT_EQ(dictionary_open_state(), -1);
  EXPECT_EQ(std::string(error_text()), "");
}

TEST_F(Guard, OutsideThePointTheProcessEnds) {
  EXPECT_EXIT(misc_error("Can't read %s", "customers"), ::testing::ExitedWithCode(255),
              "^KORVEL ODBC Error: Can't read customers\n$");
  EXPECT_EXIT(end_program(-1), ::testing::ExitedWithCode(255), "^$");
}

TEST_F(Guard, NormalEndShowsNoBox) {
  EXPECT_EXIT(
      {
        set_error_text("a text left from a request");
        tidy_up(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace kor::odbc
