// What korobject shows: its usage, its window (the date and time, the
// dictionary, the directory or file server), and for an object its
// description, file name and what the file holds, or why it cannot be
// handled; how the name entry ends.
#include <filesystem>
#include <regex>

#include "tests/runtime/data/remote/remote_fixture.h"
#include "tests/tools/data_utilities/korobject_fixture.h"

namespace korobject_test {
namespace {

using View = KorobjectTest;

// These tests read korobject's main window by row and column from its dumps. Row 0 holds the
// clock, row 3 the name, rows 6 and 7 the description and file name, row 10 the file's state, row
// 16 the question, and the rows from 19 on a box with the dictionary and the directory or host. A
// dump has to be asked for while the object is still on the screen, before the Escape that leaves
// it. For the runs over a file server, the dictionary must lie under the server's root before
// korobject starts.
TEST_F(View, AWrongCommandLineShowsTheUsageAndEndsWith255) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"}, {"a"}, {"-o"}, {"-d", "dict", "left-over"}, {"-ox", "customers"}};
  for (const std::vector<std::string>& args : cases) {
    ObjectRun r = korobject(args, "dump\nkey enter\n");
    std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.exit_code, 255) << shown;
    ASSERT_EQ(r.notices(), std::vector<std::string>{"Usage: korobject [-o object] [-d dictionary]"}) << shown << r.err;
    EXPECT_TRUE(r.titled(main_title).empty()) << shown << r.everything();
  }
}

TEST_F(View, TheWindowShowsTheClockTheDictionaryAndTheDirectory) {
  ObjectRun r = korobject({}, "dump\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  Window w = r.main();
  ASSERT_EQ(w.rows.size(), 24u) << r.everything();
  // The date and time in the form "Fri Dec  4 09:05:01 2026" ends the top row.
  EXPECT_EQ(w.row(0).find_first_not_of(' '), 56u) << w.text();
  // The clock text is 24 characters long, so starting at column 56 it ends at 80, the right edge.
  // A one-digit day is padded with a blank, which the pattern's "[ 0-9]" allows for.
  EXPECT_TRUE(std::regex_match(w.row(0).substr(56), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                                               "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
      << w.row(0);
  EXPECT_EQ(w.row(1), "+" + std::string(78, '-') + "+");
  EXPECT_EQ(w.row(3), "Name of object:");
  // The box at the foot is set in by one blank and still ends at column 80: 1 + 1 + 77 + 1. In its
  // text rows the label ends at column 22, which leaves 57 columns for the value and one for the
  // closing bar.
  EXPECT_EQ(w.row(19), " +" + std::string(77, '-') + "+");
  EXPECT_EQ(w.row(20).substr(0, 22), " |Dictionary        : ");
  EXPECT_EQ(w.row(20).substr(22, app.file("copy").size()), app.file("copy"));
  EXPECT_EQ(w.row(21).substr(0, 22), " |Current Directory : ");
  // One character more than the path is compared, so the blank after it shows that the path ends
  // there.
  EXPECT_EQ(w.row(21).substr(22, app.path().size() + 1), app.path() + " ");
  EXPECT_EQ(w.row(21).back(), '|');
}

TEST_F(View, ADictionaryPathTooLongForTheBoxShowsItsEnd) {
  // The two long directories and "/orders" add 40 + 1 + 30 + 7 = 78 characters to the application
  // directory's path, more than the 57 columns of the box.
  std::string deep = app.file(std::string(40, 'd') + "/" + std::string(30, 'e'));
  std::filesystem::create_directories(deep);
  kor_test::RunResult b = kor_test::run({"kordict-standin", "build", app.file("copy.dict"), deep + "/orders"});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  ObjectRun r = korobject({"-d", deep + "/orders"}, "dump\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  std::string row = r.main().row(20);
  ASSERT_EQ(row.size(), 80u) << row;
  std::string shown = row.substr(22, 57);
  // Three dots and the last 54 characters fill the 57 columns exactly, and the closing bar stays
  // in its place.
  EXPECT_EQ(shown, "..." + (deep + "/orders").substr((deep + "/orders").size() - 54)) << row;
  EXPECT_EQ(row.back(), '|');
}

TEST_F(View, WithAFileServerTheHostTakesTheDirectorysPlace) {
  // The server finds the dictionary under its root by its path here.
  std::string root = app.file("root");
  // The application's path is absolute, so appending it to the root gives the place where the
  // server looks when it is asked for that same path.
  std::filesystem::create_directories(root + app.path());
  kor_test::RunResult b = kor_test::run({"kordict-standin", "build", app.file("copy.dict"), root + app.file("copy")});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  remote_test::Standin server({"--root", root});
  kor_test::RunOptions o = options();
  o.env.push_back({"KORSERVER", "127.0.0.1"});
  o.env.push_back({"KORSERVERPORT", std::to_string(server.port())});
  ObjectRun r = korobject({}, "dump\nkey esc\n", o);
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  // The dictionary is still shown by the path given here, without the server's root in front, and
  // filled up with blanks to 57 columns.
  EXPECT_EQ(r.main().row(20), " |Dictionary        : " + app.file("copy") +
                                  std::string(57 - app.file("copy").size(), ' ') + "|");
  // The label changes as well as the value. The address has 9 characters, so 48 blanks fill the 57
  // columns.
  EXPECT_EQ(r.main().row(21), " |Host Machine/Dir  : 127.0.0.1" + std::string(48, ' ') + "|");
}

TEST_F(View, AnObjectShowsItsDescriptionFileAndRecords) {
  load_customers(25);
  // korcopy's copy of the customers into fixed records.
  korcopy_test::CopyRun copy = korcopy({"-b", "customers", "custfix"});
  ASSERT_EQ(copy.exit_code, 0) << copy.window();
  // For the three objects the script enters the name, dumps the window and leaves the question
  // with Escape. The last Escape ends the program at the name entry.
  ObjectRun r = korobject({}, "line Customers\ndump\nkey esc\nline custfix\ndump\nkey esc\nline cities\ndump\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  Window customers = r.main(0), fixed = r.main(1), cities = r.main(2);
  // The name stays on the screen as it was typed, with its capital, although the object was found
  // as customers.
  EXPECT_EQ(customers.row(3), "Name of object: Customers");
  EXPECT_EQ(customers.row(6), "         Description: Customers");
  EXPECT_EQ(customers.row(7), "         File name  : " + app.file("customers"));
  // The record manager's statistics do not count the records.
  EXPECT_EQ(customers.row(10), "File exists, total records unknown");
  EXPECT_EQ(customers.row(16), "(C)reate/reset or (D)elete file? C");
  EXPECT_EQ(fixed.row(6), "         Description: Customers in fixed records");
  EXPECT_EQ(fixed.row(7), "         File name  : " + app.file("custfix.dat"));
  // Unlike the keyed file, the fixed-record file shows a count, which must match the 25 customers
  // loaded and copied. The blank before the comma belongs to the message.
  EXPECT_EQ(fixed.row(10), "File exists ,total records = 25");
  EXPECT_EQ(cities.row(10), "File does not exist");
  EXPECT_EQ(cities.row(16), "(C)reate/reset? C");
  // Rows that carry no text of their own must be blank, so nothing of the two objects shown before
  // may be left behind.
  for (int row : {4, 5, 8, 9, 11, 12, 13, 14, 15, 17, 18}) EXPECT_EQ(cities.row(size_t(row)), "") << row;
  EXPECT_TRUE(r.notices().empty()) << r.err;
}

// The dictionary and the files served from a copy of the application
// directory under the server's root: every object shows as it does here,
// only the box at the foot names the host.
TEST_F(View, AnObjectOverAFileServerShowsAsItDoesHere) {
  load_customers(25);
  korcopy_test::CopyRun copy = korcopy({"-b", "customers", "custfix"});
  ASSERT_EQ(copy.exit_code, 0) << copy.window();
  std::string root = app.file("root");
  std::filesystem::create_directories(root + app.path());
  // Only regular files are copied. The root itself lies inside the directory being listed, so this
  // also keeps it from being copied into itself.
  for (const auto& e : std::filesystem::directory_iterator(app.path()))
    if (e.is_regular_file())
      std::filesystem::copy_file(e.path(), root + app.path() + "/" + e.path().filename().string());
  const std::string keys = "line Customers\ndump\nkey esc\nline custfix\ndump\nkey esc\nline cities\ndump\nkey esc\nkey esc\n";
  // The local run gives the windows that the served run is measured against, with the same keys
  // and the same files.
  ObjectRun here = korobject({}, keys);
  remote_test::Standin server({"--root", root});
  kor_test::RunOptions o = options();
  o.env.push_back({"KORSERVER", "127.0.0.1"});
  o.env.push_back({"KORSERVERPORT", std::to_string(server.port())});
  ObjectRun served = korobject({}, keys, o);
  EXPECT_EQ(served.exit_code, 0) << served.everything();
  EXPECT_TRUE(served.notices().empty()) << served.err;
  for (size_t n = 0; n < 3; n++) {
    Window a = here.main(n), b = served.main(n);
    ASSERT_EQ(a.rows.size(), 24u) << here.everything();
    ASSERT_EQ(b.rows.size(), 24u) << served.everything();
    // Row 0 is the clock; rows 20 and 21 name the dictionary and the directory or host.
    for (size_t row = 1; row < 24; row++) {
      // Row 20 is compared as well: the dictionary is named by the same path in both runs. Row 21
      // is left out because its label and value change to the host.
      if (row != 21) {
        EXPECT_EQ(b.row(row), a.row(row)) << "dump " << n << " row " << row << "\n" << b.text();
      }
    }
    EXPECT_EQ(b.row(21), " |Host Machine/Dir  : 127.0.0.1" + std::string(48, ' ') + "|");
  }
  // These two fixed texts make sure that the windows found equal above really show an object and a
  // count.
  EXPECT_EQ(served.main(0).row(6), "         Description: Customers") << served.everything();
  EXPECT_EQ(served.main(1).row(10), "File exists ,total records = 25");
}

TEST_F(View, TheVersionCharacterFollowsTheFileName) {
  // With -o the object is named on the command line, so the script has no line for the name and
  // can dump at once.
  ObjectRun r = korobject({"-o", "ledger"}, "dump\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.main().row(7), "         File name  : " + app.file("ledgerA"));
  EXPECT_EQ(r.main().row(10), "File does not exist");
}

TEST_F(View, AFileNameTooLongForTheRowShowsItsEnd) {
  // The long directory becomes the working directory of the run, and the file name is shown with
  // that directory in front of it.
  std::string dir = app.file(std::string(60, 'x'));
  std::filesystem::create_directories(dir);
  kor_test::RunOptions o = options();
  o.cwd = dir;
  ObjectRun r = korobject({"-o", "cities"}, "dump\nkey esc\n", o);
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  std::string full = dir + "/cities";
  // The label takes 22 columns, so the three dots and the last 55 characters of the name end at
  // column 80.
  EXPECT_EQ(r.main().row(7), "         File name  : ..." + full.substr(full.size() - 55));
}

TEST_F(View, AnUnknownObjectWithDashOIsReportedOnceAndEndsWith0) {
  ObjectRun r = korobject({"-o", "nosuch"}, "dump\nkey enter\n");
  // An unknown object named with -o ends the program once its message is closed, and still with 0.
  // Entered at the prompt, the same mistake leads back to the name.
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.notices(), std::vector<std::string>{"Object not found in dictionary"}) << r.err;
  ASSERT_EQ(r.titled("KORVEL-Ru").size(), 1u) << r.everything();
  EXPECT_TRUE(r.titled("KORVEL-Ru")[0].shows("Object not found in dictionary"));
  EXPECT_EQ(r.main().row(3), "Name of object: nosuch");
}

TEST_F(View, AnObjectWhoseFieldIsGoneHasNoDefinition) {
  // The field is taken out of the dictionary while cities still uses it. The object is therefore
  // found, but its definition cannot be generated.
  remove_dict_record(kor::dk_field, [](kor::DictRec& f) { f.set_text("fld_name", "region"); });
  // Two Enters close the two messages about cities. The name entry then works on, as the unknown
  // object and its own message show.
  ObjectRun r = korobject({}, "line cities\ndump\nkey enter\nkey enter\nline nosuch\nkey enter\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.notices(), (std::vector<std::string>{"Error generating object definition from dictionary",
                                                   "Dictionary definition may be corrupt",
                                                   "Object not found in dictionary"}))
      << r.err;
  EXPECT_FALSE(r.main().shows("Description:")) << r.everything();
  EXPECT_FALSE(exists("cities.btr"));
}

TEST_F(View, ADictionaryThatCannotBeOpenedEndsWith255) {
  ObjectRun r = korobject({"-d", app.file("nowhere")}, "dump\nkey enter\n");
  // A dictionary that cannot be opened ends the run with 255, as a wrong command line does, while
  // an unknown object ends it with 0.
  EXPECT_EQ(r.exit_code, 255) << r.everything();
  EXPECT_EQ(r.notices(), std::vector<std::string>{"Can't open/access dictionary '" + app.file("nowhere") + "' error 2"})
      << r.err;
}

TEST_F(View, EscapeAtTheNameEndsWith0) {
  ObjectRun r = korobject({}, "key esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_TRUE(r.notices().empty()) << r.err;
}

}  // namespace
}  // namespace korobject_test
