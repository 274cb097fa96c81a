// copy_records in this process, on a clock the test moves: the progress
// of a 250-record copy after records 1, 100 and 200 when the clock moves
// on 2 seconds before each of the last two, and after 1 and 200 only
// when it moves on a second.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/services/gui.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/prog_frame.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"
#include "tests/support/run.h"
#include "tools/data_utilities/copy_definitions.h"
#include "tools/data_utilities/copy_destination.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_records.h"
#include "tools/data_utilities/copy_settings.h"

namespace {

namespace du = kor::datautil;

// A clock that moves on `step` milliseconds when the destination has
// taken its 100th record and again at its 200th (whoever reads it).
class SteppingClock : public kor_test::RecordingGui {
 public:
  // Milliseconds per move, set by a test before copy; 0 keeps the clock still.
  int64_t step = 0;
  int64_t clock_ms() override {
    kor::ProgFrame *p = kor::current_program();
    // Before a frame with both objects is installed there is no destination to count, so the clock
    // stands at 0.
    if (!p || p->objects.size() < 2) return 0;
    int32_t written = p->objects[1].inserts;
    // Each comparison adds one step: with a step of 2000 the clock reads 0 up to 99 inserts, 2000
    // from 100 and 4000 from 200.
    return step * ((written >= 100) + (written >= 200));
  }
};

// Loads a 250-line flat file into an object through the same calls a copy makes, with the stepping
// clock in place of the runtime's. A test sets the step or the batch setting, calls copy once and
// reads the recorded screen lines.
class CopyRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    services.screen.state().batch_mode = true;
    // The previous services are kept and put back in TearDown, because the clock is a member and
    // goes away with the fixture.
    old_gui = kor::set_gui(&clock);
    app.write("c.dict", "version \"C 1.0\"\nfield code N 6\nfield cname A 10\n"
                        "object cust type I file \"cust\"\n  record code cname\n  key unique code\n");
    kor_test::RunResult r = kor_test::run({"kordict-standin", "build", app.file("c.dict"), app.file("c")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string lines;
    for (int i = 1; i <= 250; i++) lines += std::to_string(i) + "|Name" + std::to_string(i) + "\n";
    app.write("many.txt", lines);
    // The copy names its files without a path, so the data directory has to be the temporary one.
    kor::set_data_directory(nullptr, app.path().c_str());
    du::settings() = du::CopySettings{};
    du::settings().confirm = 2;
    du::output() = du::CopyOutput{};
    du::install_copy_messages();
    du::open_copy_window();
  }
  void TearDown() override {
    // The objects are closed while the program that holds them is still installed.
    kor::close_all_objects(1);
    kor::set_program(nullptr);
    kor::run_frame() = nullptr;
    kor::set_gui(old_gui);
    kor::set_data_directory(nullptr, nullptr);
  }
  // many.txt into cust; the copy's result.
  int copy() {
    du::start_copy_table();
    EXPECT_EQ(kor::open_dictionary(app.file("c").c_str(), true), 0);
    // cust's is the only field definition here, and it is loaded on side 1 before the flat file
    // takes side 0.
    EXPECT_NE(du::load_object_definition("cust", 1), 0u);
    du::flat_side_definition(0, "many.txt");
    kor::close_dictionaries();
    // The frame has to be in place before the source and destination are opened on it.
    du::install_copy_frame();
    EXPECT_EQ(du::open_source(), 1);
    EXPECT_TRUE(du::open_destination(true));
    return du::copy_records();
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const std::string& l : services.screen.calls_of("print_at"))
      if (l.find("At record number..") != std::string::npos) out.push_back(l.substr(l.find('|') + 1));
    return out;
  }
  bool said(const std::string& text) const {
    for (const std::string& l : services.screen.calls_of("print_at"))
      if (l == "print_at|" + text) return true;
    return false;
  }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
  kor_test::RecordingServices services;
  SteppingClock clock;
  kor::GuiServices *old_gui = nullptr;
};

TEST_F(CopyRecords, ProgressEveryHundredRecordsTwoSecondsApart) {
  // Record 1 shows at 0, record 100 at 2000 and record 200 at 4000, each exactly 2000 after the
  // one before, which is enough.
  clock.step = 2000;
  EXPECT_EQ(copy(), 1);
  EXPECT_EQ(progress(), (std::vector<std::string>{"At record number.. 1", "At record number.. 100",
                                                  "At record number.. 200"}));
  EXPECT_TRUE(said("Total records copied to 'cust' = 250"));
}

TEST_F(CopyRecords, NotMoreOftenThanEveryTwoSeconds) {
  // At record 100 only 1000 ms have passed since the first show; at record 200 it is 2000, counted
  // from record 1.
  clock.step = 1000;
  EXPECT_EQ(copy(), 1);
  EXPECT_EQ(progress(), (std::vector<std::string>{"At record number.. 1", "At record number.. 200"}));
  EXPECT_TRUE(said("Total records copied to 'cust' = 250"));
}

TEST_F(CopyRecords, BatchShowsNone) {
  clock.step = 2000;
  // The clock moves as in the first test, so only the batch setting can hold the progress back.
  du::settings().batch = true;
  EXPECT_EQ(copy(), 1);
  EXPECT_TRUE(progress().empty());
  EXPECT_TRUE(said("Total records copied to 'cust' = 250"));
}

}  // namespace
