// The data-grid export over a built DATA-GRID screen whose rows come from
// the test: the XML file the screen's own display code writes (copied by
// the recording stand-in as the export module), escaping, the report and
// custom-process runs of korspl, the refusals, the module's place, and no
// export file left however the export ends.
#include <functional>

#include "runtime/base/install/user.h"
#include "runtime/data/file_driver.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/export_file.h"
#include "tests/runtime/screen/actions/actions_fixture.h"
#include "tests/runtime/screen/actions/file_size_limit.h"

namespace {

using namespace actions_test;

// The rows the export reads: each sets the program's fields.
struct Rows {
  // Each entry runs when its turn comes, not when it is queued, and leaves its values in the
  // program's fields for the export to read.
  std::vector<std::function<void()>> rows;
  std::size_t next = 0;
  // What restart_rows returns: 0 lets the export go on, -1 makes it give up.
  int restart = 0;
  int fails_with = 0;  // the status of the read after the last row (0: the end)
};
// The row hooks are plain functions, so they reach the running test's rows through this pointer.
// It is valid only between SetUp and TearDown.
Rows *g_rows = nullptr;

int restart_rows(void *) {
  g_rows->next = 0;
  return g_rows->restart;
}
// False means either the end of the rows or a failed read; only kor::iserrno tells them apart, and
// it is left alone at a plain end.
bool next_row(void *) {
  if (g_rows->next >= g_rows->rows.size()) {
    if (g_rows->fails_with) kor::iserrno = g_rows->fails_with;
    return false;
  }
  g_rows->rows[g_rows->next++]();
  return true;
}

struct Export : ActionsTest {
  uint32_t name = 0, qty = 0;
  Rows rows;
  // The hooks that were in place before the test, put back by TearDown.
  kor::export_rows_t old_rows;
  // Only its address is used: a non-null top.query makes the screen pass as a data grid.
  int dummy_query = 0;

  void SetUp() override {
    ActionsTest::SetUp();
    g_rows = &rows;
    old_rows = kor::set_export_rows({restart_rows, next_row});
    kor::user_profile().rights = 0;
    b.set(proc, ot::proc::review_flags, ot::proc::review | ot::proc::data_grid | 0x0020);
    b.set(proc, ot::proc::review_rows, 5);
    b.set(proc, ot::proc::review_lines, 1);
    b.set(proc, ot::proc::review_start_row, 8);
    // Wider than the 1023 characters the export keeps of a value, so that the cut can be tested.
    name = b.add_field("cname", 1500, 'A');
    qty = b.add_field("qty", exec_test::kNum, 'N');
    titled(accept(name, 8, 3, A::DETAIL), "Name & \"Co\"");
    titled(accept(qty, 8, 30, A::DETAIL), "Qty");
    uint32_t select = b.add_select(ot::select_rec::screen_query);
    b.add_select_field(select, qty, 0, 0);
    b.set(proc, ot::proc::select, select);
    b.set(proc, ot::proc::name, b.savetext("main-grid"));
    std::filesystem::create_directories(own_install().path("lbin"));
    module(own_install().path("lbin/export_xml.vbs"));
    put_env("RECORDER_COPY_ARG", "1");
    put_env("RECORDER_COPY_TO", dir.file("copy.xml"));
  }
  void TearDown() override {
    // The old hooks go back before the pointer is cleared, so next_row cannot be called with a
    // null g_rows.
    kor::set_export_rows(old_rows);
    g_rows = nullptr;
    // The installation is shared by the tests, so a module left here would be found by the next
    // one.
    std::filesystem::remove_all(own_install().path("lbin"));
    std::filesystem::remove_all(own_install().path("Util"));
    kor::user_profile().rights = 0;
    ActionsTest::TearDown();
  }
  static void module(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::create_symlink(recorder(), path);
  }
  uint32_t titled(uint32_t op, const std::string& title) {
    b.set(b.get(op, rc::op_accept::record), A::title, literal(title));
    return op;
  }
  void start() {
    ready();
    // Set after ready() to a fixed path, from which the tests derive the export's name.
    frame.path = "/apps/sales/so_entry.op6";
    top.query = &dummy_query;
    ASSERT_TRUE(kor::create_review_area(proc));
    kor::display_prompts(proc);
  }
  void row(const std::string& n, double q) {
    // The name and number are captured by value because the row runs later, during the export,
    // when the caller's arguments are gone.
    rows.rows.push_back([this, n, q] {
      set_text(name, n);
      set_number(qty, q);
    });
  }
  std::string copied() const { return kor_test::read_file(dir.file("copy.xml")); }
  std::vector<std::string> xprt_files() const {
    std::vector<std::string> out;
    for (const std::string& f : temp_files())
      if (f.rfind("XPRT", 0) == 0) out.push_back(f);
    return out;
  }
};

// The column numbers count from 0: the fields accepted at columns 3 and 30 become col_2 and
// col_29. Only the numeric field gets a type.
const std::string kHeading =
    "<row>\r\n"
    "<col_2 name=\"cname\">Name &amp; &quot;Co&quot;</col_2>\r\n"
    "<col_29 type=\"numeric\" name=\"qty\">Qty</col_29>\r\n"
    "</row>\r\n";

TEST_F(Export, ExportColumnsHandsTheModuleTheFileAndItsName) {
  start();
  row("Smith", 3);
  row("Caf\xe9 <1>", 12.5);
  EXPECT_EQ(kor::export_columns(-38), 0) << said();
  ASSERT_EQ(runs().size(), 1u);
  std::vector<std::string> args = runs()[0];
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], own_install().path("lbin/export_xml.vbs"));
  // Made of the last directory, the file name without its extension and the screen name, with the
  // hyphen of main-grid turned into an underscore.
  EXPECT_EQ(args[2], "sales_so_entry_main_grid");
  EXPECT_EQ(args[1].rfind(dir.file("tmp/XPRT"), 0), 0u) << args[1];
  // The byte 0xE9 is written as its decimal value, 233, and numbers are padded on the left to 13
  // characters.
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeading +
                          "<row>\r\n<col_2>Smith</col_2>\r\n<col_29>         3.00</col_29>\r\n</row>\r\n"
                          "<row>\r\n<col_2>Caf&#233; &lt;1&gt;</col_2>\r\n<col_29>        12.50</col_29>\r\n"
                          "</row>\r\n</datagrid>\r\n");
  EXPECT_TRUE(xprt_files().empty());
  EXPECT_FALSE(top.flags & (kor::SF_EXPORT | kor::SF_OWN_LIST));
}

TEST_F(Export, AnEmptyQueryWritesTheHeadingsAndStillStartsTheModule) {
  start();
  EXPECT_EQ(kor::export_columns(-38), 0);
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeading + "</datagrid>\r\n");
}

TEST_F(Export, ALongValueIsCutBeforeEscaping) {
  start();
  row(std::string(1000, 'a') + "&" + std::string(499, 'b'), 1);
  EXPECT_EQ(kor::export_columns(-38), 0);
  std::string xml = copied();
  // The cut leaves 1000 + 1 + 22 = 1023 characters of the value; escaping the ampersand afterwards
  // makes it 1027.
  std::string want = "<col_2>" + std::string(1000, 'a') + "&amp;" + std::string(22, 'b') + "</col_2>";
  EXPECT_NE(xml.find(want), std::string::npos);
}

TEST_F(Export, XmlEscapingLeavesOutControlsAndEntitiesThatDoNotFit) {
  char out[16];
  EXPECT_EQ(kor::xml_escape("a\x01\tb\x1f\r\n", out, sizeof out), 5);
  EXPECT_EQ(std::string(out), "a\tb\r\n");
  // Escaping stops at the entity that does not fit: the l after it is dropped too, though there
  // would be room for it.
  EXPECT_EQ(kor::xml_escape("abcdefghijk&l", out, sizeof out), 11);  // "&amp;" would pass 15
  EXPECT_EQ(std::string(out), "abcdefghijk");
  EXPECT_EQ(kor::xml_escape("\xff", out, sizeof out), 6);
  EXPECT_EQ(std::string(out), "&#255;");
}

TEST_F(Export, ReportAndCustomProcessRunKorsplWithDatagridRpt) {
  use_korspl("standin-recorder");
  b.set(proc, ot::proc::title, literal("Orders"));
  start();
  unsetenv("RECORDER_COPY_ARG");
  EXPECT_EQ(kor::export_columns(-47), 0);
  EXPECT_EQ(kor::export_columns(-48), 0);
  std::vector<std::string> list = {"myrpt", "-x"};
  // A list takes the place of the two words datagrid-rpt and -custom; the file and the screen's
  // details still follow.
  EXPECT_EQ(kor::export_columns(-48, &list), 0);
  auto r = runs();
  ASSERT_EQ(r.size(), 3u);
  std::string korspl = own_install().path("bin/korspl");
  ASSERT_EQ(r[0].size(), 8u);
  EXPECT_EQ(r[0][0], korspl);
  EXPECT_EQ(std::vector<std::string>(r[0].begin() + 1, r[0].begin() + 3),
            (std::vector<std::string>{"datagrid-rpt", "-report"}));
  EXPECT_EQ(r[0][3].rfind(dir.file("tmp/XPRT"), 0), 0u);
  EXPECT_EQ(std::vector<std::string>(r[0].begin() + 4, r[0].end()),
            (std::vector<std::string>{"/apps/sales/so_entry.op6", "main-grid", "Orders", ""}));
  EXPECT_EQ(r[1][2], "-custom");
  EXPECT_EQ(std::vector<std::string>(r[2].begin() + 1, r[2].begin() + 3), list);
  EXPECT_TRUE(xprt_files().empty());
}

TEST_F(Export, ACustomProcessPassesAtMost94OfItsArguments) {
  use_korspl("standin-recorder");
  start();
  unsetenv("RECORDER_COPY_ARG");
  std::vector<std::string> list;
  for (int i = 0; i < 99; ++i) list.push_back("a" + std::to_string(i));
  EXPECT_EQ(kor::export_columns(-48, &list), 0);
  ASSERT_EQ(runs().size(), 1u);
  // No title is set here, so three arguments follow the list, where the titled screen above has
  // five.
  EXPECT_EQ(runs()[0].size(), 1u + 94u + 3u);  // korspl, the list, file, table, screen
  EXPECT_EQ(runs()[0][94], "a93");
}

TEST_F(Export, RefusalsAndTheirMessages) {
  start();
  kor::user_profile().rights = 0x20;
  EXPECT_EQ(kor::export_columns(-38), -1);
  EXPECT_EQ(kor::export_columns(-47), -1);
  EXPECT_TRUE(said_has("Sorry, you do not have Export Columns privilege - see Administrator"));
  use_korspl("standin-recorder");
  EXPECT_EQ(kor::export_columns(-48), 0);  // the custom process is not refused
  kor::user_profile().rights = 0;
  top.query = nullptr;
  EXPECT_EQ(kor::export_columns(-38), -1);
  EXPECT_TRUE(said_has("Sorry, this is not a Data Grid screen"));
  // The one run is the custom process; the refused exports started nothing.
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_TRUE(xprt_files().empty());
}

TEST_F(Export, TheModuleIsLookedForInItsThreePlaces) {
  start();
  std::filesystem::remove(own_install().path("lbin/export_xml.vbs"));
  model_screen.boxes.clear();
  // A missing module is reported on the screen only: the result is still 0, and the message names
  // the Util path.
  EXPECT_EQ(kor::export_columns(-38), 0);
  EXPECT_TRUE(said_has("Export module not found (" + own_install().path("Util/export_xml.vbs") + ")"))
      << said();
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(xprt_files().empty());
  // Only the network installation's.
  kor_test::TempDir net;
  std::filesystem::create_directories(net.file("lbin"));
  module(net.file("lbin/export_xml.vbs"));
  put_env("NETKORVEL", net.path());
  // The installation directories have to be looked up afresh for the new NETKORVEL to count.
  kor::reset_install_dirs();
  EXPECT_EQ(kor::export_columns(-38), 0);
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0][0], net.file("lbin/export_xml.vbs"));
}

TEST_F(Export, AQueryThatCannotRestartBeepsAndLeavesNothing) {
  start();
  rows.restart = -1;
  // A failed restart returns -1, unlike a failed read or write later in the export, which returns
  // 0.
  EXPECT_EQ(kor::export_columns(-38), -1);
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(xprt_files().empty());
}

// A row that cannot be read (the record manager's I/O error) is no end of
// the rows: the export says why, launches nothing and leaves no file.
TEST_F(Export, AFailedReadLaunchesNothingAndSaysWhy) {
  start();
  row("Smith", 3);
  // The first row is read well and the second read fails, so the export stops part way; -2 is
  // shown to the user as error 2.
  rows.fails_with = -2;
  EXPECT_EQ(kor::export_columns(-38), 0);
  EXPECT_TRUE(said_has("BTRIEVE error 2 - I/O Error")) << said();
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(xprt_files().empty());
}

TEST_F(Export, AFailedWriteLaunchesNothingAndDeletesTheFile) {
  start();
  // Fifty names of 100 characters come to over 5000 bytes, well past the limit of 1000.
  for (int i = 0; i < 50; ++i) row(std::string(100, 'x'), i);
  int result;
  {
    // The limit covers the export alone and is lifted before the checks, which may write output of
    // their own.
    FileSizeLimit limit(1000);
    result = kor::export_columns(-38);
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(said_has("Could not write temporary XML file (errno=27)")) << said();
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(xprt_files().empty());
}

}  // namespace
