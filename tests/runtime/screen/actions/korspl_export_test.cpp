// The data-grid export end to end: korcmp, then headless korspl on
// sales/so_entry.op6 with the DATA-GRID screen main-grid over a keyed file
// of three orders.  The recording stand-in is the export module (and
// bin/korspl for the report and the custom process): it logs how it was
// started and copies the export file it was handed.
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/runtime/screen/actions/file_size_limit.h"
#include "tests/runtime/screen/actions/recorder_log.h"
#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;
using Strings = std::vector<std::string>;
using kor_test::recorder;

constexpr const char *kObject =
    "OBJECT item TYPE INDEXED FILE \"item\" RECORD code PIC X(4) cname PIC X(1500) qty PIC 9(5) "
    "END-RECORD KEY code UNIQUE\n";

// A name of 1500 characters: 1000 a, an ampersand, 499 b.
std::string long_name() { return std::string(1000, 'a') + "&" + std::string(499, 'b'); }

// The program that makes the file: the orders given as (code, name, qty).
std::string maker(const std::vector<std::tuple<std::string, std::string, int>>& orders) {
  std::string src = std::string(kObject) + "PROCEDURE main\nOPEN item CREATE\n";
  for (const auto& [code, name, qty] : orders) {
    src += "SET code = \"" + code + "\"\nSET cname = \" \"\n";
    // A source line holds at most 512 characters: long names go in pieces.
    for (size_t at = 0; at < name.size(); at += 300)
      src += "STRING cname REPLACING \"" + name.substr(at, 300) + "\" AT " + std::to_string(at + 1) + "\n";
    src += "SET qty = " + std::to_string(qty) + "\nINSERT item\n";
  }
  return src + "CLOSE item\nEND-PROCEDURE\n";
}

const std::string kHeadings =
    "<row>\r\n"
    "<col_2 name=\"cname\">Name &amp; Co</col_2>\r\n"
    "<col_29 type=\"numeric\" name=\"qty\">Qty</col_29>\r\n"
    "</row>\r\n";

std::string row(const std::string& name, const std::string& qty) {
  return "<row>\r\n<col_2>" + name + "</col_2>\r\n<col_29>" + qty + "</col_29>\r\n</row>\r\n";
}

// The three orders' rows as written: the byte 0xE9 and the angle brackets
// as entities, the long name cut to 1023 characters before its ampersand
// was escaped.
const std::string kRows = row("Smith", "    3") + row("Caf&#233; &lt;1&gt;", "   12") +
                          row(std::string(1000, 'a') + "&amp;" + std::string(22, 'b'), "    1");

struct KorsplExport : HeadlessKorspl {
  void SetUp() override {
    make_file({{"A1", "Smith", 3}, {"A2", "Caf\xe9 <1>", 12}, {"A3", long_name(), 1}});
    grid_program();
    std::filesystem::create_directories(install().path("lbin"));
    module(install().path("lbin/export_xml.vbs"));
    extra_env = {{"RECORDER_LOG", dir.file("log")},
                 {"RECORDER_COPY_ARG", "1"},
                 {"RECORDER_COPY_TO", dir.file("copy.xml")},
                 {"KORQVDPATH", dir.file("sales")}};
  }
  void TearDown() override {
    std::filesystem::remove_all(install().path("lbin"));
    install_program("bin/korspl", "korspl");
    install().write("lib/koruser", kor::login_name() + ":9::Test User:::a:::\n");
  }
  void make_file(const std::vector<std::tuple<std::string, std::string, int>>& orders) {
    for (const char *f : {"item.btr", "item.btr-lock", "item.btr-shm", "item.btr-wal"})
      std::filesystem::remove(dir.file(f));
    compile("mk", maker(orders));
    dir.write("keys", "");
    RunResult r = run({"korspl", "-b", "mk"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  void grid_program(const std::string& kind = "DATA-GRID OCCURS 4") {
    compile("sales/so_entry",
            std::string(kObject) + "SCREEN main-grid PRIMARY item ALWAYS-SHOW WINDOW TITLE 'Orders' " +
                kind + "\nACCEPT cname @ 5,3 PROMPT 'Name & Co'\nACCEPT qty @ 5,30 PROMPT 'Qty'\n"
                       "END-SCREEN\n");
  }
  static void module(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::create_symlink(recorder(), path);
  }
  // A program of the installation made a link to a built one.
  static void install_program(const std::string& rel, const std::string& built) {
    std::filesystem::remove(install().path(rel));
    std::filesystem::create_symlink(kor_test::build_bin() + "/" + built, install().path(rel));
  }
  RunResult grid(const std::string& keys) {
    dir.write("keys", keys);
    return run({"korspl", "sales/so_entry"});
  }
  // The stand-in's runs, each its argument vector.
  std::vector<Strings> runs() const { return kor_test::recorded_runs(dir.file("log")); }
  std::string copied() const { return kor_test::read_file(dir.file("copy.xml")); }
  // The export files left in the temporary directory.
  Strings leftovers() const {
    Strings out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("XPRT", 0) == 0) out.push_back(e.path().string());
    return out;
  }
};

TEST_F(KorsplExport, ExportColumnsHandsTheModuleEveryRowAsXml) {
  RunResult r = grid("code -38\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Strings> rs = runs();
  ASSERT_EQ(rs.size(), 1u) << r.err;
  ASSERT_EQ(rs[0].size(), 3u);
  EXPECT_EQ(rs[0][0], install().path("lbin/export_xml.vbs"));
  EXPECT_EQ(rs[0][1].rfind(dir.file("XPRT"), 0), 0u) << rs[0][1];
  EXPECT_EQ(rs[0][2], "sales_so_entry_main_grid");
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeadings + kRows + "</datagrid>\r\n");
  EXPECT_TRUE(leftovers().empty());
  // The grid is filled again from its start.
  EXPECT_HAS(r.err, "At start");
}

TEST_F(KorsplExport, AnEmptyQueryWritesOnlyTheHeadingsAndStillStartsTheModule) {
  make_file({});
  RunResult r = grid("code -38\nkey esc\n");
  ASSERT_EQ(runs().size(), 1u) << r.err;
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeadings + "</datagrid>\r\n");
  EXPECT_TRUE(leftovers().empty());
}

// The rows come from the grid's own query through its column filters.
TEST_F(KorsplExport, OnlyRowsThatPassTheGridsFiltersAreExported) {
  grid("dump out\nkey esc\n");
  std::string dump = kor_test::read_file(dir.file("out"));
  size_t at = dump.find("- column ", dump.find("Name & Co\n"));
  ASSERT_NE(at, std::string::npos) << dump;
  std::string qty_column = dump.substr(at + 9, dump.find(' ', at + 9) - at - 9);
  RunResult r = grid("filter " + qty_column + " 3 case discard 2\ncode -38\nkey esc\n");
  ASSERT_EQ(runs().size(), 1u) << r.err;
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeadings + row("Smith", "    3") +
                          row("Caf&#233; &lt;1&gt;", "   12") + "</datagrid>\r\n");
}

TEST_F(KorsplExport, DataGridReportAndCustomProcessRunKorsplWithDatagridRpt) {
  install_program("bin/korspl", "standin-recorder");
  extra_env.push_back({"RECORDER_COPY_ARG", "3"});
  RunResult r = grid("code -47\ncode -48\nkey esc\n");
  std::vector<Strings> rs = runs();
  ASSERT_EQ(rs.size(), 2u) << r.err;
  ASSERT_EQ(rs[0].size(), 8u);
  std::string file = rs[0][3];
  EXPECT_EQ(file.rfind(dir.file("XPRT"), 0), 0u) << file;
  EXPECT_EQ(rs[0], (Strings{install().path("bin/korspl"), "datagrid-rpt", "-report", file,
                            dir.file("sales/so_entry.op6"), "main-grid", "Orders", "Orders"}));
  ASSERT_EQ(rs[1].size(), 8u);
  EXPECT_EQ(Strings(rs[1].begin(), rs[1].begin() + 3),
            (Strings{install().path("bin/korspl"), "datagrid-rpt", "-custom"}));
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeadings + kRows + "</datagrid>\r\n");
  EXPECT_TRUE(leftovers().empty());
}

// A customisation's added mode runs the custom process with its own
// arguments first: a field's value is one argument, and no more than 94
// are passed.
TEST_F(KorsplExport, ACustomProcessWithAListPassesItsArgumentsFirst) {
  install_program("bin/korspl", "standin-recorder");
  std::string words;  // a customisation line holds at most 511 characters
  for (int i = 0; i < 97; ++i) words += " '" + std::to_string(i) + "'";
  dir.write("sales/so_entry.qvd",
            "screen main-grid\n{\n"
            "mode\n{\nname = xport\ntext = Xport\nadd = true\n}\n"
            "trigger\n{\nname = xport\ntrigger_point = confirmed\ntype = export_data_grid\n"
            "run = myproc code 'two words'\n}\n}\n");
  RunResult r = grid("text x\nkey esc\n");
  std::vector<Strings> rs = runs();
  ASSERT_EQ(rs.size(), 1u) << r.err;
  ASSERT_EQ(rs[0].size(), 9u) << r.err;
  EXPECT_EQ(Strings(rs[0].begin(), rs[0].begin() + 4),
            (Strings{install().path("bin/korspl"), "myproc", "A1", "two words"}));
  EXPECT_EQ(rs[0][4].rfind(dir.file("XPRT"), 0), 0u) << rs[0][4];
  EXPECT_EQ(Strings(rs[0].begin() + 5, rs[0].end()),
            (Strings{dir.file("sales/so_entry.op6"), "main-grid", "Orders", "Orders"}));

  dir.write("sales/so_entry.qvd",
            "screen main-grid\n{\n"
            "mode\n{\nname = xport\ntext = Xport\nadd = true\n}\n"
            "trigger\n{\nname = xport\ntrigger_point = confirmed\ntype = export_data_grid\n"
            "run = myproc" + words + "\n}\n}\n");
  std::filesystem::remove(dir.file("log"));
  r = grid("text x\nkey esc\n");
  rs = runs();
  ASSERT_EQ(rs.size(), 1u) << r.err;
  ASSERT_EQ(rs[0].size(), 1u + 94u + 5u) << r.err;
  EXPECT_EQ(rs[0][1], "myproc");
  EXPECT_EQ(rs[0][2], "0");
  EXPECT_EQ(rs[0][94], "92");
  EXPECT_EQ(rs[0][96], dir.file("sales/so_entry.op6"));
  EXPECT_TRUE(leftovers().empty());
}

// After an added mode's export the grid is filled again from its start,
// as after the grid's own commands: the program's record is the order
// that was current before the export (A1, not the last one written), and
// Down steps on to the next.  A second added mode hands the record's code
// to the stand-in.
TEST_F(KorsplExport, AnAddedModesExportLeavesTheGridOnItsCurrentRecord) {
  install_program("bin/korspl", "standin-recorder");
  dir.write("sales/so_entry.qvd",
            "screen main-grid\n{\n"
            "mode\n{\nname = xport\ntext = Xport\nadd = true\n}\n"
            "mode\n{\nname = look\ntext = Look\nadd = true\n}\n"
            "trigger\n{\nname = xport\ntrigger_point = confirmed\ntype = export_data_grid\n"
            "run = myproc\n}\n"
            "trigger\n{\nname = look\ntrigger_point = confirmed\ntype = command\n"
            "run = " + recorder() + " code\n}\n}\n");
  RunResult r = grid("text x\ntext l\nkey down\ntext l\nkey esc\n");
  std::vector<Strings> rs = runs();
  ASSERT_EQ(rs.size(), 3u) << r.err;
  EXPECT_EQ(Strings(rs[0].begin(), rs[0].begin() + 2), (Strings{install().path("bin/korspl"), "myproc"}));
  EXPECT_EQ(rs[1], (Strings{recorder(), "A1"}));
  EXPECT_EQ(rs[2], (Strings{recorder(), "A2"}));
  EXPECT_HAS(r.err, "At start");
  EXPECT_HAS_NOT(r.err, "At end");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(KorsplExport, WithoutTheExportRightOnlyTheCustomProcessRuns) {
  install_program("bin/korspl", "standin-recorder");
  install().write("lib/koruser", kor::login_name() + ":9::Test User:::a:::32:\n");
  RunResult r = grid("code -38\nkey enter\ncode -47\nkey enter\ncode -48\nkey esc\n");
  size_t first = r.err.find("Sorry, you do not have Export Columns privilege - see Administrator");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Sorry, you do not have Export Columns privilege", first + 1), std::string::npos)
      << r.err;
  std::vector<Strings> rs = runs();
  ASSERT_EQ(rs.size(), 1u) << r.err;
  EXPECT_EQ(rs[0][2], "-custom");
  EXPECT_TRUE(leftovers().empty());
}

// A screen that is no grid: the grid's commands only beep, and a
// customisation's export is refused.
TEST_F(KorsplExport, AScreenThatIsNoGridIsNotExported) {
  grid_program("");
  dir.write("sales/so_entry.qvd",
            "screen main-grid\n{\n"
            "mode\n{\nname = xport\ntext = Xport\nadd = true\n}\n"
            "trigger\n{\nname = xport\ntrigger_point = confirmed\ntype = export_data_grid\n"
            "run = myproc\n}\n}\n");
  RunResult r = grid("code -38\ntext x\nkey enter\nkey esc\n");
  EXPECT_HAS(r.err, "Sorry, this is not a Data Grid screen");
  EXPECT_TRUE(runs().empty()) << r.err;
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(KorsplExport, TheModuleIsLookedForUnderBothInstallations) {
  std::filesystem::remove(install().path("lbin/export_xml.vbs"));
  RunResult r = grid("code -38\nkey enter\nkey esc\n");
  EXPECT_HAS(r.err, "Export module not found (" + install().path("Util/export_xml.vbs") + ")");
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(leftovers().empty());

  kor_test::TempDir net;
  std::filesystem::create_directories(net.file("lbin"));
  std::filesystem::create_directories(net.file("lib"));
  // The network installation holds the user registration file too.
  std::filesystem::copy_file(install().path("lib/koruser"), net.file("lib/koruser"));
  module(net.file("lbin/export_xml.vbs"));
  extra_env.push_back({"NETKORVEL", net.path()});
  r = grid("code -38\nkey esc\n");
  std::vector<Strings> rs = runs();
  ASSERT_EQ(rs.size(), 1u) << r.err;
  EXPECT_EQ(rs[0][0], net.file("lbin/export_xml.vbs"));
  EXPECT_EQ(copied(), "<datagrid>\r\n" + kHeadings + kRows + "</datagrid>\r\n");
  EXPECT_TRUE(leftovers().empty());
}

// A slow export shows its progress popup; Cancel in it starts nothing.
TEST_F(KorsplExport, ACancelledExportStartsNothingAndLeavesNoFile) {
  RunResult r = grid("code -38\nclock 3\nkey esc\n");
  EXPECT_HAS(r.err, "Processing...");
  EXPECT_EQ(runs().size(), 1u) << r.err;

  std::filesystem::remove(dir.file("log"));
  std::filesystem::remove(dir.file("copy.xml"));
  r = grid("code -38\nclock 3\ncancel\nkey esc\n");
  EXPECT_TRUE(runs().empty()) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("copy.xml")));
  EXPECT_TRUE(leftovers().empty());
}

// The file size limit stops the export's writes part way (with SIGXFSZ
// ignored a write fails with EFBIG): nothing is started on a cut file.
// The limit leaves room for the record file's shared-memory index (32K);
// forty long names make an export past it.
TEST_F(KorsplExport, AFailedWriteStartsNothingAndLeavesNoFile) {
  std::vector<std::tuple<std::string, std::string, int>> orders;
  for (int i = 10; i < 50; ++i) orders.emplace_back("B" + std::to_string(i), long_name(), i);
  make_file(orders);
  dir.write("keys", "code -38\nkey enter\nkey esc\n");
  RunResult r;
  {
    actions_test::FileSizeLimit limit(36000);
    r = run({"korspl", "sales/so_entry"});
  }
  EXPECT_HAS(r.err, "Could not write temporary XML file (errno=27)");
  EXPECT_TRUE(runs().empty()) << r.err;
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
