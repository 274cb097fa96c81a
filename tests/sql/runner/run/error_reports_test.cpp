// korsql's framed reports without the message window, as under -e: each
// line of the report on standard error, then the end with 255.  The
// rows of the window are shown by the runs in rows/korsql_loop_test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// An object of the enquiry: its name, file, version and status, and with
// the key asked for the fields of its index 1 with the record's values
// (alpha values held to 39 characters).
TEST_F(ErrorReports, AnObjectOfTheEnquiryWithItsKey) {
  static unsigned char record[64];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record, "0042", 4);
  std::memcpy(record + 4, std::string(45, 'n').data(), 45);
  static query_field code{}, name{};
  code.f_name = const_cast<char *>("code");
  code.f_type = 4;  // alpha, 4 long
  code.f_size = 4;
  code.f_letter = 'A';
  name.f_name = const_cast<char *>("name");
  name.f_type = 45;
  name.f_size = 45;
  name.f_letter = 'A';
  name.f_offset = 4;
  static query_object o{};
  o.o_name = const_cast<char *>("items");
  o.o_desc = 96;
  o.o_file = const_cast<char *>("/data/items");
  o.o_version = 'B';
  o.o_record = record;
  code.f_object = name.f_object = &o;
  static key_part second{nullptr, &name, 0}, first{&second, &code, 0};
  static query_index other{nullptr, nullptr, 2, 1}, one{&other, &first, 1, 1};
  o.o_indexes = &one;
  first_header = current_header;
  current_header->h_objects = &o;
  EXPECT_EXIT(io_error_report("INSERT", 96, 105, true), ::testing::ExitedWithCode(255),
              "^\\*\\*\\* I/O ERROR \\*\\*\\*\nOperation : INSERT\nObject    : items\n"
              "File      : /data/items\nVersion   : B\n"
              "Status    : File error 105 - File definition incorrect or corrupt\nKey is    :\n"
              "    code: 0042\n    name: " + std::string(39, 'n') + "\n$");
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
