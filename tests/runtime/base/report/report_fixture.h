// A report fixture: a reports directory of its own (REPORTDIR), recording
// screen services, the writer's process-wide state reset, and helpers that
// put text on a report's line buffer and read back what was written.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/report/report.h"
#include "runtime/base/report/xml_report.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

class ReportTest : public ::testing::Test {
 public:
  void SetUp() override {
    setenv("REPORTDIR", dir.path().c_str(), 1);
    for (const char *v : {"KORXMLREPORTS", "KORDEFDEPTH", "KORXMLPRINTSIZE", "KORXMLDISPLAYSIZE",
                          "KORXMLDETAILFG", "KORXMLDETAILBG", "KORXMLHEADERFG", "KORXMLHEADERBG",
                          "KORXMLIMAGES", "HVT"})
      unsetenv(v);
    kor::report_globals() = kor::ReportGlobals{};
    kor::regional().char_mode = 'S';
    kor::set_clock(1700000000);
  }
  void TearDown() override {
    kor::clear_clock();
    kor::report_globals() = kor::ReportGlobals{};
    unsetenv("REPORTDIR");
  }

  // Puts text at a column (1-based) with an attribute word.
  static void place(kor::report_desc& r, int column, const std::string& text, int attr = 0) {
    for (size_t i = 0; i < text.size() && column - 1 + static_cast<int>(i) < r.width; i++) {
      r.line_chars[column - 1 + i] = text[i];
      r.line_attrs[column - 1 + i] = static_cast<int16_t>(attr);
    }
  }
  // A line of text written and ended.
  static void line(kor::report_desc& r, const std::string& text, int attr = 0) {
    place(r, 1, text, attr);
    ASSERT_EQ(kor::report_line_out(&r), 0);
    ASSERT_EQ(kor::report_newlines(&r, 1), 0);
  }
  // Opens a text (xml false) or XML report of the given geometry.
  static void open(kor::report_desc& r, bool xml, int length = 66, int width = 80,
                   const char *title = "T") {
    setenv("KORXMLREPORTS", xml ? "spool" : "no", 1);
    r.page_length = static_cast<int16_t>(length);
    r.width = static_cast<int16_t>(width);
    ASSERT_EQ(kor::report_open(&r, title), 0) << errno;
  }
  // The body of a closed text spool: the bytes after the head.
  static std::string body(const std::string& file) {
    std::string mark = "\n" + std::string(80, ' ') + "\n\f";
    auto at = file.find(mark);
    return at == std::string::npos ? std::string() : file.substr(at + mark.size());
  }

  kor_test::TempDir dir;
  kor_test::RecordingServices services;
};
