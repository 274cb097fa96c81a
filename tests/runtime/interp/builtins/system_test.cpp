// The process, the user and fixed answers; the screen, the main window
// and the key store; mail, DDE and the directory scan without a service
// behind them: each built-in's answer, one row per case.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/base/install/user.h"
#include "runtime/base/report/report.h"
#include "runtime/base/services/gui.h"
#include "runtime/data/file_driver.h"
#include "tests/runtime/interp/builtins/builtin_fixture.h"

namespace builtin_test {

namespace {

using System = BuiltinTest;

// Checks built-ins that answer from state around the program: process, user, screen, key store,
// services and reports. The fixtures put known values into the shared runtime state or into frame,
// then a table of cases is run through check. Some tables depend on row order, because one row
// writes what a later one reads. State that outlives a test is put back in TearDown or at the end
// of the test.
class Process : public System {
 protected:
  void SetUp() override {
    System::SetUp();
    object = b.add_object("cust", 'I', 40, "data/customers");
    // The object and its version character go into the builder before load_program, which loads
    // the table as built.
    b.set(object, ot::object::version_char, 'B');
    load_program();
    frame.working_directory = "/srv/app";
    frame.param_count = 3;
    kor::user_profile().login = "tester";
    kor::user_profile().security_level = 7;
    kor::user_profile().user_letter = 'Q';
    // koruser_flags gives these bits back unchanged as a number, 0x24.
    kor::user_profile().rights = 0x24;
  }
  void TearDown() override {
    // The profile belongs to the process and not to the fixture, so the test user would otherwise
    // remain for later tests.
    kor::user_profile() = kor::UserProfile{};
    System::TearDown();
  }
  uint32_t object = 0;
};

TEST_F(Process, ProcessUserAndFixedAnswers) {
  kor::exit_status() = -2;
  // The bit above the low 16 must be dropped: file_status has to answer 103 and not 65639.
  kor::file_error_word() = 0x10000 + 103;
  std::string file = ::testing::TempDir() + "builtin_exists";
  // An empty file is enough for file_exists. The case passes its name with three blanks behind it,
  // as a padded field would hold it.
  std::FILE *f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  // A row gives the expected number, then a text where the answer is one; nullptr holds the text's
  // place when just the type word follows. The database functions answer -1, and pid is cut to its
  // low 16 bits.
  const Case cases[] = {
      {"batch", 9, {}, 0},
      {"pid", 66, {}, double(getpid() & 0xFFFF)},
      {"uid", 96, {}, 1},
      {"gid", 36, {}, 1},
      {"tty", 95, {}, 0},
      {"local_yes", 117, {}, 0, "Y"},
      {"local_no", 116, {}, 0, "N"},
      {"get_clip_board", 125, {}, 0, " "},
      {"open_clip_board", 123, {}, 0},
      {"create_clip_board", 124, {}, 0},
      {"put_clip_board", 126, {}, 0},
      {"close_clip_board", 127, {}, 0},
      {"active_pid of any number", 120, {1}, 0, nullptr, 0x2080},
      {"can_do_graphics", 121, {}, 0},
      {"db_command", 102, {"select 1"}, -1},
      {"create_db_schema", 145, {"a", "b"}, -1},
      {"change_db_user_password", 150, {"a", "b"}, -1},
      {"db_table_name", 103, {typed(object, kor::TW_SECONDS, 0)}, 0, ""},
      {"currency_sign", 15, {}, 0, "$"},
      {"file_exists of a name followed by blanks", 158, {file + "   ", 0}, 1, nullptr, 0x2080},
      {"file_exists of a missing file", 158, {file + "-not", 0}, 0},
      {"exit_status", 26, {}, -2},
      {"file_status: the low 16 bits", 29, {}, 103},
      {"param_cnt", 65, {}, 3},
      {"dir", 23, {}, 0, "/srv/app"},
      {"login_id", 47, {}, 0, "tester"},
      {"security_level", 75, {}, 7},
      {"user_group", 98, {}, 0, "Q"},
      {"koruser_flags", 119, {}, 0x24},
      {"file_name", 28, {typed(object, kor::TW_SECONDS, 0)}, 0, "data/customers"},
      {"file_version", 30, {typed(object, kor::TW_SECONDS, 0)}, 0, "B"},
      {"error_description", 105, {103}, 0, kor::io_error_text(103)},
  };
  for (const Case& c : cases) check(*this, c);
  std::remove(file.c_str());
  // Set after the table, whose first row expects 0 from the same function; the answer must follow
  // the setting at the time of the call.
  kor::run_settings().batch = true;
  EXPECT_EQ(call(9, {}).item.num, 1);
  char cwd[300];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // This is the process's own directory, while dir in the table answers the /srv/app held in
  // frame.
  EXPECT_EQ(call(128, {}).text(), cwd);
}

// Prepares a review screen but does not make it current, so a test can first ask the functions
// without a screen and then call set_screen_top.
class Screen : public System {
 protected:
  void SetUp() override {
    System::SetUp();
    proc = b.add_proc("entry", ot::proc::SCREEN);
    b.set(proc, ot::proc::proc_flags, ot::proc::SCREEN);
    // The first term of review_row, to which the test later adds an entry and an offset.
    b.set(proc, ot::proc::review_start_row, 4);
    mode = b.add_mode("Change", 0);
    load_program();
    top.proc = proc;
    // Ties the screen frame to the program frame the built-ins run in.
    top.program = &frame;
  }
  void TearDown() override {
    // top is a member of this fixture and dies with it, so the runtime must not keep its address.
    kor::set_screen_top(nullptr);
    System::TearDown();
  }
  uint32_t proc = 0, mode = 0;
  kor::ScreenFrame top;
};

TEST_F(Screen, ScreenWindowAndKeyStoreAnswers) {
  kor::ScreenState& s = services.screen.state();
  s.escape_indicator = -3;
  s.screen_rows = 30;
  s.screen_columns = 100;
  // The state counts the mouse position from 0 and the functions answer from 1: column 9 becomes
  // 10 and row 4 becomes 5.
  s.mouse_column = 9;
  s.mouse_row = 4;
  // The registry rows must stay in this order: a value is written, read, deleted, deleted again
  // with answer 0, and read as empty. Writing the number 12 answers 0 and leaves nothing to read.
  const Case before[] = {
      {"escape", 25, {}, -3},
      {"max_screen_columns", 53, {}, 100},
      {"max_screen_lines", 54, {}, 30},
      {"mouse_column", 131, {}, 10},
      {"mouse_row", 132, {}, 5},
      {"have_mouse", 134, {}, 1},
      {"mode_name without a screen", 57, {}, 0, "show"},
      {"screen_mode without a screen", 73, {}, -1},
      {"review_row without a screen", 72, {}, 0},
      {"set_window_title", 159, {"x"}, 0, nullptr, 0x2080},
      {"refresh_quick_links without a query", 199, {}, 0},
      {"enable_system_menu", 186, {0}, 1, nullptr, 0x2500},
      {"enable_tool_bar", 187, {1}, 1, nullptr, 0x2500},
      {"enable_status_bar", 198, {1}, 1, nullptr, 0x2500},
      {"set_korvel_name", 190, {"Stock  "}, 1, nullptr, 0x2480},
      {"set_function_code", 180, {"FUNCTION-CODE-LONG"}, 0, nullptr, 0x2080},
      {"set_module_code", 181, {"MOD  "}, 0, nullptr, 0x2080},
      {"set_data_area_name", 179, {"Area 51 "}, 0, nullptr, 0x2080},
      {"set_help_context", 183, {"help/stock.hlp  ", 12}, 0, nullptr, 0x2080},
      {"set_registry_value", 191, {"/HKEY_CURRENT_USER/app/colour  ", "blue  "}, 1, nullptr, 0x2080},
      {"get_registry_value", 157, {"/HKEY_CURRENT_USER/app/colour"}, 0, "blue"},
      {"set_registry_value with a numeric value", 191, {"/HKEY_CURRENT_USER/app/size", 12}, 0},
      {"get_registry_value of nothing written", 157, {"/HKEY_CURRENT_USER/app/size"}, 0, ""},
      {"delete_registry_value", 192, {"/HKEY_CURRENT_USER/app/colour"}, 1, nullptr, 0x2080},
      {"delete_registry_value again", 192, {"/HKEY_CURRENT_USER/app/colour"}, 0},
      {"get_registry_value once deleted", 157, {"/HKEY_CURRENT_USER/app/colour"}, 0, ""},
  };
  for (const Case& c : before) check(*this, c);
  // The two trailing blanks of the argument are gone.
  EXPECT_STREQ(kor::gui().app_title(), "Stock");
  EXPECT_STREQ(kor::gui().function_code(), "FUNCTION-CODE-LONG");
  // One call stores the code twice: whole in the GUI and cut to its first 9 characters in the
  // program frame.
  EXPECT_EQ(frame.function_code, "FUNCTION-");
  EXPECT_STREQ(kor::gui().module_code(), "MOD");
  // Trailing blanks are cut but the blank inside the name stays.
  EXPECT_EQ(frame.title, "Area 51");
  EXPECT_EQ(frame.help_file, "help/stock.hlp");
  EXPECT_EQ(frame.help_context, 12);

  // on a review screen with a current mode
  top.current_mode = mode;
  // With the start row 4 these give review_row 4 + 2 + 1 = 7.
  top.review_entry = 2;
  top.row_offset = 1;
  // From here the screen functions find a current screen, so the fallbacks checked above no longer
  // apply.
  kor::set_screen_top(&top);
  const Case on_screen[] = {
      {"mode_name", 57, {}, 0, "Change"},
      {"screen_mode", 73, {}, double(mode)},
      {"search_mode without a mode list", 74, {}, double(mode)},
      {"review_row", 72, {}, 4 + 2 + 1},
  };
  for (const Case& c : on_screen) check(*this, c);
  // With an empty mode list search_mode gave the current mode; with this entry in the list it
  // gives 0.
  top.modes.push_back(mode);
  EXPECT_EQ(call(74, {}).item.num, 0);
  // A queued key comes back with its sign, and the wait value in the screen state is 0 afterwards.
  services.screen.keys.push_back(-7);
  EXPECT_EQ(call(133, {}).item.num, -7);
  EXPECT_EQ(s.key_wait, 0);
}

class Services : public System {};

TEST_F(Services, MailDdeAndDirectoryScanWithoutTheirServiceAnswerFailure) {
  // Points the installation at a directory this test does not create, so nothing installed on the
  // machine can change the answers.
  setenv("KORVEL", (::testing::TempDir() + "no-installation").c_str(), 1);
  // Most functions report failure as 0 or as an empty text. Ending something that was not begun
  // still answers 1: dde_terminate, mail_cancel and finish_dir_search.
  const Case cases[] = {
      {"can_dde", 135, {}, 1},
      {"dde_initiate of no service", 140, {"NOSUCHSERVICE", "topic"}, 0, nullptr, 0x2080},
      {"dde_request on no conversation", 141, {5, "item"}, 0, ""},
      {"dde_poke on no conversation", 142, {5, "item", "data"}, 0, nullptr, 0x2080},
      {"dde_execute on no conversation", 143, {5, "[go]"}, 0, nullptr, 0x2080},
      {"dde_terminate", 144, {5}, 1, nullptr, 0x2080},
      {"mail_read with no mail", 153, {1}, 0, nullptr, 0x2080},
      {"mail_read_line with nothing read", 154, {}, 0, ""},
      {"mail_at_end with nothing read", 155, {}, 1},
      {"mail_cancel", 137, {}, 1},
      {"mail_add_line with no message", 136, {"hello"}, 0, nullptr, 0x2080},
      {"next_dir_entry with no scan", 60, {}, 0, ""},
      {"finish_dir_search with no scan", 27, {}, 1},
      {"line_no with no report", 46, {}, 0},
      {"page_no with no report", 63, {}, 0},
      {"drill_down_level", 160, {}, 0},
      {"can_ole", 161, {}, 0},
  };
  for (const Case& c : cases) check(*this, c);
  // Depends on the DDE calls of the table above having failed first; without them there would be
  // no error to report.
  EXPECT_NE(call(156, {}).item.num, 0);  // the last DDE error is known
  EXPECT_EQ(call(156, {}).item.type, 0x2500);
}

TEST_F(Services, ReportFunctionsReadTheReportOfTheirArgumentOrTheActiveOne) {
  uint32_t first = b.add_report("");
  uint32_t second = b.add_report("totals");
  // The reports were added to the builder just above, so the table is loaded after them.
  load_program();
  kor::report_desc text_spool, xml;
  text_spool.line = 12;
  text_spool.page_number = 3;
  text_spool.flags = 0x1;  // a text spool
  text_spool.spool_name = "/var/spool/korvel/SL123456.prn";
  xml.line = 5;
  xml.flags = 0x1000;  // printed directly
  xml.printer_name = "laser2";
  // Slots hold pointers to the local descriptions. The report added first is found in slot 0, the
  // second in slot 1.
  frame.report_slots[0] = &text_spool;
  frame.report_slots[1] = &xml;
  // With this set, the text spool still answers 0 to report_is_xml while the other report answers
  // 1.
  setenv("KORXMLREPORTS", "yes", 1);
  // spool_file_name keeps what follows the last slash, so the spool path gives SL123456.prn; a
  // report printed directly gives its printer's name. A call without an argument asks for the
  // active report, and none is set yet.
  const Case cases[] = {
      {"line_no of a report", 46, {typed(first, kor::TW_SECONDS, 0)}, 12},
      {"page_no of a report", 63, {typed(first, kor::TW_SECONDS, 0)}, 3},
      {"report_is_xml of a text spool", 188, {typed(first, kor::TW_SECONDS, 0)}, 0},
      {"report_is_xml of another report", 188, {typed(second, kor::TW_SECONDS, 0)}, 1},
      {"line_no without a report and none active", 46, {}, 0},
      {"spool_file_name of a spooled report", 81, {typed(first, kor::TW_SECONDS, 0)}, 0, "SL123456.prn"},
      {"spool_file_name printed directly", 81, {typed(second, kor::TW_SECONDS, 0)}, 0, "laser2"},
      {"spool_file_name without a report", 81, {}, 0, ""},
  };
  for (const Case& c : cases) check(*this, c);
  frame.active_report = second;
  EXPECT_EQ(call(46, {}).item.num, 5);
  // active_report still names the report, so the 0 below comes from the empty slot.
  frame.report_slots[1] = nullptr;  // finished: the slot is empty
  EXPECT_EQ(call(46, {}).item.num, 0);
  // The environment belongs to the whole process, so the setting is taken back for later tests.
  unsetenv("KORXMLREPORTS");
}

TEST_F(Services, OleFunctionsDropTheirArgumentsAndGiveTheEmptyResult) {
  for (int code = 162; code <= 177; ++code) {
    Result r = call(code, {1, "x"});
    ASSERT_FALSE(r.ended) << code;
    EXPECT_EQ(r.depth, 1) << code;
    // Code 168 gives a text, so its empty result is an empty text and not the number 0.
    if (code == 168) {
      EXPECT_EQ(r.text(), "") << code;
    } else {
      EXPECT_TRUE(r.numeric()) << code;
      EXPECT_EQ(r.item.num, 0) << code;
    }
  }
  // Without arguments there is nothing to drop, and the result must still be pushed.
  EXPECT_EQ(call(164, {}).depth, 1);
}

TEST_F(Services, DdeInitiateInBatchModeEndsTheRun) {
  // Without this flag the same call answers 0 in the table of service cases; batch mode alone
  // turns it into an ending.
  kor::run_settings().batch = true;
  Result r = call(140, {"NOSUCHSERVICE", "topic"});
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(last_shown().find("DDE-INIT() in batched program"), std::string::npos) << last_shown();
}

}  // namespace
}  // namespace builtin_test
