// Quick Links over a seeded sysinfo/QLINKS0: the key texts looked up, the
// links for every record, a missing table, and the quicklinks run started
// to show (not waited for) or to maintain (waited for, then looked up
// again), with a stand-in engine that records its arguments and adds the
// link it was given.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "runtime/base/install/install.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/objects/data_services.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/select/select.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/quick_links.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"
#include "tests/runtime/interp/exec_fixture.h"

using namespace kor;

namespace ql_test {
namespace {

constexpr type_word kNumber = 0x2500;   // signed binary, 8 digits (4 bytes)
constexpr type_word kMoney = 0x24E2;    // signed binary, 7 digits and 2 decimals (6 bytes)

// A test seeds the table, if it wants one, and calls start(), which loads the program and puts a
// screen over cust on top. Whatever a test adds to the program has to come before start().
class QuickLinks : public exec_test::ExecTest {
 protected:
  uint32_t custno = 0, branch = 0, cust = 0;
  SelQuery query;
  ScreenFrame screen_frame;
  model_window *window = nullptr;
  std::string log;

  void SetUp() override {
    ExecTest::SetUp();
    install_data_services();
    // Quick links that found no table stay off for the run, so without these resets one test could
    // decide the outcome of the next.
    object_state() = ObjectState{};
    reset_quick_links();
    std::filesystem::remove_all(install().path("sysinfo"));
    std::filesystem::remove_all(install().path("data"));
    std::filesystem::create_directories(install().path("sysinfo"));
    std::filesystem::create_directories(install().path("data/sales"));
    log = install().path("qlog");
    std::filesystem::remove_all(log);
    std::filesystem::create_directories(log);
    setenv("QL_STANDIN_LOG", log.c_str(), 1);
    unsetenv("QL_STANDIN_ADD");
    std::string korspl = install().path("bin/korspl");
    std::filesystem::remove(korspl);
    std::filesystem::create_symlink(kor_test::build_bin() + "/quicklinks-standin", korspl);

    custno = b.add_field("custno", kNumber, 'N');
    branch = b.add_field("branch", kNumber, 'N');
    // The directory above the file, sales, becomes the data area. The two key fields in this order
    // give the key text, 1234/7 for custno 1234 and branch 7.
    cust = b.add_object("cust", 'I', 8, install().path("data/sales/cust"));
    b.add_record_field(cust, custno, 0);
    b.add_record_field(cust, branch, 4);
    uint32_t key = b.add_key(cust, 1, 1);
    b.add_key_field(key, custno);
    b.add_key_field(key, branch);
  }
  void TearDown() override {
    close_quick_links();
    unsetenv("QL_STANDIN_LOG");
    unsetenv("QL_STANDIN_ADD");
    // The screen frame points to the window, so it is taken off the top before the window is
    // freed. A test that did not call start() has no window to free.
    set_screen_top(nullptr);
    if (window) free_window(window);
    ExecTest::TearDown();
  }
  // The program loaded, a screen showing the customer query, and a
  // current record.
  void start() {
    load();
    set_program(&frame);
    FromNode n;
    n.object = cust;
    query.from_store.push_back(n);
    window = new_window(nullptr, 0, 10, 40, 0, 0);
    screen_frame.window = window;
    screen_frame.query = &query;
    screen_frame.program = &frame;
    set_screen_top(&screen_frame);
    current(1234, 7);
  }
  // Writes both key fields straight into the record of cust and marks a record as current, so no
  // data file has to be read.
  void current(double c, double br) {
    dbl_to_fld(&c, kNumber, field_element(field_info(custno), cust, 0, 1));
    dbl_to_fld(&br, kNumber, field_element(field_info(branch), cust, 0, 1));
    object_info(cust).obj_flags &= ~of_no_current;
  }
  // Adds one link row and creates the table when it cannot be opened. It returns void because the
  // ASSERT macros can only be used in such a function.
  void seed(const std::string& area, const std::string& table, const std::string& key) {
    const ql_definition *d = quick_links_definition();
    ASSERT_NE(d, nullptr);
    std::string path = quick_links_path();
    int h = file_call(op_open, 0, 0, path.data(), kQuickLinksRecord, d->keys.data(),
                      int(d->keys.size()), *d->segment);
    if (h < 0)
      h = file_call(op_open, open_create, 0, path.data(), kQuickLinksRecord, d->keys.data(),
                    int(d->keys.size()), *d->segment);
    ASSERT_GE(h, 0) << iserrno;
    unsigned char rec[kQuickLinksRecord];
    // Blanks fill up what area, table and key leave of their fields; no terminating null is
    // written.
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec + kQlDataArea, area.data(), area.size());
    std::memcpy(rec + kQlTable, table.data(), table.size());
    std::memcpy(rec + kQlKey, key.data(), key.size());
    rec[kQlSequence] = 0;
    rec[kQlSequence + 1] = 1;
    ASSERT_EQ(file_call(op_insert, 0, h, rec, kQuickLinksRecord, d->keys.data(), 1, *d->segment), 0);
    file_call(op_close, 0, h, nullptr, 0, d->keys.data(), 0, *d->segment);
  }
  bool has_links() const { return window->flags & WIN_HAS_QUICK_LINKS; }
  // The arguments of the stand-in's run n, once written.
  std::string args(int n = 1) {
    std::string file = log + "/" + std::to_string(n) + ".args";
    // A program that is not waited for may log after the key has returned, so this polls 500 times
    // at 10 ms, about 5 seconds. The text returned after that makes the comparison fail readably.
    for (int i = 0; i < 500; ++i) {
      if (access(file.c_str(), R_OK) == 0) return kor_test::read_file(file);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<not run>";
  }
};

TEST_F(QuickLinks, TheDefinitionIsOneRecordOf480BytesWithOneKey) {
  const ql_definition *d = quick_links_definition();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->keys.size(), 1u);
  EXPECT_EQ(d->keys[0].n_segments, 4);
  EXPECT_EQ(d->keys[0].seg[3].offset, 110);
  EXPECT_EQ(quick_links_path(), install_dirs().net_root + "sysinfo/QLINKS0");
}

TEST_F(QuickLinks, KeyTextsOfNumbersAndNames) {
  unsigned char a[4], b2[4], m[6];
  double v1 = 1234, v2 = 7, v3 = 15;
  dbl_to_fld(&v1, kNumber, a);
  dbl_to_fld(&v2, kNumber, b2);
  dbl_to_fld(&v3, kMoney, m);
  const unsigned char name[8] = {'A', 'C', 'M', 'E', ' ', ' ', ' ', ' '};
  // Numbers come without padding but with the decimals of their type, so 15 as kMoney gives 15.00.
  // Names lose their trailing blanks, and a slash joins the parts.
  EXPECT_EQ(ql_key_text({{a, kNumber, 'N'}, {b2, kNumber, 'N'}}), "1234/7");
  EXPECT_EQ(ql_key_text({{m, kMoney, 'N'}}), "15.00");
  EXPECT_EQ(ql_key_text({{name, 8, 'A'}, {b2, kNumber, 'N'}}), "ACME/7");
  EXPECT_EQ(ql_data_area("/data/sales/cust"), "sales");
  EXPECT_EQ(ql_data_area("cust"), "");
}

TEST_F(QuickLinks, TheCurrentRecordsLinksAreLookedUpByItsKeyText) {
  seed("sales", "cust", "1234/7");
  start();
  EXPECT_EQ(quick_links_lookup(&query, 1, 0), 1);
  EXPECT_EQ(object_info(cust).quick_links_state, 1);
  EXPECT_TRUE(window->flags & WIN_CAN_QUICK_LINKS);
  EXPECT_EQ(quick_links_lookup(&query, 0, 0), 1);
  EXPECT_TRUE(has_links());
  // Branch 8 makes the key text 1234/8, which has no row, so the flag set for the record before
  // must be cleared again.
  current(1234, 8);
  EXPECT_EQ(quick_links_lookup(&query, 0, 0), 0);
  EXPECT_FALSE(has_links());
  object_info(cust).obj_flags |= of_at_end;  // no current record
  EXPECT_EQ(quick_links_lookup(&query, 0, 0), 0);
}

TEST_F(QuickLinks, ImpliedLinksHoldForEveryRecordWithoutReadingAgain) {
  seed("sales", "cust", kQlImplied);
  start();
  EXPECT_EQ(quick_links_lookup(&query, 1, 0), 1);
  // The state is -1 here, against 1 for links found by key text. The table is then closed and
  // deleted, so the answers in the loop can only come from what was kept.
  EXPECT_EQ(object_info(cust).quick_links_state, -1);
  close_quick_links();
  std::filesystem::remove_all(install().path("sysinfo"));
  for (double c : {1.0, 99.0, 5000.0}) {
    current(c, 1);
    // Cleared on each pass, so that has_links() shows what this lookup did and not what the last
    // one left.
    window->flags &= ~WIN_HAS_QUICK_LINKS;
    EXPECT_EQ(quick_links_lookup(&query, 0, 0), 1);
    EXPECT_TRUE(has_links());
  }
}

TEST_F(QuickLinks, WithoutTheTableQuickLinksAreOffSilently) {
  start();
  EXPECT_EQ(quick_links_lookup(&query, 1, 0), 0);
  EXPECT_EQ(quick_links_lookup(&query, 0, 0), 0);
  seed("sales", "cust", "1234/7");  // too late: off for the run
  EXPECT_EQ(quick_links_lookup(&query, 1, 0), 0);
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(has_links());
}

TEST_F(QuickLinks, ViewingStartsTheProgramWithoutWaiting) {
  seed("sales", "cust", "1234/7");
  start();
  quick_links_lookup(&query, 0, 0);
  EXPECT_EQ(hot_key_action(KEY_QUICK_LINKS), 0);
  EXPECT_EQ(args(), "quicklinks\nsales\ncust\n1234/7\n");
}

TEST_F(QuickLinks, MaintainingWaitsAndLooksTheLinksUpAgain) {
  // An unrelated row, because without a table quick links would go off for the run. cust itself
  // has no link yet, hence the state 0 below.
  seed("other", "table", "1");
  start();
  EXPECT_EQ(quick_links_lookup(&query, 0, 0), 0);
  EXPECT_EQ(object_info(cust).quick_links_state, 0);
  setenv("QL_STANDIN_ADD", "1", 1);
  EXPECT_EQ(hot_key_action(KEY_QUICK_LINKS_ADMIN), 0);
  EXPECT_EQ(kor_test::read_file(log + "/1.args"), "quicklinks\n-maint\nsales\ncust\n1234/7\n");
  EXPECT_TRUE(has_links());
}

}  // namespace
}  // namespace ql_test

namespace ql_test {
namespace {

// The information window's rows as the run gives them: the screen, its
// PRIMARY and file, and the version from the table's header.
TEST_F(QuickLinks, ProgramInformationIsReadFromTheRun) {
  // The header's version list points to this entry, which holds the whole $Header text; only its
  // revision, 1.12, appears in the version expected below.
  uint32_t entry = b.op_alloc(optab::version_entry::size);
  b.set(entry, optab::version_entry::text, b.savetext("$Header: so.spl,v 1.12 2001/06/21 jo $"));
  b.head(optab::header::version_list, entry);
  uint32_t proc = b.add_proc("orders", 0);
  b.set(proc, optab::proc::primary, cust);
  start();
  // start() has put this frame on top but gives it no procedure. The procedure supplies the screen
  // name orders and, through its primary slot, cust.
  screen_frame.proc = proc;
  frame.params = {"so", "a", "b"};
  program_info info = current_program_info();
  EXPECT_TRUE(info.program);
  EXPECT_TRUE(info.screen);
  EXPECT_EQ(info.program_path, "/app/test.op6");
  // The list still begins with the program's own name; leaving that out is the work of
  // format_param_list.
  EXPECT_EQ(info.params, (std::vector<std::string>{"so", "a", "b"}));
  EXPECT_EQ(info.screen_name, "orders");
  EXPECT_EQ(info.primary, "cust");
  EXPECT_EQ(info.file, object_file_name(cust));
  // Every compile sets the header flag 0x4000.
  EXPECT_EQ(info.version, "1.12 - Customer Local Version");
  EXPECT_FALSE(info.customised);
}

}  // namespace
}  // namespace ql_test
