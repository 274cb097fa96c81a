// The fatal reports inside a test: a loaded table, a screen that keeps
// the report window's cells as they stood when the window was refreshed
// and when the acknowledgement was asked, a fixed clock (Mon Jan  5
// 10:00:00 2026) and login, a fake data layer, and the error log of the
// test installation.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/report_data.h"
#include "runtime/interp/run/run_hooks.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace report_test {

namespace ot = kor::optab;
using exec_test::Chain;
using exec_test::Ended;

inline constexpr int64_t kJan5 = 1767607200;  // Mon Jan  5 10:00:00 2026 UTC
inline constexpr const char *kTime = "Mon Jan  5 10:00:00 2026";

// The window's rows with their trailing blanks cut.
inline std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string row = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return rows;
}

class CellScreen : public kor_test::RecordingScreen {
 public:
  bool refuse_report_window = false;
  std::vector<std::vector<std::string>> refreshed;  // each refresh of a window
  std::vector<std::string> asked;                   // the window at the acknowledgement

  kor::screen_window *new_window(kor::screen_window *parent, uint32_t flags, int height,
                                 int width, int row, int column) override {
    if (refuse_report_window && height == state().screen_rows - 1) return nullptr;
    return RecordingScreen::new_window(parent, flags, height, width, row, column);
  }
  void refresh_window(kor::screen_window *w) override {
    if (!batch_mode()) refreshed.push_back(rows_of(window_text(w)));
  }
  int input_at(kor::screen_window *w, uint32_t flags, int row, int column, char *buffer,
               int length) override {
    if (!batch_mode() && asked.empty()) asked = rows_of(window_text(w));
    return RecordingScreen::input_at(w, flags, row, column, buffer, length);
  }
};

// A data layer with a transaction to roll back and objects to describe.
struct FakeData : kor::ReportData {
  bool transaction = false;
  int rollbacks = 0, closes = 0;
  std::string file_name;
  bool no_version = false;
  int index = 1;
  void (*during_body)() = nullptr;  // runs while the object lines are written

  bool in_transaction() override { return transaction; }
  int rollback_transaction() override {
    ++rollbacks;
    transaction = false;
    return 0;
  }
  void close_all_objects(bool) override { ++closes; }
  std::string file_name_override(uint32_t, int) override { return file_name; }
  bool version_suppressed(uint32_t, int) override { return no_version; }
  int current_index(uint32_t, int) override {
    if (during_body) during_body();
    return index;
  }
};

class ReportTest : public exec_test::ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    old_screen_ = kor::set_screen(&cells);
    cells.init_root_window();
    cells.state().batch_mode = false;
    old_data_ = kor::set_report_data(&data);
    kor::set_clock(kJan5);
    kor::user_profile().login = "tester";
    kor::regional().strict_numbers = false;
    unlink(install().path("lib/error.log").c_str());
  }
  void TearDown() override {
    kor::reset_fatal_state();
    kor::set_report_data(old_data_);
    cells.free_root_window();
    kor::set_screen(old_screen_);
    kor::clear_clock();
    kor::user_profile() = kor::UserProfile{};
    kor::regional().strict_numbers = false;
    ExecTest::TearDown();
  }

  // The report's batch output: the texts written while in batch mode.
  std::string batch_output() const {
    std::string out;
    for (const std::string& c : cells.calls_of("print_at")) out += c.substr(std::strlen("print_at|"));
    return out;
  }

  CellScreen cells;
  FakeData data;

 private:
  kor::ScreenServices *old_screen_ = nullptr;
  kor::ReportData *old_data_ = nullptr;
};

}  // namespace report_test
