// What korobject does to a file: create, reset and delete after a Yes,
// nothing after a No; the answers it refuses; the security levels; and a
// file another program holds open, which keeps its records.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/tools/data_utilities/korobject_fixture.h"

namespace korobject_test {
namespace {

using Change = KorobjectTest;

// The tests run korobject on files in the fixture's application directory and judge it by three
// things: the notices on standard error, the windows dumped along the way, and the files left on
// disk. A key script follows the order of the program's questions: the object's name, the
// create-or-delete answer, the confirm box, then Enter for the notice. Escape at the
// create-or-delete question goes back to the name, and Escape at the name ends the run. A dump has
// to stand before the key that closes the window it is meant to show.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Change, CreateMakesAnEmptyFileWithTheObjectsKeys) {
  load_customers(25);
  // load_customers makes the cities too and then removes them, so the file has to be absent here.
  // With the file present the run would be a reset, with another question and another notice.
  ASSERT_FALSE(exists("cities.btr"));
  // Enter takes the default answer, create.
  ObjectRun r = korobject({}, "line cities\nkey enter\ndump\ntext y\nkey enter\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.main().row(16), "(C)reate/reset? C");
  // The dump stands between the Enter that answers the question and the "y", so the box is still
  // open in it. The assertion has to stop the test on an empty list, because the next line takes
  // element 0.
  ASSERT_EQ(r.titled("Confirm Box").size(), 1u) << r.everything();
  EXPECT_TRUE(r.titled("Confirm Box")[0].shows("Are you sure that you want to create the file?"));
  EXPECT_EQ(r.notices(), std::vector<std::string>{"File 'cities' created"}) << r.err;
  std::string dump = btrdump("cities.btr");
  EXPECT_TRUE(holds(dump, "record length 20, page size 1024, 1 indexes, 0 records")) << dump;
  EXPECT_TRUE(holds(dump, "key 0: unique, modifiable, 1 segment, 12 bytes")) << dump;
  EXPECT_TRUE(holds(dump, "records by key 0:\n0 records")) << dump;
}

TEST_F(Change, CreateOverAnExistingFileResetsIt) {
  load_customers(25);
  // The unload gives custlist.txt records to lose. The second half of the script then resets a
  // text file that is already there, beside the keyed file of the first half.
  korcopy_test::CopyRun unload = korcopy({"-b", "customers", "-", "custlist.txt"});
  ASSERT_EQ(unload.exit_code, 0) << unload.window();
  ObjectRun r = korobject({}, "line customers\nline c\ntext y\nkey enter\n"
                              "line custlist\nline C\ntext y\nkey enter\n"
                              "line customers\ndump\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  // The notices name a file as the dictionary does: customers without its .btr suffix,
  // custlist.txt with the suffix that its object definition spells out.
  EXPECT_EQ(r.notices(), (std::vector<std::string>{"File 'customers' reset", "File 'custlist.txt' reset"})) << r.err;
  std::string dump = btrdump("customers.btr");
  // A reset drops the records but keeps the layout: the record length of 52, both indexes and the
  // two segments of key 1 are still there.
  EXPECT_TRUE(holds(dump, "record length 52, page size 1024, 2 indexes, 0 records")) << dump;
  EXPECT_TRUE(holds(dump, "key 1: duplicates, modifiable, 2 segments")) << dump;
  EXPECT_EQ(read_file(app.file("custlist.txt")), "");
  // The emptied file is there to delete.
  EXPECT_EQ(r.main().row(16), "(C)reate/reset or (D)elete file? C");
}

TEST_F(Change, NoOrEscapeInTheConfirmBoxLeavesTheFileAsItWas) {
  load_customers(25);
  std::string bytes = read_file(app.file("customers.btr")), listing = btrdump("customers.btr");
  // The first box is answered with "n" and the second is left with Escape. Both go back to the
  // name entry, where the last Escape ends the run.
  ObjectRun r = korobject({}, "line customers\nline c\ndump\ntext n\n"
                              "line customers\nline d\ndump\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  std::vector<Window> boxes = r.titled("Confirm Box");
  ASSERT_EQ(boxes.size(), 2u) << r.everything();
  // The box asks about creating even when the file exists and the answer would reset it, so its
  // text alone does not tell the two cases apart.
  EXPECT_TRUE(boxes[0].shows("Are you sure that you want to create the file?"));
  EXPECT_TRUE(boxes[1].shows("Are you sure that you want to delete the file?"));
  EXPECT_TRUE(r.notices().empty()) << r.err;
  EXPECT_EQ(read_file(app.file("customers.btr")), bytes);
  EXPECT_EQ(btrdump("customers.btr"), listing);
}

TEST_F(Change, AFileThatIsNoRecordManagerFileCanBeMadeAgain) {
  // Plain text under the .btr name gives a file that is on disk but cannot be opened as a keyed
  // file.
  write_file(app.file("cities.btr"), "not a keyed file\n");
  ObjectRun r = korobject({}, "line cities\ndump\nline c\ntext y\nkey enter\nline cities\ndump\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.main(0).row(10), "Can't open/access file");
  // A file that cannot be opened is treated like a missing one: delete is not offered, and the
  // notice below says "created" rather than "reset".
  EXPECT_EQ(r.main(0).row(16), "(C)reate/reset? C");
  EXPECT_EQ(r.notices(), std::vector<std::string>{"File 'cities' created"}) << r.err;
  // The second dump follows the creation, when the same name opens as a keyed file.
  EXPECT_EQ(r.main(1).row(10), "File exists, total records unknown");
  EXPECT_TRUE(holds(btrdump("cities.btr"), "1 indexes, 0 records"));
}

TEST_F(Change, DeleteRemovesTheFile) {
  load_customers(25);
  ObjectRun r = korobject({}, "line customers\nline d\ntext y\nkey enter\nline customers\ndump\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.notices(), std::vector<std::string>{"File 'customers' deleted"}) << r.err;
  EXPECT_FALSE(exists("customers.btr"));
  // The lock file beside the data file has to go with it.
  EXPECT_FALSE(exists("customers.btr-lock"));
  // The script's one dump comes after the deletion, when the name is entered again, so this is the
  // state the program finds afresh.
  EXPECT_EQ(r.main().row(10), "File does not exist");
}

TEST_F(Change, OnlyCreateOrDeleteOfAnExistingFileIsTaken) {
  load_customers(25);
  // D for a file that is not there; X, then D again.
  ObjectRun r = korobject({}, "line cities\nline d\nkey enter\n"
                              "line cities\nline x\ndump\nkey enter\ndump\nline d\nkey enter\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  // The two refusals go on differently. After D for a missing file the program returns to the
  // name, so the script enters cities again; after X it stays at the question, and the next line
  // is taken as a new answer.
  EXPECT_EQ(r.notices(), (std::vector<std::string>{"File does not exist", "Answer 'C' or 'D' only",
                                                   "File does not exist"}))
      << r.err;
  // The question again, with its default.
  EXPECT_EQ(r.main(1).row(16), "(C)reate/reset? C");
  EXPECT_FALSE(exists("cities.btr"));
  EXPECT_TRUE(r.titled("Confirm Box").empty());
}

TEST_F(Change, BelowLevel8TheObjectIsShownButNotChanged) {
  load_customers(25);
  // Level 7 is one below the level 8 that the notice asks for, so this run tests the edge of the
  // rule.
  set_user_level(7);
  std::string bytes = read_file(app.file("customers.btr"));
  ObjectRun r = korobject({}, "line customers\ndump\nkey enter\nline d\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.main().row(6), "         Description: Customers");
  EXPECT_EQ(r.main().row(10), "File exists, total records unknown");
  // No question is put at all, so row 16 stays blank while the description and the file's state
  // are still shown.
  EXPECT_EQ(r.main().row(16), "");
  // "line d" was the next name asked for, not an answer.
  EXPECT_EQ(r.notices(), (std::vector<std::string>{"You require level 8 security to create/delete objects.",
                                                   "Object not found in dictionary"}))
      << r.err;
  EXPECT_EQ(read_file(app.file("customers.btr")), bytes);
}

TEST_F(Change, BelowTheObjectsLevelItsFileIsNeitherShownNorMade) {
  // Level 8 is enough to create and delete, but the fixture gives ledger security 9. The refusal
  // therefore comes from the object's own level, and the rows for the file's state and the
  // question stay blank.
  set_user_level(8);
  ObjectRun r = korobject({}, "line ledger\ndump\nkey enter\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.main().row(6), "         Description: Ledger");
  EXPECT_EQ(r.main().row(10), "");
  EXPECT_EQ(r.main().row(16), "");
  EXPECT_EQ(r.notices(), std::vector<std::string>{"You require level 9 security to access object"}) << r.err;
  // The name on disk would be the file name "ledger", the version character A and the .btr suffix.
  EXPECT_FALSE(exists("ledgerA.btr"));
}

// While a 4GL program has the customers open (a korspl run waiting on a
// key), their file can be neither reset nor deleted, and keeps its records.
TEST_F(Change, AFileAnotherProgramHoldsIsRefusedAndKeepsItsRecords) {
  load_customers(25);
  // OPEN comes before the pause, so by the time the message waits for its key the customers file
  // is already held.
  write_file(app.file("hold.spl"), "PROCEDURE main\nOPEN customers\nMESSAGE 'holding' PAUSE\nEND-PROCEDURE\n");
  kor_test::RunResult c = kor_test::run({"korcmp", "-l", "hold.spl"}, plain_options());
  ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  std::string listing = btrdump("customers.btr");
  std::string waiting = app.file("holder.dump");
  kor_test::RunOptions o = plain_options();
  o.env.push_back({"KORVEL_HEADLESS", "1"});
  o.input = "dump " + waiting + "\n";  // written once the program waits on its key
  o.hold_input = true;
  // The process id is set during the run on the other thread and read here for the kill, hence the
  // atomic.
  std::atomic<int> holder{0};
  o.on_start = [&](int pid) { holder = pid; };
  // The run does not return until the program ends, and this program waits at its pause, so it
  // needs a thread of its own beside the korobject run.
  std::thread korspl([&] { kor_test::run({"korspl", "hold"}, o); });
  // Up to 2000 waits of 5 ms, about ten seconds, for the dump file. Its appearance means that the
  // program has got past OPEN and reached its pause.
  for (int i = 0; i < 2000 && access(waiting.c_str(), F_OK) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ObjectRun r;
  if (access(waiting.c_str(), F_OK) == 0)
    r = korobject({}, "line customers\nline c\ntext y\nkey enter\nline customers\nline d\ntext y\nkey enter\nkey esc\n");
  // The kill has to come before the join, which would otherwise wait on a paused program. Both
  // come before the first assertion that can leave the test, since destroying a thread that is not
  // joined ends the whole test process.
  kill(holder, SIGKILL);
  korspl.join();
  ASSERT_TRUE(holds(read_file(waiting), "holding")) << read_file(waiting);
  EXPECT_EQ(r.exit_code, 0) << r.everything();
  EXPECT_EQ(r.notices(),
            (std::vector<std::string>{"Can't create/reset file 'customers' (File error 107 - Record or file is locked)",
                                      "Can't delete file 'customers' (File error 107 - Record or file is locked)"}))
      << r.err;
  // The listing is taken once the holder is gone and compared with the one made before it opened
  // the file.
  EXPECT_EQ(btrdump("customers.btr"), listing);
}

}  // namespace
}  // namespace korobject_test
