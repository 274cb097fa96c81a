// What the executor's tests share: a table built with the test builder
// and loaded into a program frame in memory (areas sized as the loader
// sizes them), the recording services, the block runner, and readers of
// the program's fields.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/optab/op_layout.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/frames/screen_frame.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"
#include "tests/support/recording_services.h"

namespace exec_test {

namespace ot = kor::optab;
namespace rc = kor::oprec;
using Chain = kor_test::OptabBuilder::Chain;

// Signed binary numbers: 9 integer digits and 2 decimals.
inline constexpr uint16_t kNum = 0x2000 | 0x0400 | (9 << 5) | 2;

// How a run ended: normally, or through the end of the program.
struct Ended {
  bool ended = false;
  int code = 0;
};

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVEL", install().root().c_str(), 1);
    unsetenv("NETKORVEL");
    kor::reset_install_dirs();
    kor::init_run_frame(frame);
    kor::stack_clear();
    kor::exec_state() = kor::ExecState{};
    kor::exit_status() = 0;
    kor::file_error_word() = 0;
    kor::run_settings() = kor::RunSettings{};
    kor::reset_fatal_state();
    services.screen.state().batch_mode = true;
    old_statements_ = kor::set_screen_statements(&runner);
  }
  void TearDown() override {
    kor::set_screen_statements(old_statements_);
    kor::set_exec_services(nullptr);
    kor::set_screen_top(nullptr);
    kor::set_program(nullptr);
    kor::run_frame() = nullptr;
    kor::stack_clear();
    kor::reset_install_dirs();
  }

  // Load the builder's table into the frame; clear_flags are header flag
  // bits taken away from the written ones.
  void load(uint16_t clear_flags = 0) { load_into(frame, clear_flags); }

  // Load the builder's table into another program frame f.
  void load_into(kor::ProgFrame& f, uint16_t clear_flags = 0) {
    std::string image = b.image();
    auto *p = reinterpret_cast<unsigned char *>(image.data());
    if (clear_flags) ot::put(p, ot::header::flags, ot::get_raw(p, ot::header::flags) & ~clear_flags);
    uint32_t ops = ot::get_raw(p, ot::header::ops_length);
    f.own_ops.assign(p, p + ops);
    f.data.assign(p + ops, p + image.size());
    f.table = ot::Table(f.own_ops.data(), ops, static_cast<uint32_t>(f.data.size()));
    f.field_cache.reset();  // what the loader does with a new table
    f.objects.assign(f.table.head(ot::header::object_count), kor::ObjectInfo{});
    f.screen_stats.assign(f.table.head(ot::header::proc_count), kor::ScreenStats{});
    if (f.table.version() >= ot::header::lib_slots_version)
      f.lib_slots.assign(f.table.head(ot::header::lib_slot_count), kor::LibSlot{});
    f.report_slots.assign(f.table.head(ot::header::report_count), nullptr);
    f.path = "/app/test.op6";
    ASSERT_EQ(ot::verify(f.table), "");
  }

  // IF condition [then] END-IF inside chain; then_body adds the body.
  template <class F>
  uint32_t if_block(Chain& chain, uint32_t condition, F then_body) {
    uint32_t iff = b.add_op(chain, rc::IF);
    b.set(iff, rc::op_if::condition, condition);
    then_body(chain);
    b.set(iff, rc::op_if::if_false, chain.last);
    return iff;
  }

  // Run fn; the end of the program is caught.
  template <class F>
  Ended run(F fn) {
    try {
      fn();
    } catch (const kor_test::ProgramEnded& e) {
      kor::reset_fatal_state();  // the next case may report again
      return Ended{true, e.code};
    }
    return Ended{};
  }
  Ended execute(uint32_t chain) {
    return run([&] { kor::execute(chain); });
  }

  // The texts shown by display_message, and the last one.
  std::vector<std::string> shown() const { return services.screen.calls_of("display_message"); }
  // A fatal report's batch output counts as one text, its lines joined.
  std::string last_shown() const {
    const std::string shown = "display_message|", printed = "print_at|";
    const auto& calls = services.screen.calls;
    std::string report;
    for (auto c = calls.rbegin(); c != calls.rend(); ++c) {
      if (c->rfind(printed, 0) == 0) report = c->substr(printed.size()) + report;
      else if (c->rfind(shown, 0) == 0) return report.empty() ? c->substr(shown.size()) : report;
    }
    return report;
  }

  // A program field's element in the frame's data area.
  unsigned char *place(uint32_t field, int element = 1) {
    uint32_t at = frame.table.rec(field, ot::field::size).get(ot::field::storage);
    uint32_t size = frame.table.rec(field, ot::field::size).get(ot::field::elem_size);
    return frame.data.data() + at + size * uint32_t(element - 1);
  }
  uint16_t type_of(uint32_t field) {
    return static_cast<uint16_t>(frame.table.rec(field, ot::field::size).get(ot::field::type));
  }
  double number(uint32_t field, int element = 1) {
    double v = 0;
    kor::fld_to_dbl(place(field, element), type_of(field), &v);
    return v;
  }
  void set_number(uint32_t field, double v, int element = 1) {
    kor::dbl_to_fld(&v, type_of(field), place(field, element));
  }
  std::string text(uint32_t field, int element = 1) {
    return std::string(reinterpret_cast<char *>(place(field, element)), type_of(field));
  }
  void set_text(uint32_t field, const std::string& s, int element = 1) {
    std::string v = s;
    v.resize(type_of(field), ' ');
    std::memcpy(place(field, element), v.data(), v.size());
  }

  // What the fatal reports appended to the installation's error log.
  std::string error_log() const { return kor_test::read_file(install().path("lib/error.log")); }
  // One installation for the test program: the error log's lib/.
  static kor_test::TestInstall& install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::RecordingServices services;
  kor::BlockRunner runner;
  kor::ProgFrame frame;
  kor_test::OptabBuilder b;

 private:
  kor::ScreenStatements *old_statements_ = nullptr;
};

}  // namespace exec_test
