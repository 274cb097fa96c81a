// korsql's framed reports without the message window, as under -e: each
// line of the report on standard error, then the end with 255.  The
// rows of the window are shown by the runs in rows/korsql_loop_test.
#include <gtest/gtest.h>

#include "sql/runner/query/query_model.h"
#include "sql/runner/run/error_reports.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/sql_messages.h"

namespace {

using namespace kor::sql;

class ErrorReports : public ::testing::Test {
 protected:
  void SetUp() override {
    install_sql_messages();
    reset_query_model();
    current_header = new_query_header(nullptr);
  }
};

TEST_F(ErrorReports, AnObjectOutsideTheEnquiryIsReportedWithoutItsLines) {
  EXPECT_EXIT(io_error_report("READ", 12345, 105, true), ::testing::ExitedWithCode(255),
              "\nCan't obtain object name\n\\*\\*\\* I/O ERROR \\*\\*\\*\nOperation : READ\n"
              "Status    : File error 105 - File definition incorrect or corrupt\n$");
  EXPECT_EXIT(io_error_report_named("INSERT", "nowhere", 2), ::testing::ExitedWithCode(255),
              "Can't obtain object name\n\\*\\*\\* I/O ERROR \\*\\*\\*\nOperation : INSERT\n"
              "Status    : System error 2 - No such file or directory\n$");
}

TEST_F(ErrorReports, MiscellaneousAndSubscript) {
  EXPECT_EXIT(misc_error("Internal error in %s", "proc_aggr"), ::testing::ExitedWithCode(255),
              "^\\*\\*\\* MISCELLANEOUS ERROR \\*\\*\\*\nInternal error in proc_aggr\n$");
  // the text is held to 79 characters
  EXPECT_EXIT(misc_error("%s", std::string(100, 'x').c_str()), ::testing::ExitedWithCode(255),
              "\n" + std::string(79, 'x') + "\n$");
  EXPECT_EXIT(subscript_error("tags", 0), ::testing::ExitedWithCode(255),
              "^\\*\\*\\* SUBSCRIPTING ERROR \\*\\*\\*\nField name      : tags\nSubscript value : 0\n$");
}

}  // namespace
